#include <algorithm>
#include <cstring>
#include <new>

#include "common/trace/trace.h"
#include "engine/core/base_encoder.h"
#include "engine/core/base_encoder_lock.h"
#include "engine/core/own_converter.h"
#include "engine/params/media_utils.h"
#include "engine/preprocess/csc_plugin.h"

namespace {

constexpr mfxU32 LARGE_PICTURE_PIXELS = 4000000;

bool IsAcceptedWarning(mfxStatus sts)
{
    return sts == MFX_ERR_NONE || sts == MFX_WRN_PARTIAL_ACCELERATION ||
           sts == MFX_WRN_INCOMPATIBLE_VIDEO_PARAM;
}

// The frames between the plug-in and the SDK stage: NV12 at the input's geometry, cut to its even part (the
// plug-in converts whole 2×2 blocks), so that the stage never sees a crop larger than its frames.
mfxFrameInfo IntermediateFrameInfo(const mfxFrameInfo& in)
{
    mfxFrameInfo info = in;
    info.FourCC = MFX_FOURCC_NV12;
    info.CropW = static_cast<mfxU16>(in.CropW & ~1);
    info.CropH = static_cast<mfxU16>(in.CropH & ~1);
    info.Width = std::max(in.Width, info.CropW);
    info.Height = std::max(in.Height, info.CropH);
    return info;
}

}  // namespace

// The two parameter sets of the plug-in chain: the plug-in converts at the input's geometry, the SDK stage
// after it goes from that NV12 picture to the encoder's.
mfxVideoParam PluginStageParams(const mfxVideoParam& vpp)
{
    mfxVideoParam par = vpp;
    par.vpp.Out = IntermediateFrameInfo(vpp.vpp.In);
    return par;
}

mfxVideoParam SecondStageParams(const mfxVideoParam& vpp)
{
    mfxVideoParam par = vpp;
    par.vpp.In = IntermediateFrameInfo(vpp.vpp.In);
    return par;
}

void CBaseEncoder::JoinDeliveryThread()
{
    if (!m_hDeliveryThread) {
        return;
    }
    m_EncoderState = ENCODER_STATE_STOPPED;
    WaitForSingleObject(m_hDeliveryThread, INFINITE);
    CloseHandle(m_hDeliveryThread);
    m_EncoderState = ENCODER_STATE_RUNNING;
    m_hDeliveryThread = nullptr;
}

mfxStatus CBaseEncoder::Init(mfxVideoParam* pEnc, mfxVideoParam* pVpp, INotifier* pNotifier, BOOL bI420)
{
    JoinDeliveryThread();
    if (!pEnc) {
        return MFX_ERR_NULL_PTR;
    }
    if (!m_pmfxENC || !m_pVpp) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    Lock lock(this);
    // The delivery thread starts inside InternalReset and reads these first: a stopped state or an old error
    // would end it at once and leave a drain waiting for ever.
    m_bFlushing = 0;
    m_StickyError = MFX_ERR_NONE;
    m_EncoderState = ENCODER_STATE_RUNNING;
    const mfxStatus sts = InternalReset(pEnc, pVpp, bI420);
    if (sts != MFX_ERR_NONE) {
        Close();
    } else {
        m_pNotifier = pNotifier;
    }
    m_EncoderParams = *pEnc;
    if (m_EncoderParams.mfx.CodecId == MFX_CODEC_AVC) {
        m_EncoderParams.ExtParam = &m_pEncoderExtParam;
        m_EncoderParams.NumExtParam = 1;
    }
    return sts;
}

mfxStatus CBaseEncoder::Reset(mfxVideoParam* pEnc, mfxVideoParam* pVpp, BOOL bI420)
{
    if (!m_pmfxENC) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    if (!pEnc) {
        return MFX_ERR_NULL_PTR;
    }
    const int state = m_EncoderState;
    JoinDeliveryThread();
    m_EncoderState = state;
    Lock lock(this);
    return InternalReset(pEnc, pVpp, bI420);
}

BOOL CBaseEncoder::IsVppNeeded(const mfxVideoParam* pVpp) const
{
    return pVpp && std::memcmp(&pVpp->vpp.In, &pVpp->vpp.Out, sizeof(mfxFrameInfo)) != 0;
}

