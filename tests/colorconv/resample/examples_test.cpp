// The resampler's worked examples, its argument rules and the faults it must not have.
#include "colorconv/resample/resample_context.h"
#include "colorconv/resample/resample_modes.h"
#include "colorconv/resample/resampler.h"
#include "tests/colorconv/resample/plane.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using Row = std::vector<uint8_t>;

struct Geometry {
    int sw, sh, dw, dh;
};

// Runs one context over the planes; the planes' row lengths are the caller's business.
int Scale(unsigned mode, int bits, eVIDEOFORMAT format, const Plane& src, Plane& dst, Geometry g)
{
    RESAMPLE_CONTEXT* c = nullptr;
    int result =
        CreateResampleContext(&c, g.dw, g.dh, bits, g.sw, g.sh, src.Pitch(), dst.Pitch(), format, mode);
    if (result == RESAMPLE_OK) {
        result = ResamplePicture(src.Data(), dst.Data(), c);
    }
    if (c) {
        EXPECT_EQ(FreeResampleContext(c), RESAMPLE_OK);
    }
    return result;
}

// One row of 8-bit samples scaled across.
Row ScaleRow8(unsigned mode, const Row& in, int outputs)
{
    Plane src(static_cast<int>(in.size()), 1), dst(outputs, 1);
    std::copy(in.begin(), in.end(), src.Row(0));
    EXPECT_EQ(Scale(mode, 8, VIDEOFORMAT_GRAY8, src, dst, {int(in.size()), 1, outputs, 1}), RESAMPLE_OK);
    EXPECT_TRUE(dst.GuardsIntact());
    return dst.RowVector(0);
}

// One column of 8-bit samples scaled down the picture.
Row ScaleColumn8(unsigned mode, const Row& in, int outputs)
{
    Plane src(1, static_cast<int>(in.size())), dst(1, outputs);
    for (size_t i = 0; i < in.size(); ++i) {
        src.Row(static_cast<int>(i))[0] = in[i];
    }
    EXPECT_EQ(Scale(mode, 8, VIDEOFORMAT_GRAY8, src, dst, {1, int(in.size()), 1, outputs}), RESAMPLE_OK);
    Row out;
    for (int r = 0; r < outputs; ++r) {
        out.push_back(dst.Row(r)[0]);
    }
    return out;
}

uint8_t Mean(int a, int b)
{
    return static_cast<uint8_t>((a + b) >> 1);
}

TEST(ResampleStepping, EnlargesAndReducesByItsPerAxisRule)
{
    EXPECT_EQ(ScaleRow8(RESAMPLE_STEPPING, {10, 21}, 4), (Row{10, Mean(10, 21), 21, 21}));
    EXPECT_EQ(ScaleRow8(RESAMPLE_STEPPING, {10, 21, 100}, 7),
              (Row{10, Mean(10, 21), Mean(10, 21), 21, Mean(21, 100), 100, 100}));
    EXPECT_EQ(ScaleRow8(RESAMPLE_STEPPING, {1, 2, 3, 4, 5}, 2), (Row{1, 3}));
    EXPECT_EQ(ScaleColumn8(RESAMPLE_STEPPING, {10, 21, 100}, 7),
              (Row{10, Mean(10, 21), Mean(10, 21), 21, Mean(21, 100), 100, 100}));
}

TEST(ResampleStepping, OneSourceRowFillsEveryDestinationRow)
{
    Plane src(3, 1), dst(5, 4);
    const uint8_t in[] = {7, 80, 200};
    std::copy(in, in + 3, src.Row(0));
    ASSERT_EQ(Scale(RESAMPLE_STEPPING, 8, VIDEOFORMAT_GRAY8, src, dst, {3, 1, 5, 4}), RESAMPLE_OK);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(dst.RowVector(r), (Row{7, Mean(7, 80), 80, Mean(80, 200), 200}));
    }
    EXPECT_TRUE(dst.GuardsIntact());
}

