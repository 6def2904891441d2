// The encoder core's own surfaces, converter and stages, and the calls on a running encoder.
#include <algorithm>
#include <new>

#include "engine/core/base_encoder.h"
#include "engine/core/base_encoder_params.h"
#include "engine/core/own_converter.h"
#include "engine/params/media_utils.h"
#include "engine/preprocess/csc_plugin.h"

using namespace core_setup;

mfxStatus CBaseEncoder::AllocateOwnSurfaces()
{
    if (!m_pExternalAllocator && !m_pOwnAllocator) {
        m_pOwnAllocator = new (std::nothrow) SysMemFrameAllocator;
        if (!m_pOwnAllocator) {
            return MFX_ERR_MEMORY_ALLOC;
        }
        m_pOwnAllocator->Init(nullptr);
    }
    MFXFrameAllocator* allocator = FrameAllocator();
    if (!allocator) {
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }

    mfxFrameAllocRequest request{};
    mfxFrameAllocRequest stage[2] = {};
    if (m_bUseVpp) {
        if (UsesCscPlugin()) {
            const mfxStatus sts = SetupVppPlugin();
            if (sts < MFX_ERR_NONE) {
                return sts;
            }
            mfxVideoParam first = PluginStageParams(m_VppParams);
            mfxVideoParam second = SecondStageParams(m_VppParams);
            m_pVpp->QueryIOSurf(&first, stage, nullptr, &second);
        } else {
            const mfxStatus sts = UseSdkVpp();
            if (sts < MFX_ERR_NONE) {
                return sts;
            }
            m_pVpp->QueryIOSurf(&m_VppParams, stage, nullptr, nullptr);
        }
    }
    if (m_pmfxENC->QueryIOSurf(&m_EncoderParams, &request) == MFX_WRN_PARTIAL_ACCELERATION) {
        m_bPartialAcceleration = 1;
    }
    m_nSuggestedSurfaces = request.NumFrameSuggested;
    if (m_bUseVpp) {
        m_nSuggestedSurfaces = static_cast<mfxU16>(m_nSuggestedSurfaces + stage[1].NumFrameSuggested -
                                                   m_EncoderParams.AsyncDepth + 1);
    }
    request.NumFrameMin = request.NumFrameSuggested = m_nSuggestedSurfaces;
    request.Info = m_EncoderParams.mfx.FrameInfo;
    request.Type = static_cast<mfxU16>(request.Type | stage[1].Type);

    mfxStatus sts = allocator->AllocFrames(&request, &m_AllocResponse);
    if (sts < MFX_ERR_NONE) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    if (sts > MFX_ERR_NONE) {
        Close();
        return sts;
    }
    m_nSurfaces = m_AllocResponse.NumFrameActual;
    m_pSurfaces = new (std::nothrow) mfxFrameSurface1*[m_nSurfaces]();
    if (!m_pSurfaces) {
        Close();
        return MFX_ERR_MEMORY_ALLOC;
    }
    for (mfxU16 i = 0; i < m_nSurfaces; ++i) {
        mfxFrameSurface1* surface = new (std::nothrow) mfxFrameSurface1{};
        if (!surface) {
            Close();
            return MFX_ERR_MEMORY_ALLOC;
        }
        surface->Info = m_EncoderParams.mfx.FrameInfo;
        surface->Data.MemId = m_AllocResponse.mids[i];
        // System-memory frames stay mapped for their whole life.
        allocator->LockFrame(surface->Data.MemId, &surface->Data);
        m_pSurfaces[i] = surface;
    }
    return MFX_ERR_NONE;
}

mfxStatus CBaseEncoder::InitializeColorConversion(const mfxVideoParam* pVpp, MFXFrameAllocator* pAllocator,
                                                  BOOL bI420)
{
    if (!pAllocator || !pVpp) {
        return MFX_ERR_NULL_PTR;
    }
    OwnConverter* converter = new (std::nothrow) OwnConverter;
    if (!converter) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    converter->pAllocator = pAllocator->GetRecord();
    converter->bBottomUp = m_CscOptions.dwBottomUp == 1;
    mfxStatus sts = MFX_ERR_NONE;
    converter->InitOwnConverter(pVpp, bI420, &sts);
    if (sts != MFX_ERR_NONE || !converter->pConverter) {
        delete converter;
        return sts != MFX_ERR_NONE ? sts : MFX_ERR_MEMORY_ALLOC;
    }
    delete m_pConverter;
    m_pConverter = converter;
    return MFX_ERR_NONE;
}