mfxStatus CBaseEncoder::InternalReset(mfxVideoParam* pEnc, mfxVideoParam* pVpp, BOOL bI420)
{
    if (!pVpp) {
        return MFX_ERR_NULL_PTR;
    }
    // Close forgets the surface count that an engine stored for the direct route; the pool needs it.
    const mfxU16 storedSurfaces = m_nSuggestedSurfaces;
    Close();
    if (m_nSuggestedSurfaces == 0) {
        m_nSuggestedSurfaces = storedSurfaces;
    }
    mfxIMPL impl = 0;
    m_Session.QueryIMPL(&impl);
    pVpp->AsyncDepth = pEnc->AsyncDepth;
    m_EncoderParams = *pEnc;
    if (m_EncoderParams.mfx.CodecId == MFX_CODEC_AVC) {
        m_EncoderParams.ExtParam = &m_pEncoderExtParam;
        m_EncoderParams.NumExtParam = 1;
    }
    m_VppParams = *pVpp;
    const mfxU32 pixels = static_cast<mfxU32>(pEnc->mfx.FrameInfo.Width) * pEnc->mfx.FrameInfo.Height;

    mfxFrameInfo& in = m_VppParams.vpp.In;
    mfxFrameInfo& out = m_VppParams.vpp.Out;
    if (in.FrameRateExtN != out.FrameRateExtN &&
        static_cast<uint64_t>(in.FrameRateExtD) * out.FrameRateExtN ==
            static_cast<uint64_t>(out.FrameRateExtD) * in.FrameRateExtN) {
        out.FrameRateExtN = in.FrameRateExtN;
        out.FrameRateExtD = in.FrameRateExtD;
    }

    m_bUseVpp = m_bUseConverter = 0;
    if (std::memcmp(&in, &out, sizeof(mfxFrameInfo)) != 0) {
        m_EncoderParams.mfx.FrameInfo = out;
        if (out.Width == out.CropW && out.Height == out.CropH) {
            m_bUseVpp = 1;
            m_VppParams.ExtParam = &m_pVppExtParam;
            m_VppParams.NumExtParam = 1;
            if (pixels > LARGE_PICTURE_PIXELS) {
                m_VppParams.AsyncDepth = 2;
            }
        } else {
            // The converter does not resize: a picture of another size would be written past the surfaces.
            if ((in.CropW & ~1) != out.CropW || (in.CropH & ~1) != out.CropH) {
                return MFX_ERR_INVALID_VIDEO_PARAM;
            }
            m_bUseConverter = 1;
        }
    }

    // System memory throughout: video memory would need a Direct3D frame allocator, which this system has
    // none of.
    m_EncoderParams.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    m_VppParams.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    (void)impl;

    if (m_bUseVpp || m_bUseConverter) {
        const mfxStatus sts = AllocateOwnSurfaces();
        if (sts != MFX_ERR_NONE) {
            return sts;
        }
    }

    // Encoder check, with the quantisers that Query may have changed put back.
    mfxExtCodingOption queryOption{};
    mfxExtBuffer* queryExt[1] = {&queryOption.Header};
    mfxVideoParam q{};
    q.mfx.CodecId = m_EncoderParams.mfx.CodecId;
    if (q.mfx.CodecId == MFX_CODEC_AVC) {
        queryOption.Header.BufferId = MFX_EXTBUFF_CODING_OPTION;
        queryOption.Header.BufferSz = sizeof(queryOption);
        queryOption.AUDelimiter = MFX_CODINGOPTION_OFF;
        q.ExtParam = queryExt;
        q.NumExtParam = 1;
    }
    mfxStatus sts = m_pmfxENC->Query(&m_EncoderParams, &q);
    if (sts == MFX_WRN_PARTIAL_ACCELERATION) {
        m_bPartialAcceleration = 1;
    }
    if (IsAcceptedWarning(sts)) {
        sts = MFX_ERR_NONE;
    }
    if (q.mfx.RateControlMethod == MFX_RATECONTROL_CQP) {
        q.mfx.QPI = m_EncoderParams.mfx.QPI;
        q.mfx.QPP = m_EncoderParams.mfx.QPP;
        q.mfx.QPB = m_EncoderParams.mfx.QPB;
    }
    if (sts != MFX_ERR_NONE) {
        Close();
        return sts;
    }
    if (m_EncoderParams.AsyncDepth == 1 && m_EncoderParams.mfx.GopRefDist == 1) {
        q.ExtParam = &m_pLowLatencyExtParam;
        q.NumExtParam = 1;
    }

    sts = m_pmfxENC->Init(&q);
    if (sts != MFX_ERR_NONE) {
        TracePrintf("\nCBaseEncoder.InternalReset: m_pmfxENC->Init returned %s", GetMfxStatusName(sts));
    }
    if (sts == MFX_WRN_PARTIAL_ACCELERATION) {
        m_bPartialAcceleration = 1;
    }
    if (!IsAcceptedWarning(sts)) {
        Close();
        return sts;
    }
    if (q.mfx.RateControlMethod == MFX_RATECONTROL_VBR) {
        for (int step : {10, -10}) {
            q.mfx.TargetKbps = static_cast<mfxU16>(q.mfx.TargetKbps + step);
            q.mfx.MaxKbps = static_cast<mfxU16>(q.mfx.MaxKbps + step);
            sts = m_pmfxENC->Reset(&q);
            if (!IsAcceptedWarning(sts)) {
                Close();
                return sts;
            }
        }
    }

    const mfxU16 targetUsage = pEnc->mfx.TargetUsage;
    sts = m_pmfxENC->GetVideoParam(pEnc);
    pEnc->mfx.TargetUsage = targetUsage;
    if (sts != MFX_ERR_NONE) {
        Close();
        return sts;
    }

    if (m_bUseVpp) {
        if (m_pVpp->IsPluginChain()) {
            mfxVideoParam first = m_VppParams;
            first.vpp.Out.FourCC = MFX_FOURCC_NV12;
            mfxVideoParam second = SecondStageParams(m_VppParams);
            sts = m_pVpp->Init(&first, nullptr, &second);
            if (sts != MFX_ERR_NONE) {
                TracePrintf(
                    "\n      QSVE.InitializeColorConversion: User plugins not supported, so create my own "
                    "converter: m_pConverter=%p, sts=%d",
                    static_cast<void*>(m_pConverter), static_cast<int>(sts));
                m_bUseVpp = 0;
                m_bUseConverter = 1;
                sts = MFX_ERR_NONE;
            }
        } else {
            sts = m_pVpp->Init(&m_VppParams, nullptr, nullptr);
            if (!IsAcceptedWarning(sts)) {
                Close();
                return sts;
            }
            sts = MFX_ERR_NONE;
        }
    }

    if (m_bUseConverter) {
        sts = CreateOwnConverter(bI420);
        if (sts != MFX_ERR_NONE) {
            Close();
            return sts;
        }
    }

    if (m_nSuggestedSurfaces != 0 && m_nSuggestedSurfaces >= m_BitstreamPool.GetCount()) {
        m_BitstreamPool.SetMaxCount(m_nSuggestedSurfaces);
    }
    m_SubmittedBitstreams.reserve(m_BitstreamPool.GetMaxCount());
    m_HeldInputs.reserve(64);

    m_hDeliveryThread = CreateThread(nullptr, 0, DeliveryThreadProc, this, 0, nullptr);
    if (!m_hDeliveryThread) {
        Close();
        return MFX_ERR_UNKNOWN;
    }
    m_bExternalSurfaces = 0;
    m_bInitialized = 1;
    return MFX_ERR_NONE;
}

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