uint16_t Word(const uint8_t* p, int i)
{
    return static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8);
}
void SetWord(uint8_t* p, int i, unsigned v)
{
    p[2 * i] = static_cast<uint8_t>(v);
    p[2 * i + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(ResampleStepping, SixteenBitRgbMeansComponentsAndCopiesWhole)
{
    // 2 pixels to 4: copy, mean, copy, copy (the last pixel whole).
    const unsigned a565 = 0xFFFF, b565 = 0x0820;  // b: green 1 (its lowest bit), red 1
    Plane src(4, 1), dst(8, 1);
    SetWord(src.Row(0), 0, a565);
    SetWord(src.Row(0), 1, b565);
    ASSERT_EQ(Scale(RESAMPLE_STEPPING, 16, VIDEOFORMAT_RGB565, src, dst, {2, 1, 4, 1}), RESAMPLE_OK);
    EXPECT_EQ(Word(dst.Row(0), 0), a565);
    EXPECT_EQ(Word(dst.Row(0), 2), b565);  // all six green bits kept
    EXPECT_EQ(Word(dst.Row(0), 3), b565);
    // Components scaled to 8 bits: blue (248 + 0) / 2 = 124 -> 15, green (252 + 4) / 2 = 128 -> 32,
    // red (248 + 8) / 2 = 128 -> 16.
    EXPECT_EQ(Word(dst.Row(0), 1), 15u | 32u << 5 | 16u << 11);

    SetWord(src.Row(0), 0, 0xFFFF);
    SetWord(src.Row(0), 1, 0xFFFF);
    ASSERT_EQ(Scale(RESAMPLE_STEPPING, 16, VIDEOFORMAT_RGB555, src, dst, {2, 1, 4, 1}), RESAMPLE_OK);
    EXPECT_EQ(Word(dst.Row(0), 1), 0x7FFFu);  // a mean has bit 15 cleared
    EXPECT_EQ(Word(dst.Row(0), 3), 0xFFFFu);  // the last pixel is copied whole
}

unsigned Sample12(const uint8_t* row, int i)
{
    const uint8_t* g = row + (i / 2) * 3;
    return (i & 1) ? (g[1] >> 4 | g[2] << 4) : (g[0] | (g[1] & 0x0F) << 8);
}
void SetSample12(uint8_t* row, int i, unsigned v)
{
    uint8_t* g = row + (i / 2) * 3;
    if (i & 1) {
        g[1] = static_cast<uint8_t>((g[1] & 0x0F) | (v & 0x0F) << 4);
        g[2] = static_cast<uint8_t>(v >> 4);
    } else {
        g[0] = static_cast<uint8_t>(v);
        g[1] = static_cast<uint8_t>((g[1] & 0xF0) | (v >> 8));
    }
}

TEST(ResampleStepping, TwelveBitGreyOfOddWidthAveragesBothSamplesOfAGroup)
{
    // 3 x 2 to 3 x 3: the middle row is the mean of the two source rows; rows of (3 * 3 + 1) / 2 = 5 bytes.
    Plane src(5, 2), dst(5, 3);
    const unsigned top[] = {0x123, 0xFFF, 0x800}, bottom[] = {0x321, 0x001, 0x7FF};
    for (int i = 0; i < 3; ++i) {
        SetSample12(src.Row(0), i, top[i]);
        SetSample12(src.Row(1), i, bottom[i]);
    }
    ASSERT_EQ(Scale(RESAMPLE_STEPPING, 12, VIDEOFORMAT_KGRY12, src, dst, {3, 2, 3, 3}), RESAMPLE_OK);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Sample12(dst.Row(0), i), top[i]);
        EXPECT_EQ(Sample12(dst.Row(1), i), (top[i] + bottom[i]) >> 1) << i;
        EXPECT_EQ(Sample12(dst.Row(2), i), bottom[i]);
    }
    EXPECT_TRUE(dst.GuardsIntact());
}

