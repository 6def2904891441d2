// The colour-space converter: route search, chain building, running, letterboxing and its public
// operations. Pictures come from the slow model, so a chain's result is compared with the model's result of
// each step.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "colorconv/converter.h"
#include "colorconv/kernels/kernels.h"
#include "colorconv/route_table.h"
#include "tests/colorconv/model.h"

namespace {

using Converter = std::unique_ptr<CColorSpaceConverter>;

// Create hands back a raw pointer that the caller must free, so it goes straight into a
// unique_ptr. A gtest ASSERT needs a void function, hence the EXPECT: after a failed Create the
// test goes on, with a null pointer if nothing was stored.
Converter Make(eVIDEOFORMAT source, eVIDEOFORMAT destination, BOOL resize = FALSE)
{
    CColorSpaceConverter* converter = nullptr;
    EXPECT_EQ(CColorSpaceConverter::Create(source, destination, resize, &converter), S_OK);
    return Converter(converter);
}

// Reads the chain in the order of its steps, so that one comparison checks their number, their
// kinds and their order together.
std::vector<int> Kinds(const CColorSpaceConverter& c)
{
    std::vector<int> kinds;
    kinds.reserve(c.m_nTransformCount);
    for (int i = 0; i < c.m_nTransformCount; ++i)
        kinds.push_back(c.steps[i]->m_nKind);
    return kinds;
}

// FindRoute returns 0 for a route and 1 for none. `first` and `second` are row numbers in
// g_ConversionTable, with -1 in `second` for a direct route; `side` is -1 without a resize, 0 for
// one before the first conversion and 1 for one between the two. Because the expected values are
// row numbers, inserting or reordering table rows changes them.
TEST(ColorSpaceConverter, FindsDirectAndTwoStepRoutes)
{
    int first = 0, second = 0, side = 0;
    ASSERT_EQ(FindRoute(VIDEOFORMAT_YVYU, VIDEOFORMAT_NV12, FALSE, &first, &second, &side), 0);
    EXPECT_EQ(first, 85);
    EXPECT_EQ(second, 71);
    EXPECT_EQ(side, -1);
    ASSERT_EQ(FindRoute(VIDEOFORMAT_GRAY8, VIDEOFORMAT_Y800, FALSE, &first, &second, &side), 0);
    EXPECT_EQ(first, 269);
    EXPECT_EQ(second, 240);
    ASSERT_EQ(FindRoute(VIDEOFORMAT_RGB32, VIDEOFORMAT_NV12, TRUE, &first, &second, &side), 0);
    EXPECT_EQ(first, 346);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(side, 0);  // RGB32 can be resized, so before the conversion
    // YUY2 and UYVY cannot be resized: the direct row gives way to a route through IYU2, resized between.
    ASSERT_EQ(FindRoute(VIDEOFORMAT_YUY2, VIDEOFORMAT_UYVY, TRUE, &first, &second, &side), 0);
    EXPECT_EQ(g_ConversionTable[first].destination, static_cast<uint32_t>(VIDEOFORMAT_IYU2));
    EXPECT_EQ(side, 1);
    EXPECT_EQ(FindRoute(VIDEOFORMAT_UNKNOWN, VIDEOFORMAT_NV12, FALSE, &first, &second, &side), 1);

    // A recognisable non-null value, never dereferenced, shows that Create leaves the output alone
    // when there is no route. S_FALSE counts as success for the SUCCEEDED macro, so callers have
    // to compare with S_OK before they use the pointer.
    auto* none = reinterpret_cast<CColorSpaceConverter*>(0x1);
    EXPECT_EQ(CColorSpaceConverter::Create(VIDEOFORMAT_UNKNOWN, VIDEOFORMAT_NV12, FALSE, &none), S_FALSE);
    EXPECT_EQ(none, reinterpret_cast<CColorSpaceConverter*>(0x1));
    EXPECT_EQ(CColorSpaceConverter::Create(VIDEOFORMAT_NV12, VIDEOFORMAT_RGB32, FALSE, nullptr), E_POINTER);
}

TEST(ColorSpaceConverter, BuildsChainsAndDropsOneIdentityStep)
{
    // Equal formats without a resize still need their copy step: an empty chain would write
    // nothing to the destination.
    const Converter copy = Make(VIDEOFORMAT_NV12, VIDEOFORMAT_NV12);
    ASSERT_EQ(Kinds(*copy), (std::vector<int>{TRANSFORM_CONVERT}));
    EXPECT_EQ(copy->steps[0]->m_pfnConvert, CopyNV12);
    const Converter twoStep = Make(VIDEOFORMAT_YUY2, VIDEOFORMAT_UYVY, TRUE);
    EXPECT_EQ(Kinds(*twoStep), (std::vector<int>{TRANSFORM_CONVERT, TRANSFORM_RESIZE, TRANSFORM_CONVERT}));
    // Resize in RGB32, then RGB32 to RGB32: the copy goes.
    const Converter resize = Make(VIDEOFORMAT_RGB32, VIDEOFORMAT_RGB32, TRUE);
    EXPECT_EQ(Kinds(*resize), (std::vector<int>{TRANSFORM_RESIZE}));
    EXPECT_NE(resize->GetResizeStep(nullptr), nullptr);
    EXPECT_EQ(resize->GetConversionStep(), nullptr);
}

// The route makes both conversions first and resizes in NV12, so the resize step stands at index
// 2. AddLetterbox has to search for it, give it the inner size, and append a painting step that
// reads the format the resize puts out.
TEST(ColorSpaceConverter, LetterboxFindsAResizeStepWhereverItStands)
{
    const Converter c = Make(VIDEOFORMAT_YVYU, VIDEOFORMAT_NV12, TRUE);
    ASSERT_EQ(Kinds(*c), (std::vector<int>{TRANSFORM_CONVERT, TRANSFORM_CONVERT, TRANSFORM_RESIZE}));
    ASSERT_EQ(c->AddLetterbox(6, 4), S_OK);
    EXPECT_EQ(Kinds(*c), (std::vector<int>{TRANSFORM_CONVERT, TRANSFORM_CONVERT, TRANSFORM_RESIZE,
                                           TRANSFORM_LETTERBOX}));
    EXPECT_EQ(c->steps[2]->m_nResizeWidth, 6);
    EXPECT_EQ(c->steps[3]->m_eSrcFormat, VIDEOFORMAT_NV12);
}

TEST(ColorSpaceConverter, LimitsStepsAndMovesThem)
{
    CColorSpaceConverter c;
    CTransform* step = nullptr;
    for (int i = 0; i < MAX_OPERATION_COUNT; ++i)
        ASSERT_EQ(c.AddTransform(&step), S_OK);
    // The chain is full here. `step` still held the last step added, so the null below shows that
    // a failed call clears the output.
    EXPECT_EQ(c.AddTransform(&step), KVMM_E_TOO_MANY_CONVERSIONS);
    EXPECT_EQ(step, nullptr);
    EXPECT_EQ(c.AddTransform(nullptr), E_POINTER);
    CTransform* first = c.steps[0];
    // Moving reorders the pointers and not the contents, so a step pointer held by a caller stays
    // valid. The valid indexes here are 0 to 3, which is why 4 and -1 are refused below.
    EXPECT_EQ(c.MoveTransform(0, 3), S_OK);
    EXPECT_EQ(c.steps[3], first);
    EXPECT_EQ(c.MoveTransform(0, 4), E_INVALIDARG);
    EXPECT_EQ(c.MoveTransform(-1, 0), E_INVALIDARG);
    // Steps of no kind refuse to run.
    BYTE byte = 0;
    EXPECT_EQ(c.Convert(&byte, &byte, 1, 1, 1, 1, 1, 1, 1, 1), E_INVALIDARG);
}

// Run takes the picture pointer, sizes, pitch and plane height by address and overwrites them with
// those of its output, ready to be passed to the next step.
TEST(ColorSpaceConverter, AStepUpdatesThePictureItHandsOn)
{
    CTransform step;
    ASSERT_EQ(step.SetConversion(nullptr, VIDEOFORMAT_YUY2, VIDEOFORMAT_NV12), E_POINTER);
    ASSERT_EQ(step.SetConversion(ConvertYUY2ToNV12, VIDEOFORMAT_YUY2, VIDEOFORMAT_NV12), S_OK);
    // Five YUY2 pixels take three pairs of 4 bytes, hence 12 bytes a row. The NV12 side has 3 luma
    // rows of 6 bytes and, as 3 rows round up to 2 chroma rows, 12 bytes more.
    std::vector<BYTE> source(12 * 3, 50), destination(6 * 3 + 6 * 2, 0);
    const BYTE* picture = source.data();
    int width = 5, height = 3, pitch = 12, planeHeight = 3;
    ASSERT_EQ(
        step.Run(FALSE, &picture, destination.data(), &width, &height, &pitch, &planeHeight, 5, 3, 6, 3),
        S_OK);
    EXPECT_EQ(picture, destination.data());
    EXPECT_EQ(width, 4);  // whole 4:2:0 blocks for the next step
    EXPECT_EQ(height, 2);
    EXPECT_EQ(pitch, 6);
    // The plane height stays 3 although the height became 2: the next step finds the chroma plane
    // behind all 3 luma rows, and 2 would place it a row too early.
    EXPECT_EQ(planeHeight, 3);
}

// S_OK from an empty chain therefore does not mean that a picture was written.
TEST(ColorSpaceConverter, WithoutStepsWritesNothing)
{
    CColorSpaceConverter c;
    BYTE source = 1, destination = 7;
    EXPECT_EQ(c.Convert(&source, &destination, 1, 1, 1, 1, 1, 1, 1, 1), S_OK);
    EXPECT_EQ(destination, 7);
}

// A two-step chain equals the model's first step into a buffer laid out as the converter lays out its own,
// then the model's second step at the sizes cut to whole blocks.
TEST(ColorSpaceConverter, RunsTwoStepsThroughItsBuffer)
{
    std::mt19937 random(7);
    const Converter c = Make(VIDEOFORMAT_YVYU, VIDEOFORMAT_NV12);
    ASSERT_EQ(c->m_nTransformCount, 2);
    const Image in = MakeImage(VIDEOFORMAT_YVYU, 5, 3, 2, 0, false, random);
    Image out = MakeImage(VIDEOFORMAT_NV12, 5, 3, 2, 1, false, random);
    // Copied before the conversion, so bytes that neither side writes compare equal and a stray
    // write by the converter shows up as a difference.
    Image expected = out;

    int alignedWidth = 0, alignedHeight = 0, stride = 0, size = 0;
    ASSERT_EQ(GetVideoFormatLayout(VIDEOFORMAT_YUY2, 5, 3, TRUE, &alignedWidth, &alignedHeight, &stride,
                                   &size, nullptr, nullptr),
              S_OK);
    Image middle;
    middle.format = VIDEOFORMAT_YUY2;
    middle.width = 5, middle.height = 3, middle.pitch = stride, middle.planeHeight = alignedHeight;
    middle.bytes.assign(size, 0);
    ASSERT_TRUE(ModelConversion(in, middle, false));
    middle.width = 4;  // YUY2 blocks are 2 pixels wide
    ASSERT_TRUE(ModelConversion(middle, expected, false));

    ASSERT_EQ(
        c->Convert(in.Data(), out.Data(), 5, 3, in.pitch, in.planeHeight, 5, 3, out.pitch, out.planeHeight),
        S_OK);
    EXPECT_EQ(out.bytes, expected.bytes);
    // A second run reuses the buffer and gives the same.
    Image again = MakeImage(VIDEOFORMAT_NV12, 5, 3, 2, 1, false, random);
    // Starting from the expected bytes, a difference can only come from this run writing a wrong
    // value.
    again.bytes = expected.bytes;
    ASSERT_EQ(
        c->Convert(in.Data(), again.Data(), 5, 3, in.pitch, in.planeHeight, 5, 3, out.pitch, out.planeHeight),
        S_OK);
    EXPECT_EQ(again.bytes, expected.bytes);
}

// Buffers and tables are made on the first run and kept: later runs allocate nothing.
TEST(ColorSpaceConverter, KeepsItsBufferAndTables)
{
    std::mt19937 random(5);
    const Converter c = Make(VIDEOFORMAT_NV12, VIDEOFORMAT_RGB565);  // through YV12
    ASSERT_EQ(c->m_nTransformCount, 2);
    const Image in = MakeImage(VIDEOFORMAT_NV12, 8, 4, 0, 0, false, random);
    Image out = MakeImage(VIDEOFORMAT_RGB565, 8, 4, 0, 0, false, random);
    auto run = [&] { return c->Convert(in.Data(), out.Data(), 8, 4, in.pitch, 4, 8, 4, out.pitch, 4); };
    ASSERT_EQ(run(), S_OK);
    // The first step's output goes into a buffer that the step itself owns; the second step writes
    // to the caller's picture and keeps its kernel's table in m_Params.
    const BYTE* buffer = c->steps[0]->m_TempBuffer.Data();
    const void* table = c->steps[1]->m_Params.data;
    // Without the two null checks, a buffer or table that was never made would pass the
    // comparisons below as null equal to null.
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(run(), S_OK);
    EXPECT_EQ(c->steps[0]->m_TempBuffer.Data(), buffer);
    EXPECT_EQ(c->steps[1]->m_Params.data, table);
}

TEST(ColorSpaceConverter, ConvertsBottomUpRgb32)
{
    std::mt19937 random(3);
    const Converter c = Make(VIDEOFORMAT_RGB32, VIDEOFORMAT_NV12);
    const Image bottomUp = MakeImage(VIDEOFORMAT_RGB32, 6, 4, 0, 0, true, random);
    // The same picture stored top-down.
    Image topDown = bottomUp;
    // The bottom-up pitch is negative: each row lies before the one above it in memory. Negated,
    // it becomes the positive pitch of the top-down copy, which starts at byte 0.
    topDown.pitch = -bottomUp.pitch;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < topDown.pitch; ++i)
            topDown.bytes[r * topDown.pitch + i] = bottomUp.At(r * bottomUp.pitch + i);
    topDown.origin = 0;
    Image a = MakeImage(VIDEOFORMAT_NV12, 6, 4, 0, 0, false, random), b = a;
    ASSERT_EQ(c->Convert(bottomUp.Data(), a.Data(), 6, 4, bottomUp.pitch, 4, 6, 4, a.pitch, 4), S_OK);
    ASSERT_EQ(c->Convert(topDown.Data(), b.Data(), 6, 4, topDown.pitch, 4, 6, 4, b.pitch, 4), S_OK);
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST(ColorSpaceConverter, ResizesAndLetterboxesPackedPictures)
{
    const Converter c = Make(VIDEOFORMAT_RGB32, VIDEOFORMAT_RGB32, TRUE);
    std::vector<BYTE> source(8 * 8 * 4);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = i % 4 == 3 ? 0 : 200;
    // Filled with 77, a value that neither the picture nor the border has, so a pixel left
    // unpainted fails the check.
    std::vector<BYTE> destination(8 * 6 * 4, 77);
    ASSERT_EQ(c->AddLetterbox(4, 2), S_OK);
    ASSERT_EQ(Kinds(*c), (std::vector<int>{TRANSFORM_RESIZE}));  // the resize step letterboxes by itself
    ASSERT_EQ(c->Convert(source.data(), destination.data(), 8, 8, 32, 8, 8, 6, 32, 6), S_OK);
    for (int r = 0; r < 6; ++r)
        for (int x = 0; x < 8; ++x) {
            // The 4x2 picture is centred in the 8x6 field: (8 - 4) / 2 = 2 columns on the left and
            // (6 - 2) / 2 = 2 rows above, so it covers columns 2 to 5 and rows 2 and 3.
            const bool inner = r >= 2 && r < 4 && x >= 2 && x < 6;
            const BYTE* p = &destination[r * 32 + x * 4];
            EXPECT_EQ(p[0], inner ? 200 : 0) << r << " " << x;
            EXPECT_EQ(p[1], inner ? 200 : 0) << r << " " << x;
        }
    // An inner picture larger than the field, and sides of 0, are refused.
    EXPECT_EQ(c->AddLetterbox(0, 2), E_INVALIDARG);
    // AddLetterbox does not know the field yet and accepts a width of 9; Convert compares it with
    // the destination width of 8 and refuses. The new size replaces the 4x2 set before.
    ASSERT_EQ(c->AddLetterbox(9, 2), S_OK);
    EXPECT_EQ(c->Convert(source.data(), destination.data(), 8, 8, 32, 8, 8, 6, 32, 6), E_INVALIDARG);
}

TEST(ColorSpaceConverter, LetterboxesPlanarPicturesInAStepOfTheirOwn)
{
    const Converter c = Make(VIDEOFORMAT_NV12, VIDEOFORMAT_NV12, TRUE);
    ASSERT_EQ(c->AddLetterbox(4, 3), S_OK);  // 3 rows become 2, as the resize rounds them
    ASSERT_EQ(Kinds(*c), (std::vector<int>{TRANSFORM_RESIZE, TRANSFORM_LETTERBOX}));
    EXPECT_EQ(c->steps[1]->m_nLetterboxHeight, 2);
    std::vector<BYTE> source(8 * 4 * 3 / 2, 90);  // an 8x4 NV12 picture, luma and chroma all 90
    std::vector<BYTE> destination(8 * 6 * 3 / 2, 5);
    ASSERT_EQ(c->Convert(source.data(), destination.data(), 8, 4, 8, 4, 8, 6, 8, 6), S_OK);
    for (int r = 0; r < 6; ++r)
        for (int x = 0; x < 8; ++x) {
            const bool inner = r >= 2 && r < 4 && x >= 2 && x < 6;
            // Black in video range is luma 16 with chroma 128, not 0.
            EXPECT_EQ(destination[r * 8 + x], inner ? 90 : 16) << r << " " << x;
        }
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 8; ++x) {
            // The chroma plane starts at byte 48, behind 8 * 6 luma bytes. Luma rows 2 and 3 share
            // chroma row 1, and bytes 2 to 5 are the two UV pairs of pixels 2 to 5.
            const bool inner = r == 1 && x >= 2 && x < 6;
            EXPECT_EQ(destination[48 + r * 8 + x], inner ? 90 : 128) << r << " " << x;
        }
}

