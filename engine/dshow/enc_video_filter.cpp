// The DirectShow engine's construction, pins, type and buffer negotiation and small faces.
#include "engine/dshow/enc_video_filter.h"

#include <cstring>
#include <new>

#include "common/media/mediatype.h"
#include "common/media/videolayout.h"
#include "common/trace/names.h"
#include "common/trace/trace.h"
#include "engine/host/encode_status.h"
#include "engine/host/engine_control.h"
#include "engine/host/input_format.h"
#include "engine/params/codec_tables.h"
#include "engine/params/media_utils.h"

namespace {

const char* TracePrefix(mfxU32 codecId)
{
    switch (codecId) {
    case MFX_CODEC_HEVC: return "265E";
    case MFX_CODEC_AVC: return "264E";
    default: return "MediaSDKE";
    }
}

// The format as a VIDEOINFOHEADER2 of 112 bytes: a copy, or one built from a VIDEOINFOHEADER.
bool ReadOutputBase(const AM_MEDIA_TYPE* pType, VIDEOINFOHEADER2* pOut)
{
    std::memset(pOut, 0, sizeof(*pOut));
    if (!pType->pbFormat) {
        return false;
    }
    if (pType->formattype == FORMAT_VideoInfo2 && pType->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        std::memcpy(pOut, pType->pbFormat, sizeof(*pOut));
        return true;
    }
    if (pType->formattype == FORMAT_VideoInfo && pType->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pType->pbFormat);
        pOut->rcSource = vih->rcSource;
        pOut->rcTarget = vih->rcTarget;
        pOut->dwBitRate = vih->dwBitRate;
        pOut->dwBitErrorRate = vih->dwBitErrorRate;
        pOut->AvgTimePerFrame = vih->AvgTimePerFrame;
        pOut->bmiHeader = vih->bmiHeader;
        return true;
    }
    return false;
}

}  // namespace

CEncVideoFilter::CEncVideoFilter(const wchar_t* name, IUnknown* pOwner, REFCLSID clsid, mfxU32 codecId,
                                 HRESULT* phr, mfxU16 apiMinor, mfxU16 apiMajor)
    : CTransformFilter(name, pOwner, clsid),
      m_nApiMinor(apiMinor),
      m_nApiMajor(apiMajor),
      m_mfxEncParams(codecId),
      m_szTracePrefix(TracePrefix(codecId)),
      m_nWidthAlignment(codecId == MFX_CODEC_HEVC ? 32 : 16)
{
    m_pStats.reset(new (std::nothrow) EncodeStatsCache());
    mfxStatus sts = MFX_ERR_NONE;
    m_pEncoder = new (std::nothrow) CBaseEncoder(codecId, apiMinor, apiMajor, &sts);
    if (phr && m_pEncoder && sts != MFX_ERR_NONE) {
        *phr = E_FAIL;
    }
    uint32_t zero = 0;
    WriteStatisticValue(L"RealBitrate", &zero);
    WriteStatisticValue(L"FramesEncoded", &zero);
}

CEncVideoFilter::~CEncVideoFilter()
{
    // The delivery thread may be using the adapter and the output pin: it ends first.
    if (m_pEncoder) {
        m_pEncoder->m_EncoderState = ENCODER_STATE_STOPPED;
        m_pEncoder->Stop();
    }
    m_pAdapter.reset();
    m_pStats.reset();
    delete m_pEncoder;
    m_pEncoder = nullptr;
    m_pRateConverter.reset();
    SysFreeString(m_bstrName);
}

