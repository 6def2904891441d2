// Every row of the route table against the slow model: at even, odd and tiny sizes, across the chunk width of
// the row templates, with padded pitches and plane heights, and bottom-up for RGB sources. Destinations are
// random, so any byte that a kernel writes and the model does not (or the reverse) shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "colorconv/kernels/kernels.h"
#include "colorconv/route_table.h"
#include "tests/colorconv/model.h"

namespace {

struct Size {
    int width, height;
};

#if defined(__i386__)
// The 32-bit build runs under an emulator: fewer sizes, but odd, tiny and chunk-crossing ones still.
const Size kSizes[] = {{1, 1}, {5, 3}, {13, 9}, {250, 2}};
#else
const Size kSizes[] = {{1, 1}, {2, 2}, {3, 3}, {5, 3}, {7, 5}, {8, 4}, {13, 9}, {26, 8}, {49, 6}, {250, 3}};
#endif

struct Padding {
    int pitch, plane;
};
// Sources and destinations take the plane paddings both ways round, so each side meets plane heights of
// either parity above the picture's height.
const Padding kPaddings[] = {{0, 0}, {3, 1}, {1, 2}, {2, 2}};

bool IsRgbSource(eVIDEOFORMAT f)
{
    return f == VIDEOFORMAT_RGB24 || f == VIDEOFORMAT_RGB32 || f == VIDEOFORMAT_ARGB32 ||
           f == VIDEOFORMAT_RGB565 || f == VIDEOFORMAT_RGB555;
}

bool IsPaletteSource(eVIDEOFORMAT f)
{
    return f == VIDEOFORMAT_PAL8 || f == VIDEOFORMAT_PAL4 || f == VIDEOFORMAT_PAL1;
}
bool IsDeepGrey(eVIDEOFORMAT f)
{
    return f == VIDEOFORMAT_KGRY12 || f == VIDEOFORMAT_KGRY16;
}

// A palette of random colours in the block, as the converter's SetPalette leaves it.
const RGBQUAD* RandomPalette(CONVERT_PARAMS& params, std::mt19937& random)
{
    auto* palette = static_cast<RGBQUAD*>(malloc(256 * sizeof(RGBQUAD)));
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<BYTE>(random()), static_cast<BYTE>(random()), static_cast<BYTE>(random()),
                      0};
    }
    params.kind = CONVERT_PARAMS_PALETTE;
    params.data = palette;
    return palette;
}

void PutField(uint8_t* table, int offset, int32_t value)
{
    memcpy(table + offset, &value, 4);
}

// One or two grey window tables: used or refused by their header and flags, a window that may be empty or
// open-ended, linear or a colour lookup.
void RandomGreyTables(CONVERT_PARAMS& params, std::mt19937& random, const uint8_t** tables)
{
    auto* pair = static_cast<CONVERT_TABLE_PAIR*>(calloc(1, sizeof(CONVERT_TABLE_PAIR)));
    const int count = 1 + static_cast<int>(random() % 2);
    for (int t = 0; t < count; ++t) {
        auto* table = static_cast<uint8_t*>(malloc(262288));
        for (int k = 0; k < 262288; ++k) {
            table[k] = static_cast<uint8_t>(random());
        }
        PutField(table, 48, random() % 4 ? 96 : 95);
        PutField(table, 128, random() % 4 ? 4 : 3);
        PutField(table, 80, static_cast<int32_t>(random() & 1));
        PutField(table, 88, static_cast<int>(random() % 10) - 2);
        PutField(table, 92, static_cast<int>(random() % 20) - 2);
        (t == 0 ? pair->first : pair->second) = table;
        tables[t] = table;
    }
    params.kind = CONVERT_PARAMS_TABLES;
    params.data = pair;
}

class RouteTable : public testing::TestWithParam<eVIDEOFORMAT> {};

TEST_P(RouteTable, EveryRowMatchesTheModel)
{
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    int rows = 0;
    for (int i = 0; i < g_nConversionCount; ++i) {
        const CONVERSION_ENTRY& row = g_ConversionTable[i];
        if (row.source != static_cast<uint32_t>(GetParam())) {
            continue;
        }
        ++rows;
        const auto s = static_cast<eVIDEOFORMAT>(row.source), d = static_cast<eVIDEOFORMAT>(row.destination);
        for (const Size size : kSizes) {
            for (const Padding padding : kPaddings) {
                for (bool bottomUp : {false, true}) {
                    if (bottomUp && !IsRgbSource(s)) {
                        continue;
                    }
                    const bool fast = random() & 1;
                    g_nConverterCpuLevel = fast ? 5 : 0;
                    const Image in =
                        MakeImage(s, size.width, size.height, padding.pitch, padding.plane, bottomUp, random);
                    Image out =
                        MakeImage(d, size.width, size.height, padding.plane, padding.pitch, false, random);
                    Image expected = out;
                    CONVERT_PARAMS params;
                    const RGBQUAD* palette = nullptr;
                    const uint8_t* tables[2] = {};
                    if (IsPaletteSource(s) && (random() & 1)) {
                        palette = RandomPalette(params, random);
                    } else if (IsDeepGrey(s) && random() % 3) {
                        RandomGreyTables(params, random, tables);
                    }
                    ASSERT_TRUE(ModelConversion(in, expected, fast, palette, tables[0], tables[1]))
                        << "no model for row " << i << " " << FormatName(s) << " to " << FormatName(d);
                    const HRESULT hr = row.kernel(in.Data(), out.Data(), in.width, in.height, in.pitch,
                                                  in.planeHeight, out.pitch, out.planeHeight, &params);
                    EmptyConvertParams(&params);
                    ASSERT_EQ(hr, S_OK) << "row " << i;
                    if (out.bytes != expected.bytes) {
                        size_t at = 0;
                        while (out.bytes[at] == expected.bytes[at])
                            ++at;
                        FAIL() << "row " << i << ": " << in.Describe() << " to " << out.Describe()
                               << (fast ? " fast" : "") << ": byte " << at << " is " << int(out.bytes[at])
                               << ", the model says " << int(expected.bytes[at]);
                    }
                }
            }
        }
    }
    EXPECT_GT(rows, 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, RouteTable, testing::Range(VIDEOFORMAT_RGB32, VIDEOFORMAT_UNKNOWN),
                         [](const testing::TestParamInfo<eVIDEOFORMAT>& info) {
                             return FormatName(info.param);
                         });

}  // namespace
