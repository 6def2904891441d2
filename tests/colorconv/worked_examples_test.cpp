// The worked examples of the conversion rules, with the values the rules state: colour tables, RGB16
// tables, running chroma means, deep-grey windows and packing, plane positions. These come from the rules'
// own numbers, not from the model, so a rule that the model and the kernels misread alike shows here.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "colorconv/kernels/colour_tables.h"
#include "colorconv/kernels/kernels.h"
#include "colorconv/kernels/plane_copy.h"
#include "colorconv/kernels/plane_split.h"
#include "colorconv/kernels/row_routines.h"
#include "colorconv/transform.h"

namespace {

using Row = std::vector<BYTE>;

HRESULT Convert(CONVERT_FUNC kernel, const Row& in, Row& out, int w, int h, int sp, int sph, int dp, int dph,
                CONVERT_PARAMS* params = nullptr)
{
    CONVERT_PARAMS local;
    const HRESULT hr = kernel(in.data(), out.data(), w, h, sp, sph, dp, dph, params ? params : &local);
    EmptyConvertParams(&local);
    return hr;
}

TEST(WorkedExamples, ColourTables)
{
    EXPECT_EQ(RgbToY(0, 0, 0), 16);
    EXPECT_EQ(RgbToU(0, 0, 0), 128);
    EXPECT_EQ(RgbToY(255, 255, 255), 234);
    EXPECT_EQ(RgbToV(255, 255, 255), 128);
    EXPECT_EQ(RgbToU(0, 0, 255), 239);
    EXPECT_EQ(RgbToV(255, 0, 0), 239);
    EXPECT_EQ(g_LumaExpand[16], 0);
    EXPECT_EQ(g_LumaExpand[235], 254);
    EXPECT_EQ(g_LumaExpand[236], 255);
    EXPECT_EQ(GreyOf(255, 0, 0), 159);
    EXPECT_EQ(ConvertYUVToRGBPixel(16, 128, 128), 0u);
    EXPECT_EQ(ConvertYUVToRGBPixel(235, 128, 128), 0xFEFEFEu);
    uint8_t bgr[3];
    YuvToBgr(235, 128, 128, bgr);
    EXPECT_EQ(bgr[0] + bgr[1] + bgr[2], 3 * 255);
    YuvToBgr(81, 90, 240, bgr);
    EXPECT_EQ((std::vector<int>{bgr[0], bgr[1], bgr[2]}), (std::vector<int>{0, 0, 254}));
    YuvToBgrFast(81, 90, 240, bgr);
    EXPECT_EQ((std::vector<int>{bgr[0], bgr[1], bgr[2]}), (std::vector<int>{0, 0, 255}));
    // The five odd entries of the dither matrix stand as listed.
    EXPECT_EQ(g_DitherMatrix8x8[3 * 8 + 0], 236u);
    EXPECT_EQ(g_DitherMatrix8x8[3 * 8 + 4], 244u);
    EXPECT_EQ(g_DitherMatrix8x8[5 * 8 + 2], 232u);
    EXPECT_EQ(g_DitherMatrix8x8[7 * 8 + 0], 248u);
    EXPECT_EQ(g_DitherMatrix8x8[7 * 8 + 4], 240u);
}

TEST(WorkedExamples, Rgb16TableIsReplacedByTheOtherKind)
{
    CONVERT_PARAMS params;
    ASSERT_TRUE(EnsureRgb16Table(&params, TRUE));
    EXPECT_EQ(params.kind, CONVERT_PARAMS_RGB565_TABLE);
    const void* first = params.data;
    ASSERT_TRUE(EnsureRgb16Table(&params, TRUE));
    EXPECT_EQ(params.data, first);  // kept for later pictures
    ASSERT_TRUE(EnsureRgb16Table(&params, FALSE));
    EXPECT_EQ(params.kind, CONVERT_PARAMS_RGB555_TABLE);
    // Luma 235 with neutral chroma is white.
    const uint16_t white = static_cast<const uint16_t*>(params.data)[Rgb16Index(235, 128, 128, false)];
    EXPECT_EQ(white, (0xF8 << 7) | (0xF8 << 2) | (0xFE >> 3));
    EmptyConvertParams(&params);
}

TEST(WorkedExamples, EncoderKernels)
{
    // A block of red, green, blue and white.
    const Row rgb = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    Row nv12(6, 0);
    ASSERT_EQ(Convert(ConvertRGB32ToNV12, rgb, nv12, 2, 2, 8, 2, 2, 2), S_OK);
    EXPECT_EQ(nv12[4], 127);
    EXPECT_EQ(nv12[5], 127);
    // YUY2 2 x 2, and the same picture as UYVY.
    const Row yuy2 = {16, 100, 20, 200, 30, 110, 40, 210};
    const Row uyvy = {100, 16, 200, 20, 110, 30, 210, 40};
    for (auto [kernel, in] : {std::pair{&ConvertYUY2ToNV12, yuy2}, std::pair{&ConvertUYVYToNV12, uyvy}}) {
        Row out(6, 0);
        ASSERT_EQ(Convert(kernel, in, out, 2, 2, 4, 2, 2, 2), S_OK);
        EXPECT_EQ(out, (Row{16, 20, 30, 40, 105, 205}));
    }
    // I420 4 x 4 with U all 100 and V all 200.
    Row i420(24, 0);
    std::fill(i420.begin() + 16, i420.begin() + 20, 100);
    std::fill(i420.begin() + 20, i420.end(), 200);
    Row out(24, 0);
    ASSERT_EQ(Convert(ConvertI420ToNV12, i420, out, 4, 4, 4, 4, 4, 4), S_OK);
    EXPECT_EQ(Row(out.begin() + 16, out.end()), (Row{100, 200, 100, 200, 100, 200, 100, 200}));
    // YV12 2 x 2: V plane 200, U plane 100.
    const Row yv12 = {16, 20, 30, 40, 200, 100};
    Row two(6, 0);
    ASSERT_EQ(Convert(ConvertYV12ToNV12, yv12, two, 2, 2, 2, 2, 2, 2), S_OK);
    EXPECT_EQ(two, (Row{16, 20, 30, 40, 100, 200}));
}

TEST(WorkedExamples, RunningChromaMeansOfYvu9)
{
    // YUY2 4 x 4: U 40 and 60 in row 0, 100 and 100 below: stored 50, 83, 94, 98.
    Row yuy2(4 * 8, 128);
    for (int r = 0; r < 4; ++r)
        yuy2[r * 8 + 1] = r == 0 ? 40 : 100, yuy2[r * 8 + 5] = r == 0 ? 60 : 100;
    Row out(4 * 4 + 2, 0);
    ASSERT_EQ(Convert(ConvertYUY2ToYVU9, yuy2, out, 4, 4, 8, 4, 4, 4), S_OK);
    EXPECT_EQ(out[17], 98);  // U follows V
    // IYU2 with U sums 400, 400, 0, 0 per row: 100, 100, 20, 4.
    Row iyu2(4 * 12, 0);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 4; ++x)
            iyu2[r * 12 + 3 * x] = 100;
    Row nine(18, 0);
    ASSERT_EQ(Convert(ConvertIYU2ToYVU9, iyu2, nine, 4, 4, 12, 4, 4, 4), S_OK);
    EXPECT_EQ(nine[17], 4);
    // Y41P with U0 = 10, 20, 30, 40 down a band: 31.
    Row y41p(4 * 12, 0);
    for (int r = 0; r < 4; ++r)
        y41p[r * 12] = static_cast<BYTE>(10 * (r + 1));
    Row band(8 * 4 + 4, 0);
    ASSERT_EQ(Convert(ConvertY41PToYVU9, y41p, band, 8, 4, 12, 4, 8, 4), S_OK);
    EXPECT_EQ(band[32 + 2], 31);  // U plane: 2 bytes after the 2 V samples
}

