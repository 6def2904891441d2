// Every row of the route table against the slow model: at even, odd and tiny sizes, across the chunk width of
// the row templates, with padded pitches and plane heights, and bottom-up for RGB sources. Destinations are
// random, so any byte that a kernel writes and the model does not (or the reverse) shows.
#include <gtest/gtest.h>

#include <cstdio>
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
const Padding kPaddings[] = {{0, 0}, {3, 1}, {1, 2}};

bool IsRgbSource(eVIDEOFORMAT f)
{
    return f == VIDEOFORMAT_RGB24 || f == VIDEOFORMAT_RGB32 || f == VIDEOFORMAT_ARGB32 ||
           f == VIDEOFORMAT_RGB565 || f == VIDEOFORMAT_RGB555;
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
                    const Picture in = MakePicture(s, size.width, size.height, padding.pitch, padding.plane,
                                                   bottomUp, random);
                    Picture out =
                        MakePicture(d, size.width, size.height, padding.plane, padding.pitch, false, random);
                    Picture expected = out;
                    ASSERT_TRUE(ModelConversion(in, expected, fast))
                        << "no model for row " << i << " " << FormatName(s) << " to " << FormatName(d);
                    CONVERT_PARAMS params;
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
