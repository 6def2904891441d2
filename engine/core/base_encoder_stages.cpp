// The encoder core's own surfaces, converter and stages, and the calls on a running encoder.
#include <new>

#include "engine/core/base_encoder.h"
#include "engine/core/base_encoder_params.h"
#include "engine/core/own_converter.h"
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

mfxStatus CBaseEncoder::ChangeBitrate(mfxVideoParam* pEnc)
{
    if (!m_bInitialized || !pEnc || !m_pmfxENC) {
        return MFX_ERR_NONE;
    }
    m_EncoderParams.mfx.BRCParamMultiplier = pEnc->mfx.BRCParamMultiplier;
    m_EncoderParams.mfx.TargetKbps = m_EncoderParams.mfx.MaxKbps = pEnc->mfx.TargetKbps;
    mfxExtBuffer** savedExt = m_EncoderParams.ExtParam;
    const mfxU16 savedCount = m_EncoderParams.NumExtParam;
    if (m_EncoderParams.AsyncDepth == 1 && m_EncoderParams.mfx.GopRefDist == 1) {
        m_EncoderParams.ExtParam = &m_pLowLatencyExtParam;
        m_EncoderParams.NumExtParam = 1;
    }
    mfxStatus sts = m_pmfxENC->Reset(&m_EncoderParams);
    if (sts == MFX_WRN_PARTIAL_ACCELERATION) {
        m_bPartialAcceleration = 1;
    }
    if (IsAcceptedWarning(sts)) {
        sts = MFX_ERR_NONE;
    }
    if (sts == MFX_ERR_NONE) {
        sts = m_pmfxENC->GetVideoParam(pEnc);
    }
    m_EncoderParams.ExtParam = savedExt;
    m_EncoderParams.NumExtParam = savedCount;
    return sts;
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