HRESULT CEncVideoFilter::CreateEncoder()
{
    if (m_pEncoder) {
        return S_OK;
    }
    mfxStatus sts = MFX_ERR_NONE;
    m_pEncoder = new (std::nothrow) CBaseEncoder(m_mfxEncParams.mfx.CodecId, m_nApiMinor, m_nApiMajor, &sts);
    if (!m_pEncoder) {
        return E_FAIL;
    }
    if (sts != MFX_ERR_NONE) {
        delete m_pEncoder;
        m_pEncoder = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CEncVideoFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == __uuidof(IVideoEncoderProperty)) {
        return GetInterface(static_cast<IVideoEncoderProperty*>(this), ppv);
    }
    if (riid == __uuidof(IAboutProperty)) {
        return GetInterface(static_cast<IAboutProperty*>(this), ppv);
    }
    if (riid == __uuidof(IConfigureVideoEncoder)) {
        return GetInterface(static_cast<IConfigureVideoEncoder*>(this), ppv);
    }
    if (riid == IID_ISpecifyPropertyPages) {
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    }
    if (riid == __uuidof(IExposeMfxMemTypeFlags)) {
        return GetInterface(static_cast<IExposeMfxMemTypeFlags*>(this), ppv);
    }
    if (riid == __uuidof(IShareMfxSession)) {
        return GetInterface(static_cast<IShareMfxSession*>(this), ppv);
    }
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CEncVideoFilter::GetPin(int n)
{
    HRESULT hr = S_OK;
    if (n == 0) {
        if (!m_pInput) {
            if (IsHardwareSession()) {
                m_pInput = new (std::nothrow) CVideoMemEncoderInputPin(this, &hr);
            } else {
                m_pInput = new (std::nothrow) CEncoderInputPin(this, &hr);
            }
        }
        return m_pInput;
    }
    if (n == 1) {
        if (!m_pOutput) {
            m_pOutput = new (std::nothrow) CEncoderOutputPin(this, &hr);
        }
        return m_pOutput;
    }
    return nullptr;
}

const CMediaType* CEncVideoFilter::InputType() const
{
    return m_pInput ? &m_pInput->CurrentMediaType() : nullptr;
}

// ---- type negotiation -------------------------------------------------------------------------------------

HRESULT CEncVideoFilter::CheckInputType(const CMediaType* mtIn)
{
    return CheckInputFormat(mtIn);
}

HRESULT CEncVideoFilter::CheckTransform(const CMediaType*, const CMediaType*)
{
    return S_OK;
}

HRESULT CEncVideoFilter::ApplyInputMediaType(const CMediaType* pType)
{
    if (!pType) {
        return E_POINTER;
    }
    if (pType->majortype != MEDIATYPE_Video) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    if (*pType == m_mtInput) {
        return m_mtInput.IsValid() ? S_OK : VFW_E_INVALIDMEDIATYPE;
    }
    if (!m_pStats) {
        return E_OUTOFMEMORY;
    }
    DWORD overrideX100 = 0;
    GetFrameRateOverride(&overrideX100);
    const InputFormatRules rules{m_nWidthAlignment, overrideX100, m_Params.Preset};
    InputFormatResult result{};
    const HRESULT hr = ApplyInputFormat(pType, rules, &m_mfxEncParams, &m_mfxVppParams, &result);
    if (FAILED(hr)) {
        return hr;
    }
    m_bRgbPluginRoute = result.rgbPluginRoute;
    m_bI420Input = result.i420;
    m_pStats->SetFrameRate(result.fps);
    return m_mtInput.Set(*pType);
}

HRESULT CEncVideoFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt)
{
    if (direction == PINDIR_INPUT) {
        const HRESULT hr = ApplyInputMediaType(pmt);
        if (FAILED(hr)) {
            TracePrintf("\nCEncVideoFilter.SetMediaType: failed to set %s", GetMediaTypeText(pmt));
            return hr;
        }
    }
    return CTransformFilter::SetMediaType(direction, pmt);
}

HRESULT CEncVideoFilter::GetMediaType(int iPosition, CMediaType* pType)
{
    if (!pType || !m_pInput) {
        return E_POINTER;
    }
    if (!m_pInput->IsConnected()) {
        return E_UNEXPECTED;
    }
    if (iPosition < 0) {
        return E_FAIL;
    }
    if (iPosition > 1) {
        return VFW_S_NO_MORE_ITEMS;
    }
    VIDEOINFOHEADER2 vih;
    if (!ReadOutputBase(&m_pInput->CurrentMediaType(), &vih)) {
        return E_UNEXPECTED;
    }
    const mfxInfoMFX& mfx = m_mfxEncParams.mfx;
    const mfxFrameInfo& fi = mfx.FrameInfo;
    vih.rcSource.right = vih.rcTarget.right = vih.bmiHeader.biWidth = fi.CropW;
    vih.rcSource.bottom = vih.rcTarget.bottom = vih.bmiHeader.biHeight = fi.CropH;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.dwBitRate = mfx.TargetKbps * (mfx.BRCParamMultiplier ? mfx.BRCParamMultiplier : 1u) * 1000u;
    vih.dwPictAspectRatioX = static_cast<DWORD>(fi.AspectRatioW) * fi.CropW;
    vih.dwPictAspectRatioY = static_cast<DWORD>(fi.AspectRatioH) * fi.CropH;
    const double fps = GetFrameRateValue(fi.FrameRateExtN, fi.FrameRateExtD);
    vih.AvgTimePerFrame = fps > 0 ? static_cast<REFERENCE_TIME>(10000000.0 / fps) : 0;
    vih.dwControlFlags = 0;
    vih.dwInterlaceFlags = 0;
    pType->InitMediaType();
    pType->SetType(&MEDIATYPE_Video);
    pType->SetTemporalCompression(TRUE);
    pType->SetVariableSize();
    if (const GUID* subtype = GetCodecSubtype(mfx.CodecId, mfx.CodecProfile, iPosition)) {
        pType->SetSubtype(subtype);
        vih.bmiHeader.biCompression =
            mfx.CodecId == MFX_CODEC_MPEG2 ? MAKEFOURCC('M', 'P', 'E', 'G') : subtype->Data1;
    }
    pType->SetFormatType(&FORMAT_VideoInfo2);
    return pType->SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih)) ? S_OK : E_UNEXPECTED;
}

