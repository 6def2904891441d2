/*
 * Turns presets, picture sizes and frame rates into values the SDK's parameter structures can
 * hold. Both bit-rate calculations read a piecewise linear curve over the picture area scaled to
 * 30 frames per second, then multiply by a quality factor. The conversions for frame rate and
 * pixel aspect look for an exact or customary ratio first and fall back to an approximate one.
 * Helpers for ratios and common divisors keep the results within the SDK's 16-bit and 32-bit
 * fields.
 */
#include "engine/params/media_utils.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>

namespace {

constexpr mfxU32 FOURCC_AVC = MFX_MAKEFOURCC('A', 'V', 'C', ' ');
constexpr mfxU32 FOURCC_MPG2 = MFX_MAKEFOURCC('M', 'P', 'G', '2');

struct Preset {
    uint32_t id;
    const wchar_t* name;
};
constexpr Preset kPresets[] = {
    {PRESET_BEST_QUALITY, L"Best quality"},    {PRESET_NORMAL, L"Normal"},
    {PRESET_HIGH_SPEED, L"High Speed"},        {PRESET_LOW_LATENCY, L"Low Latency"},
    {PRESET_USER_DEFINED, L"User Defined..."},
};

// The share of the curve's rate that a target usage or preset asks for.
double RateFactor(uint32_t kind)
{
    switch (kind) {
    case 1: return 1.0;  // best quality
    case 7: return 0.5;  // speed
    default: return 0.75;
    }
}

double PresetFactor(uint32_t preset)
{
    switch (preset) {
    case PRESET_BEST_QUALITY: return 1.0;
    case PRESET_HIGH_SPEED: return 0.5;
    default: return 0.75;
    }
}

// Brings a ratio into 16 bits: first by its common divisor, then, when that is not enough, by scaling.
void StoreRatio(uint64_t num, uint64_t den, mfxU16* pNum, mfxU16* pDen)
{
    // A ratio that already fits is stored as it is, without being reduced.
    if (num > 0xFFFF || den > 0xFFFF) {
        uint64_t a = num, b = den;
        while (b) {
            const uint64_t t = a % b;
            a = b;
            b = t;
        }
        if (a > 1) {
            num /= a;
            den /= a;
        }
    }
    if (num > 0xFFFF || den > 0xFFFF) {
        const uint64_t larger = num > den ? num : den;
        const double scale = 65535.0 / static_cast<double>(larger);
        num = static_cast<uint64_t>(std::llround(static_cast<double>(num) * scale));
        den = static_cast<uint64_t>(std::llround(static_cast<double>(den) * scale));
        // Scaling may round the smaller side to 0, which would be no ratio at all, so it is held
        // at 1. For example, 1,000,000 : 3 has no common divisor and becomes 65,535 : 1.
        num = num ? (num > 0xFFFF ? 0xFFFF : num) : 1;
        den = den ? (den > 0xFFFF ? 0xFFFF : den) : 1;
    }
    *pNum = static_cast<mfxU16>(num);
    *pDen = static_cast<mfxU16>(den);
}

}  // namespace