void Field(Row& table, int offset, int32_t value)
{
    memcpy(table.data() + offset, &value, 4);
}

TEST(WorkedExamples, DeepGrey)
{
    const Row kgry12 = {0xBC, 0x0A, 0x00};  // sample 0xABC, then 0
    Row grey(2, 0);
    ASSERT_EQ(Convert(ConvertKGRY12ToGRAY8, kgry12, grey, 1, 1, 3, 1, 2, 1), S_OK);
    EXPECT_EQ(grey[0], 0xAB);
    const Row kgry16 = {0x34, 0x12, 0x78, 0x56};
    Row rgb(6, 0);
    ASSERT_EQ(Convert(ConvertKGRY16ToRGB24, kgry16, rgb, 1, 1, 4, 1, 6, 1), S_OK);
    EXPECT_EQ(rgb, (Row{0x12, 0x12, 0x12, 0, 0, 0}));
    Row packed(3, 0);
    ASSERT_EQ(Convert(ConvertKGRY16ToKGRY12, kgry16, packed, 2, 1, 4, 1, 3, 1), S_OK);
    EXPECT_EQ(packed, (Row{0x23, 0x71, 0x56}));
    // A linear window of bits 4 to 11 maps 0xABC to 0xAB; with a header of 95 it is ignored.
    Row table(262288, 0);
    Field(table, 48, 96), Field(table, 128, 4), Field(table, 88, 4), Field(table, 92, 11);
    CONVERT_TABLE_PAIR pair{table.data(), nullptr};
    CONVERT_PARAMS params{CONVERT_PARAMS_TABLES, &pair};
    ASSERT_EQ(Convert(ConvertKGRY12ToGRAY8, kgry12, grey, 1, 1, 3, 1, 2, 1, &params), S_OK);
    EXPECT_EQ(grey[0], 0xAB);
    // A window whose high bit is below its low bit counts as no table.
    Field(table, 92, 2);
    ASSERT_EQ(Convert(ConvertKGRY12ToGRAY8, kgry12, grey, 1, 1, 3, 1, 2, 1, &params), S_OK);
    EXPECT_EQ(grey[0], 0xAB);
    // A window reaching past the sample's bits reads as 0, not as an oversized shift.
    Field(table, 88, 0), Field(table, 92, 40);
    ASSERT_EQ(Convert(ConvertKGRY12ToGRAY8, kgry12, grey, 1, 1, 3, 1, 2, 1, &params), S_OK);
    EXPECT_EQ(grey[0], 0);
    // Bits 0 to 15 of KGRY16 scaled to 8: the top 8 bits.
    Field(table, 88, 0), Field(table, 92, 15);
    ASSERT_EQ(Convert(ConvertKGRY16ToGRAY8, kgry16, grey, 1, 1, 4, 1, 2, 1, &params), S_OK);
    EXPECT_EQ(grey[0], 0x12);
}

