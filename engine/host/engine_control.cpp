/*
 * Answers the hosts' control calls from an encoder core and the host's parameter blocks. Reading
 * parameters or statistics first refreshes the host's block from an initialised encoder, then
 * fills the record from that block, so a read also changes what later calls see.
 * QuerySurfaceCounts stores its suggestion in the core and reuses it once the core is initialised.
 * Nothing here takes a lock, so callers must serialise access to the core and the blocks.
 */
#include "engine/host/engine_control.h"

#include <cstring>

#include "engine/core/base_encoder_params.h"
#include "engine/host/encode_status.h"
#include "engine/host/input_format.h"
#include "engine/host/param_mapping.h"
#include "engine/params/media_utils.h"
#include "engine/params/statistics_registry.h"

HRESULT ReadEncoderParams(CBaseEncoder* pCore, MfxEncodeParams* pEnc, uint32_t preset,
                          VideoEncoderParams* pOut)
{
    if (!pOut) {
        return E_POINTER;
    }
    if (!pCore) {
        return E_FAIL;
    }
    if (pCore->m_pmfxENC && pCore->m_bInitialized) {
        // The encoder fills a copy, so a failed call leaves the host's block as it was.
        mfxVideoParam current = *pEnc;
        if (pCore->GetVideoParam(&current) == MFX_ERR_NONE) {
            pEnc->Assign(current);
        }
    }
    VideoParamToSettings(pEnc, pOut);
    // The SDK parameters have no such field, so the caller supplies the value it remembers.
    pOut->Preset = preset;
    mfxIMPL impl = 0;
    pCore->QueryImplementation(&impl);
    pOut->Impl = impl;
    return S_OK;
}

// Works without a running encoder too: the picture values then come from the host's block, and the
// bit rate and encoded frames from the last successful reading in pStats. pCore and pStats may be
// null, but pEnc must not be.
HRESULT ReadEncoderStatistics(CBaseEncoder* pCore, bool running, MfxEncodeParams* pEnc,
                              EncodeStatsCache* pStats, uint32_t framesSubmitted, VideoEncoderStatistics* s)
{
    if (!s) {
        return E_POINTER;
    }
    std::memset(s, 0, sizeof(*s));
    const bool live = running && pCore && pCore->m_pmfxENC && pCore->m_bInitialized;
    if (live) {
        mfxVideoParam current = *pEnc;
        if (pCore->GetVideoParam(&current) == MFX_ERR_NONE) {
            // The host's target usage survives the refresh, so the value reported by the encoder
            // does not replace it.
            const mfxU16 targetUsage = pEnc->mfx.TargetUsage;
            pEnc->Assign(current);
            pEnc->mfx.TargetUsage = targetUsage;
        }
    }
    // The encoder's rate, which the output follows; the input's only where the encoder has none.
    double fps = pStats ? pStats->GetFrameRate() : 0;
    if (const mfxFrameInfo& fi = pEnc->mfx.FrameInfo; fi.FrameRateExtN && fi.FrameRateExtD) {
        fps = GetFrameRateValue(fi.FrameRateExtN, fi.FrameRateExtD);
    }
    mfxEncodeStat stat{};
    if (live && pStats && pCore->GetEncodeStat(&stat) == MFX_ERR_NONE) {
        pStats->SetFramesEncoded(stat.NumFrame);
        // With no frame encoded yet, the division is skipped and the earlier bit rate stays.
        if (stat.NumFrame > 0) {
            pStats->SetRealBitrate(
                static_cast<uint32_t>(static_cast<double>(stat.NumBit / stat.NumFrame) * fps));
        }
    }
    const mfxInfoMFX& mfx = pEnc->mfx;
    s->Width = mfx.FrameInfo.CropW;
    s->Height = mfx.FrameInfo.CropH;
    // The fraction is cut off, not rounded: 23.976 fps gives 2397.
    s->FrameRateX100 = static_cast<uint32_t>(fps * 100);
    s->AspectRatioW = mfx.FrameInfo.AspectRatioW;
    s->AspectRatioH = mfx.FrameInfo.AspectRatioH;
    s->RealBitrate = pStats ? pStats->GetRealBitrate() : 0;
    s->FramesEncoded = pStats ? pStats->GetFramesEncoded() : 0;
    // TargetKbps has only 16 bits, so the SDK scales large rates by a multiplier, where 0 counts
    // as 1. A multiplier of 2 with 40000 gives 80000000 bit/s.
    s->TargetBitrate = (mfx.BRCParamMultiplier ? mfx.BRCParamMultiplier : 1u) * mfx.TargetKbps * 1000u;
    s->FramesSubmitted = framesSubmitted;
    return S_OK;
}

