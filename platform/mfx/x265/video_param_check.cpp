/*
 * Checks, corrects and completes the parameters of an HEVC encoder. QueryVideoParam copies the
 * input to the output and lets CheckCoding and CheckFrameInfo edit that copy, while a Verdict
 * gathers whether fields were refused (zeroed) or replaced. A zero usually means that the caller
 * gave no value, and passes. CompleteVideoParam runs the same query in place, then fills in
 * defaults and fails where a field without one is still zero. FillConfigurable instead marks the
 * fields that can be set.
 */
#include "platform/mfx/x265/video_param_check.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace x265plugin {
namespace {

// Collects the worst outcome of a series of checks.
class Verdict {
public:
    void Corrected() { m_corrected = true; }
    void Unsupported() { m_unsupported = true; }
    mfxStatus Status() const
    {
        // A refusal outweighs a correction, whatever order they came in.
        return m_unsupported ? MFX_ERR_UNSUPPORTED
               : m_corrected ? MFX_WRN_INCOMPATIBLE_VIDEO_PARAM
                             : MFX_ERR_NONE;
    }

    // Zeroes a field that has no usable value.
    template <class T>
    void Refuse(T& field)
    {
        field = 0;
        m_unsupported = true;
    }
    // Replaces a field by a value that works.
    template <class T>
    void Replace(T& field, T value)
    {
        // Only a real change counts, so callers may pass a value that is already right without
        // causing a warning.
        if (field != value) {
            field = value;
            m_corrected = true;
        }
    }

private:
    bool m_corrected = false;
    bool m_unsupported = false;
};

bool IsHevcLevel(mfxU16 level)
{
    constexpr mfxU16 LEVELS[] = {MFX_LEVEL_HEVC_1,  MFX_LEVEL_HEVC_2,  MFX_LEVEL_HEVC_21, MFX_LEVEL_HEVC_3,
                                 MFX_LEVEL_HEVC_31, MFX_LEVEL_HEVC_4,  MFX_LEVEL_HEVC_41, MFX_LEVEL_HEVC_5,
                                 MFX_LEVEL_HEVC_51, MFX_LEVEL_HEVC_52, MFX_LEVEL_HEVC_6,  MFX_LEVEL_HEVC_61,
                                 MFX_LEVEL_HEVC_62};
    // The high-tier flag shares the field with the level and is masked off, so a level matches in
    // either tier.
    return std::find(std::begin(LEVELS), std::end(LEVELS), level & ~MFX_TIER_HEVC_HIGH) != std::end(LEVELS);
}

mfxStatus CheckExtBuffers(const mfxVideoParam& par)
{
    if (par.NumExtParam && !par.ExtParam)
        return MFX_ERR_NULL_PTR;
    for (mfxU16 i = 0; i < par.NumExtParam; ++i) {
        if (!par.ExtParam[i])
            return MFX_ERR_NULL_PTR;
    }
    return MFX_ERR_NONE;
}

void CheckFrameInfo(mfxFrameInfo& fi, Verdict& verdict)
{
    if (fi.FourCC != 0 && fi.FourCC != MFX_FOURCC_NV12)
        verdict.Refuse(fi.FourCC);
    if (fi.ChromaFormat != 0 && fi.ChromaFormat != MFX_CHROMAFORMAT_YUV420)
        verdict.Refuse(fi.ChromaFormat);
    if (fi.PicStruct != MFX_PICSTRUCT_UNKNOWN && fi.PicStruct != MFX_PICSTRUCT_PROGRESSIVE)
        verdict.Refuse(fi.PicStruct);
    if (fi.BitDepthLuma != 0 && fi.BitDepthLuma != 8)
        verdict.Refuse(fi.BitDepthLuma);
    if (fi.BitDepthChroma != 0 && fi.BitDepthChroma != 8)
        verdict.Refuse(fi.BitDepthChroma);
    if (fi.Shift)
        verdict.Refuse(fi.Shift);

    // A refused Width or Height becomes 0, which also skips the crop test against it below.
    if (fi.Width % 16 || fi.Width > MAX_PICTURE_WIDTH)
        verdict.Refuse(fi.Width);
    if (fi.Height % 16 || fi.Height > MAX_PICTURE_HEIGHT)
        verdict.Refuse(fi.Height);

    // 4:2:0 needs even crop values.
    for (mfxU16* crop : {&fi.CropX, &fi.CropY, &fi.CropW, &fi.CropH})
        verdict.Replace(*crop, static_cast<mfxU16>(*crop & ~1));
    // With Width 1920 and CropX 8, a CropW of 1920 exceeds the 1912 left, and offset and size are
    // both zeroed, since they fail only as a pair. A CropW of 0 passes and is filled in by
    // CompleteVideoParam.
    if (fi.Width && (fi.CropX >= fi.Width || fi.CropW > fi.Width - fi.CropX)) {
        verdict.Refuse(fi.CropX);
        verdict.Refuse(fi.CropW);
    }
    if (fi.Height && (fi.CropY >= fi.Height || fi.CropH > fi.Height - fi.CropY)) {
        verdict.Refuse(fi.CropY);
        verdict.Refuse(fi.CropH);
    }
    if (fi.CropW && fi.CropW < MIN_PICTURE_SIDE)
        verdict.Refuse(fi.CropW);
    if (fi.CropH && fi.CropH < MIN_PICTURE_SIDE)
        verdict.Refuse(fi.CropH);

    // True when exactly one of the two is zero; a ratio needs both or neither.
    if (!fi.FrameRateExtN != !fi.FrameRateExtD) {
        verdict.Refuse(fi.FrameRateExtN);
        verdict.Refuse(fi.FrameRateExtD);
    }
    if (!fi.AspectRatioW != !fi.AspectRatioH) {
        verdict.Refuse(fi.AspectRatioW);
        verdict.Refuse(fi.AspectRatioH);
    }
}

void CheckCoding(mfxInfoMFX& mfx, Verdict& verdict)
{
    // Zero is not let through here: the codec must be named.
    if (mfx.CodecId != MFX_CODEC_HEVC)
        verdict.Refuse(mfx.CodecId);
    if (mfx.CodecProfile != MFX_PROFILE_UNKNOWN && mfx.CodecProfile != MFX_PROFILE_HEVC_MAIN)
        verdict.Refuse(mfx.CodecProfile);
    // The encoder signals the level that the stream needs.
    if (mfx.CodecLevel != MFX_LEVEL_UNKNOWN && !IsHevcLevel(mfx.CodecLevel))
        verdict.Replace(mfx.CodecLevel, mfxU16{MFX_LEVEL_UNKNOWN});
    if (mfx.TargetUsage > MFX_TARGETUSAGE_BEST_SPEED)
        verdict.Replace(mfx.TargetUsage, DEFAULT_TARGET_USAGE);
    if (mfx.GopRefDist > MAX_GOP_REF_DIST)
        verdict.Replace(mfx.GopRefDist, MAX_GOP_REF_DIST);
    if (mfx.NumRefFrame > MAX_REF_FRAMES)
        verdict.Replace(mfx.NumRefFrame, MAX_REF_FRAMES);
    if (mfx.EncodedOrder)
        verdict.Refuse(mfx.EncodedOrder);
    // Every I picture is an IDR picture, which for H.265 an interval of 1 says; 0 leaves it to the encoder.
    if (mfx.IdrInterval > 1)
        verdict.Replace(mfx.IdrInterval, mfxU16{1});

    // No method at all is accepted in a query, but CompleteVideoParam refuses it.
    switch (mfx.RateControlMethod) {
    case 0: break;
    case MFX_RATECONTROL_CQP:
        // In the SDK's structure QPI, QPP and QPB share storage with InitialDelayInKB, TargetKbps
        // and MaxKbps, so they are quantisers only under CQP; with another method this loop would
        // cut a bit rate to 51.
        for (mfxU16* qp : {&mfx.QPI, &mfx.QPP, &mfx.QPB}) {
            if (*qp > 51)
                verdict.Replace(*qp, mfxU16{51});
        }
        break;
    case MFX_RATECONTROL_VBR:
        // A peak below the target is raised to it: target 4000 with peak 3000 becomes 4000 for
        // both. A peak of 0 is left for CompleteVideoParam.
        if (mfx.MaxKbps && mfx.MaxKbps < mfx.TargetKbps)
            verdict.Replace(mfx.MaxKbps, mfx.TargetKbps);
        break;
    case MFX_RATECONTROL_CBR: break;
    default: verdict.Refuse(mfx.RateControlMethod);
    }
}

}  // namespace