TEST(ResampleStepping, Yuy2NarrowerAndTallerPicksGroupsAndPacksThem)
{
    // 4 x 2 to 2 x 4: pixels 0 and 2 of each source row; U and V of a new pair are the means of its two
    // pixels' values, which come from groups 0 and 1.
    Plane src(8, 2), dst(4, 4);
    const uint8_t rows[2][8] = {{10, 20, 30, 40, 50, 60, 70, 80}, {110, 120, 130, 140, 150, 160, 170, 180}};
    for (int r = 0; r < 2; ++r) {
        std::copy(rows[r], rows[r] + 8, src.Row(r));
    }
    ASSERT_EQ(Scale(RESAMPLE_STEPPING, 16, VIDEOFORMAT_YUY2, src, dst, {4, 2, 2, 4}), RESAMPLE_OK);
    auto packed = [&](int r) {
        const uint8_t* s = rows[r];
        return Row{s[0], Mean(s[1], s[5]), s[4], Mean(s[3], s[7])};
    };
    const Row r0 = packed(0), r1 = packed(1);
    Row mid(4);
    for (int i = 0; i < 4; ++i) {
        mid[i] = Mean(r0[i], r1[i]);
    }
    EXPECT_EQ(dst.RowVector(0), r0);
    EXPECT_EQ(dst.RowVector(1), mid);  // position 0.5: the second half of the gap
    EXPECT_EQ(dst.RowVector(2), r1);
    EXPECT_EQ(dst.RowVector(3), r1);
    EXPECT_TRUE(dst.GuardsIntact());
}

TEST(ResampleStepping, EntryPointsThatNothingCallsAgreeWithTheRun)
{
    // 4 x 2 YUY2 to 2 x 4: the height is enlarged, so both procedures apply; the row pick gives row 0.
    Plane src(8, 2), viaRun(4, 4), viaBoth(4, 4), viaHeight(4, 4);
    for (int r = 0; r < 2; ++r) {
        std::iota(src.Row(r), src.Row(r) + 8, static_cast<uint8_t>(10 + 100 * r));
    }
    RESAMPLE_CONTEXT* c = nullptr;
    ASSERT_EQ(CreateResampleContext(&c, 2, 4, 16, 4, 2, src.Pitch(), viaRun.Pitch(), VIDEOFORMAT_YUY2,
                                    RESAMPLE_STEPPING),
              RESAMPLE_OK);
    ASSERT_EQ(ResamplePicture(src.Data(), viaRun.Data(), c), RESAMPLE_OK);
    StepEnlargeBoth(src.Data(), viaBoth.Data(), c);
    StepEnlargeHeight(src.Data(), viaHeight.Data(), c);
    Row picked(4);
    PickRowYUY2(picked.data(), src.Row(0), c);
    EXPECT_EQ(FreeResampleContext(c), RESAMPLE_OK);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(viaBoth.RowVector(r), viaRun.RowVector(r)) << "row " << r;
        EXPECT_EQ(viaHeight.RowVector(r), viaRun.RowVector(r)) << "row " << r;
    }
    const uint8_t* s = src.Row(0);
    EXPECT_EQ(picked, (Row{s[0], Mean(s[1], s[5]), s[4], Mean(s[3], s[7])}));
    EXPECT_TRUE(viaBoth.GuardsIntact() && viaHeight.GuardsIntact());
}

