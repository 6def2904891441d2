#include <gtest/gtest.h>

#include <vector>

#include "hevcformat/bit_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(std::initializer_list<uint8_t> data, size_t count)
{
    const std::vector<uint8_t> input(data);
    CBitReader reader(input.data(), input.size());
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(static_cast<uint8_t>(reader.ReadBits(8)));
    return out;
}

TEST(BitReader, DropsEmulationPreventionBytes)
{
    EXPECT_EQ(ReadBytes({0x00, 0x00, 0x03, 0x01, 0x7F}, 4), (Bytes{0x00, 0x00, 0x01, 0x7F}));
    // At the very start of the unit as well.
    EXPECT_EQ(ReadBytes({0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x02}, 5), (Bytes{0, 0, 0, 0, 2}));
    // A third zero breaks the run, so the 03 is data.
    EXPECT_EQ(ReadBytes({0x00, 0x00, 0x00, 0x03, 0x09}, 5), (Bytes{0, 0, 0, 3, 9}));
    // An 03 that ends the unit is dropped, and the reader is past the end.
    EXPECT_EQ(ReadBytes({0x11, 0x00, 0x00, 0x03}, 4), (Bytes{0x11, 0, 0, 0}));
}

TEST(BitReader, ReadsZerosPastTheEnd)
{
    const uint8_t data[] = {0xFF};
    CBitReader reader(data, 1);
    EXPECT_EQ(reader.BitsLeft(), 8u);
    EXPECT_EQ(reader.ReadBits(4), 0xFu);
    EXPECT_EQ(reader.BitsLeft(), 4u);
    EXPECT_EQ(reader.ReadBits(12), 0xF00u);
    EXPECT_TRUE(reader.IsPastEnd());
    EXPECT_EQ(reader.ReadBits(32), 0u);
    EXPECT_EQ(reader.ReadUe(), 0u);
    EXPECT_EQ(reader.BitsLeft(), 0u);
}

TEST(BitReader, ReadsExpGolombCodes)
{
    // 1 | 010 | 011 | 00100 | 00101 | 0001000
    const uint8_t data[] = {0b10100110, 0b01000010, 0b10001000};
    CBitReader reader(data, sizeof(data));
    EXPECT_EQ(reader.ReadUe(), 0u);
    EXPECT_EQ(reader.ReadUe(), 1u);
    EXPECT_EQ(reader.ReadSe(), -1);  // code number 2
    EXPECT_EQ(reader.ReadSe(), 2);   // code number 3
    EXPECT_EQ(reader.ReadUe(), 4u);
    EXPECT_EQ(reader.ReadUe(), 7u);
    // A prefix that runs into the end of the unit gives 0, not 2^k - 1.
    const uint8_t zeros[] = {0x00, 0x00};
    CBitReader cut(zeros, sizeof(zeros));
    EXPECT_EQ(cut.ReadUe(), 0u);
}

TEST(BitReader, SaturatesLongCodes)
{
    const uint8_t data[] = {0, 0, 0, 0, 0x80, 0, 0, 0, 0x01};
    CBitReader reader(data, sizeof(data));
    EXPECT_EQ(reader.ReadUe(), UINT32_MAX);                      // 32 leading zeros
    const uint8_t odd[] = {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE};  // 31 zeros, then the largest value
    CBitReader se(odd, sizeof(odd));
    EXPECT_EQ(se.ReadSe(), INT32_MIN + 1);
}

}  // namespace
