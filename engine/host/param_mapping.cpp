/*
 * Translates between the engines' record and the SDK's parameter block in both directions, and
 * builds a record from the H.265 settings. On the way to the SDK, a preset fills the block, the
 * record's values overwrite it, and the preset's own choices are then put back. Large bit rates
 * are divided to fit 16-bit fields, and the way back multiplies them out again.
 * IsBitrateOnlyChange uses that way back to compare two blocks as records.
 */
#include "engine/host/param_mapping.h"

#include <algorithm>
#include <cstring>

#include "common/media/mediatype.h"
#include "engine/host/mfx_encode_params.h"
#include "engine/params/media_utils.h"

namespace {

constexpr uint32_t NO_PRESET = 0xFFFFFFFF;
constexpr uint32_t UNSCALED_KBPS_LIMIT = 60000;
constexpr uint32_t FIELD_LIMIT = 65535;
constexpr uint32_t HIGHEST_RATE = 172;

// ApplyPreset starts from a cleared block; the block's own extension list stays attached.
mfxStatus ApplyKnownPreset(mfxVideoParam* p, uint32_t preset)
{
    mfxExtBuffer** ext = p->ExtParam;
    const mfxU16 count = p->NumExtParam;
    const mfxStatus sts = ApplyPreset(p, preset);
    p->ExtParam = ext;
    p->NumExtParam = count;
    // HEVC has no preset bit-rate curve: the preset still holds, with the bit rate the block has.
    if (sts == MFX_ERR_UNSUPPORTED && preset != PRESET_USER_DEFINED) {
        return MFX_ERR_NONE;
    }
    return sts;
}

// A preset over the record's values: the preset's own choices (the target usage; for low latency also the
// references, the group's reference distance, variable bit rate and a depth of one), its bit-rate curve
// where the record gives no rate, and the record's values everywhere else. Low latency has no constant QP.
mfxStatus ApplyPresetChoices(mfxVideoParam* p, uint32_t preset)
{
    if (preset == PRESET_USER_DEFINED) {
        return MFX_ERR_NONE;
    }
    // The preset is applied to a scratch copy, so that only the fields picked below reach p.
    mfxVideoParam made = *p;
    const mfxStatus sts = ApplyKnownPreset(&made, preset);
    if (sts < MFX_ERR_NONE) {
        return sts;
    }
    mfxInfoMFX& mfx = p->mfx;
    const mfxInfoMFX& chosen = made.mfx;
    mfx.TargetUsage = chosen.TargetUsage;
    if (preset == PRESET_LOW_LATENCY) {
        if (mfx.RateControlMethod == MFX_RATECONTROL_CQP) {
            return MFX_ERR_INCOMPATIBLE_VIDEO_PARAM;
        }
        mfx.NumRefFrame = chosen.NumRefFrame;
        mfx.GopRefDist = chosen.GopRefDist;
        mfx.RateControlMethod = chosen.RateControlMethod;
        p->AsyncDepth = made.AsyncDepth;
    }
    // A zero rate means that the record named none. Under constant QP the same field holds a QP
    // and must stay. The multiplier is taken along because the rate is counted in units of it.
    if (mfx.RateControlMethod != MFX_RATECONTROL_CQP && mfx.TargetKbps == 0) {
        mfx.TargetKbps = mfx.MaxKbps = chosen.TargetKbps;
        mfx.BRCParamMultiplier = chosen.BRCParamMultiplier;
    }
    if (mfx.CodecProfile == 0) {
        mfx.CodecProfile = chosen.CodecProfile;
    }
    return MFX_ERR_NONE;
}

mfxExtCodingOption* FindCodingOption(mfxVideoParam* p)
{
    for (mfxU16 i = 0; p->ExtParam && i < p->NumExtParam; ++i) {
        if (p->ExtParam[i] && p->ExtParam[i]->BufferId == MFX_EXTBUFF_CODING_OPTION) {
            return reinterpret_cast<mfxExtCodingOption*>(p->ExtParam[i]);
        }
    }
    return nullptr;
}

}  // namespace

uint32_t EffectivePreset(uint32_t preset)
{
    return preset == NO_PRESET ? PRESET_USER_DEFINED : preset;
}

