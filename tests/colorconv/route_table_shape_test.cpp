// The route table's shape: its size, its distinct pairs and kernels, and the rows that others rely on.
#include <gtest/gtest.h>

#include <set>

#include "colorconv/kernels/kernels.h"
#include "colorconv/route_table.h"

namespace {

TEST(RouteTableShape, HoldsEveryRowAndKernel)
{
    std::set<CONVERT_FUNC> kernels;
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    for (int i = 0; i < g_nConversionCount; ++i) {
        ASSERT_NE(g_ConversionTable[i].kernel, nullptr);
        kernels.insert(g_ConversionTable[i].kernel);
        pairs.insert({g_ConversionTable[i].source, g_ConversionTable[i].destination});
    }
    EXPECT_EQ(g_nConversionCount, 399);
    EXPECT_EQ(pairs.size(), 398u);
    // Grey to NV12 has a kernel apart from grey to the three-plane formats, whose chroma would run past an
    // NV12 picture.
    EXPECT_EQ(kernels.size(), 248u);
}

TEST(RouteTableShape, EncoderRowsStandWhereTheyShould)
{
    const struct {
        int row;
        eVIDEOFORMAT source, destination;
        CONVERT_FUNC kernel;
    } rows[] = {
        {346, VIDEOFORMAT_RGB32, VIDEOFORMAT_NV12, ConvertRGB32ToNV12},
        {71, VIDEOFORMAT_YUY2, VIDEOFORMAT_NV12, ConvertYUY2ToNV12},
        {102, VIDEOFORMAT_UYVY, VIDEOFORMAT_NV12, ConvertUYVYToNV12},
        {45, VIDEOFORMAT_YV12, VIDEOFORMAT_NV12, ConvertYV12ToNV12},
        {3, VIDEOFORMAT_I420, VIDEOFORMAT_NV12, ConvertI420ToNV12},
        {24, VIDEOFORMAT_IYUV, VIDEOFORMAT_NV12, ConvertI420ToNV12},
        {200, VIDEOFORMAT_NV12, VIDEOFORMAT_NV12, CopyNV12},
    };
    for (const auto& r : rows) {
        int found = -1;
        EXPECT_EQ(FindConversion(r.source, r.destination, &found), 0);
        EXPECT_EQ(found, r.row);
        EXPECT_EQ(g_ConversionTable[r.row].kernel, r.kernel);
    }
    int row = 0;
    EXPECT_EQ(FindConversion(VIDEOFORMAT_IY41, VIDEOFORMAT_YUY2, &row), 0);
    EXPECT_EQ(row, 171);
    EXPECT_EQ(g_ConversionTable[173].kernel, g_ConversionTable[171].kernel);
    EXPECT_EQ(FindConversion(VIDEOFORMAT_UNKNOWN, VIDEOFORMAT_NV12, &row), 1);
    EXPECT_EQ(row, -1);
}

}  // namespace
