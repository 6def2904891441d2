/*
 * Checks the conversions between three forms of the encoder's parameters: the user's settings, a
 * flat record and the SDK's mfxVideoParam. MakeRecordFromSettings leads from the first to the
 * second, SettingsToVideoParam from there to the third, and VideoParamToSettings back again.
 * SettingsToVideoParam writes into a set that already has contents, so several tests call it
 * repeatedly on one object to show what is kept, what is cleared and what a refused record leaves
 * alone.
 */
#include "engine/host/param_mapping.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/params/media_utils.h"

namespace {

H265EncoderSettings Settings(int i, int p, int unit)
{
    // The zeroed settings leave rate control off, so a test that wants a bit rate must switch it
    // on.
    H265EncoderSettings s{};
    s.QualityFactor = 28;
    s.IFrameInterval = i;
    s.PFrameInterval = p;
    s.IFrameIntervalUnit = unit;
    s.FrameRate = 25;
    return s;
}

// The set has a codec and a picture size from the start, because a record with a zero crop leaves
// the size as it finds it.
mfxVideoParam HevcParams()
{
    mfxVideoParam p{};
    p.mfx.CodecId = MFX_CODEC_HEVC;
    p.mfx.FrameInfo.CropW = 640;
    p.mfx.FrameInfo.CropH = 480;
    return p;
}

VideoEncoderParams Cbr(uint32_t kbps)
{
    VideoEncoderParams r{};
    // Must come first: it fills the whole record with defaults, and the lines after it replace
    // some of them.
    SetH265DefaultParams(&r);
    r.TargetKbps = kbps;
    r.FrameRateExtN = 30;
    r.FrameRateExtD = 1;
    return r;
}

}  // namespace

TEST(ParamMappingTest, GroupOfPicturesFollowsTheIntervals)
{
    struct Case {
        int i, p, unit;
        uint32_t gopPicSize, gopRefDist;
    };
    // The reference distance is p + 1, at most 32, so 40 gives 32. Counted in P frames, the group
    // has (i - 1) x (p + 1) + 1 pictures: 11 x 2 + 1 = 23 and 29 x 3 + 1 = 88. Counted in frames
    // it is i itself. An interval of 0 stays 0 in either case shown by the formula's exception.
    const Case cases[] = {
        {12, 1, H265INTERVALUNIT_PFRAME, 23, 2}, {12, 1, H265INTERVALUNIT_FRAME, 12, 2},
        {30, 2, H265INTERVALUNIT_PFRAME, 88, 3}, {30, 2, H265INTERVALUNIT_FRAME, 30, 3},
        {0, 2, H265INTERVALUNIT_PFRAME, 0, 3},   {1, 2, H265INTERVALUNIT_PFRAME, 1, 3},
        {12, 0, H265INTERVALUNIT_PFRAME, 12, 1}, {12, 40, H265INTERVALUNIT_FRAME, 12, 32},
    };
    for (const Case& c : cases) {
        const VideoEncoderParams r = MakeRecordFromSettings(Settings(c.i, c.p, c.unit), 30);
        EXPECT_EQ(r.GopPicSize, c.gopPicSize) << c.i << " " << c.p << " " << c.unit;
        EXPECT_EQ(r.GopRefDist, c.gopRefDist) << c.i << " " << c.p << " " << c.unit;
        EXPECT_EQ(r.PicStruct, 1u);
    }
}

TEST(ParamMappingTest, RateControlAndQualityOfTheSettings)
{
    H265EncoderSettings s = Settings(12, 1, 0);
    s.EnableRateControl = 1;
    // Bits become kilobits rounded to the nearest: 1499 gives 1 and 1500 gives 2.
    for (auto [bitRate, kbps] : {std::pair{2500000u, 2500u}, {1499u, 1u}, {1500u, 2u}}) {
        s.BitRate = bitRate;
        const VideoEncoderParams r = MakeRecordFromSettings(s, 30);
        EXPECT_EQ(r.RateControlMethod, MFX_RATECONTROL_CBR);
        EXPECT_EQ(r.TargetKbps, kbps) << bitRate;
    }
    s.EnableRateControl = 0;
    // The quality is held between 1 and 50, so 0 gives 1 and 60 gives 50.
    for (auto [quality, qpi] : {std::pair{0, 1u}, {28, 28u}, {51, 50u}, {60, 50u}}) {
        s.QualityFactor = quality;
        VideoEncoderParams r = MakeRecordFromSettings(s, 30);
        EXPECT_EQ(r.RateControlMethod, MFX_RATECONTROL_CQP);
        EXPECT_EQ(r.QPI, qpi) << quality;
        mfxVideoParam p = HevcParams();
        ASSERT_EQ(SettingsToVideoParam(&r, &p), MFX_ERR_NONE);
        EXPECT_EQ(p.mfx.QPI, qpi);
        EXPECT_EQ(p.mfx.QPP, std::min(qpi + 1, 51u));
        EXPECT_EQ(p.mfx.QPB, std::min(qpi + 2, 51u));
    }
}