mfxStatus SettingsToVideoParam(const VideoEncoderParams* r, mfxVideoParam* pParams)
{
    if (!r || !pParams) {
        return MFX_ERR_NULL_PTR;
    }
    const uint32_t preset = EffectivePreset(r->Preset);
    if (preset > PRESET_LOW_LATENCY) {
        return MFX_ERR_UNSUPPORTED;
    }
    // Work goes on in a copy that is written back only at the end, so an error return leaves the
    // caller's plain fields unchanged. The copy still points at the caller's extension buffers.
    mfxVideoParam p = *pParams;
    mfxStatus sts = ApplyKnownPreset(&p, preset);
    if (sts < MFX_ERR_NONE) {
        return sts;
    }

    // The record's own method decides: a bit rate that follows constant QP must still be scaled.
    const bool cqp = r->RateControlMethod == MFX_RATECONTROL_CQP;
    uint32_t divisor = 1;
    p.mfx.BRCParamMultiplier = 0;
    // Larger rates are stored divided by the smallest number from 2 up that makes them fit 16
    // bits: 150000 / 2 = 75000 is too large, so 3 is taken and 50000 stored. The buffer size is
    // divided too, as the multiplier applies to both. Remainders are lost: 100001 reads back as
    // 100000.
    if (!cqp && r->TargetKbps > UNSCALED_KBPS_LIMIT) {
        divisor = 2;
        while (r->TargetKbps / divisor > FIELD_LIMIT) {
            ++divisor;
        }
        p.mfx.BRCParamMultiplier = static_cast<mfxU16>(divisor);
    }

    mfxInfoMFX& mfx = p.mfx;
    mfx.CodecLevel = static_cast<mfxU16>(r->Level);
    mfx.CodecProfile = static_cast<mfxU16>(r->Profile);
    mfx.FrameInfo.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    mfx.FrameInfo.FrameRateExtN = r->FrameRateExtN;
    mfx.FrameInfo.FrameRateExtD = r->FrameRateExtD;
    mfx.GopRefDist = static_cast<mfxU16>(r->GopRefDist & 0xFF);
    mfx.GopPicSize = static_cast<mfxU16>(r->GopPicSize);
    mfx.BufferSizeInKB = static_cast<mfxU16>(r->BufferSizeInKB / divisor);
    mfx.NumSlice = static_cast<mfxU16>(r->NumSlice);
    mfx.RateControlMethod = static_cast<mfxU16>(r->RateControlMethod);
    if (cqp) {
        // The QPs share their fields with the initial delay and both bit rates; all three are written.
        mfx.QPI = static_cast<mfxU16>(r->QPI);
        mfx.QPP = static_cast<mfxU16>(std::min<uint32_t>(r->QPI + 1, 51));
        mfx.QPB = static_cast<mfxU16>(std::min<uint32_t>(r->QPI + 2, 51));
    } else {
        mfx.TargetUsage = static_cast<mfxU16>(r->TargetUsage & 0xFF);
        mfx.InitialDelayInKB = 0;  // not a QP left over from constant QP
        mfx.TargetKbps = mfx.MaxKbps = static_cast<mfxU16>(r->TargetKbps / divisor);
    }
    if (r->CropW != 0) {
        mfx.FrameInfo.CropW = static_cast<mfxU16>(r->CropW);
    }
    if (r->CropH != 0) {
        mfx.FrameInfo.CropH = static_cast<mfxU16>(r->CropH);
    }
    if (mfx.CodecId == MFX_CODEC_AVC) {
        if (mfxExtCodingOption* option = FindCodingOption(&p)) {
            // This writes straight into the caller's attached buffer. Only the exact value 1 turns
            // CAVLC on.
            option->CAVLC = r->CAVLC == 1 ? MFX_CODINGOPTION_ON : MFX_CODINGOPTION_OFF;
        }
    }
    sts = ApplyPresetChoices(&p, preset);
    if (sts < MFX_ERR_NONE) {
        return sts;
    }
    *pParams = p;
    return MFX_ERR_NONE;
}

mfxStatus VideoParamToSettings(const mfxVideoParam* p, VideoEncoderParams* r)
{
    if (!p || !r) {
        return MFX_ERR_NULL_PTR;
    }
    const mfxInfoMFX& mfx = p->mfx;
    // A multiplier of 0 counts as 1; otherwise an unscaled rate would read back as 0.
    const uint32_t multiplier = std::max<uint32_t>(mfx.BRCParamMultiplier, 1);
    r->Level = mfx.CodecLevel;
    r->Profile = mfx.CodecProfile;
    r->PicStruct = mfx.FrameInfo.PicStruct;
    r->RateControlMethod = mfx.RateControlMethod;
    // Read whatever the method is: without constant QP this is the initial delay, and under
    // constant QP the TargetKbps below comes from the P-frame QP.
    r->QPI = mfx.QPI;
    r->NumSlice = mfx.NumSlice;
    r->GopRefDist = mfx.GopRefDist;
    r->GopPicSize = mfx.GopPicSize;
    r->TargetUsage = mfx.TargetUsage;
    r->CropW = mfx.FrameInfo.CropW;
    r->CropH = mfx.FrameInfo.CropH;
    r->FrameRateExtN = mfx.FrameInfo.FrameRateExtN;
    r->FrameRateExtD = mfx.FrameInfo.FrameRateExtD;
    r->TargetKbps = multiplier * mfx.TargetKbps;
    r->BufferSizeInKB = multiplier * mfx.BufferSizeInKB;
    r->CAVLC = IsCavlcOn(p) ? 1 : 0;
    return MFX_ERR_NONE;
}

