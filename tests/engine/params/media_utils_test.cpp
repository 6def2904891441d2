/*
 * Checks the stand-alone helpers around the Media SDK: status texts, rates, aspect ratios,
 * presets, clock conversions and bitstream buffers. The tests call them directly on local
 * structures, without an engine or a session, and compare with figures worked out by hand. Several
 * cases pin down what a failed call leaves in its outputs, which callers may depend on. The status
 * texts for unknown values share a ring of buffers, so the order and number of calls matter in
 * that test.
 */
#include "engine/params/media_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

TEST(MediaUtils, StatusNames)
{
    EXPECT_STREQ(GetMfxStatusName(MFX_ERR_NONE), "MFX_ERR_NONE [0] = no error");
    EXPECT_STREQ(GetMfxStatusName(static_cast<mfxStatus>(-21)), "MFX_ERR_STOPPED [-21] = operation stopped");
    EXPECT_STREQ(GetMfxStatusName(MFX_ERR_UNKNOWN), "MFX_ERR_UNKNOWN [-1] = unknown error.");
    EXPECT_STREQ(GetMfxStatusName(MFX_WRN_INCOMPATIBLE_AUDIO_PARAM),
                 "MFX_WRN_INCOMPATIBLE_AUDIO_PARAM [11] =  incompatible audio parameters");
    EXPECT_STREQ(GetMfxStatusName(MFX_ERR_MORE_DATA), "MFX_ERR_MORE_DATA [-10] = expect more data at input");
    // Covers the 33 values from -21 to 11 without a gap; each must have a text of its own instead
    // of the fallback for unknown values.
    for (int code = -21; code <= 11; ++code) {
        EXPECT_EQ(std::string(GetMfxStatusName(static_cast<mfxStatus>(code))).find("Unknown"),
                  std::string::npos);
    }

    // Texts for unknown values rotate through 16 buffers.
    const char* first = GetMfxStatusName(static_cast<mfxStatus>(-22));
    EXPECT_STREQ(first, "Unknown mfxStatus(-22=0xFFFFFFEA)");
    // Fifteen more unknown values, 12 to 26, take the other buffers of the ring. The next one, 99,
    // comes back to the first and overwrites its text, so a caller who keeps a pointer for longer
    // must copy the string.
    for (int i = 0; i < 15; ++i) {
        EXPECT_NE(GetMfxStatusName(static_cast<mfxStatus>(12 + i)), first);
    }
    EXPECT_EQ(GetMfxStatusName(static_cast<mfxStatus>(99)), first);
    EXPECT_STREQ(first, "Unknown mfxStatus(99=0x00000063)");
}

TEST(MediaUtils, StatusesToHResults)
{
    EXPECT_EQ(MfxStatusToHResult(MFX_ERR_NONE), S_OK);
    EXPECT_EQ(MfxStatusToHResult(MFX_ERR_INVALID_VIDEO_PARAM), E_INVALIDARG);
    EXPECT_EQ(MfxStatusToHResult(MFX_ERR_INCOMPATIBLE_VIDEO_PARAM), E_INVALIDARG);
    EXPECT_EQ(MfxStatusToHResult(MFX_ERR_MEMORY_ALLOC), E_OUTOFMEMORY);
    EXPECT_EQ(MfxStatusToHResult(MFX_ERR_UNSUPPORTED), E_NOTIMPL);
    EXPECT_EQ(MfxStatusToHResult(MFX_ERR_NULL_PTR), E_POINTER);
    // A warning has a positive value but must not pass for success.
    EXPECT_EQ(MfxStatusToHResult(MFX_WRN_DEVICE_BUSY), E_FAIL);
}