TEST(ParamMappingTest, FrameRateOfTheSettingsOrTheOutput)
{
    H265EncoderSettings s = Settings(12, 1, 0);
    s.FrameRate = 240;
    VideoEncoderParams r = MakeRecordFromSettings(s, 25);
    EXPECT_EQ(r.FrameRateExtN, 240u);
    EXPECT_EQ(r.FrameRateExtD, 1u);
    // A rate of -1 takes the output's rate instead, and that one is capped: 240 and 10000 both
    // give 171, while 240 asked for in the settings was kept above.
    s.FrameRate = -1;
    for (double output : {240.0, 10000.0}) {
        r = MakeRecordFromSettings(s, output);
        EXPECT_EQ(r.FrameRateExtN, 171u) << output;
        EXPECT_EQ(r.FrameRateExtD, 1u);
    }
    // The fraction must survive the trip through a double, and not end as 30/1.
    r = MakeRecordFromSettings(s, 30000.0 / 1001);
    EXPECT_EQ(r.FrameRateExtN, 30000u);
    EXPECT_EQ(r.FrameRateExtD, 1001u);
    // A missing frame time falls back to the input's rate, then to 30 frames/s.
    EXPECT_DOUBLE_EQ(FrameRateFromFrameTime(0, 50), 50);
    // The tolerance is narrow enough to tell 30 from 29.97.
    EXPECT_NEAR(FrameRateFromFrameTime(0), 30, 0.001);
    EXPECT_DOUBLE_EQ(FrameRateFromFrameTime(400000, 50), 25);
}

TEST(ParamMappingTest, LargeBitRatesAreScaled)
{
    struct Case {
        uint32_t kbps;
        mfxU16 multiplier, field;
    };
    // The SDK's rate fields have 16 bits, so above 60000 the rate is divided by a multiplier:
    // 60001 becomes 2 x 30000, and 200000 needs 4 x 50000. A multiplier of 0 means that the field
    // holds the rate itself.
    for (const Case& c : {Case{60000, 0, 60000}, Case{60001, 2, 30000}, Case{200000, 4, 50000}}) {
        const VideoEncoderParams r = Cbr(c.kbps);
        mfxVideoParam p = HevcParams();
        ASSERT_EQ(SettingsToVideoParam(&r, &p), MFX_ERR_NONE);
        EXPECT_EQ(p.mfx.BRCParamMultiplier, c.multiplier) << c.kbps;
        EXPECT_EQ(p.mfx.TargetKbps, c.field) << c.kbps;
        EXPECT_EQ(p.mfx.MaxKbps, c.field) << c.kbps;
        VideoEncoderParams back{};
        VideoParamToSettings(&p, &back);
        // The way back loses what the division cut off: 60001 returns as 60000. A multiplier of 0
        // counts as 1.
        EXPECT_EQ(back.TargetKbps,
                  c.kbps / (c.multiplier ? c.multiplier : 1) * (c.multiplier ? c.multiplier : 1));
    }
}

TEST(ParamMappingTest, BitRateAfterConstantQpIsScaledAndLeavesNoQp)
{
    mfxVideoParam p = HevcParams();
    VideoEncoderParams cqp = Cbr(0);
    cqp.RateControlMethod = MFX_RATECONTROL_CQP;
    cqp.QPI = 30;
    ASSERT_EQ(SettingsToVideoParam(&cqp, &p), MFX_ERR_NONE);
    ASSERT_EQ(p.mfx.QPI, 30);

    // The SDK keeps QPI and InitialDelayInKB in the same storage, so the 30 set above would be
    // read as a delay unless the conversion clears it.
    const VideoEncoderParams cbr = Cbr(100000);
    ASSERT_EQ(SettingsToVideoParam(&cbr, &p), MFX_ERR_NONE);
    EXPECT_EQ(p.mfx.RateControlMethod, MFX_RATECONTROL_CBR);
    EXPECT_EQ(p.mfx.BRCParamMultiplier, 2);
    EXPECT_EQ(p.mfx.TargetKbps, 50000);
    EXPECT_EQ(p.mfx.InitialDelayInKB, 0) << "the I-picture QP was left as an initial delay";
}