TEST(ResampleNearest, PicksBitsNibblesAndRows)
{
    // 1 bit per pixel, 8 pixels to 3: pixels 0, 2 and 5.
    Plane src(1, 1), dst(1, 1);
    src.Row(0)[0] = 0b10100100;
    ASSERT_EQ(Scale(RESAMPLE_NEAREST, 1, VIDEOFORMAT_GRAY1, src, dst, {8, 1, 3, 1}), RESAMPLE_OK);
    EXPECT_EQ(dst.Row(0)[0], 0b11100000);

    // 4 bits, 4 pixels to 3 (an odd width): nibbles 0, 1, 2; the last byte's low nibble is 0.
    Plane src4(2, 1), dst4(2, 1);
    src4.Row(0)[0] = 0x12;
    src4.Row(0)[1] = 0x34;
    ASSERT_EQ(Scale(RESAMPLE_NEAREST, 4, VIDEOFORMAT_GRAY4, src4, dst4, {4, 1, 3, 1}), RESAMPLE_OK);
    EXPECT_EQ(dst4.RowVector(0), (Row{0x12, 0x30}));

    // Rows: 4 to 2 skips rows 1 and 3; 2 to 4 repeats each row.
    EXPECT_EQ(ScaleColumn8(RESAMPLE_NEAREST, {1, 2, 3, 4}, 2), (Row{1, 3}));
    EXPECT_EQ(ScaleColumn8(RESAMPLE_NEAREST, {1, 2}, 4), (Row{1, 1, 2, 2}));
}

TEST(ResampleNearest, TwelveBitsWritesOnlyTheRepeatedRows)
{
    // 2 x 1 to 2 x 3 at 12 bits: row 0 is not made; rows 1 and 2 copy it.
    Plane src(3, 1), dst(3, 3);
    src.Fill(0x11);
    dst.Row(0)[0] = 1, dst.Row(0)[1] = 2, dst.Row(0)[2] = 3;
    ASSERT_EQ(Scale(RESAMPLE_NEAREST, 12, VIDEOFORMAT_KGRY12, src, dst, {2, 1, 2, 3}), RESAMPLE_OK);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(dst.RowVector(r), (Row{1, 2, 3}));
    }
    EXPECT_TRUE(dst.GuardsIntact());
}

TEST(ResampleFilter, InterpolatesBetweenKnots)
{
    // 2 to 5: knots 0 and 4, weights 0, 256, 512, 768 and 1024 of the right pixel.
    EXPECT_EQ(ScaleRow8(RESAMPLE_FILTER, {0, 200}, 5), (Row{0, 50, 100, 150, 200}));
    EXPECT_EQ(ScaleRow8(RESAMPLE_FILTER, {200, 0}, 5), (Row{200, 150, 100, 50, 0}));
    // Vertically the weight is the upper row's: row 1 at 3/4 of the way has 256 of row 0.
    EXPECT_EQ(ScaleColumn8(RESAMPLE_FILTER, {0, 200}, 5), (Row{0, 50, 100, 150, 200}));
}

TEST(ResampleFilter, OnePixelAxisRepeatsThePixel)
{
    EXPECT_EQ(ScaleRow8(RESAMPLE_FILTER, {77}, 6), Row(6, 77));
    EXPECT_EQ(ScaleColumn8(RESAMPLE_FILTER, {77}, 6), Row(6, 77));
    Plane src(3, 1), dst(12, 5);
    const uint8_t rgb[] = {10, 20, 30};
    std::copy(rgb, rgb + 3, src.Row(0));
    ASSERT_EQ(Scale(RESAMPLE_FILTER, 24, VIDEOFORMAT_RGB24, src, dst, {1, 1, 4, 5}), RESAMPLE_OK);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(dst.RowVector(r), (Row{10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30}));
    }
    EXPECT_TRUE(dst.GuardsIntact());
}