TEST(WorkedExamples, GreyAndPalettes)
{
    // RGB565 white reads as 248; RGB24 to RGB32 writes 0 into the fourth byte.
    const Row white = {0xFF, 0xFF};
    Row rgb(3, 0);
    ASSERT_EQ(Convert(ConvertRGB565ToRGB24, white, rgb, 1, 1, 2, 1, 3, 1), S_OK);
    EXPECT_EQ(rgb, (Row{248, 248, 248}));
    Row rgb32(4, 9);
    ASSERT_EQ(Convert(ConvertRGB24ToRGB32, rgb, rgb32, 1, 1, 3, 1, 4, 1), S_OK);
    EXPECT_EQ(rgb32[3], 0);
    // Grey 255 is luma 234 everywhere.
    Row nv12(6, 0);
    ASSERT_EQ(Convert(ConvertGRAY8ToNV12, Row{255, 255, 255, 255}, nv12, 2, 2, 2, 2, 2, 2), S_OK);
    EXPECT_EQ(nv12, (Row{234, 234, 234, 234, 128, 128}));
    // RGB32 to GRAY1 of width 10: the second byte holds pixels 8 and 9 in its two top bits.
    Row bits(2, 0xFF);
    ASSERT_EQ(Convert(ConvertRGB32ToGRAY1, Row(40, 255), bits, 10, 1, 40, 1, 2, 1), S_OK);
    EXPECT_EQ(bits[1] & 0x3F, 0);
    // PAL1 to PAL8 without a palette gives 0 and 255.
    Row pal8(8, 7);
    ASSERT_EQ(Convert(ConvertPAL1ToPAL8, Row{0xA0}, pal8, 3, 1, 1, 1, 8, 1), S_OK);
    EXPECT_EQ(Row(pal8.begin(), pal8.begin() + 4), (Row{255, 0, 255, 7}));
    const uint32_t colours[3] = {0x000000, 0x808080, 0xFFFFFF};
    EXPECT_EQ(FindNearestPaletteEntry(0x7F7F7F, colours, 3), 1);
}

