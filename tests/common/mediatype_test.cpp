/*
 * Exercises the helpers that compare, convert and read video format blocks, and the one that fills
 * a sample with black. A test builds a VideoType, changes header fields or raw bytes in place,
 * then passes it on directly or as a CMediaType made by Owned. Types meant to be compared are
 * often copies of one another, so that they differ in just the field under test. The in-place
 * converters get a copy from CopyMediaType, and its block is released with FreeMediaType. Expected
 * sizes and offsets rest on a VIDEOINFOHEADER of 88 bytes, a VIDEOINFOHEADER2 of 112 and a bitmap
 * header that starts at byte 48 of the former.
 */
#include "common/media/mediatype.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/baseclasses/mtype.h"
#include "tests/common/fake_sample.h"
#include "tests/common/video_type.h"

namespace {

constexpr DWORD NV12 = MakeFourcc('N', 'V', '1', '2');

// The == and != under test work on CMediaType objects, so a VideoType is wrapped at the moment of
// comparison and shows the header fields as they are then. Wrap again after changing a field.
CMediaType Owned(const VideoType& t)
{
    return CMediaType(t.type);
}

TEST(MediaType, EqualityIsAboutThePicture)
{
    VideoType nv12(KSUBTYPE_NV12, NV12, 12, 640, 480);
    VideoType flipped(nv12);
    flipped.Header().biHeight = -480;
    EXPECT_TRUE(Owned(nv12) == Owned(flipped));  // YUV ignores the sign

    // For RGB the sign of the height gives the row order, so 480 and -480 are different pictures.
    VideoType rgb(MEDIASUBTYPE_RGB32, BI_RGB, 32, 640, 480);
    VideoType rgbFlipped(rgb);
    rgbFlipped.Header().biHeight = -480;
    EXPECT_TRUE(Owned(rgb) != Owned(rgbFlipped));

    // A frame time of zero matches 333333. Two times that are both set may differ by one unit of
    // 100 ns, not by two: 333334 is equal to 333333 and 333335 is not.
    VideoType timed(nv12), untimed(nv12), later(nv12);
    timed.Info().AvgTimePerFrame = 333333;
    later.Info().AvgTimePerFrame = 333335;
    EXPECT_TRUE(Owned(timed) == Owned(untimed));
    EXPECT_FALSE(Owned(timed) == Owned(later));
    later.Info().AvgTimePerFrame = 333334;
    EXPECT_TRUE(Owned(timed) == Owned(later));

    VideoType full(KSUBTYPE_NV12, NV12, 12, 1920, 1080), empty(full);
    // A target that covers the whole 1920 × 1080 picture means the same as an unset one, and a
    // source rectangle without height does not spoil the match. A target of 1280 × 720 shows a
    // different picture.
    full.Info().rcTarget = RECT{0, 0, 1920, 1080};
    full.Info().rcSource = RECT{0, 0, 1920, 0};
    EXPECT_TRUE(Owned(full) == Owned(empty));
    full.Info().rcTarget = RECT{0, 0, 1280, 720};
    EXPECT_FALSE(Owned(full) == Owned(empty));

    // The header blocks are identical here, so the subtype alone must make the types differ.
    VideoType other(nv12);
    other.type.subtype = KSUBTYPE_YV12;
    EXPECT_FALSE(Owned(nv12) == Owned(other));
    // Differing unimportant fields: the image size is not compared.
    VideoType sized(nv12);
    sized.Header().biSizeImage = 12345;
    EXPECT_TRUE(Owned(nv12) == Owned(sized));
}

TEST(MediaType, PictureAspectOfVideoInfo2)
{
    VideoType wide(KSUBTYPE_NV12, NV12, 12, 1920, 1080, true), narrow(wide), same(wide);
    wide.Info2().dwPictAspectRatioX = 16;
    wide.Info2().dwPictAspectRatioY = 9;
    narrow.Info2().dwPictAspectRatioX = 4;
    narrow.Info2().dwPictAspectRatioY = 3;
    // Aspects compare as ratios, not term by term: 32:18 is 16:9 because 32 × 9 and 16 × 18 are
    // both 288.
    same.Info2().dwPictAspectRatioX = 32;
    same.Info2().dwPictAspectRatioY = 18;
    EXPECT_FALSE(Owned(wide) == Owned(narrow));
    EXPECT_TRUE(Owned(wide) == Owned(same));
    // Across layouts: a VIDEOINFOHEADER's aspect is its size.
    VideoType plain(KSUBTYPE_NV12, NV12, 12, 1920, 1080);
    // 1920 × 1080 reduces to 16:9, which equals 32:18 and differs from 4:3.
    EXPECT_TRUE(Owned(plain) == Owned(same));
    EXPECT_FALSE(Owned(plain) == Owned(narrow));
    // An aspect of 0:0 matches any other.
    same.Info2().dwPictAspectRatioX = same.Info2().dwPictAspectRatioY = 0;
    EXPECT_TRUE(Owned(narrow) == Owned(same));
}

TEST(MediaType, BlocksOfDifferentSizes)
{
    VideoType a(MEDIASUBTYPE_RGB24, BI_RGB, 24, 64, 64), b(a);
    b.Resize(100);  // trailing bytes behind the header
    EXPECT_TRUE(Owned(a) == Owned(b));
    VideoType shortBlock(a);
    // The header needs 88 bytes. A block of 60 ends 12 bytes into the bitmap header, so it equals
    // no complete block, with or without trailing bytes.
    shortBlock.Resize(60);
    EXPECT_FALSE(Owned(shortBlock) == Owned(a));
    EXPECT_FALSE(Owned(shortBlock) == Owned(b));

    // Grey video compares its extension, and only when both blocks hold it.
    VideoType grey(KSUBTYPE_KGRY, FOURCC_KGRY, 16, 64, 64, false, 44), greyOther(grey);
    // The 40-byte bitmap header plus 44 extra bytes give 84, so the extension ends exactly at the
    // end of the block: 48 + 84 = 132 = 88 + 44.
    grey.Header().biSize = greyOther.Header().biSize = 84;
    EXPECT_TRUE(Owned(grey) == Owned(greyOther));
    // Byte 50 of the bitmap header lies 10 bytes into the extension, behind the 40 standard bytes.
    greyOther.block[48 + 50] = 7;
    EXPECT_FALSE(Owned(grey) == Owned(greyOther));
    VideoType greyShort(grey);
    greyShort.Resize(100);
    // In 32 bits, 48 + 0xFFFFFFFF wraps round to 47, which would seem to fit the 100 bytes
    // present. The comparison must not take the claimed size at its word.
    greyShort.Header().biSize = 0xFFFFFFFF;
    EXPECT_FALSE(CompareVideoFormats(greyShort, grey));
}

TEST(MediaType, ConversionToVideoInfoScalesToTheAspect)
{
    struct Case {
        DWORD ax, ay;
        LONG width, height;
    } cases[] = {{16, 9, 1920, 1080}, {4, 3, 1920, 1440}, {21, 9, 2520, 1080}, {0, 0, 1920, 1080}};
    for (const Case& c : cases) {
        VideoType v2(MEDIASUBTYPE_RGB32, BI_RGB, 32, 1920, -1080, true);
        v2.Info2().dwPictAspectRatioX = c.ax;
        v2.Info2().dwPictAspectRatioY = c.ay;
        v2.Info2().rcSource = v2.Info2().rcTarget = RECT{0, 0, 1920, 1080};
        v2.Info2().AvgTimePerFrame = 400000;
        CMediaType converted;
        ASSERT_EQ(CopyAsVideoInfo(v2, &converted, TRUE), S_OK);
        ASSERT_EQ(converted.formattype, FORMAT_VideoInfo);
        ASSERT_EQ(converted.cbFormat, sizeof(VIDEOINFOHEADER));
        const auto* info = reinterpret_cast<VIDEOINFOHEADER*>(converted.pbFormat);
        EXPECT_EQ(info->bmiHeader.biWidth, c.width) << c.ax << ":" << c.ay;
        // The source height is -1080, so the scaled height must stay negative to keep the rows
        // top-down.
        EXPECT_EQ(info->bmiHeader.biHeight, -c.height) << c.ax << ":" << c.ay;
        EXPECT_EQ(info->AvgTimePerFrame, 400000);
        // With an aspect given, the image size is worked out anew, 1920 × 4 × 1440 = 11059200 for
        // 4:3, and the target rectangle is emptied, even for 16:9 where the size does not change.
        if (c.ax) {
            EXPECT_EQ(info->bmiHeader.biSizeImage, static_cast<DWORD>(c.width * 4 * c.height));
            EXPECT_EQ(info->rcTarget.right, 0);
        }
    }
    // An aspect term beyond the range of int is not scaled to (1920 × 2^31 / 1920 would be the height).
    VideoType huge(MEDIASUBTYPE_RGB32, BI_RGB, 32, 1920, -1080, true);
    huge.Info2().dwPictAspectRatioX = 1920;
    huge.Info2().dwPictAspectRatioY = 0x80000000u;
    CMediaType unscaled;
    // The conversion still succeeds; the size just passes through, sign included.
    ASSERT_EQ(CopyAsVideoInfo(huge, &unscaled, TRUE), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(unscaled.pbFormat)->bmiHeader.biWidth, 1920);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(unscaled.pbFormat)->bmiHeader.biHeight, -1080);