// Rebuilds the parameters for a preset; the user-defined one leaves them alone. Everything except
// the frame info, codec, target rate and multiplier is wiped, including the extension buffer list
// and IOPattern, so callers must set those afterwards. An unknown preset or codec is refused only
// after the wipe; a caller who needs the old values keeps a copy.
mfxStatus ApplyPreset(mfxVideoParam* par, uint32_t preset)
{
    if (preset == PRESET_USER_DEFINED) {
        return MFX_ERR_NONE;
    }
    const mfxFrameInfo frameInfo = par->mfx.FrameInfo;
    const mfxU32 codecId = par->mfx.CodecId;
    const mfxU16 targetKbps = par->mfx.TargetKbps;
    const mfxU16 multiplier = par->mfx.BRCParamMultiplier;
    std::memset(par, 0, sizeof(*par));
    par->mfx.FrameInfo = frameInfo;
    par->mfx.CodecId = codecId;
    par->mfx.TargetKbps = targetKbps;
    par->mfx.MaxKbps = targetKbps;
    par->mfx.BRCParamMultiplier = multiplier;
    par->mfx.GopPicSize = 16;
    par->mfx.GopRefDist = 3;

    switch (preset) {
    case PRESET_NORMAL: par->mfx.TargetUsage = MFX_TARGETUSAGE_BALANCED; break;
    case PRESET_BEST_QUALITY: par->mfx.TargetUsage = MFX_TARGETUSAGE_BEST_QUALITY; break;
    case PRESET_HIGH_SPEED: par->mfx.TargetUsage = MFX_TARGETUSAGE_BEST_SPEED; break;
    // A reference distance of 1 means no B-frames, and a depth of 1 keeps a single operation in
    // flight, so no frame waits for later ones.
    case PRESET_LOW_LATENCY:
        par->mfx.NumRefFrame = 1;
        par->mfx.GopRefDist = 1;
        par->mfx.RateControlMethod = MFX_RATECONTROL_VBR;
        par->AsyncDepth = 1;
        par->mfx.TargetUsage = MFX_TARGETUSAGE_BALANCED;
        break;
    default: return MFX_ERR_UNSUPPORTED;
    }

    mfxFrameInfo& info = par->mfx.FrameInfo;
    if (info.CropW == 0 || info.CropH == 0) {
        info.CropW = 720;
        info.CropH = 576;
    }

    CPiecewiseLinear curve;
    if (codecId == FOURCC_AVC) {
        curve.AddPoint(25344, 225);
        curve.AddPoint(101376, 1000);
        curve.AddPoint(414720, 4000);
        curve.AddPoint(2058240, 5000);
        par->mfx.CodecProfile = MFX_PROFILE_AVC_HIGH;
    } else if (codecId == FOURCC_MPG2) {
        curve.AddPoint(0, 0);
        curve.AddPoint(414720, 12000);
    } else {
        return MFX_ERR_UNSUPPORTED;
    }

    info.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    const double fps = GetFrameRateValue(info.FrameRateExtN, info.FrameRateExtD);
    // Low latency keeps a rate the caller has already set; the other presets replace it with the
    // curve's.
    if (preset == PRESET_LOW_LATENCY && par->mfx.TargetKbps != 0) {
        return MFX_ERR_NONE;
    }
    // 720 × 576 at 30 fps gives 414,720, where the AVC curve has its 4,000 point; the normal
    // preset then asks for 4,000 × 0.75 = 3,000 kbit/s.
    const double x = static_cast<double>(info.CropW) * info.CropH * fps / 30;
    const double rate = curve(x) * PresetFactor(preset);
    if (rate <= 0) {
        return MFX_ERR_NONE;
    }
    uint32_t m = 1;
    // TargetKbps has 16 bits, and the SDK multiplies it by BRCParamMultiplier. A rate of 150,000
    // is still too large halved, so m becomes 3 and 50,000 is stored.
    if (rate > 60000) {
        m = 2;
        while (rate / m > 65535) {
            ++m;
        }
        par->mfx.BRCParamMultiplier = static_cast<mfxU16>(m);
    } else {
        par->mfx.BRCParamMultiplier = 0;
    }
    par->mfx.TargetKbps = par->mfx.MaxKbps = static_cast<mfxU16>(rate / m);
    // A rate below 1 kbit/s truncates to 0 and is refused.
    return par->mfx.TargetKbps == 0 ? MFX_ERR_UNSUPPORTED : MFX_ERR_NONE;
}

const wchar_t* GetPresetName(uint32_t id)
{
    for (const Preset& preset : kPresets) {
        if (preset.id == id) {
            return preset.name;
        }
    }
    return nullptr;
}

// The match is exact, including case; a null or unknown name gives -1, which is no preset's id.
int32_t FindPresetByName(const wchar_t* name)
{
    for (const Preset& preset : kPresets) {
        if (name && std::wcscmp(preset.name, name) == 0) {
            return static_cast<int32_t>(preset.id);
        }
    }
    return -1;
}

double GetPresetBitrate(uint32_t preset, const CPiecewiseLinear& curve, double x)
{
    // Ids past the last preset give 0, while the user-defined one is priced with the default
    // factor of 0.75.
    if (preset > PRESET_LOW_LATENCY) {
        return 0;
    }
    return curve(x) * PresetFactor(preset);
}

int64_t ReferenceTimeToMfxTime(int64_t time)
{
    if (time == -10000000) {
        return -1;
    }
    // The fraction is cut off, so a round trip can lose time: 333,333 becomes 2,999 and comes back
    // as 333,222.
    return static_cast<int64_t>(static_cast<double>(time) / 10000000.0 * 90000.0);
}

int64_t MfxTimeToReferenceTime(int64_t time)
{
    if (time == -1) {
        return -10000000;
    }
    return static_cast<int64_t>(static_cast<double>(time) / 90000.0 * 10000000.0);
}

