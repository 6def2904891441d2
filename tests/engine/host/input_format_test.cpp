/*
 * Checks how a DirectShow video type becomes the frame descriptions of the encoder and of the
 * stage before it, and how a sample's buffer is divided into plane pointers. For the first,
 * VideoType builds a type and Apply converts it into zeroed parameter sets, in which only the
 * codec was set beforehand. For the second, Map lays a bitmap of given size over a buffer of given
 * length and keeps the buffer beside the surface, so that the tests can compare pointers as byte
 * offsets.
 */
#include "engine/host/input_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include <vector>

#include "common/baseclasses/mtype.h"
#include "common/media/guids.h"

namespace {

CMediaType VideoType(const GUID& subtype, LONG width, LONG height, DWORD interlace = 0, RECT source = {})
{
    VIDEOINFOHEADER2 vih{};
    vih.rcSource = source;
    vih.AvgTimePerFrame = 400000;
    vih.dwInterlaceFlags = interlace;
    vih.dwPictAspectRatioX = 4;
    vih.dwPictAspectRatioY = 3;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    // RGB has no FOURCC and is told by BI_RGB with 32 bits; for the other subtypes the FOURCC is
    // the first field of the GUID.
    vih.bmiHeader.biCompression = subtype == MEDIASUBTYPE_RGB32 ? BI_RGB : subtype.Data1;
    vih.bmiHeader.biBitCount = subtype == MEDIASUBTYPE_RGB32 ? 32 : 12;
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo2);
    // SetFormat copies the block, so the local header may go out of scope.
    type.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih));
    return type;
}

struct Applied {
    HRESULT hr;
    mfxVideoParam enc{};
    mfxVideoParam vpp{};
    InputFormatResult result{};
};

Applied Apply(const AM_MEDIA_TYPE& type, mfxU16 alignment = 16)
{
    Applied a;
    a.enc.mfx.CodecId = MFX_CODEC_HEVC;
    a.hr = ApplyInputFormat(&type, {alignment, 0, 0}, &a.enc, &a.vpp, &a.result);
    return a;
}

}  // namespace