    VideoType shortBlock(MEDIASUBTYPE_RGB32, BI_RGB, 32, 64, 64, true);
    // 100 bytes are 12 too few for a VIDEOINFOHEADER2, which is reported as an invalid media type.
    shortBlock.Resize(100);
    CMediaType out;
    EXPECT_EQ(CopyAsVideoInfo(shortBlock, &out, FALSE), VFW_E_INVALID_MEDIA_TYPE);
    AM_MEDIA_TYPE audio{};
    audio.formattype = FORMAT_WaveFormatEx;
    // A format type that is not video has its own error code here, unlike ConvertToVideoInfo2,
    // which answers VFW_E_INVALID_MEDIA_TYPE for the same audio type.
    EXPECT_EQ(ConvertToVideoInfo(&audio, FALSE), E_INVALIDARG);
}

TEST(MediaType, ConversionCopiesOnlyExtraBytesThatExist)
{
    // A palette of 256 entries claimed, 100 bytes present.
    VideoType v2(MEDIASUBTYPE_RGB8, BI_RGB, 8, 16, 16, true, 100);
    // 256 entries of 4 bytes would be 1024 bytes, far beyond the end of the block.
    v2.Header().biClrUsed = 256;
    for (int i = 0; i < 100; ++i) {
        v2.block[112 + i] = static_cast<BYTE>(i + 1);
    }
    CMediaType converted;
    ASSERT_EQ(CopyAsVideoInfo(v2, &converted, FALSE), S_OK);
    ASSERT_EQ(converted.cbFormat, sizeof(VIDEOINFOHEADER) + 100);
    EXPECT_EQ(converted.pbFormat[88], 1);
    // The extra bytes move from offset 112 to 88, so the hundredth lands at 88 + 99 = 187.
    EXPECT_EQ(converted.pbFormat[187], 100);

    // MPEG-2: the sequence header follows the bitmap header, which grows by it.
    VideoType mpeg2(KSUBTYPE_NV12, NV12, 12, 64, 64, true, 20 + 6);
    mpeg2.type.formattype = FORMAT_MPEG2Video;
    for (int i = 0; i < 6; ++i) {
        // The sequence header of an MPEG2VIDEOINFO starts at 132: 112 bytes of VIDEOINFOHEADER2
        // and five 4-byte fields.
        mpeg2.block[132 + i] = static_cast<BYTE>(0xA0 + i);
    }
    mpeg2.Sync();
    AM_MEDIA_TYPE copy;
    ASSERT_EQ(CopyMediaType(&copy, mpeg2), S_OK);
    ASSERT_EQ(ConvertToVideoInfo(&copy, FALSE), S_OK);
    // 138 bytes become 94, the 88-byte header and the 6 sequence bytes. The 44 lost are the 24 by
    // which the headers differ and the 20 of the MPEG-2 fields.
    ASSERT_EQ(copy.cbFormat, mpeg2.type.cbFormat - 44);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(copy.pbFormat)->bmiHeader.biSize, 46u);
    EXPECT_EQ(copy.pbFormat[88], 0xA0);
    EXPECT_EQ(copy.pbFormat[93], 0xA5);
    FreeMediaType(copy);
}