mfxStatus ConvertFrameRate(double fps, mfxU32* pN, mfxU32* pD)
{
    if (!pN || !pD) {
        return MFX_ERR_NULL_PTR;
    }
    constexpr double LIMIT = std::numeric_limits<mfxU32>::max();
    // The largest form below is fps × 10,000; past it no ratio can be written.
    if (!std::isfinite(fps) || fps <= 0 || fps * 10000.0 + 0.5 > LIMIT) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    // Whole rates must be tried before NTSC ones: 5 fps is also within the tolerance below and
    // would otherwise become 5000 / 1001.
    const double whole = std::trunc(fps + 0.5);
    if (std::fabs(whole - fps) < 0.0001 && whole >= 1) {
        *pN = static_cast<mfxU32>(whole);
        *pD = 1;
        return MFX_ERR_NONE;
    }
    // 29.97 rounds to 30 and gives 30000 / 1001. For 12.5 the difference is far above 10, so it
    // ends up as 125000 / 10000.
    const double ntsc = std::trunc(fps * 1.001 + 0.5) * 1000;
    if (std::fabs(ntsc - fps * 1001) < 10 && ntsc >= 1) {
        *pN = static_cast<mfxU32>(ntsc);
        *pD = 1001;
        return MFX_ERR_NONE;
    }
    const double scaled = std::trunc(fps * 10000 + 0.5);
    if (scaled < 1) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    *pN = static_cast<mfxU32>(scaled);
    *pD = 10000;
    return MFX_ERR_NONE;
}

// Any codec other than AVC uses the second curve. There, 720 × 576 at 25 fps gives x = 345,600 and
// 10,000 kbit/s, which target usage 7 halves to 5,000.
mfxU16 CalculateDefaultBitrate(mfxU32 codecId, mfxU32 targetUsage, mfxU32 width, mfxU32 height, double fps)
{
    CPiecewiseLinear curve;
    curve.AddPoint(0, 0);
    if (codecId == FOURCC_AVC) {
        curve.AddPoint(25344, 225);
        curve.AddPoint(101376, 1000);
        curve.AddPoint(414720, 4000);
        curve.AddPoint(2058240, 5000);
    } else {
        curve.AddPoint(414720, 12000);
    }
    const double x = static_cast<double>(width) * height * fps / 30;
    const double rate = x == 0 ? 0 : curve(x) * RateFactor(targetUsage);
    // The callers store the rate without a multiplier, so a larger one is held at the 16-bit limit.
    if (!(rate > 0)) {
        // The negated test also catches a NaN, which must not reach the integer cast.
        return 0;
    }
    return rate >= 65535 ? mfxU16{65535} : static_cast<mfxU16>(rate);
}

mfxStatus ConvertDisplayToPixelAspect(mfxU32 dispW, mfxU32 dispH, mfxU32 width, mfxU32 height, mfxU16* pParW,
                                      mfxU16* pParH)
{
    if (!pParW || !pParH) {
        return MFX_ERR_NULL_PTR;
    }
    if (!dispW || !dispH || !width || !height) {
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    // The pixel aspect is the display aspect times height over width, in lowest terms. 720 × 576
    // reduces to 5 : 4, so a 16:9 display gives 16 × 4 : 9 × 5 = 64 : 45.
    const mfxU32 g = GreatestCommonDivisor(width, height);
    const uint64_t w = static_cast<mfxU16>(width / g);
    const uint64_t h = static_cast<mfxU16>(height / g);
    const uint64_t dw = dispW, dh = dispH;
    // Cross-multiplying in 64 bits compares the aspects exactly, without rounding or overflow.
    if (dw * 3 == dh * 4) {
        StoreRatio(4 * h, 3 * w, pParW, pParH);
    } else if (dw * 9 == dh * 16) {
        StoreRatio(16 * h, 9 * w, pParW, pParH);
    } else if (dw * 100 == dh * 221) {
        StoreRatio(221 * h, 100 * w, pParW, pParH);
    } else if (dw * h == dh * w) {
        *pParW = *pParH = 1;
    } else {
        // Other aspects are kept to thousandths: 3:2 on 720 × 576 is 1.2, stored as 1200 : 1000.
        const double ratio = static_cast<double>(dw * h) / static_cast<double>(dh * w);
        StoreRatio(static_cast<uint64_t>(ratio * 1000), 1000, pParW, pParH);
    }
    return MFX_ERR_NONE;
}

mfxExtBuffer* FindOpaqueAllocationBuffer(mfxExtBuffer** buffers, mfxU32 count)
{
    if (!buffers) {
        return nullptr;
    }
    for (mfxU32 i = 0; i < count; ++i) {
        // Null entries are skipped. The result points into the caller's own buffers, so ownership
        // does not move.
        if (buffers[i] && buffers[i]->BufferId == MFX_EXTBUFF_OPAQUE_SURFACE_ALLOCATION) {
            return buffers[i];
        }
    }
    return nullptr;
}

double GetFrameRateValue(mfxU32 n, mfxU32 d)
{
    // A zero in either part gives 0, which stands for an unknown rate and avoids the division.
    return n && d ? static_cast<double>(n) / d : 0;
}

mfxU32 GreatestCommonDivisor(mfxU32 a, mfxU32 b)
{
    // The result is 0 only when both arguments are 0, so dividing by it is valid once either is
    // known to be nonzero.
    if (!a) {
        return b;
    }
    while (b) {
        const mfxU32 t = a % b;
        a = b;
        b = t;
    }
    return a;
}