TEST(InputFormatTest, FrameDescriptionsOfATable)
{
    // The first size is the bitmap's, where a negative height means rows stored from the top. Then
    // come the encoder's crop and its aligned size, the crop of the stage's input, and the route
    // expected.
    struct Case {
        GUID subtype;
        LONG width, height;
        mfxU16 alignment;
        mfxU16 cropW, cropH, encW, encH, inCropW, inCropH;
        mfxU32 inFourCC;
        BOOL rgbPlugin, i420;
    };
    // Aligned sizes round up: 1080 becomes 1088, and 1930 becomes 1936 for a multiple of 16 but
    // 1952 for 32. Odd sizes round down to even ones for the encoder, 641 x 481 to 640 x 480. The
    // RGB stage input keeps its 641 x 481, while the NV12 picture of 1921 is cut to 1920 on both
    // sides.
    const Case cases[] = {
        {KSUBTYPE_NV12, 1920, 1080, 16, 1920, 1080, 1920, 1088, 1920, 1080, MFX_FOURCC_NV12, FALSE, FALSE},
        {MEDIASUBTYPE_RGB32, 641, 481, 16, 640, 480, 640, 480, 641, 481, MFX_FOURCC_RGB4, TRUE, FALSE},
        {MEDIASUBTYPE_RGB32, 640, -480, 16, 640, 480, 640, 480, 640, 480, MFX_FOURCC_RGB4, FALSE, FALSE},
        {KSUBTYPE_I420, 640, 480, 16, 640, 480, 640, 480, 640, 480, MFX_FOURCC_YV12, FALSE, TRUE},
        {KSUBTYPE_IYUV, 640, 480, 16, 640, 480, 640, 480, 640, 480, MFX_FOURCC_YV12, FALSE, TRUE},
        {KSUBTYPE_YV12, 640, 480, 16, 640, 480, 640, 480, 640, 480, MFX_FOURCC_YV12, FALSE, FALSE},
        {KSUBTYPE_YUY2, 1930, 1080, 16, 1930, 1080, 1936, 1088, 1930, 1080, MFX_FOURCC_YUY2, FALSE, FALSE},
        {KSUBTYPE_YUY2, 1930, 1080, 32, 1930, 1080, 1952, 1088, 1930, 1080, MFX_FOURCC_YUY2, FALSE, FALSE},
        {KSUBTYPE_NV12, 1921, 1080, 32, 1920, 1080, 1920, 1088, 1920, 1080, MFX_FOURCC_NV12, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        const Applied a = Apply(VideoType(c.subtype, c.width, c.height), c.alignment);
        ASSERT_EQ(a.hr, S_OK) << c.width;
        const mfxFrameInfo& fi = a.enc.mfx.FrameInfo;
        EXPECT_EQ(fi.FourCC, MFX_FOURCC_NV12);
        EXPECT_EQ(fi.CropW, c.cropW) << c.width;
        EXPECT_EQ(fi.CropH, c.cropH) << c.width;
        EXPECT_EQ(fi.Width, c.encW) << c.width;
        EXPECT_EQ(fi.Height, c.encH) << c.width;
        EXPECT_EQ(a.vpp.vpp.In.CropW, c.inCropW) << c.width;
        EXPECT_EQ(a.vpp.vpp.In.CropH, c.inCropH) << c.width;
        // The stage's input width follows the encoder's crop, not its aligned width: 1930 and not
        // 1936.
        EXPECT_EQ(a.vpp.vpp.In.Width, fi.CropW);
        EXPECT_EQ(a.vpp.vpp.In.FourCC, c.inFourCC);
        EXPECT_EQ(a.result.rgbPluginRoute, c.rgbPlugin) << c.width;
        EXPECT_EQ(a.result.i420, c.i420);
        // The stage writes exactly what the encoder reads, so the two descriptions must match byte
        // for byte, reserved fields included.
        EXPECT_EQ(std::memcmp(&a.vpp.vpp.Out, &fi, sizeof(fi)), 0);
        EXPECT_EQ(a.enc.IOPattern, MFX_IOPATTERN_IN_SYSTEM_MEMORY);
        // 10,000,000 / 400000, the frame time that VideoType sets.
        EXPECT_EQ(fi.FrameRateExtN, 25u);
        EXPECT_NE(a.enc.mfx.TargetKbps, 0);
    }
}

TEST(InputFormatTest, LargePicturesOnlyAsNv12)
{
    // YUY2 is refused at 2560 x 1600 (4,096,000 pixels) and at 3000 x 1400 (4,200,000) but taken
    // at 2000 x 2000 (4,000,000). Height alone cannot decide, since 2000 rows pass and 1400 fail.
    EXPECT_EQ(Apply(VideoType(KSUBTYPE_YUY2, 2560, 1600)).hr, VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(Apply(VideoType(KSUBTYPE_NV12, 2560, 1600)).hr, S_OK);
    EXPECT_EQ(Apply(VideoType(KSUBTYPE_YUY2, 2000, 2000)).hr, S_OK);
    const CMediaType big = VideoType(KSUBTYPE_YUY2, 3000, 1400);
    // The check and the conversion must refuse the same types, or a type could be agreed on and
    // then fail when it is applied.
    EXPECT_EQ(CheckInputFormat(&big), VFW_E_INVALIDMEDIATYPE);
    const CMediaType other = VideoType(KSUBTYPE_UYVY, 640, 480);
    EXPECT_EQ(CheckInputFormat(&other), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(Apply(other).hr, VFW_E_INVALIDMEDIATYPE);
}

TEST(InputFormatTest, InterlaceFlagsAndFrameTime)
{
    // Flags 0x05 and 0x01 differ only in bit 0x04 and give structures 2 and 4. With bit 0x80
    // added, 0x05 becomes 0x85 and gives 1, as having no flags does.
    for (auto [flags, picStruct] : {std::pair{0x05u, 2}, {0x01u, 4}, {0x85u, 1}, {0u, 1}}) {
        const Applied a = Apply(VideoType(KSUBTYPE_NV12, 640, 480, flags));
        EXPECT_EQ(a.enc.mfx.FrameInfo.PicStruct, picStruct) << flags;
    }
    CMediaType type = VideoType(KSUBTYPE_NV12, 640, 480);
    // Changed in the type's own format block. A frame time of zero cannot be divided by, and the
    // rate falls back to 30/1.
    reinterpret_cast<VIDEOINFOHEADER2*>(type.Format())->AvgTimePerFrame = 0;
    const Applied a = Apply(type);
    ASSERT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.enc.mfx.FrameInfo.FrameRateExtN, 30u);
    EXPECT_EQ(a.enc.mfx.FrameInfo.FrameRateExtD, 1u);
}

TEST(InputFormatTest, VideoInfoHeaderHasTheBitmapsAspect)
{
    // This older header has no aspect fields, so the two aspect values only need to be equal.
    // biCompression stays zero and the type is still accepted.
    VIDEOINFOHEADER vih{};
    vih.AvgTimePerFrame = 333667;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = 720;
    vih.bmiHeader.biHeight = 480;
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&KSUBTYPE_NV12);
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih));
    const Applied a = Apply(type);
    ASSERT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.enc.mfx.FrameInfo.AspectRatioW, a.enc.mfx.FrameInfo.AspectRatioH);
    // 333667 is recognized as 30000/1001 rather than rounded to 30, whose frame time would be
    // 333333.
    EXPECT_EQ(a.enc.mfx.FrameInfo.FrameRateExtN, 30000u);
    EXPECT_EQ(a.enc.mfx.FrameInfo.FrameRateExtD, 1001u);
}