TEST(MediaType, ConversionToVideoInfo2)
{
    // The 12 extra bytes are the three colour masks that BI_BITFIELDS puts behind the bitmap
    // header; they must move from offset 88 to 112.
    VideoType plain(MEDIASUBTYPE_RGB565, BI_BITFIELDS, 16, 320, -240, false, 12);
    plain.block[88] = 0x11;
    plain.Info().AvgTimePerFrame = 333667;
    AM_MEDIA_TYPE copy;
    ASSERT_EQ(CopyMediaType(&copy, plain), S_OK);
    ASSERT_EQ(ConvertToVideoInfo2(&copy), S_OK);
    ASSERT_EQ(copy.cbFormat, 112u + 12);
    const auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(copy.pbFormat);
    EXPECT_EQ(info->dwPictAspectRatioX, 320u);
    // The aspect comes from the picture size without the sign of the height: -240 gives 240.
    EXPECT_EQ(info->dwPictAspectRatioY, 240u);
    EXPECT_EQ(info->AvgTimePerFrame, 333667);
    EXPECT_EQ(copy.pbFormat[112], 0x11);
    FreeMediaType(copy);

    // The grey block's header extension fits the new block, though that is shorter than the old one.
    VideoType grey(KSUBTYPE_KGRY, FOURCC_KGRY, 16, 64, 64, false, 56);
    grey.type.formattype = FORMAT_KGRYVideoInfo;
    // 40 + 56 = 96, so the header's own size covers the extension. Its bytes move from 88..143 to
    // 112..167.
    grey.Header().biSize = 96;
    for (int i = 0; i < 56; ++i) {
        grey.block[88 + i] = static_cast<BYTE>(i + 1);
    }
    ASSERT_EQ(CopyMediaType(&copy, grey), S_OK);
    ASSERT_EQ(ConvertToVideoInfo2(&copy), S_OK);
    ASSERT_GE(copy.cbFormat, 112u + 56);
    EXPECT_EQ(copy.pbFormat[112], 1);
    EXPECT_EQ(copy.pbFormat[167], 56);
    FreeMediaType(copy);

    AM_MEDIA_TYPE audio{};
    audio.formattype = FORMAT_WaveFormatEx;
    EXPECT_EQ(ConvertToVideoInfo2(&audio), VFW_E_INVALID_MEDIA_TYPE);
}