TEST(ResampleFilter, ReducesByCoverageAndByBoxes)
{
    // 3 to 2: weights 682, 341, 682; the middle pixel is shared with a carried 341.
    const int a = 200, b = 100, c = 255;
    EXPECT_EQ(ScaleRow8(RESAMPLE_FILTER, {uint8_t(a), uint8_t(b), uint8_t(c)}, 2),
              (Row{uint8_t((a * 682 >> 10) + (b * 341 >> 10)), uint8_t((b * 341 >> 10) + (c * 682 >> 10))}));
    EXPECT_EQ(ScaleColumn8(RESAMPLE_FILTER, {uint8_t(a), uint8_t(b), uint8_t(c)}, 2),
              (Row{uint8_t((a * 682 >> 10) + (b * 341 >> 10)), uint8_t((b * 341 >> 10) + (c * 682 >> 10))}));
    // 4 to 2 is strong: boxes {0, 1} and {2, 3}, rounded as (2 sum + n - 1) / 2n.
    EXPECT_EQ(ScaleRow8(RESAMPLE_FILTER, {10, 12, 20, 21}, 2), (Row{11, 20}));
    EXPECT_EQ(ScaleRow8(RESAMPLE_FILTER, {10, 11, 20, 20}, 2), (Row{10, 20}));
    // White can come down a little through the truncated products.
    const uint8_t white = (255 * 682 >> 10) + (255 * 341 >> 10);
    EXPECT_EQ(ScaleRow8(RESAMPLE_FILTER, {255, 255, 255}, 2), (Row{white, white}));
}

TEST(ResampleFilter, EqualWidthReducesOnlyDownwards)
{
    Plane src(3, 4), dst(3, 2);
    const uint8_t rows[4][3] = {{0, 100, 255}, {10, 100, 255}, {20, 50, 0}, {30, 50, 0}};
    for (int r = 0; r < 4; ++r) {
        std::copy(rows[r], rows[r] + 3, src.Row(r));
    }
    ASSERT_EQ(Scale(RESAMPLE_FILTER, 8, VIDEOFORMAT_GRAY8, src, dst, {3, 4, 3, 2}), RESAMPLE_OK);
    EXPECT_EQ(dst.RowVector(0), (Row{5, 100, 255}));
    EXPECT_EQ(dst.RowVector(1), (Row{25, 50, 0}));
}

TEST(ResampleFilter, LongBoxesDoNotOverflow)
{
    // 9000 columns of white into one, before an enlarged height: 255 * 9000 * 1024 passes 2^31.
    Plane src(9000, 1), dst(1, 2);
    src.Fill(255);
    ASSERT_EQ(Scale(RESAMPLE_FILTER, 8, VIDEOFORMAT_GRAY8, src, dst, {9000, 1, 1, 2}), RESAMPLE_OK);
    EXPECT_EQ(dst.Row(0)[0], 255);
    EXPECT_EQ(dst.Row(1)[0], 255);
}

TEST(ResampleSpline, DoublingKeepsSourcePixelsAndSplinesBetween)
{
    // Points on a straight line are reproduced exactly; a bend is interpolated by the spline.
    EXPECT_EQ(ScaleRow8(RESAMPLE_SPLINE, {10, 30}, 4), (Row{10, 10, 20, 30}));
    EXPECT_EQ(ScaleColumn8(RESAMPLE_SPLINE, {10, 30}, 4), (Row{10, 10, 20, 30}));
    EXPECT_EQ(ScaleRow8(RESAMPLE_SPLINE, {0, 40, 80, 120}, 8), (Row{0, 0, 20, 40, 60, 80, 100, 120}));
    // y = 0, 100, 0: M[1] = -1200 / 4 = -300; halfway: 50 + (-0.375 / 6) * -300 = 68.75.
    EXPECT_EQ(ScaleRow8(RESAMPLE_SPLINE, {0, 100, 0}, 6), (Row{0, 0, 69, 100, 69, 0}));
}

TEST(ResampleSpline, ReducesByAreas)
{
    // 10 columns to 4: spans of 2, 3, 2 and 3 pixels, means truncated.
    EXPECT_EQ(ScaleRow8(RESAMPLE_SPLINE, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, 4), (Row{1, 4, 6, 9}));
    // 10 rows to 4 take {0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 9, 9}; 5 rows to 4 take {0}, {1}, {2}, {3, 4}.
    EXPECT_EQ(ScaleColumn8(RESAMPLE_SPLINE, {0, 3, 6, 9, 12, 15, 18, 21, 24, 90}, 4), (Row{3, 12, 21, 90}));
    EXPECT_EQ(ScaleColumn8(RESAMPLE_SPLINE, {1, 2, 3, 4, 7}, 4), (Row{1, 2, 3, 5}));
    // One destination row averages every source row.
    EXPECT_EQ(ScaleColumn8(RESAMPLE_SPLINE, {1, 2, 3, 4, 7}, 1), (Row{3}));
}