TEST(ColorSpaceConverter, LetterboxAsWideAsTheFieldPaintsOnlyAboveAndBelow)
{
    CColorSpaceConverter c;
    CTransform* step = nullptr;
    ASSERT_EQ(c.AddTransform(&step), S_OK);
    ASSERT_EQ(step->SetConversion(ConvertGRAY8ToRGB32, VIDEOFORMAT_GRAY8, VIDEOFORMAT_RGB32), S_OK);
    // With no resize step to take over the letterbox, even packed RGB32 gets a step of its own.
    // The converted picture is 4x2 in a 4x4 field, so only rows 0 and 3 are border.
    ASSERT_EQ(c.AddLetterbox(4, 2), S_OK);
    ASSERT_EQ(Kinds(c), (std::vector<int>{TRANSFORM_CONVERT, TRANSFORM_LETTERBOX}));
    const std::vector<BYTE> source(4 * 2, 9);
    std::vector<BYTE> destination(16 * 4, 1);
    ASSERT_EQ(c.Convert(source.data(), destination.data(), 4, 2, 4, 2, 4, 4, 16, 4), S_OK);
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 16; ++i) {
            // The border is zero in the fourth byte too, while the conversion sets that byte to
            // 255 in the picture's rows.
            const BYTE expected = r == 0 || r == 3 ? 0 : i % 4 == 3 ? 255 : 9;
            EXPECT_EQ(destination[r * 16 + i], expected) << r << " " << i;
        }
    // RGB24 cannot be letterboxed.
    step->m_pfnConvert = ConvertGRAY8ToRGB24;
    // The output format of one step and the source format of the next have to agree, so both are
    // changed. The refusal comes from Convert.
    step->m_eDstFormat = VIDEOFORMAT_RGB24;
    c.steps[1]->m_eSrcFormat = VIDEOFORMAT_RGB24;
    EXPECT_EQ(c.Convert(source.data(), destination.data(), 4, 2, 4, 2, 4, 4, 16, 4), E_NOTIMPL);
}