namespace {

struct Mapped {
    mfxStatus sts;
    mfxFrameSurface1 surface{};
    std::vector<BYTE> buffer;
    // Meaningful only for pointers into this object's own buffer.
    ptrdiff_t Offset(const mfxU8* p) const { return p - buffer.data(); }
};

Mapped Map(mfxU32 fourcc, LONG biWidth, LONG biHeight, mfxU16 cropW, mfxU16 cropH, RECT source, size_t length,
           BOOL swap = FALSE)
{
    Mapped m;
    m.buffer.resize(length);
    // The surface says which format and picture size are wanted; the bitmap header says how the
    // buffer is laid out.
    m.surface.Info.FourCC = fourcc;
    m.surface.Info.CropW = cropW;
    m.surface.Info.CropH = cropH;
    BITMAPINFOHEADER header{};
    header.biWidth = biWidth;
    header.biHeight = biHeight;
    m.sts = MapInputPlanes(m.buffer.data(), length, header, source, swap, &m.surface);
    // Returning by value keeps the plane pointers valid, because moving a vector keeps its
    // storage. A copy of the result would still point into the first buffer.
    return m;
}

}  // namespace

TEST(InputPlanesTest, PlanarOffsetsOfAFullBitmap)
{
    Mapped m = Map(MFX_FOURCC_YV12, 640, 480, 640, 480, {}, 640 * 480 * 3 / 2);
    ASSERT_EQ(m.sts, MFX_ERR_NONE);
    EXPECT_EQ(m.surface.Data.Pitch, 640);
    EXPECT_EQ(m.Offset(m.surface.Data.Y), 0);
    // The luma plane takes 640 x 480 = 307200 bytes, and each chroma plane 320 x 240 = 76800, so
    // the next starts at 384000. V comes first in YV12; the swap exchanges the two pointers and
    // leaves the data alone.
    EXPECT_EQ(m.Offset(m.surface.Data.V), 307200);
    EXPECT_EQ(m.Offset(m.surface.Data.U), 384000);
    m = Map(MFX_FOURCC_YV12, 640, 480, 640, 480, {}, 640 * 480 * 3 / 2, TRUE);
    EXPECT_EQ(m.Offset(m.surface.Data.U), 307200);
    EXPECT_EQ(m.Offset(m.surface.Data.V), 384000);
    m = Map(MFX_FOURCC_NV12, 640, 480, 640, 480, {}, 640 * 480 * 3 / 2);
    EXPECT_EQ(m.Offset(m.surface.Data.UV), 307200);
}

