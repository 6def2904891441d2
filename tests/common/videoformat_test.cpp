/*
 * Checks the arithmetic and the recognition of video formats. One half asks for strides, sizes,
 * bit depths and granularity and compares them with hand-worked numbers, odd and negative heights
 * included. The other half goes from a media type back to a format number, using types built by
 * BuildVideoMediaType or shaped by hand with VideoType. Several of those have a palette or header
 * that claims more than its block holds, and the expected answer then is a plainer format or none,
 * without reading past the block.
 */
#include "common/media/videoformat.h"

#include <gtest/gtest.h>

#include "common/system/os.h"
#include "tests/common/video_type.h"

namespace {

TEST(VideoFormat, LayoutAlignsToTheGranularity)
{
    int w = 0, h = 0, stride = 0, size = 0;
    WORD bits = 0;
    DWORD compression = 0;
    // FALSE rounds both sides down to the format's granularity and TRUE rounds them up; NV12 needs
    // multiples of 2.
    ASSERT_EQ(GetVideoFormatLayout(VIDEOFORMAT_NV12, 1919, 1081, FALSE, &w, &h, &stride, &size, &bits,
                                   &compression),
              S_OK);
    EXPECT_EQ(w, 1918);
    EXPECT_EQ(h, 1080);
    EXPECT_EQ(stride, 1918);
    // The luma plane is followed by interleaved chroma of the same stride and half the height,
    // which is 959 x 1080 bytes in all.
    EXPECT_EQ(size, 1918 * 1080 + 959 * 1080);
    EXPECT_EQ(bits, 12);
    EXPECT_EQ(compression, MakeFourcc('N', 'V', '1', '2'));
    ASSERT_EQ(
        GetVideoFormatLayout(VIDEOFORMAT_NV12, 1919, 1081, TRUE, &w, &h, &stride, &size, &bits, &compression),
        S_OK);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1082);
    // Upside down, rounding up still makes the picture larger.
    ASSERT_EQ(GetVideoFormatLayout(VIDEOFORMAT_NV12, 1919, -1081, TRUE, &w, &h, &stride, &size, &bits,
                                   &compression),
              S_OK);
    EXPECT_EQ(h, -1082);
    EXPECT_EQ(size, 1920 * 1082 + 960 * 1082);

    // A height of 1 rounds down to 0, which leaves no picture.
    EXPECT_EQ(
        GetVideoFormatLayout(VIDEOFORMAT_I420, 640, 1, FALSE, &w, &h, &stride, &size, &bits, &compression),
        E_INVALIDARG);
    EXPECT_EQ(
        GetVideoFormatLayout(VIDEOFORMAT_UNKNOWN, 64, 64, FALSE, &w, &h, &stride, &size, &bits, &compression),
        E_INVALIDARG);
    // 32768 × 32768 RGB32 is 4 GiB: refused rather than wrapped.
    EXPECT_EQ(GetVideoFormatLayout(VIDEOFORMAT_RGB32, 32768, 32768, FALSE, &w, &h, &stride, &size, &bits,
                                   &compression),
              E_INVALIDARG);
}

// RGB rows are padded to four bytes: three RGB24 pixels take 9 and become 12, and 33 one-bit
// pixels become 8. Planar rows are not padded, so I420 at width 5 keeps stride 5. A negative
// height counts by its absolute value, as in 20 x 3 = 60. V210 packs 48 pixels into 128 bytes, so
// 1920 pixels take 5120.
TEST(VideoFormat, StrideAndSize)
{
    struct Case {
        eVIDEOFORMAT format;
        int width, height;
        int stride, size;
    } cases[] = {
        {VIDEOFORMAT_V210, 1920, 2, 5120, 10240},
        {VIDEOFORMAT_RGB24, 3, 2, 12, 24},
        {VIDEOFORMAT_RGB32, 5, -3, 20, 60},
        {VIDEOFORMAT_PAL1, 33, 1, 8, 8},
        {VIDEOFORMAT_YUY2, 6, 2, 12, 24},
        {VIDEOFORMAT_P010, 4, 4, 8, 8 * 4 + 4 * 4},
        // A 4:2:0 picture of odd size: each chroma plane has (width + 1) / 2 × (height + 1) / 2 samples.
        {VIDEOFORMAT_I420, 5, 3, 5, 5 * 3 + 2 * (3 * 2)},
        {VIDEOFORMAT_YV12, 4, -3, 4, 4 * 3 + 2 * (2 * 2)},
        {VIDEOFORMAT_NV12, 4, 3, 4, 4 * 3 + 4 * 2},
        {VIDEOFORMAT_P010, 4, 1, 8, 8 * 1 + 8 * 1},
        {VIDEOFORMAT_YVU9, 8, 4, 8, 32 + 4 * 4},  // sized like 4:2:0
        {VIDEOFORMAT_Y41P, 8, 1, 12, 12},
    };
    for (const Case& c : cases) {
        int stride = 0, size = 0;
        ASSERT_EQ(GetStrideAndSize(c.format, c.width, c.height, &stride, &size), S_OK);
        EXPECT_EQ(stride, c.stride) << "format " << c.format;
        EXPECT_EQ(size, c.size) << "format " << c.format;
    }
}