TEST(ColorSpaceConverter, GivesPalettesAndWindowTablesToItsConversionStep)
{
    const Converter c = Make(VIDEOFORMAT_PAL8, VIDEOFORMAT_RGB24);
    RGBQUAD entries[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    // An 8-bit pixel can address 256 entries at most.
    EXPECT_EQ(c->SetPalette(entries, 257), E_INVALIDARG);
    ASSERT_EQ(c->SetPalette(entries, 2), S_OK);
    const BYTE source[2] = {1, 7};
    BYTE destination[6] = {};
    ASSERT_EQ(c->Convert(source, destination, 2, 1, 2, 1, 2, 1, 6, 1), S_OK);
    EXPECT_EQ(destination[0], 4);  // entry 1's blue
    EXPECT_EQ(destination[3], 0);  // entry 7 was not given: zeros

    // A palette is stored in a conversion step, and this chain has none to take it.
    CColorSpaceConverter empty;
    EXPECT_EQ(empty.SetPalette(entries, 2), E_UNEXPECTED);

    // A short table is filled with zeros, and a short header gets the whole window.
    const Converter grey = Make(VIDEOFORMAT_KGRY16, VIDEOFORMAT_GRAY8);
    std::vector<BYTE> table(60, 0);
    EXPECT_EQ(grey->SetPaletteTables(nullptr, 0, nullptr, 0), E_INVALIDARG);
    // The second table may be missing, the first may not.
    ASSERT_EQ(grey->SetPaletteTables(table.data(), static_cast<int>(table.size()), nullptr, 0), S_OK);
    const CONVERT_PARAMS& params = grey->steps[0]->m_Params;
    ASSERT_EQ(params.kind, CONVERT_PARAMS_TABLES);
    const BYTE* copy = static_cast<const CONVERT_TABLE_PAIR*>(params.data)->first;
    // Each variable starts with a value other than the expected one, so a copy that did not happen
    // would fail.
    int32_t low = 1, high = 0, last = 1;
    // Offsets 88 and 92 lie beyond the 60 bytes given, so both values were filled in by
    // SetPaletteTables. memcpy reads them without relying on the alignment of a byte table.
    memcpy(&low, copy + 88, 4);
    memcpy(&high, copy + 92, 4);
    memcpy(&last, copy + GREY_WINDOW_TABLE_SIZE - 4, 4);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, -1);
    EXPECT_EQ(last, 0);
}