// Returns the first match, still owned by the caller, or null. Null entries are skipped, so the
// search does not depend on CheckExtBuffers having run.
mfxExtBuffer* FindExtBuffer(const mfxVideoParam& par, mfxU32 id)
{
    if (!par.ExtParam)
        return nullptr;
    for (mfxU16 i = 0; i < par.NumExtParam; ++i) {
        if (par.ExtParam[i] && par.ExtParam[i]->BufferId == id)
            return par.ExtParam[i];
    }
    return nullptr;
}

mfxStatus QueryVideoParam(const mfxVideoParam& in, mfxVideoParam& out)
{
    if (mfxStatus sts = CheckExtBuffers(in); sts != MFX_ERR_NONE)
        return sts;
    if (mfxStatus sts = CheckExtBuffers(out); sts != MFX_ERR_NONE)
        return sts;

    // Saved before the copy, which would otherwise leave `out` pointing at the input's buffers
    // instead of its own.
    mfxExtBuffer** const outExt = out.ExtParam;
    const mfxU16 outExtCount = out.NumExtParam;
    auto* inOption = reinterpret_cast<mfxExtCodingOption*>(FindExtBuffer(in, MFX_EXTBUFF_CODING_OPTION));
    auto* outOption = reinterpret_cast<mfxExtCodingOption*>(FindExtBuffer(out, MFX_EXTBUFF_CODING_OPTION));
    // Both are the same structure when CompleteVideoParam calls this.
    if (&in != &out)
        out = in;
    out.ExtParam = outExt;
    out.NumExtParam = outExtCount;

    Verdict verdict;
    CheckCoding(out.mfx, verdict);
    CheckFrameInfo(out.mfx.FrameInfo, verdict);
    // Input in system memory only.
    if (out.IOPattern & (MFX_IOPATTERN_IN_VIDEO_MEMORY | MFX_IOPATTERN_IN_OPAQUE_MEMORY))
        verdict.Refuse(out.IOPattern);
    if (out.Protected)
        verdict.Refuse(out.Protected);

    // Of the coding options only the access-unit delimiter matters: the stream has none.
    if (inOption && inOption->Header.BufferSz != sizeof(mfxExtCodingOption))
        return MFX_ERR_UNSUPPORTED;
    if (outOption && outOption->Header.BufferSz == sizeof(mfxExtCodingOption)) {
        // Copies the whole buffer, header included; the input's size was checked above and the
        // output's just now, so the copy stays within both.
        if (inOption && inOption != outOption)
            *outOption = *inOption;
        if (outOption->AUDelimiter == MFX_CODINGOPTION_ON)
            verdict.Replace(outOption->AUDelimiter, mfxU16{MFX_CODINGOPTION_OFF});
    }
    return verdict.Status();
}

