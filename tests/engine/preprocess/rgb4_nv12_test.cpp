/*
 * Checks the conversion of packed RGB4 pixels to NV12 against formulas restated here, and the
 * vector rows against the plain ones. Known colours tie the restated formulas to fixed numbers,
 * and random blocks then tie the plain rows to the formulas. With the plain rows settled, the
 * SSE4.1 and AVX2 rows need only give the same bytes. Output planes surrounded by guard bytes
 * reveal writes outside the picture.
 */
#include "engine/preprocess/rgb4_nv12.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The channels are ints, so that sums and products with the coefficients do not wrap at a byte.
struct Bgr {
    int b, g, r;
};

// BT.601 studio range in 16-bit fixed point, as the plug-in's formula gives it, written out apart.
int ExpectedY(Bgr p)
{
    // The added 1,081,344 is 16.5 × 65536, the offset 16 and a half for rounding. White gives
    // (56,296 × 255 + 1,081,344) / 65536 = 235.
    return (6423 * p.b + 33030 * p.g + 16843 * p.r + 1081344) / 65536;
}

// A 2×2 block of four equal pixels.
int ExpectedU(Bgr p)
{
    // The coefficients cancel, 28770 = 19071 + 9699, so any grey gives 33,587,200 / 262,144 = 128.
    // The numerator stays positive even for blue 0 with green and red 255 (4,241,800, result 16),
    // so dividing gives the same as a right shift.
    return (4 * (28770 * p.b - 19071 * p.g - 9699 * p.r) + 33587200) / 262144;
}

int ExpectedV(Bgr p)
{
    return (4 * (28770 * p.r - 24117 * p.g - 4653 * p.b) + 33587200) / 262144;
}

// A picture converted into planes framed by guard bytes, so that a write outside shows.
struct Output {
    static constexpr uint8_t GUARD = 0xA5;
    // Two guard rows lie above and below a plane and 8 guard bytes on either side of a row. Chroma
    // has half the rows, rounded down as in the conversion.
    Output(int width, int rows)
        : pitch(width + 16), luma(pitch * (rows + 4), GUARD), chroma(pitch * (rows / 2 + 4), GUARD)
    {}
    uint8_t* Y() { return luma.data() + 2 * pitch + 8; }
    uint8_t* UV() { return chroma.data() + 2 * pitch + 8; }
    // The pitch must stay declared before the vectors: members are initialised in declaration
    // order, and both sizes are computed from it.
    int pitch;
    std::vector<uint8_t> luma, chroma;
};

}  // namespace

TEST(RGB4ToNV12, SolidColoursGiveStudioRangeValues)
{
    struct Case {
        Bgr pixel;
        int y, u, v;
    };
    const Case cases[] = {
        {{0, 0, 0}, 16, 128, 128},  {{255, 255, 255}, 235, 128, 128}, {{0, 0, 255}, 82, 90, 240},
        {{0, 255, 0}, 145, 53, 34}, {{255, 0, 0}, 41, 240, 110},      {{128, 128, 128}, 126, 128, 128},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpectedY(c.pixel), c.y);
        EXPECT_EQ(ExpectedU(c.pixel), c.u);
        EXPECT_EQ(ExpectedV(c.pixel), c.v);
        // The fourth byte is 0x77 rather than 0, so a conversion that mixed it in would miss the
        // expected values.
        const uint8_t px[4] = {static_cast<uint8_t>(c.pixel.b), static_cast<uint8_t>(c.pixel.g),
                               static_cast<uint8_t>(c.pixel.r), 0x77};
        uint8_t src[2][8];
        for (auto& row : src) {
            std::copy(px, px + 4, row);
            std::copy(px, px + 4, row + 4);
        }
        uint8_t y[2][2] = {}, uv[2] = {};
        ConvertRGB4ToNV12(src[0], 8, y[0], uv, 2, 2, 2, 2);
        EXPECT_EQ(y[0][0], c.y);
        EXPECT_EQ(y[1][1], c.y);
        EXPECT_EQ(uv[0], c.u);
        EXPECT_EQ(uv[1], c.v);
    }
}

TEST(RGB4ToNV12, OddEdgesAndBottomUpPictures)
{
    // Width 5, height 3: columns 0-3 and rows 0-1 are converted; column 4 and row 2 keep what they held.
    std::vector<uint8_t> src(4 * 5 * 3);
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = static_cast<uint8_t>(i * 7);
    }
    Output out(5, 3);
    ConvertRGB4ToNV12(src.data(), 20, out.Y(), out.UV(), out.pitch, out.pitch, 5, 3);
    for (int x = 0; x < 4; ++x) {
        EXPECT_NE(out.Y()[x], Output::GUARD);
    }
    EXPECT_EQ(out.Y()[4], Output::GUARD);
    EXPECT_EQ(out.Y()[2 * out.pitch], Output::GUARD);
    EXPECT_EQ(out.UV()[4], Output::GUARD);
    EXPECT_EQ(out.UV()[-1], Output::GUARD);
    EXPECT_EQ(out.Y()[-1], Output::GUARD);

    // A single row has no partner for a 2×2 block, so nothing at all is written, not even luma.
    Output none(4, 1);
    ConvertRGB4ToNV12(src.data(), 20, none.Y(), none.UV(), none.pitch, none.pitch, 4, 1);
    EXPECT_EQ(none.Y()[0], Output::GUARD);

    // Bottom-up: the first output row comes from the last row in memory, the second from the one above it.
    const Bgr top{10, 200, 30}, bottom{250, 5, 90};
    uint8_t picture[2][8];
    for (int x = 0; x < 2; ++x) {
        const uint8_t t[4] = {10, 200, 30, 0}, b[4] = {250, 5, 90, 0};
        std::copy(t, t + 4, picture[0] + 4 * x);
        std::copy(b, b + 4, picture[1] + 4 * x);
    }
    uint8_t y[2][2] = {}, uv[2] = {};
    // The source pointer is at the last row and the pitch is negative, so stepping to the next row
    // moves up in memory.
    ConvertRGB4ToNV12(picture[1], -8, y[0], uv, 2, 2, 2, 2);
    EXPECT_EQ(y[0][0], ExpectedY(bottom));
    EXPECT_EQ(y[1][0], ExpectedY(top));
}