// The caller owns the string and frees it with SysFreeString. A null name gives an empty string,
// not an error.
HRESULT CopyEngineName(const wchar_t* name, BSTR* pName)
{
    if (!pName) {
        return E_POINTER;
    }
    *pName = SysAllocString(name ? name : L"");
    return *pName ? S_OK : E_OUTOFMEMORY;
}

// Lends the address of the session inside the core, valid only as long as the core lives. Without
// a core the answer is S_OK with a null session, so callers must test the pointer as well.
HRESULT GetCoreSession(CBaseEncoder* pCore, MFXVideoSession** ppSession)
{
    if (!ppSession) {
        return E_POINTER;
    }
    *ppSession = pCore ? &pCore->m_Session : nullptr;
    return S_OK;
}

HRESULT MarkSessionShared(CBaseEncoder* pCore)
{
    if (pCore) {
        pCore->m_bSessionShared = 1;
    }
    return S_OK;
}

HRESULT PublishAccelerationValues(const CBaseEncoder* pCore, BOOL hardware)
{
    uint32_t hardwareValue = hardware ? 1 : 0;
    uint8_t partial = pCore ? pCore->m_bPartialAcceleration : 0;
    WriteStatisticValue(L"IsHWMfxLib", &hardwareValue);
    return WriteStatisticValue(L"IsEncodePartiallyAccelerated", &partial);
}

// Equal input and output descriptions mean that no processing stage is needed and frames go
// straight to the encoder, which decides whose memory type is reported. The comparison covers the
// whole structure byte by byte, so a difference in any field, even a reserved one, counts as a
// stage in use.
HRESULT GetInputMemTypeFlags(const mfxVideoParam& vpp, BOOL* pVppInUse, DWORD* pFlags)
{
    if (!pFlags) {
        return E_POINTER;
    }
    const bool equal = std::memcmp(&vpp.vpp.In, &vpp.vpp.Out, sizeof(mfxFrameInfo)) == 0;
    *pVppInUse = equal ? FALSE : TRUE;
    *pFlags = equal ? MFX_MEMTYPE_FROM_ENCODE : MFX_MEMTYPE_FROM_VPPIN;
    return S_OK;
}