TEST(MediaUtils, FrameRates)
{
    // Besides the result, each case gives the fraction expected afterwards; 7 over 7 means that
    // the outputs were not written.
    struct Case {
        double fps;
        mfxStatus status;
        mfxU32 n, d;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {29.97, MFX_ERR_NONE, 30000, 1001},
        {25.0, MFX_ERR_NONE, 25, 1},
        {12.345, MFX_ERR_NONE, 123450, 10000},
        {59.94, MFX_ERR_NONE, 60000, 1001},
        {23.976, MFX_ERR_NONE, 24000, 1001},
        {0.0, MFX_ERR_INVALID_VIDEO_PARAM, 7, 7},
        {-25.0, MFX_ERR_INVALID_VIDEO_PARAM, 7, 7},
        {inf, MFX_ERR_INVALID_VIDEO_PARAM, 7, 7},
        {std::nan(""), MFX_ERR_INVALID_VIDEO_PARAM, 7, 7},
        {1e12, MFX_ERR_INVALID_VIDEO_PARAM, 7, 7},
    };
    for (const Case& c : cases) {
        // The outputs begin with a value that no successful case produces, which shows that a
        // refused rate leaves them alone.
        mfxU32 n = 7, d = 7;
        // Rates near an NTSC one snap to its 1001 fraction, and a whole rate gets the denominator
        // 1. Others are scaled by 10,000 and not reduced: 12.345 becomes 123450 / 10000. For 1e12
        // the numerator would not fit 32 bits.
        EXPECT_EQ(ConvertFrameRate(c.fps, &n, &d), c.status) << c.fps;
        EXPECT_EQ(n, c.n) << c.fps;
        EXPECT_EQ(d, c.d) << c.fps;
    }
    mfxU32 n;
    EXPECT_EQ(ConvertFrameRate(25, &n, nullptr), MFX_ERR_NULL_PTR);
}

TEST(MediaUtils, DefaultBitrates)
{
    const mfxU32 hevc = MFX_CODEC_HEVC, avc = MFX_CODEC_AVC;
    EXPECT_EQ(CalculateDefaultBitrate(hevc, 4, 1280, 720, 30), 20000);  // 0.75 × 12,000 × 921,600 / 414,720
    // Usage 1 has the factor 1.0 and usage 7 the factor 0.5, against 0.75 for usage 4: 26,666.67
    // and 13,333.33, both cut to whole numbers.
    EXPECT_EQ(CalculateDefaultBitrate(hevc, 1, 1280, 720, 30), 26666);
    EXPECT_EQ(CalculateDefaultBitrate(hevc, 7, 1280, 720, 30), 13333);
    EXPECT_EQ(CalculateDefaultBitrate(hevc, 4, 0, 720, 30), 0);
    // 0.75 × (4,000 + 1,000 × (414,720 − 414,720) / ...) at 720 × 576 × 30 / 30 = 414,720: 3,000.
    EXPECT_EQ(CalculateDefaultBitrate(avc, 4, 720, 576, 30), 3000);
    // Beyond the 16-bit range the rate saturates instead of wrapping (2560 × 1440 would give 88,888).
    EXPECT_EQ(CalculateDefaultBitrate(hevc, 4, 2560, 1440, 30), 65535);
    EXPECT_EQ(CalculateDefaultBitrate(hevc, 1, 8192, 4096, 60), 65535);
}