TEST(InputPlanesTest, WiderAndTallerBitmapsStartAtTheSourceRectangle)
{
    // A 64 x 32 picture at (8, 4) of a 96 x 48 bitmap.
    const RECT source{8, 4, 72, 36};
    Mapped m = Map(MFX_FOURCC_NV12, 96, 48, 64, 32, source, 96 * 48 * 3 / 2);
    ASSERT_EQ(m.sts, MFX_ERR_NONE);
    EXPECT_EQ(m.surface.Data.Pitch, 96);
    EXPECT_EQ(m.Offset(m.surface.Data.Y), 4 * 96 + 8);
    // Chroma has half the rows, so row 4 becomes row 2. Column 8 stays 8 bytes, because its 4 U
    // and V pairs take 2 bytes each.
    EXPECT_EQ(m.Offset(m.surface.Data.UV), 96 * 48 + 2 * 96 + 8);

    m = Map(MFX_FOURCC_YV12, 96, 48, 64, 32, source, 96 * 48 * 3 / 2);
    ASSERT_EQ(m.sts, MFX_ERR_NONE);
    // Each chroma plane has a pitch of 48, so (8, 4) becomes row 2, column 4. The second plane
    // starts 48 x 24 bytes later, written here as 96 x 12.
    EXPECT_EQ(m.Offset(m.surface.Data.V), 96 * 48 + 2 * 48 + 4);
    EXPECT_EQ(m.Offset(m.surface.Data.U), 96 * 48 + 96 * 12 + 2 * 48 + 4);

    m = Map(MFX_FOURCC_YUY2, 96, 48, 64, 32, source, 96 * 48 * 2);
    ASSERT_EQ(m.sts, MFX_ERR_NONE);
    EXPECT_EQ(m.surface.Data.Pitch, 192);
    // Two bytes a pixel: column 8 is byte 16, and U is the byte after the first Y.
    EXPECT_EQ(m.Offset(m.surface.Data.Y), 4 * 192 + 16);
    EXPECT_EQ(m.Offset(m.surface.Data.U), 4 * 192 + 17);

    // Bottom-up: the picture's last row is row 48 - 36 = 12 of memory.
    m = Map(MFX_FOURCC_RGB4, 96, 48, 64, 32, source, 96 * 48 * 4);
    ASSERT_EQ(m.sts, MFX_ERR_NONE);
    EXPECT_EQ(m.surface.Data.Pitch, 384);
    EXPECT_EQ(m.Offset(m.surface.Data.R), 12 * 384 + 32);
    EXPECT_EQ(m.surface.Data.G - m.surface.Data.R, 4);
    EXPECT_EQ(m.surface.Data.B - m.surface.Data.R, 8);
    // With a negative height the rows run from the top, so the picture starts at row 4 of memory
    // instead of 12.
    m = Map(MFX_FOURCC_RGB4, 96, -48, 64, 32, source, 96 * 48 * 4);
    EXPECT_EQ(m.Offset(m.surface.Data.R), 4 * 384 + 32);
}

TEST(InputPlanesTest, EverythingReadMustBeInTheBuffer)
{
    // Sizes lie right at the limit: 3840 x 1080 bytes is enough and one byte less is refused. The
    // case with the rectangle from 40 to 104 has twice the bytes it needs, so only its right edge
    // beyond column 96 can make it fail.
    EXPECT_EQ(Map(MFX_FOURCC_YUY2, 1920, 1080, 1920, 1080, {}, 3840 * 1080 - 1).sts,
              MFX_ERR_NOT_ENOUGH_BUFFER);
    EXPECT_EQ(Map(MFX_FOURCC_YUY2, 1920, 1080, 1920, 1080, {}, 3840 * 1080).sts, MFX_ERR_NONE);
    EXPECT_EQ(Map(MFX_FOURCC_NV12, 640, 480, 640, 480, {}, 640 * 480 * 3 / 2 - 1).sts,
              MFX_ERR_NOT_ENOUGH_BUFFER);
    EXPECT_EQ(Map(MFX_FOURCC_YV12, 640, 480, 640, 480, {}, 640 * 480 * 3 / 2 - 1).sts,
              MFX_ERR_NOT_ENOUGH_BUFFER);
    EXPECT_EQ(Map(MFX_FOURCC_RGB4, 640, 480, 640, 480, {}, 640 * 480 * 4 - 1).sts, MFX_ERR_NOT_ENOUGH_BUFFER);
    // A source rectangle outside the bitmap.
    EXPECT_EQ(Map(MFX_FOURCC_NV12, 96, 48, 64, 32, {40, 0, 104, 32}, 96 * 48 * 3).sts,
              MFX_ERR_NOT_ENOUGH_BUFFER);
    // The buffer is large enough for this format, so the status reports the format and not the
    // size.
    EXPECT_EQ(Map(MFX_FOURCC_P010, 64, 32, 64, 32, {}, 64 * 32 * 3).sts, MFX_ERR_UNSUPPORTED);
}