TEST(ResampleSpline, EqualWidthCopiesEveryRowAcross)
{
    Plane src(3, 2), dst(3, 4);
    const uint8_t rows[2][3] = {{9, 200, 31}, {9, 200, 31}};
    for (int r = 0; r < 2; ++r) {
        std::copy(rows[r], rows[r] + 3, src.Row(r));
    }
    ASSERT_EQ(Scale(RESAMPLE_SPLINE, 8, VIDEOFORMAT_GRAY8, src, dst, {3, 2, 3, 4}), RESAMPLE_OK);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(dst.RowVector(r), (Row{9, 200, 31}));
    }
}

TEST(ResampleContext, RefusesWhatItCannotScale)
{
    Plane src(64, 4), dst(64, 4);
    struct Case {
        unsigned mode;
        int bits;
        eVIDEOFORMAT format;
        Geometry g;
    };
    const Case refused[] = {
        {RESAMPLE_STEPPING, 8, VIDEOFORMAT_GRAY8, {0, 2, 2, 2}},
        {RESAMPLE_STEPPING, 8, VIDEOFORMAT_GRAY8, {2, -1, 2, 2}},
        {RESAMPLE_STEPPING, 8, VIDEOFORMAT_GRAY8, {2, 2, 0, 2}},
        {RESAMPLE_NEAREST, 8, VIDEOFORMAT_GRAY8, {2, 2, 2, -3}},
        {RESAMPLE_STEPPING, 16, VIDEOFORMAT_YUY2, {3, 2, 4, 2}},
        {RESAMPLE_NEAREST, 16, VIDEOFORMAT_YUY2, {4, 2, 5, 2}},
        {RESAMPLE_STEPPING, 4, VIDEOFORMAT_GRAY4, {4, 2, 8, 2}},
        {RESAMPLE_FILTER, 1, VIDEOFORMAT_GRAY1, {8, 2, 4, 2}},
        {RESAMPLE_SPLINE, 4, VIDEOFORMAT_PAL4, {4, 2, 8, 2}},
        {RESAMPLE_STEPPING, 12, VIDEOFORMAT_Y41P, {8, 2, 16, 2}},
        {RESAMPLE_FILTER, 12, VIDEOFORMAT_IY41, {8, 2, 16, 2}},
        {RESAMPLE_SPLINE, 12, VIDEOFORMAT_IYU1, {8, 2, 16, 2}},
        {RESAMPLE_STEPPING, 22, VIDEOFORMAT_V210, {12, 2, 6, 2}},
        {RESAMPLE_SPLINE, 12, VIDEOFORMAT_KGRY12, {4, 2, 8, 2}},
        {RESAMPLE_SPLINE, 16, VIDEOFORMAT_KGRY16, {4, 2, 8, 2}},
        {RESAMPLE_SPLINE, 48, VIDEOFORMAT_UNKNOWN, {4, 2, 2, 2}},
        {RESAMPLE_SPLINE, 64, VIDEOFORMAT_UNKNOWN, {4, 2, 2, 2}},
        {RESAMPLE_FILTER, 12, VIDEOFORMAT_KGRY12, {4, 2, 8, 2}},
        {RESAMPLE_FILTER, 16, VIDEOFORMAT_RGB565, {4, 2, 8, 2}},
        {RESAMPLE_FILTER, 16, VIDEOFORMAT_RGB555, {4, 2, 3, 2}},
        {RESAMPLE_FILTER, 16, VIDEOFORMAT_KGRY16, {4, 2, 8, 3}},
        {RESAMPLE_STEPPING, 9, VIDEOFORMAT_YVU9, {4, 2, 8, 2}},
        {RESAMPLE_SPLINE, 20, VIDEOFORMAT_UNKNOWN, {4, 2, 8, 2}},
        {RESAMPLE_SPLINE, 16, VIDEOFORMAT_YUY2, {4, 2, 8, 2}},
        {3, 8, VIDEOFORMAT_GRAY8, {4, 2, 2, 2}},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Scale(c.mode, c.bits, c.format, src, dst, c.g), RESAMPLE_E_INVALIDARG)
            << "mode " << c.mode << ", " << c.bits << " bits, format " << c.format;
    }
    // At equal sizes every one of them copies, even a mode that no context knows.
    for (const Case& c : refused) {
        if (c.g.sw > 0 && c.g.sh > 0 && c.g.dw > 0 && c.g.dh > 0 &&
            (c.g.sw % 2 == 0 || c.format != VIDEOFORMAT_YUY2)) {
            EXPECT_EQ(Scale(c.mode, c.bits, c.format, src, dst, {c.g.sw, c.g.sh, c.g.sw, c.g.sh}),
                      RESAMPLE_OK);
        }
    }
    // Mode 0 takes the packed formats.
    EXPECT_EQ(Scale(RESAMPLE_NEAREST, 12, VIDEOFORMAT_Y41P, src, dst, {8, 2, 16, 2}), RESAMPLE_OK);

    RESAMPLE_CONTEXT* c = nullptr;
    EXPECT_EQ(ResamplePicture(nullptr, dst.Data(), c), RESAMPLE_E_POINTER);
    EXPECT_EQ(FreeResampleContext(nullptr), RESAMPLE_E_POINTER);
}