TEST(ColorSpaceConverter, ListsReachableFormats)
{
    eVIDEOFORMAT formats[29];
    // `count` carries the array's capacity in and the number of formats out. A capacity of 28 is
    // refused outright, and the value is set again before the next call.
    int count = 28;
    EXPECT_EQ(GetReachableFormats(VIDEOFORMAT_KGRY12, formats, &count), E_INVALIDARG);
    count = 29;
    ASSERT_EQ(GetReachableFormats(VIDEOFORMAT_KGRY12, formats, &count), S_OK);
    ASSERT_GE(count, 7);
    EXPECT_EQ(formats[0], VIDEOFORMAT_KGRY12);
    EXPECT_EQ(formats[1], VIDEOFORMAT_KGRY16);  // the partner goes second
    // A list shorter than the array ends with VIDEOFORMAT_UNKNOWN. A full one has no room for it,
    // so the check then compares the last entry with itself and stays within bounds.
    EXPECT_EQ(formats[count < 29 ? count : 28], count < 29 ? VIDEOFORMAT_UNKNOWN : formats[28]);
    EXPECT_TRUE(IsSupportedSource(VIDEOFORMAT_P010));
    EXPECT_FALSE(IsSupportedSource(VIDEOFORMAT_UNKNOWN));
    EXPECT_TRUE(IsResizableFormat(VIDEOFORMAT_P010));
    EXPECT_FALSE(IsResizableFormat(VIDEOFORMAT_YUY2));
}

}  // namespace