TEST(VideoFormat, BitsAndGranularity)
{
    WORD bits = 0;
    // The outputs start with values that are wrong for the call, so the check on planar proves it
    // is cleared even when the call fails.
    DWORD compression = 1;
    BOOL planar = TRUE;
    EXPECT_EQ(GetVideoFormatBits(VIDEOFORMAT_UNKNOWN, &bits, &compression, &planar),
              static_cast<HRESULT>(0x80040248));
    EXPECT_FALSE(planar);
    EXPECT_EQ(GetVideoFormatBits(static_cast<eVIDEOFORMAT>(40), &bits, &compression, &planar),
              VFW_E_INVALID_MEDIA_TYPE);
    ASSERT_EQ(GetVideoFormatBits(VIDEOFORMAT_Y800, &bits, &compression, &planar), S_OK);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(compression, static_cast<DWORD>(BI_RGB));
    ASSERT_EQ(GetVideoFormatBits(VIDEOFORMAT_RGB565, &bits, &compression, &planar), S_OK);
    // Uncompressed 16-bit RGB means 5-5-5 by default, so 5-6-5 has to be marked by bit fields.
    EXPECT_EQ(compression, static_cast<DWORD>(BI_BITFIELDS));
    ASSERT_EQ(GetVideoFormatBits(VIDEOFORMAT_V210, &bits, &compression, &planar), S_OK);
    // 5120 bytes for 1920 pixels are 21.33 bits each, rounded up.
    EXPECT_EQ(bits, 22);
    ASSERT_EQ(GetVideoFormatBits(VIDEOFORMAT_YV12, &bits, &compression, &planar), S_OK);
    EXPECT_TRUE(planar);

    int h = 0, v = 0;
    EXPECT_EQ(GetVideoFormatGranularity(VIDEOFORMAT_Y41P, &h, &v), VIDEOFORMAT_Y41P);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(v, 1);
    GetVideoFormatGranularity(VIDEOFORMAT_YVU9, &h, &v);
    // Packs both single-digit results into one number: 44 means 4 across and 4 down. The unlisted
    // number below falls back to 1 by 1.
    EXPECT_EQ(h * 10 + v, 44);
    GetVideoFormatGranularity(static_cast<eVIDEOFORMAT>(77), &h, &v);
    EXPECT_EQ(h * 10 + v, 11);
}

TEST(VideoFormat, EveryFormatIsFoundFromItsOwnType)
{
    // Runs over the numbers below VIDEOFORMAT_UNKNOWN, so that value has to stay behind the real
    // formats.
    for (int i = 0; i < VIDEOFORMAT_UNKNOWN; ++i) {
        auto format = static_cast<eVIDEOFORMAT>(i);
        // Grey video is known in the VIDEOINFOHEADER layout only.
        bool videoInfo2 = i % 2 && format != VIDEOFORMAT_KGRY12;
        AM_MEDIA_TYPE t{};
        // Set before the call, because it selects which of the two headers is built.
        t.formattype = videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
        ASSERT_EQ(BuildVideoMediaType(&t, GetVideoFormatSubtype(format), 64, 48, 400000, format), S_OK)
            << "format " << i;
        // A 1-bit type is always given the black-and-white ramp, so it reads back as grey.
        EXPECT_EQ(GetVideoFormatId(&t), format == VIDEOFORMAT_PAL1 ? VIDEOFORMAT_GRAY1 : format)
            << "format " << i;
        // The bitmap header lies at byte 72 in VIDEOINFOHEADER2 and at byte 48 in VIDEOINFOHEADER.
        int offset = videoInfo2 ? 72 : 48;
        const auto& header = *reinterpret_cast<BITMAPINFOHEADER*>(t.pbFormat + offset);
        int stride = 0, size = 0;
        ASSERT_EQ(GetStrideAndSize(format, 64, 48, &stride, &size), S_OK);
        EXPECT_EQ(header.biSizeImage, static_cast<DWORD>(size));
        EXPECT_EQ(t.lSampleSize, static_cast<ULONG>(size));
        // size × 8 bits per 40 ms, the bit rate being the first word after the two rectangles
        EXPECT_EQ(*reinterpret_cast<DWORD*>(t.pbFormat + 32), static_cast<DWORD>(size) * 8 * 25);
        // The format block belongs to the caller and is freed on each pass.
        OsTaskMemFree(t.pbFormat);
    }
    EXPECT_EQ(GetVideoFormatSubtype(VIDEOFORMAT_UNKNOWN), GUID_NULL);
}

