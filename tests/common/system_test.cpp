/*
 * Checks the processor level, the row copiers and the aspect-ratio arithmetic against small tables
 * and results worked out by hand. The level is tested twice, from made-up CPUID words and from the
 * processor that runs the test. The row tests number their source bytes so that a misplaced one
 * shows. The aspect tests often pack several results into one number, so one comparison covers
 * them together.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cpuid.h>

#include <vector>

#include "common/system/aspect.h"
#include "common/system/cpu.h"
#include "common/system/rows.h"

namespace {

TEST(Cpu, LevelFollowsTheFeatureBits)
{
    // These are the feature bits of CPUID leaf 1: AVX and SSE4.1 are reported in ECX, the other
    // three in EDX.
    const unsigned avx = 1u << 28, sse41 = 1u << 19, sse = 1u << 25, sse2 = 1u << 26, mmx = 1u << 23;
    // The best feature present decides the level. SSE2 without SSE or MMX counts for nothing and
    // gives 0.
    struct Case {
        unsigned ecx, edx;
        int level;
    } cases[] = {
        {avx | sse41, sse | sse2 | mmx, 5},
        {sse41, sse | sse2 | mmx, 4},
        {0, sse | sse2 | mmx, 3},
        {0, mmx, 1},
        {0, 0, 0},
        {0, sse2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CpuFeatureLevelFromCpuid(c.ecx, c.edx), c.level) << std::hex << c.ecx << " " << c.edx;
    }

    // This processor, asked directly.
    unsigned a = 0, b = 0, ecx = 0, edx = 0;
    ASSERT_TRUE(__get_cpuid(1, &a, &b, &ecx, &edx));
    int expected = ecx & avx ? 5 : ecx & sse41 ? 4 : edx & sse ? 3 : edx & mmx ? 1 : 0;
    EXPECT_EQ(GetCpuFeatureLevel(), expected);
    // Asked a second time, the answer must be the same.
    EXPECT_EQ(GetCpuFeatureLevel(), expected);
}

TEST(Rows, CopyRowsKeepsEachSidesPitch)
{
    std::vector<unsigned char> source(4 * 6);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<unsigned char>(i + 1);
    }
    // Into rows of 10 bytes: the gaps stay as they were.
    std::vector<unsigned char> wide(4 * 10, 0xCC);
    ASSERT_EQ(CopyRows(source.data(), 6, wide.data(), 10, 4, 6), 0);
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(wide[row * 10 + i], i < 6 ? source[row * 6 + i] : 0xCC) << row << " " << i;
        }
    }
    // Tight rows in one piece.
    std::vector<unsigned char> tight(source.size());
    ASSERT_EQ(CopyRows(source.data(), 6, tight.data(), 6, 4, 6), 0);
    EXPECT_EQ(tight, source);
    // Bottom-up rows with equal negative pitches: from the last row upwards, nothing before the first.
    std::vector<unsigned char> upwards(source.size());
    // Byte 18 starts the last of four rows of 6. With both pitches at -6 the rows still lie
    // without gaps, but a copy in one piece has to begin 18 bytes lower, at the first row.
    ASSERT_EQ(CopyRows(source.data() + 18, -6, upwards.data() + 18, -6, 4, 6), 0);
    EXPECT_EQ(upwards, source);
    EXPECT_EQ(CopyRows(nullptr, 6, tight.data(), 6, 4, 6), -1);
    EXPECT_EQ(CopyRows(source.data(), 6, nullptr, 6, 4, 6), -1);
}

TEST(Rows, FlipCopyRowsReversesTheRows)
{
    const unsigned char source[6] = {1, 2, 3, 4, 5, 6};
    unsigned char flipped[6] = {};
    // The destination comes first here, whereas CopyRows takes the source first.
    FlipCopyRows(flipped, source, 2, 3);
    const unsigned char expected[6] = {5, 6, 3, 4, 1, 2};
    EXPECT_EQ(0, memcmp(flipped, expected, 6));
}

TEST(Aspect, Ratios)
{
    struct Case {
        int x, y, reducedX, reducedY;
    } cases[] = {{1920, 1080, 16, 9}, {4, 3, 4, 3}, {1, 5, 1, 5}, {6, 4, 3, 2}, {9, 3, 3, 1}, {0, 7, 0, 7}};
    for (Case c : cases) {
        ReduceRatio(&c.x, &c.y);
        EXPECT_EQ(c.x, c.reducedX);
        EXPECT_EQ(c.y, c.reducedY);
    }
    int x = 0, y = 0;
    // PAL's 720 × 576 shown at 16:9 has pixels of 64:45.
    GetPixelAspectRatio(&x, &y, 720, 576, 16, 9);
    // 16 × 576 to 9 × 720 is 9216:6480, and dividing by 144 gives 64:45.
    EXPECT_EQ(x * 100 + y, 6445);
    GetPixelAspectRatio(&x, &y, 640, 480, 640, 480);
    EXPECT_EQ(x * 100 + y, 101);
    // Wide pixels stretch the width, 720 × 64 / 45 = 1024. Pixels of 10:11 are narrow, so the
    // height grows instead: 480 × 11 / 10 = 528.
    GetPictureAspectRatio(&x, &y, 720, 576, 64, 45);
    EXPECT_EQ(x, 1024);
    EXPECT_EQ(y, 576);
    GetPictureAspectRatio(&x, &y, 720, 480, 10, 11);
    EXPECT_EQ(x, 720);
    EXPECT_EQ(y, 528);

    // Code 3 stands for 16:9 here: 576 × 16 / 9 = 1024.
    ScaleToAspectCode(720, 576, &x, &y, TRUE, 3);
    EXPECT_EQ(x * 10000 + y, 1024 * 10000 + 576);
    ScaleToAspectCode(1920, 1080, &x, &y, TRUE, 2);  // 4:3 is narrower: the height grows
    EXPECT_EQ(x * 10000 + y, 1920 * 10000 + 1440);
    ScaleToAspectCode(352, 288, &x, &y, FALSE, 3);  // 0.7031: wider
    // 352 / 0.7031 is 500.6, cut to 500.
    EXPECT_EQ(x * 10000 + y, 500 * 10000 + 288);
    ScaleToAspectCode(352, 288, &x, &y, FALSE, 12);  // 1.125: taller
    // 288 × 1.125 = 324; above 1 the height is the side that grows.
    EXPECT_EQ(x * 10000 + y, 352 * 10000 + 324);
    // Code 15 carries no ratio and leaves the size unchanged.
    ScaleToAspectCode(352, 288, &x, &y, FALSE, 15);
    EXPECT_EQ(x * 10000 + y, 352 * 10000 + 288);

    int flag = -1;
    GetAspectCodeRatio(&flag, &x, &y, TRUE, 4);
    // The sum is 0 × 1000000 + 221 × 1000 + 100, a flag of 0 and a ratio of 2.21:1.
    EXPECT_EQ(flag * 1000000 + x * 1000 + y, 221100);
    GetAspectCodeRatio(&flag, &x, &y, FALSE, 2);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(x, 10000);
    EXPECT_EQ(y, 6735);
    GetAspectCodeRatio(&flag, &x, &y, TRUE, 9);
    // The digits 1, 1 and 1 are the flag and a ratio of 1:1, the result for a code without a ratio
    // of its own.
    EXPECT_EQ(flag * 100 + x * 10 + y, 111);
}

}  // namespace