TEST(MediaType, PartialMatch)
{
    VideoType plain(KSUBTYPE_NV12, NV12, 12, 640, 480);
    plain.Info().AvgTimePerFrame = 400000;
    VideoType square(KSUBTYPE_NV12, NV12, 12, 640, 480, true);
    square.Info2().AvgTimePerFrame = 400000;
    CMediaType a(plain.type), b(square.type);
    EXPECT_TRUE(a.MatchesPartial(&b));
    EXPECT_TRUE(b.MatchesPartial(&a));
    // b was built before this change, so a third type is needed. 640 × 480 is 4:3 and no longer
    // matches 16:9.
    square.Info2().dwPictAspectRatioX = 16;
    square.Info2().dwPictAspectRatioY = 9;
    CMediaType wide(square.type);
    EXPECT_FALSE(a.MatchesPartial(&wide));

    // A type with just a major type matches whatever is left unset; a subtype, once set, must
    // agree.
    CMediaType partial(&MEDIATYPE_Video);
    EXPECT_TRUE(a.MatchesPartial(&partial));
    partial.SetSubtype(&KSUBTYPE_YV12);
    EXPECT_FALSE(a.MatchesPartial(&partial));
    partial.SetSubtype(&KSUBTYPE_NV12);
    partial.SetFormatType(&FORMAT_VideoInfo);
    EXPECT_FALSE(a.MatchesPartial(&partial));  // the same format type needs the same block
    EXPECT_TRUE(a.MatchesPartial(&a));
}