namespace {

// A size in kB of one multiplier's units in another's, rounded up and kept within the 16-bit field.
mfxU16 RescaleKB(mfxU16 value, mfxU16 from, mfxU16 to)
{
    const mfxU32 kb = static_cast<mfxU32>(value) * std::max<mfxU16>(from, 1);
    const mfxU16 unit = std::max<mfxU16>(to, 1);
    return static_cast<mfxU16>(std::min<mfxU32>((kb + unit - 1) / unit, 0xFFFF));
}

}  // namespace

mfxStatus CBaseEncoder::ChangeBitrate(mfxVideoParam* pEnc)
{
    if (!m_bInitialized || !pEnc || !m_pmfxENC) {
        return MFX_ERR_NONE;
    }
    // A change that the encoder refuses leaves the parameters in force as they were.
    mfxVideoParam asked = m_EncoderParams;
    mfxInfoMFX& mfx = asked.mfx;
    // Every rate-control size is in the multiplier's units, so a new multiplier rescales the buffer too.
    mfx.BufferSizeInKB = RescaleKB(mfx.BufferSizeInKB, mfx.BRCParamMultiplier, pEnc->mfx.BRCParamMultiplier);
    mfx.InitialDelayInKB =
        RescaleKB(mfx.InitialDelayInKB, mfx.BRCParamMultiplier, pEnc->mfx.BRCParamMultiplier);
    mfx.BRCParamMultiplier = pEnc->mfx.BRCParamMultiplier;
    mfx.TargetKbps = mfx.MaxKbps = pEnc->mfx.TargetKbps;
    if (asked.AsyncDepth == 1 && mfx.GopRefDist == 1) {
        asked.ExtParam = &m_pLowLatencyExtParam;
        asked.NumExtParam = 1;
    }
    mfxStatus sts = m_pmfxENC->Reset(&asked);
    if (sts == MFX_WRN_PARTIAL_ACCELERATION) {
        m_bPartialAcceleration = 1;
    }
    if (IsAcceptedStatus(sts)) {
        sts = MFX_ERR_NONE;
    }
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    // From here on the core (its bitstream size above all) and the engine hold the encoder's own answer.
    mfxVideoParam actual = m_EncoderParams;
    if (m_pmfxENC->GetVideoParam(&actual) == MFX_ERR_NONE) {
        actual.mfx.TargetUsage = m_EncoderParams.mfx.TargetUsage;
        m_EncoderParams = actual;
    } else {
        m_EncoderParams.mfx = mfx;
    }
    mfxExtBuffer** ext = pEnc->ExtParam;
    const mfxU16 extCount = pEnc->NumExtParam;
    const mfxU16 targetUsage = pEnc->mfx.TargetUsage;
    *pEnc = m_EncoderParams;
    pEnc->ExtParam = ext;
    pEnc->NumExtParam = extCount;
    pEnc->mfx.TargetUsage = targetUsage;
    return MFX_ERR_NONE;
}

mfxStatus CBaseEncoder::SetupVppPlugin()
{
    if (!m_pVpp || !m_pVpp->IsPluginChain()) {
        delete m_pVpp;
        m_pVpp = new (std::nothrow) MFXVideoVPPPlugin(m_Session);
        if (!m_pVpp) {
            return MFX_ERR_MEMORY_ALLOC;
        }
    }
    auto* chain = static_cast<MFXVideoVPPPlugin*>(m_pVpp);
    mfxStatus sts = chain->SetPlugin(CreateCSCPlugin);
    if (sts < MFX_ERR_NONE) {
        return sts;
    }
    chain->SetAuxParams(&m_CscOptions, sizeof(m_CscOptions));
    if (MFXFrameAllocator* allocator = FrameAllocator()) {
        return chain->SetFrameAllocator(allocator->GetRecord());
    }
    return sts;
}

mfxStatus CBaseEncoder::UseSdkVpp()
{
    if (m_pVpp && !m_pVpp->IsPluginChain()) {
        return MFX_ERR_NONE;
    }
    delete m_pVpp;
    m_pVpp = new (std::nothrow) MFXVideoMultiVPP(m_Session);
    return m_pVpp ? MFX_ERR_NONE : MFX_ERR_MEMORY_ALLOC;
}

mfxStatus CBaseEncoder::GetVideoParam(mfxVideoParam* pPar)
{
    if (!pPar) {
        return MFX_ERR_NULL_PTR;
    }
    if (!m_pmfxENC) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    return m_pmfxENC->GetVideoParam(pPar);
}

mfxStatus CBaseEncoder::GetEncodeStat(mfxEncodeStat* pStat)
{
    if (!pStat) {
        return MFX_ERR_NULL_PTR;
    }
    if (!m_pmfxENC) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    return m_pmfxENC->GetEncodeStat(pStat);
}