TEST(MediaUtils, PixelAspects)
{
    struct Case {
        mfxU32 dispW, dispH, width, height;
        mfxU16 parW, parH;
    };
    // The pixel ratio is the display ratio divided by the frame ratio. For 16:9 at 1440 x 1080 the
    // frame reduces to 4:3, so the terms are 16 x 3 = 48 and 9 x 4 = 36. The general rule sets the
    // second term to 1,000: 2:1 over 4:3 is 1.5, hence 1500 : 1000.
    const Case cases[] = {
        {16, 9, 1440, 1080, 48, 36},   // not reduced while it fits
        {4, 3, 640, 480, 12, 12},      // the 4:3 rule comes before the 1:1 test
        {2, 1, 640, 480, 1500, 1000},  // the general rule
        {720, 480, 720, 480, 1, 1},   {221, 100, 1000, 1000, 221, 100},
    };
    for (const Case& c : cases) {
        mfxU16 w = 0, h = 0;
        ASSERT_EQ(ConvertDisplayToPixelAspect(c.dispW, c.dispH, c.width, c.height, &w, &h), MFX_ERR_NONE);
        EXPECT_EQ(w, c.parW) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.parH) << c.width << "x" << c.height;
    }

    // 2.21:1 over 8191 × 4095 (coprime) would be 221 × 4095 : 100 × 8191, which does not fit 16 bits.
    mfxU16 w = 0, h = 0;
    ASSERT_EQ(ConvertDisplayToPixelAspect(221, 100, 8191, 4095, &w, &h), MFX_ERR_NONE);
    // The exact terms are 904,995 and 819,100. Both have to shrink to fit, so the ratio is
    // compared within a tolerance instead of term by term.
    EXPECT_NEAR(static_cast<double>(w) / h, 221.0 * 4095 / (100.0 * 8191), 1e-4);
    // A ratio of 100 : 1 in the general rule is 100,000 : 1,000, reduced to 100 : 1.
    ASSERT_EQ(ConvertDisplayToPixelAspect(100, 1, 16, 16, &w, &h), MFX_ERR_NONE);
    // 100,000 is beyond 65,535, so here the general rule has to reduce its terms, unlike the 1500
    // : 1000 above.
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 1);

    // A zero on either side would lead to a division by zero or an empty ratio, so it is refused.
    EXPECT_EQ(ConvertDisplayToPixelAspect(0, 9, 16, 16, &w, &h), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(ConvertDisplayToPixelAspect(16, 9, 16, 0, &w, &h), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(ConvertDisplayToPixelAspect(16, 9, 16, 16, nullptr, &h), MFX_ERR_NULL_PTR);
}

TEST(MediaUtils, PresetsOnHevcApplyWhatComesBeforeTheCurve)
{
    mfxVideoParam par{};
    par.mfx.CodecId = MFX_CODEC_HEVC;
    par.mfx.TargetKbps = 1234;
    par.mfx.GopPicSize = 99;
    par.AsyncDepth = 7;
    // The call fails for HEVC and yet has already changed the record, as the checks below show. A
    // caller who wants the old values after a failure must keep a copy.
    EXPECT_EQ(ApplyPreset(&par, PRESET_HIGH_SPEED), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(par.mfx.GopPicSize, 16);
    EXPECT_EQ(par.mfx.GopRefDist, 3);
    EXPECT_EQ(par.mfx.TargetUsage, 7);
    // An empty crop is filled with 720 x 576, so that later steps have a size to work with.
    EXPECT_EQ(par.mfx.FrameInfo.CropW, 720);
    EXPECT_EQ(par.mfx.FrameInfo.CropH, 576);
    EXPECT_EQ(par.mfx.TargetKbps, 1234);
    // The given target is kept, and the maximum is set equal to it.
    EXPECT_EQ(par.mfx.MaxKbps, 1234);
    EXPECT_EQ(par.AsyncDepth, 0);

    mfxVideoParam untouched{};
    untouched.AsyncDepth = 3;
    EXPECT_EQ(ApplyPreset(&untouched, PRESET_USER_DEFINED), MFX_ERR_NONE);
    // The user's own settings pass through untouched, whereas the unknown preset 9 below fails
    // after it has written its first fields.
    EXPECT_EQ(untouched.AsyncDepth, 3);
    EXPECT_EQ(ApplyPreset(&untouched, 9), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(untouched.mfx.GopPicSize, 16);
}

TEST(MediaUtils, PresetsOnAvcAndMpeg2TakeTheirRateFromTheCurve)
{
    mfxVideoParam par{};
    par.mfx.CodecId = MFX_CODEC_AVC;
    par.mfx.FrameInfo.CropW = 720;
    par.mfx.FrameInfo.CropH = 576;
    par.mfx.FrameInfo.FrameRateExtN = 30;
    par.mfx.FrameInfo.FrameRateExtD = 1;
    EXPECT_EQ(ApplyPreset(&par, PRESET_BEST_QUALITY), MFX_ERR_NONE);
    // 720 x 576 at 30 frames a second is the curve's point of 4,000. Best quality takes it whole,
    // where usage 4 took three quarters of it, 3,000.
    EXPECT_EQ(par.mfx.TargetKbps, 4000);
    EXPECT_EQ(par.mfx.MaxKbps, 4000);
    EXPECT_EQ(par.mfx.CodecProfile, MFX_PROFILE_AVC_HIGH);
    EXPECT_EQ(par.mfx.FrameInfo.PicStruct, MFX_PICSTRUCT_PROGRESSIVE);
    EXPECT_EQ(par.mfx.BRCParamMultiplier, 0);

    // MPEG-2 at 1920 × 1080, 60 fps: x = 4,147,200, curve 120,000, × 1.0; multiplier 2 gives 60,000.
    mfxVideoParam big{};
    big.mfx.CodecId = MFX_CODEC_MPEG2;
    big.mfx.FrameInfo.CropW = 1920;
    big.mfx.FrameInfo.CropH = 1080;
    big.mfx.FrameInfo.FrameRateExtN = 60;
    big.mfx.FrameInfo.FrameRateExtD = 1;
    EXPECT_EQ(ApplyPreset(&big, PRESET_BEST_QUALITY), MFX_ERR_NONE);
    // TargetKbps has 16 bits and can't hold 120,000. The multiplier applies to the rate fields
    // together, so 60,000 x 2 still means the full rate.
    EXPECT_EQ(big.mfx.BRCParamMultiplier, 2);
    EXPECT_EQ(big.mfx.TargetKbps, 60000);

    // Low latency keeps a rate it was given.
    mfxVideoParam low{};
    low.mfx.CodecId = MFX_CODEC_MPEG2;
    low.mfx.TargetKbps = 800;
    EXPECT_EQ(ApplyPreset(&low, PRESET_LOW_LATENCY), MFX_ERR_NONE);
    EXPECT_EQ(low.mfx.TargetKbps, 800);
    EXPECT_EQ(low.mfx.GopRefDist, 1);
    EXPECT_EQ(low.mfx.RateControlMethod, MFX_RATECONTROL_VBR);
    // One frame in flight at a time, so output is not held back by queued work.
    EXPECT_EQ(low.AsyncDepth, 1);
}

TEST(MediaUtils, TimesAndCurves)
{
    EXPECT_EQ(ReferenceTimeToMfxTime(10000000), 90000);
    // Exactly minus one second stands for "no time" and becomes -1, and the way back turns -1 into
    // the same value. Other negative times convert as usual: -20,000,000 gives -180,000.
    EXPECT_EQ(ReferenceTimeToMfxTime(-10000000), -1);
    EXPECT_EQ(MfxTimeToReferenceTime(90000), 10000000);
    // One tick is 111.11 units; the fraction is cut off, so a trip there and back can lose a
    // little.
    EXPECT_EQ(MfxTimeToReferenceTime(1), 111);
    EXPECT_EQ(MfxTimeToReferenceTime(-1), -10000000);
    EXPECT_EQ(MfxTimeToReferenceTime(-90000), -10000000);
    EXPECT_EQ(ReferenceTimeToMfxTime(333333), 2999);  // 2,999.997 truncated
    EXPECT_EQ(ReferenceTimeToMfxTime(-20000000), -180000);

    CPiecewiseLinear curve;
    EXPECT_EQ(curve(5), 0);
    curve.AddPoint(10, 100);
    EXPECT_EQ(curve(5), 0);  // one point is not a curve
    curve.AddPoint(20, 300);
    curve.AddPoint(20, 999);  // an existing key changes nothing
    curve.AddPoint(40, 400);
    // Halfway between 10 and 20, so halfway between 100 and 300.
    EXPECT_DOUBLE_EQ(curve(15), 200);
    // The slope of the first section is 20 per step, and ten steps back from 100 give -100:
    // results are not held at zero. The last section rises by 5 per step, so 60 gives 400 + 20 x 5
    // = 500.
    EXPECT_DOUBLE_EQ(curve(0), -100);  // extrapolated from the first two points
    EXPECT_DOUBLE_EQ(curve(60), 500);  // and from the last two
    EXPECT_DOUBLE_EQ(curve(20), 300);
}

TEST(MediaUtils, SmallHelpers)
{
    EXPECT_EQ(GreatestCommonDivisor(1920, 1080), 120u);
    // With a zero on either side the other number comes back, so reducing a fraction by the result
    // does not divide by zero unless both are zero.
    EXPECT_EQ(GreatestCommonDivisor(0, 7), 7u);
    EXPECT_EQ(GreatestCommonDivisor(7, 0), 7u);
    EXPECT_EQ(GetFrameRateValue(30000, 1001), 30000.0 / 1001);
    EXPECT_EQ(GetFrameRateValue(0, 1), 0);
    EXPECT_STREQ(GetPresetName(4), L"Low Latency");
    EXPECT_EQ(GetPresetName(5), nullptr);
    EXPECT_EQ(FindPresetByName(L"Best quality"), 2);
    // Names are matched with their case; -1 means not found.
    EXPECT_EQ(FindPresetByName(L"best quality"), -1);
    EXPECT_EQ(FourCCToText(MFX_FOURCC_NV12), L"NV12");
    EXPECT_EQ(ParseTargetUsage(L"speed"), 7);
    // An unknown word falls back to 4, the middle value, and gives no error.
    EXPECT_EQ(ParseTargetUsage(L"fast"), 4);
    EXPECT_STREQ(GetTargetUsageText(3), L"unsupported");
    EXPECT_STREQ(GetPathFileName(L"c:\\a/b\\name.dll"), L"name.dll");
    EXPECT_EQ(MakeFrameFileName(L"out", 7), L"out_7.yuv");
    EXPECT_EQ(MakeFrameFileName(nullptr, 7), L"");

    const mfxU8 none[9] = {};
    // Several flags are set, and the highest version that any of them needs decides.
    const mfxU8 seven[9] = {1, 0, 0, 0, 0, 0, 1, 1, 0};
    EXPECT_EQ(GetRequiredApiVersion(none).Minor, 1);
    EXPECT_EQ(GetRequiredApiVersion(seven).Minor, 7);

    mfxFrameSurface1 surfaces[4] = {};
    surfaces[0].Data.Locked = surfaces[1].Data.Locked = surfaces[3].Data.Locked = 1;
    EXPECT_EQ(FindUnlockedSurface(surfaces, 4), 2);
    // Slot 2 is free, as the line above shows, but the stride passes over it. 0xFFFF means that
    // nothing was found and must not be used as an index.
    EXPECT_EQ(FindUnlockedSurfaceStrided(4, surfaces, 3), 0xFFFF);
    EXPECT_EQ(FindUnlockedSurface(nullptr, 4), 0xFFFF);

    mfxExtBuffer other{MFX_EXTBUFF_CODING_OPTION, 64};
    mfxExtBuffer opaque{MFX_EXTBUFF_OPAQUE_SURFACE_ALLOCATION, 64};
    // Empty entries are skipped, and the length given is respected: with 2 the buffer in the third
    // place stays unseen.
    mfxExtBuffer* list[] = {nullptr, &other, &opaque};
    EXPECT_EQ(FindOpaqueAllocationBuffer(list, 3), &opaque);
    EXPECT_EQ(FindOpaqueAllocationBuffer(list, 2), nullptr);
    EXPECT_EQ(FindOpaqueAllocationBuffer(nullptr, 3), nullptr);
}

TEST(MediaUtils, BitstreamBuffers)
{
    mfxBitstream bs{};
    EXPECT_EQ(PrepareBitstreamBuffer(&bs, 0), MFX_ERR_NOT_INITIALIZED);
    ASSERT_EQ(PrepareBitstreamBuffer(&bs, 8), MFX_ERR_NONE);
    for (int i = 0; i < 8; ++i) {
        bs.Data[i] = static_cast<mfxU8>(i);
    }
    bs.DataOffset = 2;
    bs.DataLength = 3;
    // The new size must be larger than the present one; an equal size is refused.
    EXPECT_EQ(GrowBitstreamBuffer(&bs, 8), MFX_ERR_UNSUPPORTED);
    ASSERT_EQ(GrowBitstreamBuffer(&bs, 16), MFX_ERR_NONE);
    // Growing also moves the unread data to the front: the three bytes from offset 2, with the
    // values 2, 3 and 4, now begin at 0.
    EXPECT_EQ(bs.DataOffset, 0u);
    EXPECT_EQ(bs.MaxLength, 16u);
    EXPECT_EQ(bs.Data[0], 2);
    EXPECT_EQ(bs.Data[2], 4);
    FreeBitstreamBuffer(&bs);
    EXPECT_EQ(bs.Data, nullptr);

    mfxU8 jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'A', 'V', 'I', '1', 2, 0};
    mfxBitstream mjpeg{};
    mjpeg.Data = jpeg;
    mjpeg.DataLength = sizeof(jpeg);
    EXPECT_EQ(ReadMotionJpegFieldOrder(&mjpeg), MFX_ERR_NONE);
    EXPECT_EQ(mjpeg.PicStruct, MFX_PICSTRUCT_FIELD_BFF);
    // The data length decides, not the array behind it: the remaining bytes are still in memory,
    // but the reader must ask for more.
    mjpeg.DataLength = 8;
    EXPECT_EQ(ReadMotionJpegFieldOrder(&mjpeg), MFX_ERR_MORE_DATA);
}