void FillConfigurable(mfxVideoParam& out)
{
    mfxExtBuffer** const ext = out.ExtParam;
    const mfxU16 extCount = out.NumExtParam;
    std::memset(&out, 0, sizeof(out));
    out.ExtParam = ext;
    out.NumExtParam = extCount;

    // From here a 1 marks a field as one that can be set and is no value to encode with; CodecId
    // alone carries a real value.
    out.AsyncDepth = 1;
    out.IOPattern = 1;
    mfxInfoMFX& mfx = out.mfx;
    mfx.BRCParamMultiplier = 1;
    mfx.CodecId = MFX_CODEC_HEVC;
    mfx.CodecProfile = 1;
    mfx.CodecLevel = 1;
    mfx.TargetUsage = 1;
    mfx.GopPicSize = 1;
    mfx.GopRefDist = 1;
    mfx.GopOptFlag = 1;
    mfx.RateControlMethod = 1;
    mfx.InitialDelayInKB = 1;
    mfx.BufferSizeInKB = 1;
    mfx.TargetKbps = 1;
    mfx.MaxKbps = 1;
    mfx.NumSlice = 1;
    mfx.NumRefFrame = 1;
    mfxFrameInfo& fi = mfx.FrameInfo;
    fi.FourCC = 1;
    fi.ChromaFormat = 1;
    fi.PicStruct = 1;
    fi.Width = 1;
    fi.Height = 1;
    fi.CropX = 1;
    fi.CropY = 1;
    fi.CropW = 1;
    fi.CropH = 1;
    fi.FrameRateExtN = 1;
    fi.FrameRateExtD = 1;
    fi.AspectRatioW = 1;
    fi.AspectRatioH = 1;
}