TEST(MediaType, Readers)
{
    VideoType v2(KSUBTYPE_NV12, NV12, 12, 720, -576, true);
    v2.Info2().dwPictAspectRatioX = 16;
    v2.Info2().dwPictAspectRatioY = 9;
    v2.Info2().AvgTimePerFrame = 400000;
    int w = 0, h = 0, x = 0, y = 0;
    ASSERT_EQ(GetVideoSizeAndAspect(v2, &w, &h, &x, &y), S_OK);
    // Width and signed height are checked in one number, so a failure in either shows up.
    EXPECT_EQ(w * 100000 + h, 720 * 100000 - 576);
    EXPECT_EQ(x * 100 + y, 1609);
    VideoType plain(KSUBTYPE_NV12, NV12, 12, 720, -576);
    ASSERT_EQ(GetVideoSizeAndAspect(plain, &w, &h, &x, &y), S_OK);
    EXPECT_EQ(y, -576);  // the signed height, as it is
    AM_MEDIA_TYPE none{};
    // A type without a format block and a block of another format are told apart by their error
    // codes.
    EXPECT_EQ(GetVideoSizeAndAspect(&none, &w, &h, &x, &y), E_UNEXPECTED);
    VideoType audio(plain);
    audio.type.formattype = FORMAT_WaveFormatEx;
    EXPECT_EQ(GetVideoSizeAndAspect(audio, &w, &h, &x, &y), E_INVALIDARG);

    EXPECT_EQ(GetAvgTimePerFrame(v2), 400000);
    EXPECT_DOUBLE_EQ(GetFrameRate(v2), 25.0);
    // An unknown format falls back to 333333, about 30 frames a second, whereas a video header
    // with a zero frame time yields an infinite rate.
    EXPECT_EQ(GetAvgTimePerFrame(audio), 333333);
    EXPECT_TRUE(std::isinf(GetFrameRate(plain)));

    RECT source, target;
    EXPECT_FALSE(GetVideoRects(v2, &source, &target));
    v2.Info2().rcSource = RECT{0, 0, 720, 576};
    v2.Info2().rcTarget = RECT{8, 0, 712, 576};
    EXPECT_TRUE(GetVideoRects(v2, &source, &target));
    EXPECT_EQ(target.left, 8);
    VideoType mpeg1(plain);
    mpeg1.type.formattype = FORMAT_MPEGVideo;
    mpeg1.Resize(104);
    mpeg1.Info().rcTarget = RECT{1, 2, 3, 4};
    EXPECT_FALSE(GetVideoRects(mpeg1, &source, &target));
    // target.right still held 712 from the call before and the block holds 3, so zero proves that
    // a refused call clears its output.
    EXPECT_EQ(target.right, 0);

    GUID iso = {0, 0, 0, {0}};
    memcpy(reinterpret_cast<BYTE*>(&iso) + 4, "ISOMEDIATYPE", 12);
    EXPECT_EQ(GetSubtypeGuidKind(KSUBTYPE_NV12), 0);
    EXPECT_EQ(GetSubtypeGuidKind(iso), 1);
    EXPECT_EQ(GetSubtypeGuidKind(MEDIASUBTYPE_RGB32), 2);
    EXPECT_TRUE(HasSquarePixels(plain));
    EXPECT_FALSE(HasSquarePixels(v2));
}

TEST(MediaType, FillSampleBlack)
{
    VideoType i420(KSUBTYPE_I420, MakeFourcc('I', '4', '2', '0'), 12, 4, 2);
    FakeSample sample(16, 12);
    // The 4 × 2 picture has 8 luma bytes of 16 and two chroma planes of 2 bytes of 128. Byte 12
    // lies beyond the sample's length and stays zero.
    ASSERT_EQ(FillSampleBlack(i420, &sample), S_OK);
    EXPECT_EQ(std::vector<BYTE>(sample.bytes.begin(), sample.bytes.begin() + 12),
              std::vector<BYTE>({16, 16, 16, 16, 16, 16, 16, 16, 128, 128, 128, 128}));
    EXPECT_EQ(sample.bytes[12], 0);

    // Too short for the picture: two thirds luma, the rest chroma rounded down to even.
    FakeSample shortSample(10, 10);
    ASSERT_EQ(FillSampleBlack(i420, &shortSample), S_OK);
    EXPECT_EQ(shortSample.bytes, std::vector<BYTE>({16, 16, 16, 16, 16, 16, 128, 128, 128, 128}));

    VideoType yuy2(KSUBTYPE_YUY2, MakeFourcc('Y', 'U', 'Y', '2'), 16, 2, 1);
    // Two YUY2 pixels take 4 bytes, luma and chroma in turn; the fifth byte belongs to no whole
    // pair and is left alone.
    FakeSample packed(5, 5);
    ASSERT_EQ(FillSampleBlack(yuy2, &packed), S_OK);
    EXPECT_EQ(packed.bytes, std::vector<BYTE>({0x10, 0x80, 0x10, 0x80, 0}));

    // A length beyond the buffer is not followed.
    VideoType rgb(MEDIASUBTYPE_RGB32, BI_RGB, 32, 2, 2);
    FakeSample liar(8, 4000);
    // Black RGB is zero, so the buffer starts as 0xFF to make the writes visible. The 16-byte
    // picture is cut to the 8 bytes there are.
    liar.bytes.assign(8, 0xFF);
    ASSERT_EQ(FillSampleBlack(rgb, &liar), S_OK);
    EXPECT_EQ(liar.bytes, std::vector<BYTE>(8, 0));
    EXPECT_EQ(FillSampleBlack(rgb, nullptr), E_POINTER);
}

}  // namespace