HRESULT CEncVideoFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProps)
{
    if (!pAllocator || !pProps || !m_pOutput) {
        return E_POINTER;
    }
    const BITMAPINFOHEADER* header = GetBitmapInfoHeader(&m_pOutput->CurrentMediaType());
    if (!header) {
        return E_FAIL;
    }
    pProps->cbBuffer = std::abs(header->biWidth) * std::abs(header->biHeight) * 3;
    if (pProps->cBuffers == 0) {
        pProps->cBuffers = 1;
    }
    if (pProps->cbAlign == 0) {
        pProps->cbAlign = 1;
    }
    if (m_pEncoder && m_pEncoder->m_pmfxENC) {
        // The SDK's own buffer size, from a trial initialisation.
        m_mfxEncParams.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
        MfxEncodeParams trial(m_mfxEncParams.mfx.CodecId);
        MFXVideoENCODE* enc = m_pEncoder->m_pmfxENC;
        enc->Query(&m_mfxEncParams, &trial);
        enc->Init(&trial);
        const mfxStatus sts = enc->GetVideoParam(&trial);
        enc->Close();
        m_mfxEncParams.mfx.BRCParamMultiplier = trial.mfx.BRCParamMultiplier;
        m_mfxEncParams.mfx.BufferSizeInKB = trial.mfx.BufferSizeInKB;
        if (sts == MFX_ERR_NONE) {
            const long sdk = static_cast<long>(trial.mfx.BufferSizeInKB) *
                             (trial.mfx.BRCParamMultiplier ? trial.mfx.BRCParamMultiplier : 1) * 1000;
            pProps->cbBuffer = pProps->cbBuffer > sdk ? pProps->cbBuffer : sdk;
        }
    }
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = pAllocator->SetProperties(pProps, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    return actual.cBuffers < pProps->cBuffers || actual.cbBuffer < pProps->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CEncVideoFilter::BreakConnect(PIN_DIRECTION dir)
{
    if (dir == PINDIR_INPUT) {
        m_Params.CropW = m_Params.CropH = 0;
        m_Params.FrameRateConversion = m_Params.FrameRateExtN = m_Params.FrameRateExtD = 0;
        m_mfxEncParams.mfx.FrameInfo.CropW = m_mfxEncParams.mfx.FrameInfo.CropH = 0;
        m_mfxVppParams.vpp.Out.CropW = m_mfxVppParams.vpp.Out.CropH = 0;
        if (IsHardwareSession()) {
            // A new core is made on demand, on the session that the next connection finds.
            m_pEncoder->m_EncoderState = ENCODER_STATE_STOPPED;
            m_pEncoder->Stop();
            delete m_pEncoder;
            m_pEncoder = nullptr;
        }
    }
    return CTransformFilter::BreakConnect(dir);
}

HRESULT CEncVideoFilter::CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin)
{
    if (FAILED(CreateEncoder())) {
        return E_FAIL;
    }
    if (direction == PINDIR_OUTPUT && m_pInput && m_pInput->IsConnected() &&
        FAILED(AttachUpstreamAllocator(InputPin()))) {
        return E_FAIL;
    }
    HRESULT hr = CTransformFilter::CompleteConnect(direction, pReceivePin);
    if (FAILED(hr)) {
        return hr;
    }
    if (direction == PINDIR_INPUT && m_pOutput && m_pOutput->IsConnected()) {
        IFilterGraph* graph = GetFilterGraph();
        if (!graph) {
            return E_FAIL;
        }
        hr = graph->Reconnect(m_pOutput);
    }
    return hr;
}

HRESULT CEncVideoFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CAutoLock lock(&m_csStreaming);
    if (m_bHostedByParent) {
        return S_OK;
    }
    return CTransformFilter::NewSegment(tStart, tStop, dRate);
}

// ---- surfaces and allocators ------------------------------------------------------------------------------

BOOL CEncVideoFilter::IsRgbPluginRoute()
{
    const BITMAPINFOHEADER* header = GetBitmapInfoHeader(InputType());
    return header && header->biCompression == BI_RGB &&
           (header->biHeight > 0 || (header->biWidth - 1) % 16 == 0);
}

BOOL CEncVideoFilter::IsInputBottomUp()
{
    const BITMAPINFOHEADER* header = GetBitmapInfoHeader(InputType());
    return header && header->biHeight > 0;
}

