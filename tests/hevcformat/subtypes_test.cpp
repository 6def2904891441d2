/*
 * Checks that HEVC format codes are told apart both as bare four-character codes and as media
 * subtype GUIDs. Table rows pair a code with the answers expected of the predicates, and the
 * failure message carries the code. The GUID test first pins the two builders to literal bytes,
 * then uses them to make the predicates' inputs.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hevcformat/subtypes.h"

namespace {

TEST(HevcSubtypes, RecogniseTheFourCCsInTheirOwnCase)
{
    // A code matches all in lower case or all in upper case; "Hvc1" and "hEV1" must fail, which
    // rules out a case-insensitive comparison.
    const struct {
        const char* fourcc;
        BOOL mp4, h265;
    } cases[] = {{"hvc1", TRUE, FALSE},  {"HVC1", TRUE, FALSE},  {"hev1", TRUE, FALSE},
                 {"HEV1", TRUE, FALSE},  {"h265", FALSE, TRUE},  {"H265", FALSE, TRUE},
                 {"Hvc1", FALSE, FALSE}, {"hEV1", FALSE, FALSE}, {"avc1", FALSE, FALSE}};
    for (const auto& c : cases) {
        const uint32_t fourcc = MakeFourcc(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]);
        EXPECT_EQ(IsMp4HevcFourCC(fourcc), c.mp4) << c.fourcc;
        EXPECT_EQ(IsH265FourCC(fourcc), c.h265) << c.fourcc;
    }
    // The first character sits in the lowest byte: 'h' is 0x68 and '1' is 0x31, at opposite ends
    // of the number.
    EXPECT_EQ(FOURCC_hvc1, 0x31637668u);
    EXPECT_FALSE(IsMp4HevcFourCC(0));
}

TEST(HevcSubtypes, RecogniseTheSubtypesInBothForms)
{
    // {31637668-5349-4D4F-4544-494154595045}, written out.
    const GUID hvc1Iso = {0x31637668, 0x5349, 0x4D4F, {0x45, 0x44, 0x49, 0x41, 0x54, 0x59, 0x50, 0x45}};
    const GUID h265 = {0x35363268, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    const GUID hvc1Made = IsoMediaSubtype(FOURCC_hvc1), h265Made = FourccSubtype(FOURCC_h265);
    EXPECT_EQ(memcmp(&hvc1Iso, &hvc1Made, sizeof(GUID)), 0);
    EXPECT_EQ(memcmp(&h265, &h265Made, sizeof(GUID)), 0);

    const struct {
        uint32_t fourcc;
        BOOL mp4, hev1, h265;
    } cases[] = {
        {FOURCC_hvc1, TRUE, FALSE, FALSE}, {FOURCC_HVC1, TRUE, FALSE, FALSE},
        {FOURCC_hev1, TRUE, TRUE, FALSE},  {FOURCC_HEV1, TRUE, TRUE, FALSE},
        {FOURCC_h265, FALSE, FALSE, TRUE}, {FOURCC_H265, FALSE, FALSE, TRUE},
    };
    for (const auto& c : cases) {
        const GUID fourccForm = FourccSubtype(c.fourcc), isoForm = IsoMediaSubtype(c.fourcc);
        EXPECT_EQ(IsMp4HevcSubtype(&fourccForm), c.mp4) << std::hex << c.fourcc;
        EXPECT_EQ(IsMp4HevcSubtype(&isoForm), c.mp4) << std::hex << c.fourcc;
        EXPECT_EQ(IsHev1Subtype(&fourccForm), c.hev1) << std::hex << c.fourcc;
        EXPECT_EQ(IsHev1Subtype(&isoForm), c.hev1) << std::hex << c.fourcc;
        EXPECT_EQ(IsH265Subtype(&fourccForm), c.h265) << std::hex << c.fourcc;
        // The h265 codes count only in the FourCC form, while the hvc1 and hev1 codes pass in
        // both.
        EXPECT_FALSE(IsH265Subtype(&isoForm)) << std::hex << c.fourcc;
    }
    // All 16 bytes count.
    GUID almost = FourccSubtype(FOURCC_hvc1);
    // One flipped bit in the last byte leaves the code in Data1 intact, so comparing Data1 alone
    // would not notice.
    almost.Data4[7] ^= 1;
    EXPECT_FALSE(IsMp4HevcSubtype(&almost));
    EXPECT_FALSE(IsMp4HevcSubtype(nullptr));
}

}  // namespace