TEST(ResampleContext, EqualSizesCopyOnlyThePixels)
{
    // A 5 x 3 RGB24 picture into a letterboxed bitmap whose rows are longer than the source's: the border
    // around the picture keeps its bytes.
    Plane src(15, 3, false, 0), dst(15, 3, true, 20);
    for (int r = 0; r < 3; ++r) {
        std::iota(src.Row(r), src.Row(r) + 15, static_cast<uint8_t>(r * 20));
    }
    ASSERT_EQ(Scale(RESAMPLE_STEPPING, 24, VIDEOFORMAT_RGB24, src, dst, {5, 3, 5, 3}), RESAMPLE_OK);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(dst.RowVector(r), src.RowVector(r));
    }
    EXPECT_TRUE(dst.GuardsIntact());

    // Equal positive pitches longer than the rows: still only the pixels.
    Plane wide(15, 3, false, 9), wideDst(15, 3, false, 9);
    for (int r = 0; r < 3; ++r) {
        std::iota(wide.Row(r), wide.Row(r) + 15, static_cast<uint8_t>(r));
    }
    ASSERT_EQ(Scale(RESAMPLE_FILTER, 24, VIDEOFORMAT_RGB24, wide, wideDst, {5, 3, 5, 3}), RESAMPLE_OK);
    EXPECT_EQ(wideDst.RowVector(2), wide.RowVector(2));
    EXPECT_TRUE(wideDst.GuardsIntact());
}

// CResampler over a planar or packed picture in one block.
struct Frame {
    int pitch;
    int planeHeight;
    std::vector<uint8_t> bytes;
};