// The frame rate, QPI and the buffer size keep the values they had. A GopRefDist of 3 allows two B
// frames between reference frames.
void SetH265DefaultParams(VideoEncoderParams* r)
{
    r->Profile = 0;
    r->Level = 0;
    r->GopPicSize = 16;
    r->GopRefDist = 3;
    r->NumSlice = 0;
    r->PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    r->CropW = 0;
    r->CropH = 0;
    r->RateControlMethod = MFX_RATECONTROL_CBR;
    r->TargetKbps = 0;
    r->Preset = 0;
    r->TargetUsage = MFX_TARGETUSAGE_BALANCED;
    std::memset(r->Reserved23, 0, sizeof(r->Reserved23));
    r->CAVLC = 0;
}

double FrameRateFromFrameTime(LONGLONG avgTimePerFrame, double fallbackFps)
{
    if (avgTimePerFrame > 0) {
        return 10000000.0 / static_cast<double>(avgTimePerFrame);
    }
    if (fallbackFps > 0) {
        return fallbackFps;
    }
    return 10000000.0 / static_cast<double>(DEFAULT_AVG_TIME_PER_FRAME);
}

VideoEncoderParams MakeRecordFromSettings(const H265EncoderSettings& s, double outputFps)
{
    VideoEncoderParams r{};
    const int32_t i = s.IFrameInterval;
    const int32_t p = std::min<int32_t>(s.PFrameInterval, 31);
    r.GopRefDist = static_cast<uint32_t>(p + 1);
    if (s.IFrameIntervalUnit == H265INTERVALUNIT_FRAME || p < 1 || i < 2) {
        r.GopPicSize = static_cast<uint32_t>(i);
    } else {
        r.GopPicSize = static_cast<uint32_t>((i - 1) * (p + 1) + 1);
    }
    r.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    if (s.EnableRateControl) {
        r.RateControlMethod = MFX_RATECONTROL_CBR;
        // Bits become kilobits, rounded to the nearest: 2500499 gives 2500 and 2500500 gives 2501.
        // The 64-bit sum keeps the added 500 from overflowing.
        r.TargetKbps =
            static_cast<uint32_t>((static_cast<int64_t>(static_cast<int32_t>(s.BitRate)) + 500) / 1000);
    } else {
        r.RateControlMethod = MFX_RATECONTROL_CQP;
        r.QPI = static_cast<uint32_t>(std::clamp<int32_t>(s.QualityFactor, 1, 50));
    }
    mfxU32 n = 0, d = 0;
    // A rate from the settings is taken without the limit. The output type's rate becomes 171/1
    // when it is above 172, while 172 itself stays; multiplying by d compares the fraction without
    // rounding.
    if (s.FrameRate > 0) {
        ConvertFrameRate(s.FrameRate, &n, &d);
    } else if (ConvertFrameRate(outputFps, &n, &d) == MFX_ERR_NONE &&
               static_cast<uint64_t>(n) > static_cast<uint64_t>(HIGHEST_RATE) * d) {
        n = HIGHEST_RATE - 1;
        d = 1;
    }
    r.FrameRateExtN = n;
    r.FrameRateExtD = d;
    return r;
}

BOOL IsBitrateOnlyChange(const mfxVideoParam* pOld, const mfxVideoParam* pNew)
{
    if (!pOld || !pNew) {
        return FALSE;
    }
    // Both records start zeroed, so fields that VideoParamToSettings leaves alone compare equal. A
    // changed I-frame QP still counts as a difference through QPI, although the rate is cleared.
    VideoEncoderParams a{}, b{};
    VideoParamToSettings(pOld, &a);
    VideoParamToSettings(pNew, &b);
    // The buffer follows the bit rate: the encoder sizes it for the rate in force.
    a.TargetKbps = b.TargetKbps = 0;
    a.BufferSizeInKB = b.BufferSizeInKB = 0;
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