HRESULT CEncVideoFilter::GrowTimestampQueue(uint32_t n)
{
    return m_Times.Queue().Grow(n) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CEncVideoFilter::QuerySurfaceCount(ULONG size, USHORT* pMin, USHORT* pSuggested)
{
    USHORT min = 0;
    if (!pMin) {
        pMin = &min;
    }
    // Always system memory: surfaces from upstream come with their own allocator.
    return QuerySurfaceCounts(m_pEncoder, &m_mfxEncParams, &m_mfxVppParams, size,
                              {false, IsRgbPluginRoute() != FALSE}, &m_bVppInUse, pMin, pSuggested);
}

HRESULT CEncVideoFilter::AlignFrameSize(mfxFrameInfo* pInfo, USHORT cropW, USHORT cropH)
{
    return ::AlignFrameSize(pInfo, cropW, cropH, m_nWidthAlignment);
}

HRESULT CEncVideoFilter::AttachUpstreamAllocator(CEncoderInputPin* pPin)
{
    if (!pPin || !m_pEncoder) {
        return E_FAIL;
    }
    IMemAllocator* allocator = nullptr;
    if (FAILED(pPin->GetAllocator(&allocator)) || !allocator) {
        return E_FAIL;
    }
    IMfxAllocatorProvider* provider = nullptr;
    HRESULT hr = S_OK;
    if (SUCCEEDED(allocator->QueryInterface(__uuidof(IMfxAllocatorProvider),
                                            reinterpret_cast<void**>(&provider)))) {
        MFXFrameAllocator* frames = nullptr;
        if (FAILED(provider->GetMfxFrameAllocator(&frames)) || !frames) {
            hr = E_FAIL;
        } else if (!m_pEncoder->m_pExternalAllocator) {
            if (m_pEncoder->AttachAllocator(frames) != MFX_ERR_NONE) {
                hr = E_FAIL;
            } else if (auto* d3d = dynamic_cast<D3DFrameAllocator*>(frames)) {
                if (m_pEncoder->m_Session.SetHandle(MFX_HANDLE_D3D9_DEVICE_MANAGER, d3d->GetDeviceManager()) <
                    MFX_ERR_NONE) {
                    hr = E_FAIL;
                }
            }
        }
        provider->Release();
    }
    allocator->Release();
    return hr;
}

BOOL CEncVideoFilter::IsHardwareSession()
{
    if (FAILED(CreateEncoder())) {
        return FALSE;
    }
    mfxIMPL impl = 0;
    return m_pEncoder->QueryImplementation(&impl) == MFX_ERR_NONE && IsHardwareImplementation(impl);
}

void CEncVideoFilter::NotifyErrorAbort(HRESULT hr)
{
    IFilterGraph* graph = GetFilterGraph();
    IMediaEventSink* sink = nullptr;
    if (graph && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
        sink->Notify(EC_ERRORABORT, hr, 0);
        sink->Release();
    }
}

// ---- small faces ------------------------------------------------------------------------------------------

HRESULT CEncVideoFilter::GetName(BSTR* pName)
{
    if (!pName) {
        return E_POINTER;
    }
    // A copy: the caller frees it.
    *pName = SysAllocString(m_bstrName ? m_bstrName : L"");
    return *pName ? S_OK : E_OUTOFMEMORY;
}

int CEncVideoFilter::NotifyBitstream(mfxBitstream* pBitstream)
{
    const HRESULT hr = DeliverBitstream(pBitstream);
    // What downstream or its allocator refuses is theirs to report; a frame this filter cannot frame or
    // fit is lost, and the core remembers it.
    if (hr == E_UNEXPECTED || hr == E_POINTER || hr == E_OUTOFMEMORY) {
        TracePrintf("\n%s.NotifyBitstream: the bitstream cannot be delivered: %s", m_szTracePrefix,
                    GetHResultName(hr));
        return hr == E_OUTOFMEMORY ? MFX_ERR_MEMORY_ALLOC : MFX_ERR_UNKNOWN;
    }
    return 0;
}

HRESULT CEncVideoFilter::GetMemTypeFlags(DWORD* pFlags)
{
    return GetInputMemTypeFlags(m_mfxVppParams, &m_bVppInUse, pFlags);
}

HRESULT CEncVideoFilter::GetSession(MFXVideoSession** ppSession)
{
    if (!ppSession) {
        return E_POINTER;
    }
    *ppSession = m_pEncoder ? &m_pEncoder->m_Session : nullptr;
    return S_OK;
}

HRESULT CEncVideoFilter::SetSessionShared()
{
    if (m_pEncoder) {
        m_pEncoder->m_bSessionShared = 1;
    }
    return S_OK;
}