TEST(ParamMappingTest, PresetsApplyToHevcAndUnknownOnesChangeNothing)
{
    mfxVideoParam p = HevcParams();
    VideoEncoderParams r = Cbr(3000);
    r.Preset = PRESET_LOW_LATENCY;
    ASSERT_EQ(SettingsToVideoParam(&r, &p), MFX_ERR_NONE);
    // The preset overrides the record's reference distance and rate control method, while the
    // record's bit rate and the set's crop stay.
    EXPECT_EQ(p.mfx.GopRefDist, 1);
    EXPECT_EQ(p.mfx.RateControlMethod, MFX_RATECONTROL_VBR);
    EXPECT_EQ(p.mfx.TargetKbps, 3000);
    EXPECT_EQ(p.mfx.FrameInfo.CropW, 640);

    // The copy shows that a refusal comes before anything is written; a half-converted set would
    // differ from it.
    mfxVideoParam before = p;
    r.Preset = 9;
    EXPECT_EQ(SettingsToVideoParam(&r, &p), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(std::memcmp(&before, &p, sizeof(p)), 0);

    // -1 means no preset.
    r.Preset = 0xFFFFFFFF;
    r.RateControlMethod = MFX_RATECONTROL_CBR;
    ASSERT_EQ(SettingsToVideoParam(&r, &p), MFX_ERR_NONE);
    // The distance of 1 left by the low-latency preset is replaced, so nothing of an earlier
    // preset lingers once none is chosen.
    EXPECT_EQ(p.mfx.GopRefDist, 3);
}

TEST(ParamMappingTest, RecordKeepsCropWhenZeroAndWritesProgressive)
{
    mfxVideoParam p = HevcParams();
    VideoEncoderParams r = Cbr(2000);
    r.PicStruct = 2;
    ASSERT_EQ(SettingsToVideoParam(&r, &p), MFX_ERR_NONE);
    // The record's picture structure of 2 is not passed on.
    EXPECT_EQ(p.mfx.FrameInfo.PicStruct, MFX_PICSTRUCT_PROGRESSIVE);
    EXPECT_EQ(p.mfx.FrameInfo.CropW, 640);
    // Width and height are decided separately: the new width is written, and the height, still
    // zero in the record, stays 480.
    r.CropW = 320;
    ASSERT_EQ(SettingsToVideoParam(&r, &p), MFX_ERR_NONE);
    EXPECT_EQ(p.mfx.FrameInfo.CropW, 320);
    EXPECT_EQ(p.mfx.FrameInfo.CropH, 480);
}

TEST(ParamMappingTest, BitRateOnlyChangesUnderEveryPreset)
{
    for (const uint32_t preset : {PRESET_USER_DEFINED, PRESET_NORMAL, PRESET_LOW_LATENCY}) {
        SCOPED_TRACE(preset);
        mfxVideoParam a = HevcParams();
        VideoEncoderParams r = Cbr(2000);
        r.Preset = preset;
        ASSERT_EQ(SettingsToVideoParam(&r, &a), MFX_ERR_NONE);
        a.mfx.CodecProfile = MFX_PROFILE_HEVC_MAIN;  // as the encoder answers
        a.mfx.BufferSizeInKB = 500;
        // The record that GetParams gives, with a new rate across the multiplier's threshold.
        VideoEncoderParams asked{};
        VideoParamToSettings(&a, &asked);
        asked.Preset = preset;
        asked.TargetKbps = 100000;
        // Starting from a copy means that any difference between the two sets comes from the
        // conversion.
        mfxVideoParam b = a;
        ASSERT_EQ(SettingsToVideoParam(&asked, &b), MFX_ERR_NONE);
        EXPECT_EQ(b.mfx.BRCParamMultiplier, 2);
        // The multiplier changes along with the rate, since 2000 needs none and 100000 needs 2.
        // The comparison must count both as bit rate.
        EXPECT_TRUE(IsBitrateOnlyChange(&a, &b));
        b.mfx.GopPicSize = 30;
        EXPECT_FALSE(IsBitrateOnlyChange(&a, &b));
    }
}

TEST(ParamMappingTest, APresetKeepsTheRecordsOwnValuesWhereItChoosesNone)
{
    VideoEncoderParams r = Cbr(0);
    r.RateControlMethod = MFX_RATECONTROL_CQP;
    r.QPI = 30;
    r.GopPicSize = 23;
    r.GopRefDist = 2;
    r.NumSlice = 2;
    // Each preset chooses its target usage.
    for (const auto& [preset, usage] : {std::pair{PRESET_BEST_QUALITY, MFX_TARGETUSAGE_BEST_QUALITY},
                                        {PRESET_NORMAL, MFX_TARGETUSAGE_BALANCED},
                                        {PRESET_HIGH_SPEED, MFX_TARGETUSAGE_BEST_SPEED}}) {
        SCOPED_TRACE(preset);
        r.Preset = preset;
        // A fresh set each round, so that a value left by the preset before cannot make a check
        // pass.
        mfxVideoParam p = HevcParams();
        ASSERT_EQ(SettingsToVideoParam(&r, &p), MFX_ERR_NONE);
        EXPECT_EQ(p.mfx.TargetUsage, usage);
        EXPECT_EQ(p.mfx.RateControlMethod, MFX_RATECONTROL_CQP);
        // 30 comes from the record and the other two follow from it, so the preset has changed the
        // usage but not the quality.
        EXPECT_EQ(p.mfx.QPI, 30);
        EXPECT_EQ(p.mfx.QPP, 31);
        EXPECT_EQ(p.mfx.QPB, 32);
        EXPECT_EQ(p.mfx.GopPicSize, 23);
        EXPECT_EQ(p.mfx.GopRefDist, 2);
        EXPECT_EQ(p.mfx.NumSlice, 2);
        EXPECT_EQ(p.mfx.FrameInfo.FrameRateExtN, 30u);
    }
    mfxVideoParam p = HevcParams();
    // Low latency chooses variable bit rate, which constant QP cannot give.
    r.Preset = PRESET_LOW_LATENCY;
    EXPECT_EQ(SettingsToVideoParam(&r, &p), MFX_ERR_INCOMPATIBLE_VIDEO_PARAM);
}