TEST(WorkedExamples, MendedEdges)
{
    // YUY2 to NV12 with height and plane height both 3: the chroma goes after the third luma row.
    const Row yuy2(4 * 3, 77);
    Row nv12(2 * 3 + 2 * 2, 0);
    ASSERT_EQ(Convert(ConvertYUY2ToNV12, yuy2, nv12, 2, 3, 4, 3, 2, 3), S_OK);
    EXPECT_EQ(nv12, Row(10, 77));
    // Grey into a bottom-up YUY2 picture: the neutral chroma fills the rows that are there.
    Row packed(4 * 2, 0);
    const Row grey = {255, 255, 255, 255};
    CONVERT_PARAMS params;
    ASSERT_EQ(ConvertGRAY8ToYUY2(grey.data(), packed.data() + 4, 2, 2, 2, 2, -4, 2, &params), S_OK);
    EXPECT_EQ(packed, (Row{234, 128, 234, 128, 234, 128, 234, 128}));
    // Grey into YV12 (and I420) whose plane height of 6 exceeds the height of 4: a reader finds V at 8 x 6
    // and U a quarter plane later, (8 / 2) x (6 / 2) on, each with 2 rows of 4 samples to neutral chroma.
    const Row luma(8 * 4, 255);
    Row yv12(8 * 6 * 3 / 2, 0);
    ASSERT_EQ(Convert(ConvertGRAY8ToYV12, luma, yv12, 8, 4, 8, 4, 8, 6), S_OK);
    for (const size_t plane : {size_t{8 * 6}, size_t{8 * 6 + 4 * 3}}) {
        for (size_t i = 0; i < 4 * 2; ++i) {
            EXPECT_EQ(yv12[plane + i], 128) << "chroma byte " << i << " of the plane at " << plane;
        }
    }
    // Grey into NV12 of the same geometry: its chroma rows at 8 x 6 are neutral, and nothing is written past
    // them, where a three-plane picture would go on.
    Row tall(8 * 6 + 8 * 2 + 8, 0);
    ASSERT_EQ(Convert(ConvertGRAY8ToNV12, luma, tall, 8, 4, 8, 4, 8, 6), S_OK);
    EXPECT_EQ(Row(tall.begin() + 8 * 6, tall.begin() + 8 * 8), Row(8 * 2, 128));
    EXPECT_EQ(Row(tall.begin() + 8 * 8, tall.end()), Row(8, 0));
    // No rows copy nothing.
    Row from = {1, 2}, to = {9, 9};
    CopyPlaneRows(from.data(), to.data(), 0, 2, 2);
    CopyPlaneRows(from.data(), to.data(), -1, 2, 2);
    EXPECT_EQ(to, (Row{9, 9}));
}

TEST(WorkedExamples, PackedRowsToThreeBytePixels)
{
    // Whole pairs: the odd last pixel of a width of 3 is left as it was.
    const Row yuy2 = {10, 20, 30, 40, 50, 60, 70, 80}, uyvy = {20, 10, 40, 30, 60, 50, 80, 70};
    Row fromYuy2(9, 0), fromUyvy(9, 0);
    ConvertYUY2RowToIYU2(yuy2.data(), fromYuy2.data(), 3);
    ConvertUYVYRowToIYU2(uyvy.data(), fromUyvy.data(), 3);
    const Row expected = {20, 10, 40, 20, 30, 40, 0, 0, 0};
    EXPECT_EQ(fromYuy2, expected);
    EXPECT_EQ(fromUyvy, expected);
    Row back(8, 0);
    ConvertIYU2RowToYUY2(Row{20, 10, 40, 22, 30, 44}.data(), back.data(), 2);
    EXPECT_EQ(back, (Row{10, 21, 30, 42, 0, 0, 0, 0}));
}

TEST(WorkedExamples, PlanesAndCopies)
{
    // CopyPlaneRows with equal negative pitches copies from the last row's address.
    Row in = {1, 2, 3, 4, 5, 6}, out(6, 0);
    CopyPlaneRows(in.data() + 4, out.data() + 4, 3, -2, -2);
    EXPECT_EQ(out, in);
    // A tight 4 x 3 I420 picture: 12 luma bytes, then U and V of 2 x 2 each, copied whole.
    Row i420(12 + 4 + 4);
    for (size_t i = 0; i < i420.size(); ++i)
        i420[i] = static_cast<BYTE>(i + 1);
    Row copy(i420.size(), 0);
    ASSERT_EQ(Convert(CopyPlanar420, i420, copy, 4, 3, 4, 3, 4, 3), S_OK);
    EXPECT_EQ(copy, i420);
    // NV12 to P010: 255 becomes 0xFFC0, 16 becomes 0x1000.
    Row nv12 = {255, 16, 128, 128}, p010(8, 0);
    ASSERT_EQ(Convert(ConvertNV12ToP010, nv12, p010, 2, 1, 2, 1, 4, 1), S_OK);
    EXPECT_EQ(Row(p010.begin(), p010.begin() + 4), (Row{0xC0, 0xFF, 0x00, 0x10}));
    // CopyNV12Band: rows 10 to 30, a limit of 8, plane height 1080: 8 luma rows from row 10, 4 chroma rows
    // from chroma row 5.
    Row frame(4 * 1080 * 3 / 2);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<BYTE>(i / 4);
    Row compact(4 * 12, 0);
    CopyNV12Band(0, compact.data(), 4, 1080, frame.data(), 10, 0, 30, 4, 8);
    EXPECT_EQ(compact[0], 10);
    EXPECT_EQ(compact[4 * 8], static_cast<BYTE>(1080 + 5));
    // A band that would run past the luma plane stops at its end.
    Row tail(4 * 12, 0);
    CopyNV12Band(0, tail.data(), 4, 1080, frame.data(), 1076, 0, 1090, 4, 8);
    EXPECT_EQ(tail[4 * 3], static_cast<BYTE>(1079));
    EXPECT_EQ(tail[4 * 4], static_cast<BYTE>(1080 + 538));
    // A band 2 bytes into rows of 4, at equal pitches: of each row the 2 bytes behind the offset, and nothing
    // from the row after it or from behind the picture (4 x 2 luma, one chroma row, in exactly 12 bytes).
    Row narrow(4 * 3);
    for (size_t i = 0; i < narrow.size(); ++i)
        narrow[i] = static_cast<BYTE>(i);
    Row band(4 * 3, 0xEE);
    CopyNV12Band(2, band.data(), 4, 2, narrow.data(), 0, 0, 2, 4, 2);
    EXPECT_EQ(band, (Row{2, 3, 0xEE, 0xEE, 6, 7, 0xEE, 0xEE, 10, 11, 0xEE, 0xEE}));
}