// Works out how many input surfaces the upstream side must provide, for the encoder alone or with
// a processing stage before it. Besides the counts it writes the IOPattern of both parameter
// blocks, possibly the AsyncDepth of pVpp, and the core's remembered suggestion.
HRESULT QuerySurfaceCounts(CBaseEncoder* pCore, MfxEncodeParams* pEnc, mfxVideoParam* pVpp, ULONG size,
                           const SurfaceCountRules& rules, BOOL* pVppInUse, USHORT* pMin, USHORT* pSuggested)
{
    if (!pMin || !pSuggested || !pCore || !pCore->m_pmfxENC || !pCore->m_pVpp) {
        return E_POINTER;
    }
    mfxIMPL impl = 0;
    if (pCore->QueryImplementation(&impl) != MFX_ERR_NONE) {
        // The counts are left untouched, so a caller should set them to 0 first to recognise this
        // case.
        return S_OK;
    }
    const bool video = rules.videoMemoryOnHardware && IsHardwareImplementation(impl);
    pEnc->IOPattern = video ? MFX_IOPATTERN_IN_VIDEO_MEMORY : MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    pVpp->IOPattern = video ? (MFX_IOPATTERN_IN_VIDEO_MEMORY | MFX_IOPATTERN_OUT_VIDEO_MEMORY)
                            : (MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY);
    mfxFrameAllocRequest encoder{};
    const mfxStatus encSts = pCore->m_pmfxENC->QueryIOSurf(pEnc, &encoder);
    mfxFrameAllocRequest stage[2]{};
    *pVppInUse = pCore->IsVppNeeded(pVpp);
    // An initialised core already has its stage set up, so only the encoder is asked again. The
    // remembered suggestion acts as a floor for both counts: with 10 kept and an encoder answer of
    // 4 and 6, both become 10.
    if (*pVppInUse && pCore->m_bInitialized) {
        if (!IsAcceptedStatus(encSts)) {
            return E_UNEXPECTED;
        }
        const USHORT kept = pCore->m_nSuggestedSurfaces;
        *pMin = kept > encoder.NumFrameMin ? kept : encoder.NumFrameMin;
        *pSuggested = kept > encoder.NumFrameSuggested ? kept : encoder.NumFrameSuggested;
        pCore->m_nSuggestedSurfaces = *pSuggested;
        return S_OK;
    }
    if (*pVppInUse) {
        if (size > MAX_CONVERTED_PIXELS) {
            // Large input gets an async depth of at most 2, which limits the surfaces that the
            // stage asks for.
            pVpp->AsyncDepth = encoder.NumFrameMin < 2 ? encoder.NumFrameMin : 2;
        }
        mfxStatus sts;
        if (rules.pluginChainInput) {
            sts = pCore->SetupVppPlugin();
            if (sts < MFX_ERR_NONE) {
                return sts;
            }
            // The plugin chain splits the conversion in two, and each stage needs its own
            // parameters for the query.
            mfxVideoParam first = core_setup::PluginStageParams(*pVpp);
            mfxVideoParam second = core_setup::SecondStageParams(*pVpp);
            sts = pCore->m_pVpp->QueryIOSurf(&first, stage, nullptr, &second);
        } else {
            sts = pCore->UseSdkVpp();
            if (sts == MFX_ERR_NONE) {
                sts = pCore->m_pVpp->QueryIOSurf(pVpp, stage, nullptr, nullptr);
            }
        }
        if (!IsAcceptedStatus(sts)) {
            return E_UNEXPECTED;
        }
    } else if (!IsAcceptedStatus(encSts)) {
        return E_UNEXPECTED;
    }
    // Element 1 is the stage's output, which feeds the encoder, so those needs add up; element 0
    // is the stage's input and sets a lower bound. With 3 and 5 for the input, 2 and 4 for the
    // output and 4 and 6 for the encoder, the results are 6 and 10. Without a stage the zeroed
    // elements leave the encoder's own counts.
    const USHORT min = static_cast<USHORT>(stage[1].NumFrameMin + encoder.NumFrameMin);
    const USHORT suggested = static_cast<USHORT>(stage[1].NumFrameSuggested + encoder.NumFrameSuggested);
    *pMin = min > stage[0].NumFrameMin ? min : stage[0].NumFrameMin;
    *pSuggested = suggested > stage[0].NumFrameSuggested ? suggested : stage[0].NumFrameSuggested;
    // Kept for the branch above, which answers from it after initialisation.
    pCore->m_nSuggestedSurfaces = *pSuggested;
    return S_OK;
}

// Compares the wanted size with the parameters that the core itself holds, not with the host's
// block. pCore must not be null.
bool CoreSizeDiffers(const CBaseEncoder* pCore, const mfxFrameInfo& wanted)
{
    return !SameFrameSize(pCore->m_EncoderParams.mfx.FrameInfo, wanted);
}

// A flush matters only to a core that has been given frames and is running or has failed; in any
// other state the answer is false.
bool IsRestartedByFlush(const CBaseEncoder* pCore, uint32_t framesSubmitted)
{
    if (!pCore || framesSubmitted == 0) {
        return false;
    }
    const int state = pCore->m_EncoderState;
    return state == ENCODER_STATE_RUNNING || state == ENCODER_STATE_FAILED;
}
