#include "platform/mfx/x265/x265_settings.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace x265plugin {
namespace {

// The sample aspect ratios that have an index of their own in the VUI (Table E.1).
struct AspectIndex {
    int w, h;
};
constexpr AspectIndex ASPECT_TABLE[] = {{0, 0},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                        {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                        {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};

void SetAspect(mfxU16 w, mfxU16 h, x265_param& p)
{
    if (!w || !h)
        return;
    const int divisor = std::gcd(w, h);
    const AspectIndex reduced = {w / divisor, h / divisor};
    for (int i = 1; i < static_cast<int>(std::size(ASPECT_TABLE)); ++i) {
        if (ASPECT_TABLE[i].w == reduced.w && ASPECT_TABLE[i].h == reduced.h) {
            p.vui.aspectRatioIdc = i;
            return;
        }
    }
    p.vui.aspectRatioIdc = X265_EXTENDED_SAR;
    p.vui.sarWidth = reduced.w;
    p.vui.sarHeight = reduced.h;
}

// The bit-rate (kbit/s) and buffer (kbit) limits of the Main profile's levels (Table A.8), as x265 applies
// them; 0 where a level has no High tier.
struct LevelLimits {
    int levelIdc;
    int mainRate, highRate, mainBuffer, highBuffer;
};
constexpr LevelLimits LEVEL_LIMITS[] = {{10, 128, 0, 350, 0},
                                        {20, 1500, 0, 1500, 0},
                                        {21, 3000, 0, 3000, 0},
                                        {30, 6000, 0, 6000, 0},
                                        {31, 10000, 0, 10000, 0},
                                        {40, 12000, 30000, 12000, 30000},
                                        {41, 20000, 50000, 20000, 50000},
                                        {50, 25000, 100000, 25000, 100000},
                                        {51, 40000, 160000, 40000, 160000},
                                        {52, 60000, 240000, 60000, 240000},
                                        {60, 60000, 240000, 60000, 240000},
                                        {61, 120000, 480000, 120000, 480000},
                                        {62, 240000, 800000, 240000, 800000}};

}  // namespace

bool RateFitsLevel(const mfxVideoParam& par, const x265_param& p)
{
    const auto limits = std::find_if(std::begin(LEVEL_LIMITS), std::end(LEVEL_LIMITS),
                                     [&p](const LevelLimits& l) { return l.levelIdc == p.levelIdc; });
    if (limits == std::end(LEVEL_LIMITS))
        return true;
    x265_param changed = p;
    SetRateControl(par, changed);
    const int rate = changed.rc.vbvMaxBitrate ? changed.rc.vbvMaxBitrate : changed.rc.bitrate;
    const int buffer = changed.rc.vbvBufferSize;
    if (!limits->highRate)
        return rate <= limits->mainRate;
    // A tier's limits are maxima: a High-tier stream may go on at a rate that the Main tier would hold.
    if (p.bHighTier)
        return rate <= limits->highRate && buffer <= limits->highBuffer;
    return rate <= limits->mainRate && buffer <= limits->mainBuffer;
}

const char* PresetName(mfxU16 targetUsage)
{
    constexpr const char* PRESETS[] = {"faster", "slow",     "medium",    "fast",
                                       "faster", "veryfast", "superfast", "ultrafast"};
    return PRESETS[std::min<mfxU16>(targetUsage, 7)];
}

void SetRateControl(const mfxVideoParam& par, x265_param& p)
{
    const mfxInfoMFX& mfx = par.mfx;
    if (mfx.RateControlMethod == MFX_RATECONTROL_CQP) {
        // x265 derives the QPs of I and B pictures from that of P pictures by these factors.
        p.rc.rateControlMode = X265_RC_CQP;
        p.rc.qp = mfx.QPP;
        p.rc.ipFactor = std::pow(2.0, (mfx.QPP - mfx.QPI) / 6.0);
        p.rc.pbFactor = std::pow(2.0, (mfx.QPB - mfx.QPP) / 6.0);
        // Nothing may move the QPs away from those asked for: B pictures that others refer to would take a QP
        // between those of P and B pictures.
        p.bBPyramid = 0;
        p.rc.aqMode = X265_AQ_NONE;
        p.rc.hevcAq = 0;
        p.rc.cuTree = 0;
        return;
    }
    const int multiplier = std::max<int>(mfx.BRCParamMultiplier, 1);
    const int target = mfx.TargetKbps * multiplier;
    const int maximum = mfx.RateControlMethod == MFX_RATECONTROL_CBR
                            ? target
                            : std::max<int>(mfx.MaxKbps * multiplier, target);
    p.rc.rateControlMode = X265_RC_ABR;
    // x265's tree of coding-unit costs crashes now and then on pictures this small.
    if (std::min(mfx.FrameInfo.CropW, mfx.FrameInfo.CropH) < 128)
        p.rc.cuTree = 0;
    p.rc.bitrate = target;
    p.rc.vbvMaxBitrate = maximum;
    // The buffer in kbit; one second at the highest rate unless given.
    const int buffer = mfx.BufferSizeInKB ? mfx.BufferSizeInKB * multiplier * 8 : maximum;
    p.rc.vbvBufferSize = buffer;
    // Unless given, the buffer starts with what 0.9 s at the target rate would fill, at most 90 % of it: the
    // bits of a fuller start are spent over the first seconds, beyond the target when the peak rate lies
    // above it.
    p.rc.vbvBufferInit = mfx.InitialDelayInKB && mfx.BufferSizeInKB
                             ? std::min(1.0, static_cast<double>(mfx.InitialDelayInKB) / mfx.BufferSizeInKB)
                             : std::min(0.9, 0.9 * target / buffer);
}

bool MakeX265Param(const mfxVideoParam& par, x265_param& p)
{
    const mfxInfoMFX& mfx = par.mfx;
    const mfxFrameInfo& fi = mfx.FrameInfo;
    // One frame in flight and no B pictures ask for each picture to come out of the call that took it.
    const bool lowLatency = par.AsyncDepth == 1 && mfx.GopRefDist == 1;
    if (x265_param_default_preset(&p, PresetName(mfx.TargetUsage), lowLatency ? "zerolatency" : nullptr) < 0)
        return false;

    // Nothing on the console, and nothing in the stream but the pictures and their parameter sets, which
    // precede every IDR picture.
    p.logLevel = X265_LOG_NONE;
    p.bEmitInfoSEI = 0;
    p.bEmitHRDSEI = 0;
    p.decodedPictureHashSEI = 0;
    p.bEmitIDRRecoverySEI = 0;
    p.bEnableAccessUnitDelimiters = 0;
    p.bRepeatHeaders = 1;
    p.bEnableTemporalSubLayers = 0;

    // The crop rectangle is the picture; x265 writes the conformance window for sizes that are not a
    // multiple of the smallest coding unit.
    p.internalCsp = X265_CSP_I420;
    p.sourceWidth = fi.CropW;
    p.sourceHeight = fi.CropH;
    p.interlaceMode = 0;
    p.fpsNum = fi.FrameRateExtN;
    p.fpsDenom = fi.FrameRateExtD;
    const int side = std::min(fi.CropW, fi.CropH);
    p.maxCUSize = side >= 64 ? 64 : side >= 32 ? 32 : 16;
    p.maxTUSize = std::min<uint32_t>(p.maxTUSize, p.maxCUSize);
    p.minCUSize = std::min<uint32_t>(p.minCUSize, p.maxCUSize);
    SetAspect(fi.AspectRatioW, fi.AspectRatioH, p);

    // The group of pictures exactly as asked: a fixed pattern, closed, with no scene cuts.
    p.keyframeMax = mfx.GopPicSize ? mfx.GopPicSize : -1;
    p.keyframeMin = mfx.GopPicSize ? mfx.GopPicSize : 0;
    p.bOpenGOP = 0;
    p.scenecutThreshold = 0;
    p.bHistBasedSceneCut = 0;
    p.bFrameAdaptive = X265_B_ADAPT_NONE;
    p.bframes = mfx.GopRefDist - 1;
    if (p.bframes)
        p.lookaheadDepth = std::max(p.lookaheadDepth, p.bframes + 1);
    if (mfx.NumRefFrame)
        p.maxNumReferences = mfx.NumRefFrame;
    // Main profile allows 8 pictures in the reference lists and the reordering together.
    const int reordered = p.bBPyramid && p.bframes > 1 ? 2 : p.bframes ? 1 : 0;
    p.maxNumReferences = std::min(p.maxNumReferences, 8 - reordered);
    // x265 cuts a picture into slices only along wavefront rows, and turns the wavefronts off by itself for a
    // picture of one row or of fewer than three columns of coding tree units; slices would then crash it.
    const uint32_t columns = (fi.CropW + p.maxCUSize - 1) / p.maxCUSize;
    const uint32_t rows = (fi.CropH + p.maxCUSize - 1) / p.maxCUSize;
    if (mfx.NumSlice > 1 && rows > 1 && columns >= 3)
        p.maxSlices = mfx.NumSlice;

    SetRateControl(par, p);
    return x265_param_apply_profile(&p, "main") == 0;
}

uint64_t MaxAccessUnitSize(const mfxFrameInfo& fi)
{
    // Twice the raw picture, padded to whole coding units, is more than any H.265 picture of it may take; the
    // parameter sets take far less than the rest.
    const uint64_t width = (fi.CropW + 7u) & ~7u;
    const uint64_t height = (fi.CropH + 7u) & ~7u;
    return width * height * 3 + 8192;
}

}  // namespace x265plugin