// A grey window reaching above the sample's 16 bits reads their zeros; its high bit may be as large as an
// int.
TEST(WorkedExamples, DeepGreyWindowsUpToTheLargestHighBit)
{
    std::vector<BYTE> table(sizeof(GREY_WINDOW_TABLE), 0);
    CONVERT_TABLE_PAIR pair{table.data(), nullptr};
    CONVERT_PARAMS params;
    params.kind = CONVERT_PARAMS_TABLES;
    params.data = &pair;
    const Row sample = {0x00, 0xFF};  // 0xFF00
    for (const auto& [low, high, expected] : {std::tuple{8, 15, 255}, {0, 0x7FFFFFFF, 0}, {9, 16, 127}}) {
        GREY_WINDOW_HEADER header{};
        header.headerSize = 96;
        header.flags = GREY_WINDOW_IN_USE;
        header.windowLowBit = low;
        header.windowHighBit = high;
        memcpy(table.data(), &header, sizeof header);
        Row rgb(3, 0xEE);
        ASSERT_EQ(ConvertKGRY16ToRGB24(sample.data(), rgb.data(), 1, 1, 2, 1, 3, 1, &params), S_OK);
        EXPECT_EQ(rgb, Row(3, static_cast<BYTE>(expected))) << "bits " << low << " to " << high;
    }
    params.data = nullptr;  // the table is the test's own
}

TEST(WorkedExamples, GreyIntoBottomUpYvu9HasChroma)
{
    // 4 x 4 grey into YVU9 with a pitch of -4: the luma rows run down from offset 20 to offset 8, and a
    // reader of the same geometry finds V at -4 x 4 from the first row and U a sixteenth of that plane
    // further, one sample each.
    const Row grey(16, 255);
    Row yvu9(32, 0);
    BYTE* first = yvu9.data() + 20;
    CONVERT_PARAMS params;
    ASSERT_EQ(ConvertGRAY8ToYVU9(grey.data(), first, 4, 4, 4, 4, -4, 4, &params), S_OK);
    EXPECT_EQ(Row(yvu9.begin() + 8, yvu9.begin() + 24), Row(16, 234));
    EXPECT_EQ(first[-16], 128);      // V
    EXPECT_EQ(first[-16 - 1], 128);  // U
}

TEST(WorkedExamples, LetterboxIntoAnOddFieldPaintsEveryChromaSample)
{
    // A 2 x 2 I420 picture into a 5 x 3 field of pitch 6: the field's chroma planes are 3 x 2 each, U right
    // behind the 3 luma rows and V behind U's 2 rows of 3.
    const Row picture = {200, 200, 200, 200, 50, 60};
    Row field(6 * 3 + 3 * 2 * 2 + 4, 0xEE);
    const PICTURE_STATE source{picture.data(), 2, 2, 2, 2};
    ASSERT_EQ(Letterbox(VIDEOFORMAT_I420, &source, {field.data(), 5, 3, 6, 3}, 2, 2, nullptr), S_OK);
    EXPECT_EQ(Row(field.begin(), field.begin() + 18),
              (Row{200, 200, 16, 16, 16, 0xEE, 200, 200, 16, 16, 16, 0xEE, 16, 16, 16, 16, 16, 0xEE}));
    EXPECT_EQ(Row(field.begin() + 18, field.end()),
              (Row{50, 128, 128, 128, 128, 128, 60, 128, 128, 128, 128, 128, 0xEE, 0xEE, 0xEE, 0xEE}));
}

}  // namespace