mfxStatus CompleteVideoParam(mfxVideoParam& par)
{
    // Works in place, so `par` may be changed even when this function fails.
    mfxStatus sts = QueryVideoParam(par, par);
    if (sts == MFX_ERR_NULL_PTR)
        return sts;
    // Errors are negative and are reported as invalid parameters. A warning is positive and goes
    // on to the final return, so the caller still learns that something was corrected.
    if (sts < MFX_ERR_NONE)
        return MFX_ERR_INVALID_VIDEO_PARAM;

    mfxInfoMFX& mfx = par.mfx;
    mfxFrameInfo& fi = mfx.FrameInfo;
    // These fields have no default, so a zero here is an error although the query let it pass.
    if (!fi.Width || !fi.Height || !fi.FrameRateExtN || !fi.FrameRateExtD || !mfx.RateControlMethod)
        return MFX_ERR_INVALID_VIDEO_PARAM;
    // The crop defaults to all that lies right of CropX: a Width of 1920 with CropX 8 gives 1912.
    if (!fi.CropW)
        fi.CropW = fi.Width - fi.CropX;
    if (!fi.CropH)
        fi.CropH = fi.Height - fi.CropY;
    // Needed again because a size derived just above has not been through the query: an offset
    // near the edge can leave too little.
    if (fi.CropW < MIN_PICTURE_SIDE || fi.CropH < MIN_PICTURE_SIDE)
        return MFX_ERR_INVALID_VIDEO_PARAM;
    // The query has refused other values of FourCC, ChromaFormat and PicStruct, so for these three
    // this only makes a zero explicit.
    fi.FourCC = MFX_FOURCC_NV12;
    fi.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    fi.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    par.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;

    if (!mfx.TargetUsage)
        mfx.TargetUsage = DEFAULT_TARGET_USAGE;
    if (!mfx.GopRefDist)
        mfx.GopRefDist = DEFAULT_GOP_REF_DIST;
    if (!mfx.BRCParamMultiplier)
        mfx.BRCParamMultiplier = 1;
    if (mfx.RateControlMethod == MFX_RATECONTROL_CQP) {
        // A quantiser of 0 counts as not given and gets the default.
        for (mfxU16* qp : {&mfx.QPI, &mfx.QPP, &mfx.QPB})
            *qp = *qp ? *qp : DEFAULT_QP;
    } else if (!mfx.TargetKbps) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    } else if (mfx.RateControlMethod == MFX_RATECONTROL_CBR || !mfx.MaxKbps) {
        // CBR takes the target as its peak whatever the caller gave; VBR does so only without a
        // peak of its own.
        mfx.MaxKbps = mfx.TargetKbps;
    }
    return sts;
}

}  // namespace x265plugin