TEST(Resampler, ScalesPlanarChromaAtHalfSizeRoundedUp)
{
    // I420 5 x 3 to 9 x 5 (odd sizes): chroma 3 x 2 to 5 x 3, each plane filled with its own value. The
    // chroma follows the last luma row, as ffmpeg lays out a 4:2:0 picture of odd height.
    for (eVIDEOFORMAT format : {VIDEOFORMAT_I420, VIDEOFORMAT_YV12, VIDEOFORMAT_NV12}) {
        const bool nv12 = format == VIDEOFORMAT_NV12;
        Frame src{6, 3, std::vector<uint8_t>(6 * 3 + 2 * 3 * 2, 0)};
        Frame dst{10, 5, std::vector<uint8_t>(10 * 5 + 10 * 3 + 64, 0xEE)};
        std::fill(src.bytes.begin(), src.bytes.begin() + 6 * 3, 50);
        uint8_t* chroma = src.bytes.data() + 6 * 3;
        for (int r = 0; r < 2; ++r) {
            for (int i = 0; i < 3; ++i) {
                if (nv12) {
                    chroma[r * 6 + 2 * i] = 60, chroma[r * 6 + 2 * i + 1] = 70;
                } else {
                    chroma[r * 3 + i] = 60, chroma[3 * 2 + r * 3 + i] = 70;
                }
            }
        }
        CResampler resampler;
        resampler.SetFormat(format);
        resampler.SetSourceWidth(5), resampler.SetSourceHeight(3);
        resampler.SetSourcePitch(6), resampler.SetSourcePlaneHeight(3);
        resampler.SetDestinationWidth(9), resampler.SetDestinationHeight(5);
        resampler.SetDestinationPitch(10), resampler.SetDestinationPlaneHeight(5);
        resampler.SetBitsPerPixel(12);
        ASSERT_EQ(resampler.Resample(src.bytes.data(), dst.bytes.data()), S_OK) << format;
        const uint8_t* d = dst.bytes.data();
        for (int r = 0; r < 5; ++r) {
            EXPECT_EQ(Row(d + r * 10, d + r * 10 + 9), Row(9, 50));
            EXPECT_EQ(d[r * 10 + 9], 0xEE);  // the byte beyond the row
        }
        const uint8_t* dc = d + 10 * 5;
        for (int r = 0; r < 3; ++r) {
            for (int i = 0; i < 5; ++i) {
                if (nv12) {
                    EXPECT_EQ(dc[r * 10 + 2 * i], 60);
                    EXPECT_EQ(dc[r * 10 + 2 * i + 1], 70);
                } else {
                    EXPECT_EQ(dc[r * 5 + i], 60);
                    EXPECT_EQ(dc[5 * 3 + r * 5 + i], 70);
                }
            }
        }
        EXPECT_EQ(resampler.GetDestinationSize(), 50);
    }
}

TEST(Resampler, RefusesAndRecovers)
{
    std::vector<uint8_t> src(64 * 8, 1), dst(64 * 8, 0);
    CResampler resampler;
    resampler.SetFormat(VIDEOFORMAT_YUY2);
    resampler.SetSourceWidth(4), resampler.SetSourceHeight(2), resampler.SetSourcePitch(8);
    resampler.SetSourcePlaneHeight(2);
    resampler.SetDestinationWidth(3), resampler.SetDestinationHeight(2), resampler.SetDestinationPitch(8);
    resampler.SetDestinationPlaneHeight(2);
    resampler.SetBitsPerPixel(16);
    EXPECT_EQ(resampler.Resample(src.data(), dst.data()), E_INVALIDARG);  // odd width
    resampler.SetDestinationWidth(0);
    EXPECT_EQ(resampler.Resample(src.data(), dst.data()), E_FAIL);
    resampler.SetDestinationWidth(6);
    EXPECT_EQ(resampler.Resample(src.data(), dst.data()), S_OK);
    EXPECT_EQ(resampler.Resample(nullptr, dst.data()), E_POINTER);
    EXPECT_EQ(resampler.Resample(src.data(), dst.data()), S_OK);  // rebuilt after the failure
    resampler.SetMode(3);
    EXPECT_EQ(resampler.Resample(src.data(), dst.data()), E_INVALIDARG);
    resampler.SetMode(RESAMPLE_FILTER);
    EXPECT_EQ(resampler.Resample(src.data(), dst.data()), S_OK);
    EXPECT_EQ(dst[0], 1);
    resampler.SetFormat(VIDEOFORMAT_YVU9);
    EXPECT_EQ(resampler.Resample(src.data(), dst.data()), E_INVALIDARG);
}

}  // namespace