mfxStatus CBaseEncoder::CreateOwnConverter(BOOL bI420)
{
    MFXFrameAllocator* allocator = FrameAllocator();
    m_pConverter = new (std::nothrow) OwnConverter;
    if (!m_pConverter) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    if (!allocator) {
        delete m_pConverter;
        m_pConverter = nullptr;
        return MFX_ERR_NULL_PTR;
    }
    m_pConverter->pAllocator = allocator->GetRecord();
    m_pConverter->bBottomUp = m_CscOptions.dwBottomUp == 1;
    mfxStatus sts = MFX_ERR_NONE;
    m_pConverter->InitOwnConverter(&m_VppParams, bI420, &sts);
    if (sts != MFX_ERR_NONE || !m_pConverter->pConverter) {
        delete m_pConverter;
        m_pConverter = nullptr;
        return sts != MFX_ERR_NONE ? sts : MFX_ERR_MEMORY_ALLOC;
    }
    return MFX_ERR_NONE;
}

mfxStatus CBaseEncoder::InitializeColorConversion(const mfxVideoParam* pVpp, MFXFrameAllocator* pAllocator,
                                                  BOOL bI420)
{
    if (!pAllocator) {
        return MFX_ERR_NULL_PTR;
    }
    if (!pVpp) {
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
