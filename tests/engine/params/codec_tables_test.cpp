/*
 * Checks the lookups from codecs and colour formats to subtypes, compression codes and bit counts,
 * against GUIDs put together here from their four letters.
 */
#include "engine/params/codec_tables.h"

#include <gtest/gtest.h>

#include <uuids.h>

#include <mfxstructures.h>

namespace {
// {XXXXXXXX-0000-0010-8000-00AA00389B71}, written out apart from the table.
GUID Subtype(const char* fourcc)
{
    GUID guid = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    // The first letter goes to the lowest byte: "avc1" gives 0x31637661. The last one is widened
    // to unsigned before the shift by 24, which could otherwise reach the sign bit.
    guid.Data1 = static_cast<uint8_t>(fourcc[0]) | static_cast<uint8_t>(fourcc[1]) << 8 |
                 static_cast<uint8_t>(fourcc[2]) << 16 |
                 static_cast<uint32_t>(static_cast<uint8_t>(fourcc[3])) << 24;
    return guid;
}
}  // namespace

TEST(CodecTables, Subtypes)
{
    const GUID* avc1 = GetCodecSubtype(MFX_CODEC_AVC, 0, 1);
    ASSERT_NE(avc1, nullptr);
    EXPECT_TRUE(IsEqualGUID(*avc1, Subtype("avc1")));
    const GUID* h264 = GetCodecSubtype(MFX_CODEC_AVC, 100, 0);
    ASSERT_NE(h264, nullptr);
    EXPECT_TRUE(IsEqualGUID(*h264, Subtype("h264")));
    // Null means no entry, so callers must test the pointer before they compare GUIDs.
    EXPECT_EQ(GetCodecSubtype(MFX_CODEC_AVC, 100, 2), nullptr);
    EXPECT_EQ(GetCodecSubtype(MFX_CODEC_HEVC, 0, 0), nullptr);
    const GUID* mpeg2 = GetCodecSubtype(MFX_CODEC_MPEG2, 4, 0);
    ASSERT_NE(mpeg2, nullptr);
    EXPECT_TRUE(IsEqualGUID(*mpeg2, MEDIASUBTYPE_MPEG2_VIDEO));  // the platform's own

    EXPECT_EQ(GetColorFormatCompression(MFX_FOURCC_RGB3), 0u);
    EXPECT_EQ(GetColorFormatBits(MFX_FOURCC_RGB3), 32);
    EXPECT_EQ(GetColorFormatSubtype(MFX_FOURCC_RGB4), nullptr);
    // P010 stores two bytes a sample and one and a half samples a pixel: 24 bits.
    EXPECT_EQ(GetColorFormatBits(MFX_FOURCC_P010), 24);
    EXPECT_EQ(GetColorFormatCompression(MFX_FOURCC_YUY2), MFX_FOURCC_YUY2);
    ASSERT_NE(GetColorFormatSubtype(MFX_FOURCC_NV12), nullptr);
    EXPECT_TRUE(IsEqualGUID(*GetColorFormatSubtype(MFX_FOURCC_NV12), Subtype("NV12")));
}