TEST(VideoFormat, GreyPaletteTellsGreyFromColour)
{
    VideoType t(MEDIASUBTYPE_RGB8, BI_RGB, 8, 16, 16, false, 256 * 4);
    for (int i = 0; i < 256; ++i) {
        BYTE level = static_cast<BYTE>(i);
        t.Palette()[i] = RGBQUAD{level, level, level, 0};
    }
    EXPECT_EQ(GetVideoFormatId(t), VIDEOFORMAT_GRAY8);
    // One coloured entry among 256 is enough to make the palette a colour one.
    t.Palette()[17].rgbRed = 200;
    EXPECT_EQ(GetVideoFormatId(t), VIDEOFORMAT_PAL8);

    // A palette that the block does not hold is no grey palette, and is not read.
    VideoType cut(MEDIASUBTYPE_RGB8, BI_RGB, 8, 16, 16, false, 255 * 4);
    EXPECT_EQ(GetVideoFormatId(cut), VIDEOFORMAT_PAL8);
    VideoType claims(MEDIASUBTYPE_RGB4, BI_RGB, 4, 16, 16, false, 16 * 4);
    // Times four bytes this is 0x100000004, which in 32 bits would wrap to 4 and seem to fit the
    // block.
    claims.Header().biClrUsed = 0x40000001;
    EXPECT_FALSE(HasGreyPalette(claims));
    claims.Header().biClrUsed = 0;
    // The palette starts biSize bytes into the header. In 32 bits, 48 plus this value wraps to 32,
    // a place inside the block.
    claims.Header().biSize = 0xFFFFFFF0;
    EXPECT_FALSE(HasGreyPalette(claims));

    VideoType two(MEDIASUBTYPE_RGB1, BI_RGB, 1, 16, 16, true, 2 * 4);
    two.Palette()[1] = RGBQUAD{253, 253, 253, 0};  // within 2 of 255
    EXPECT_EQ(GetVideoFormatId(two), VIDEOFORMAT_GRAY1);
}

TEST(VideoFormat, GreyVideoNeedsItsWholeHeader)
{
    VideoType t(KSUBTYPE_KGRY, FOURCC_KGRY, 16, 16, 16, false, 60);
    // The declared size is the 40-byte bitmap header plus the 60 extra bytes, so the block holds
    // exactly what it claims.
    t.Header().biSize = 100;
    EXPECT_EQ(GetVideoFormatId(t), VIDEOFORMAT_KGRY16);
    // The bit count alone separates the two grey formats, and a third value such as 8 is not
    // recognised.
    t.Header().biBitCount = 12;
    EXPECT_EQ(GetVideoFormatId(t), VIDEOFORMAT_KGRY12);
    t.Header().biBitCount = 8;
    EXPECT_EQ(GetVideoFormatId(t), VIDEOFORMAT_UNKNOWN);
    t.Header().biBitCount = 16;
    t.Header().biClrUsed = 1;
    EXPECT_EQ(GetVideoFormatId(t), VIDEOFORMAT_UNKNOWN);
    // Has to come before the block shrinks: the field sits at byte 80, outside the 60 bytes that
    // remain. Those do not even hold the 88-byte header, so the matching subtype is not enough.
    t.Header().biClrUsed = 0;
    t.Resize(60);
    EXPECT_EQ(GetVideoFormatId(t), VIDEOFORMAT_UNKNOWN);
}

}  // namespace
