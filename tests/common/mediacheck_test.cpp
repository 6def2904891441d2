#include "common/media/mediacheck.h"

#include <gtest/gtest.h>

#include "common/baseclasses/mtype.h"
#include "common/media/videoformat.h"
#include "tests/common/fake_sample.h"
#include "tests/common/video_type.h"

namespace {

TEST(MediaCheck, VideoTypesByFlags)
{
    struct Case {
        GUID subtype;
        DWORD compression;
        WORD bits;
        LONG width, height;
        DWORD flags;
        HRESULT expected;
    } cases[] = {
        {MEDIASUBTYPE_RGB32, BI_RGB, 32, 64, 64, CHECK_RGB32, S_OK},
        {MEDIASUBTYPE_RGB32, BI_RGB, 24, 64, 64, CHECK_RGB32, VFW_E_TYPE_NOT_ACCEPTED},
        {MEDIASUBTYPE_RGB32, BI_RGB, 32, 64, 64, CHECK_RGB24, VFW_E_TYPE_NOT_ACCEPTED},
        {MEDIASUBTYPE_RGB24, BI_RGB, 24, 64, 64, CHECK_RGB24 | CHECK_RGB32, S_OK},
        {KSUBTYPE_YUY2, MakeFourcc('Y', 'U', 'Y', '2'), 16, 64, 64, CHECK_YUY2, S_OK},
        {KSUBTYPE_YUY2, MakeFourcc('Y', 'U', 'Y', '2'), 16, 63, 64, CHECK_YUY2, VFW_E_TYPE_NOT_ACCEPTED},
        {KSUBTYPE_YV12, MakeFourcc('Y', 'V', '1', '2'), 12, 64, 63, CHECK_YV12, VFW_E_TYPE_NOT_ACCEPTED},
        {KSUBTYPE_YV12, MakeFourcc('Y', 'V', '1', '2'), 12, 64, -64, CHECK_YV12, S_OK},
        {KSUBTYPE_KGRY, FOURCC_KGRY, 12, 64, 64, CHECK_KGRY16, VFW_E_TYPE_NOT_ACCEPTED},
        {KSUBTYPE_KGRY, FOURCC_KGRY, 16, 64, 64, CHECK_KGRY16, S_OK},
        {KSUBTYPE_IYU2, MakeFourcc('I', 'Y', 'U', '2'), 24, 64, 64, 0x2000, VFW_E_TYPE_NOT_ACCEPTED},
    };
    for (const Case& c : cases) {
        VideoType t(c.subtype, c.compression, c.bits, c.width, c.height);
        EXPECT_EQ(CheckVideoType(t, c.flags, 2), c.expected) << c.bits << " " << c.flags;
    }
    VideoType v2(MEDIASUBTYPE_RGB32, BI_RGB, 32, 64, 64, true);
    EXPECT_EQ(CheckVideoType(v2, CHECK_RGB32, 0), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(CheckVideoType(v2, CHECK_RGB32, 1), S_OK);
    v2.Resize(100);
    EXPECT_EQ(CheckVideoType(v2, CHECK_RGB32, 1), VFW_E_INVALID_MEDIA_TYPE);

    // Colour masks are read only from a block that holds them.
    VideoType masked(MEDIASUBTYPE_RGB565, BI_BITFIELDS, 16, 64, 64, false, 12);
    const DWORD masks565[3] = {0xF800, 0x07E0, 0x1F};
    memcpy(masked.block.data() + 88, masks565, 12);
    EXPECT_EQ(CheckVideoType(masked, CHECK_RGB565, 2), S_OK);
    masked.Resize(96);
    EXPECT_EQ(CheckVideoType(masked, CHECK_RGB565, 2), VFW_E_TYPE_NOT_ACCEPTED);

    // Grey RGB8 needs a grey palette unless any RGB8 is allowed.
    VideoType grey(MEDIASUBTYPE_RGB8, BI_RGB, 8, 16, 16, false, 1024);
    EXPECT_EQ(CheckVideoType(grey, CHECK_GREY8, 2), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(CheckVideoType(grey, CHECK_RGB8, 2), S_OK);
    for (int i = 0; i < 256; ++i) {
        grey.Palette()[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    EXPECT_EQ(CheckVideoType(grey, CHECK_GREY8, 2), S_OK);
}

TEST(MediaCheck, Palettes)
{
    VideoType from(MEDIASUBTYPE_RGB4, BI_RGB, 4, 16, 16, false, 64);
    for (int i = 0; i < 16; ++i) {
        from.Palette()[i] = RGBQUAD{BYTE(i), BYTE(2 * i), BYTE(3 * i), 0};
    }
    EXPECT_TRUE(HasCompletePalette(from));
    EXPECT_EQ(GetPalette(from), from.Palette());
    VideoType to(MEDIASUBTYPE_RGB4, BI_RGB, 4, 16, 16, true, 64);
    ASSERT_EQ(CopyPalette(to, from), S_OK);
    EXPECT_EQ(to.Palette()[15].rgbRed, 45);
    EXPECT_EQ(to.Header().biClrUsed, 16u);

    // A destination that cannot hold the palette, or of another depth, is refused.
    VideoType cramped(MEDIASUBTYPE_RGB4, BI_RGB, 4, 16, 16, false, 60);
    EXPECT_EQ(CopyPalette(cramped, from), E_INVALIDARG);
    VideoType deeper(MEDIASUBTYPE_RGB8, BI_RGB, 8, 16, 16, false, 1024);
    EXPECT_EQ(CopyPalette(deeper, from), E_INVALIDARG);
    VideoType none(MEDIASUBTYPE_RGB4, BI_RGB, 4, 16, 16, false, 63);
    EXPECT_FALSE(HasCompletePalette(none));
    EXPECT_EQ(CopyPalette(to, none), E_INVALIDARG);

    // Behind a header longer than 40 bytes: every reader and writer finds the table after biSize bytes.
    VideoType longer(MEDIASUBTYPE_RGB8, BI_RGB, 8, 16, 16, false, 4 + 1024);
    longer.Header().biSize = 44;
    longer.Palette()[0] = RGBQUAD{0x10, 0x20, 0x30, 0};  // the header's own extra bytes
    RGBQUAD* table = longer.Palette() + 1;
    for (int i = 0; i < 256; ++i) {
        table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    EXPECT_TRUE(HasGreyPalette(longer));
    EXPECT_EQ(GetVideoFormatId(longer), VIDEOFORMAT_GRAY8);
    EXPECT_EQ(GetPalette(longer), table);
    EXPECT_EQ(GetColourTable(&longer.Header()), table);
    VideoType plain(MEDIASUBTYPE_RGB8, BI_RGB, 8, 16, 16, false, 1024);
    ASSERT_EQ(CopyPalette(plain, longer), S_OK);
    EXPECT_EQ(plain.Palette()[0].rgbRed, 0);
    EXPECT_EQ(plain.Palette()[255].rgbBlue, 255);
    longer.Resize(longer.block.size() - 1);
    EXPECT_FALSE(HasCompletePalette(longer));
    EXPECT_FALSE(HasGreyPalette(longer));

    VIDEOINFO info{};
    ASSERT_EQ(GetVideoInfoHeader(to, &info, TRUE), S_OK);
    EXPECT_EQ(info.bmiColors[15].rgbRed, 45);
    EXPECT_EQ(info.bmiHeader.biBitCount, 4);
    VIDEOINFO2 info2{};
    ASSERT_EQ(GetVideoInfoHeader2(from, &info2, TRUE), S_OK);
    EXPECT_EQ(info2.hdr.dwPictAspectRatioX, 16u);
    EXPECT_EQ(info2.bmiColors[1].rgbGreen, 2);
}

TEST(MediaCheck, FrameTimesAspectsAndSizes)
{
    VideoType ntsc(KSUBTYPE_NV12, MakeFourcc('N', 'V', '1', '2'), 12, 720, 480);
    ASSERT_EQ(SetAvgTimePerFrame(ntsc, 333667), S_OK);
    EXPECT_TRUE(FixNtscFrameTime(ntsc));
    EXPECT_EQ(ntsc.Info().AvgTimePerFrame, 333666);
    EXPECT_FALSE(FixNtscFrameTime(ntsc));

    AM_MEDIA_TYPE copy;
    ASSERT_EQ(CopyMediaType(&copy, ntsc), S_OK);
    EXPECT_EQ(SetPictureAspect(&copy, 720, 480), S_OK);  // already that aspect: unchanged
    EXPECT_EQ(copy.formattype, FORMAT_VideoInfo);
    ASSERT_EQ(SetPictureAspect(&copy, 16, 9), S_OK);
    ASSERT_EQ(copy.formattype, FORMAT_VideoInfo2);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER2*>(copy.pbFormat)->dwPictAspectRatioX, 16u);
    FreeMediaType(copy);

    int w = 0, h = 0, stride = 0, frameHeight = 0;
    VideoType cropped(KSUBTYPE_NV12, MakeFourcc('N', 'V', '1', '2'), 12, 1920, -1088);
    cropped.Info().rcTarget = RECT{0, 0, 1920, 1080};
    ASSERT_EQ(GetVisibleSizeAndStride(cropped, &w, &h, &stride, &frameHeight), S_OK);
    EXPECT_EQ(w * 10000 + h, 1920 * 10000 + 1080);
    EXPECT_EQ(stride, 1920);
    EXPECT_EQ(frameHeight, 1088);
    VideoType rgb(MEDIASUBTYPE_RGB24, BI_RGB, 24, 5, 3);
    ASSERT_EQ(GetVisibleSizeAndStride(rgb, &w, &h, &stride, &frameHeight), S_OK);
    EXPECT_EQ(stride, 16);
    RECT big = {0, 0, 4000, 4000};
    GetVisibleSize(&big, 640, -480, &w, &h);
    EXPECT_EQ(w * 10000 + h, 640 * 10000 + 480);

    EXPECT_TRUE(IsRgbSubtype(rgb));
    EXPECT_TRUE(IsBottomUpRgb(rgb));
    EXPECT_FALSE(IsBottomUpRgb(cropped));
    EXPECT_EQ(GetMajorTypeLetter(MEDIATYPE_Video), 'V');
    EXPECT_EQ(GetMajorTypeLetter(MEDIATYPE_Audio), 'A');
    EXPECT_EQ(GetMajorTypeLetter(MEDIATYPE_Text), '?');
}

TEST(MediaCheck, CopySamplePropertiesStaysInsideBothSamples)
{
    FakeSample from(16, 10), to(16, 0);
    for (int i = 0; i < 16; ++i) {
        from.bytes[i] = static_cast<BYTE>(i + 1);
    }
    REFERENCE_TIME start = 400000, stop = 800000;
    from.SetTime(&start, &stop);
    from.sync = TRUE;
    ASSERT_EQ(CopySampleProperties(&from, &to, 0x7F), S_OK);
    EXPECT_EQ(to.actual, 10);
    EXPECT_EQ(to.bytes[9], 10);
    EXPECT_EQ(to.bytes[10], 0);
    EXPECT_EQ(to.start, 400000);
    EXPECT_TRUE(to.sync);
    EXPECT_FALSE(to.preroll);

    FakeSample smaller(8, 0);
    EXPECT_EQ(CopySampleProperties(&from, &smaller, COPY_DATA), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(smaller.bytes, std::vector<BYTE>(8, 0));
    FakeSample liar(16, 5000);
    EXPECT_EQ(CopySampleProperties(&liar, &to, COPY_DATA), VFW_E_BUFFER_OVERFLOW);
}

}  // namespace