TEST(RGB4ToNV12, VectorRowsGiveTheBytesOfThePlainOnes)
{
    __builtin_cpu_init();
    const bool sse41 = __builtin_cpu_supports("sse4.1");
    const bool avx2 = __builtin_cpu_supports("avx2");
    if (!sse41) {
        GTEST_SKIP() << "this processor has no SSE4.1";
    }
    // The processor's choice is a vector row.
    EXPECT_NE(GetRGB4ToNV12Rows().vector, nullptr);
    if (avx2) {
        EXPECT_EQ(GetRGB4ToNV12Rows().vector, &ConvertRGB4ToNV12Row_AVX2);
    }

    // Each run uses a new seed; the trace prints it with a failure, so that the same pixels can be
    // produced again.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const RGB4ToNV12Rows plain = GetRGB4ToNV12RowsFor(false, false);
    std::vector<RGB4ToNV12Rows> variants = {GetRGB4ToNV12RowsFor(true, false)};
    // The AVX2 rows are added only where the processor supports them, as running them elsewhere
    // would raise an illegal instruction.
    if (avx2) {
        variants.push_back(GetRGB4ToNV12RowsFor(true, true));
    }
    // The widths lie on and beside multiples of 8 and 16, so whole vector steps, leftover pixels
    // and an unpaired last column all occur.
    for (int width : {2, 7, 8, 15, 16, 17, 33, 64, 101}) {
        for (int pass = 0; pass < 3; ++pass) {
            const int rows = 6;
            // One spare byte before the picture: rows may start unaligned.
            std::vector<uint8_t> src(4 * width * rows + 1);
            for (uint8_t& byte : src) {
                // Pass 0 is random, pass 1 is all 255 for the largest luma sums, and pass 2 mixes
                // 0 and 255 to push the signed chroma sums towards their limits.
                byte = pass == 0   ? static_cast<uint8_t>(random())
                       : pass == 1 ? 255
                                   : (random() & 1 ? 255 : 0);
            }
            Output expected(width, rows);
            ConvertRGB4ToNV12With(plain, src.data() + 1, 4 * width, expected.Y(), expected.UV(),
                                  expected.pitch, expected.pitch, width, rows);
            for (const RGB4ToNV12Rows& variant : variants) {
                Output actual(width, rows);
                ConvertRGB4ToNV12With(variant, src.data() + 1, 4 * width, actual.Y(), actual.UV(),
                                      actual.pitch, actual.pitch, width, rows);
                // The whole buffers are compared, guard bytes included, so a vector row that
                // writes past the picture fails here too.
                EXPECT_EQ(actual.luma, expected.luma) << "width " << width << ", " << variant.blocksPerStep;
                EXPECT_EQ(actual.chroma, expected.chroma)
                    << "width " << width << ", " << variant.blocksPerStep;
            }
        }
    }
}

TEST(RGB4ToNV12, PlainRowsFollowTheFormulaOnEveryBlock)
{
    // The fixed seed gives the same picture in every run.
    std::mt19937 random(5);
    constexpr int WIDTH = 12, ROWS = 4;
    std::vector<uint8_t> src(4 * WIDTH * ROWS);
    for (uint8_t& byte : src) {
        byte = static_cast<uint8_t>(random());
    }
    Output out(WIDTH, ROWS);
    ConvertRGB4ToNV12With(GetRGB4ToNV12RowsFor(false, false), src.data(), 4 * WIDTH, out.Y(), out.UV(),
                          out.pitch, out.pitch, WIDTH, ROWS);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &src[4 * (y * WIDTH + x)];
        return Bgr{p[0], p[1], p[2]};
    };
    for (int y = 0; y < ROWS; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            ASSERT_EQ(out.Y()[y * out.pitch + x], ExpectedY(pixel(x, y)));
        }
    }
    for (int j = 0; j < ROWS / 2; ++j) {
        for (int i = 0; i < WIDTH / 2; ++i) {
            int sb = 0, sg = 0, sr = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const Bgr p = pixel(2 * i + dx, 2 * j + dy);
                    sb += p.b;
                    sg += p.g;
                    sr += p.r;
                }
            }
            // Each block's sums go through the formula once, with a single rounding; averaging the
            // pixels first could round differently. U is at the even byte and V right after it.
            ASSERT_EQ(out.UV()[j * out.pitch + 2 * i],
                      (28770 * sb - 19071 * sg - 9699 * sr + 33587200) / 262144);
            ASSERT_EQ(out.UV()[j * out.pitch + 2 * i + 1],
                      (28770 * sr - 24117 * sg - 4653 * sb + 33587200) / 262144);
        }
    }
}
