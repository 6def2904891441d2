// The DirectShow encoder filter: construction, faces, type and buffer negotiation, surface counts and the
// upstream allocator.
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
#include "engine/host/output_format.h"
#include "engine/host/param_mapping.h"
#include "engine/params/codec_tables.h"
#include "engine/params/media_utils.h"
#include "engine/params/statistics_registry.h"

// A core that could be created but reports an error fails the construction. If the core itself
// could not be allocated, m_pEncoder stays null and CreateCore tries again when it is next needed.
CEncVideoFilter::CEncVideoFilter(const WCHAR* pName, IUnknown* pOwner, REFCLSID clsid, mfxU32 codecId,
                                 HRESULT* phr, mfxU16 apiMinor, mfxU16 apiMajor)
    : CTransformFilter(pName, pOwner, clsid),
      m_ApiMinor(apiMinor),
      m_ApiMajor(apiMajor),
      m_mfxEncParams(codecId),
      m_szTracePrefix(GetEngineTraceTag(codecId)),
      m_WidthAlignment(codecId == MFX_CODEC_HEVC ? 32 : 16)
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
    // The delivery thread may still use the adapter and the output pin.
    if (m_pEncoder) {
        // The core is stopped before anything it may use is released, and it is deleted only after
        // the adapter and the statistics are gone.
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

// Makes the core again after a failed allocation or after BreakConnect has deleted it, with the
// same codec and API version. The result says only that the object exists; the status of its
// construction is not passed on.
bool CEncVideoFilter::CreateCore()
{
    if (!m_pEncoder) {
        mfxStatus sts = MFX_ERR_NONE;
        m_pEncoder =
            new (std::nothrow) CBaseEncoder(m_mfxEncParams.mfx.CodecId, m_ApiMinor, m_ApiMajor, &sts);
    }
    return m_pEncoder != nullptr;
}

HRESULT CEncVideoFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    // Each cast selects the base subobject that carries the requested interface; passing this
    // without it would hand out the wrong function table. A new interface needs a branch here,
    // otherwise the base class decides.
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
    // The base's state changes use both pins: they come into being together.
    if (!m_pInput) {
        HRESULT hr = S_OK;
        // The kind of session decides the class of the input pin, once: the pin is kept when the
        // core is later deleted and made again. The question itself may create the core.
        if (IsHardwareSession()) {
            m_pInput = new (std::nothrow) CVideoMemEncoderInputPin(this, &hr);
        } else {
            m_pInput = new (std::nothrow) CEncoderInputPin(this, &hr);
        }
    }
    if (m_pInput && !m_pOutput) {
        HRESULT hr = S_OK;
        m_pOutput = new (std::nothrow) CEncoderOutputPin(this, &hr);
    }
    // If one pin is missing, neither is handed out. A pin that was made is kept, and the next call
    // tries only for the other.
    if (!m_pInput || !m_pOutput) {
        return nullptr;
    }
    switch (n) {
    case 0: return m_pInput;
    case 1: return m_pOutput;
    default: return nullptr;
    }
}

HRESULT CEncVideoFilter::CheckInputType(const CMediaType* mtIn)
{
    return CheckInputFormat(mtIn);
}

HRESULT CEncVideoFilter::CheckTransform(const CMediaType*, const CMediaType*)
{
    // Accepts any pair of types. The input is judged by CheckInputType and SetMediaType, and the
    // output types on offer are derived from it in GetMediaType.
    return S_OK;
}

HRESULT CEncVideoFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pType)
{
    if (direction == PINDIR_INPUT) {
        // The encoder's parameters are set before the base class stores the type, so a type that
        // they cannot take is refused while the pin still has its old one.
        const HRESULT hr = ApplyInputMediaType(pType);
        if (FAILED(hr)) {
            TracePrintf("\nCEncVideoFilter.SetMediaType: failed to set %s", GetMediaTypeText(pType));
            return hr;
        }
    }
    return CTransformFilter::SetMediaType(direction, pType);
}

// Translates a connection type into encoder and preprocessing parameters and remembers it in
// m_mtInput, which other methods read to learn about the input.
HRESULT CEncVideoFilter::ApplyInputMediaType(const CMediaType* pType)
{
    if (!pType) {
        return E_POINTER;
    }
    if (pType->majortype != MEDIATYPE_Video) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    // The same type again is answered without work, so parameters changed since then are not
    // reset. BreakConnect empties m_mtInput to force a fresh start.
    if (*pType == m_mtInput) {
        return m_mtInput.IsValid() ? S_OK : VFW_E_INVALIDMEDIATYPE;
    }
    if (!m_pStats) {
        return E_OUTOFMEMORY;
    }
    // Stays 0 when no override is written to it.
    DWORD fpsX100 = 0;
    GetFrameRateOverride(&fpsX100);
    InputFormatResult result{};
    const HRESULT hr = ApplyInputFormat(pType, {m_WidthAlignment, fpsX100, m_Params.Preset}, &m_mfxEncParams,
                                        &m_mfxVppParams, &result);
    if (FAILED(hr)) {
        return hr;
    }
    m_bRgbPluginRoute = result.rgbPluginRoute;
    m_bI420Input = result.i420;
    m_pStats->SetFrameRate(result.fps);
    // Stored last: after a failure above, m_mtInput still holds the earlier type, and a repeated
    // attempt is worked out anew instead of being taken as already applied.
    return m_mtInput.Set(*pType);
}

HRESULT CEncVideoFilter::BreakConnect(PIN_DIRECTION direction)
{
    // Only the input side resets anything. Crop and frame rate conversion belong to the picture
    // that was connected, and they would otherwise carry over to the next one.
    if (direction == PINDIR_INPUT) {
        m_Params.CropW = m_Params.CropH = 0;
        m_Params.FrameRateConversion = 0;
        m_Params.FrameRateExtN = m_Params.FrameRateExtD = 0;
        m_mfxEncParams.mfx.FrameInfo.CropW = m_mfxEncParams.mfx.FrameInfo.CropH = 0;
        m_mfxVppParams.vpp.Out.CropW = m_mfxVppParams.vpp.Out.CropH = 0;
        m_mtInput.InitMediaType();  // the crop is gone: the next connection applies its type again
        // A true answer implies that a core exists, so the pointer needs no test here. The core is
        // stopped before it is deleted, and CreateCore makes a new one at the next connection or
        // query.
        if (IsHardwareSession()) {
            m_pEncoder->m_EncoderState = ENCODER_STATE_STOPPED;
            m_pEncoder->Stop();
            delete m_pEncoder;
            m_pEncoder = nullptr;  // made again on demand
        }
    }
    return CTransformFilter::BreakConnect(direction);
}

HRESULT CEncVideoFilter::CompleteConnect(PIN_DIRECTION direction, IPin* pPin)
{
    if (!CreateCore()) {
        return E_FAIL;
    }
    // When the output connects, the upstream allocator is handed to the core before the base class
    // completes the connection, and a failure to attach it refuses the connection.
    if (direction == PINDIR_OUTPUT && m_pInput && m_pInput->IsConnected() &&
        FAILED(AttachUpstreamAllocator(m_pInput))) {
        return E_FAIL;
    }
    HRESULT hr = CTransformFilter::CompleteConnect(direction, pPin);
    // The output type is derived from the input, so an output that was connected first holds
    // outdated sizes. Only the graph can reconnect it, hence the failure without one.
    if (SUCCEEDED(hr) && direction == PINDIR_INPUT && m_pOutput && m_pOutput->IsConnected()) {
        if (!m_pGraph) {
            return E_FAIL;
        }
        hr = m_pGraph->Reconnect(m_pOutput);
    }
    return hr;
}

HRESULT CEncVideoFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CAutoLock lock(&m_csStreaming);
    // Under a parent, the call ends here and the segment is not passed to the base class.
    return m_bHostedByParent ? S_OK : CTransformFilter::NewSegment(tStart, tStop, dRate);
}

HRESULT CEncVideoFilter::GetMediaType(int position, CMediaType* pType)
{
    // Offers two output types, at positions 0 and 1, and only while the input is connected,
    // because both are built from the input's format block.
    if (!pType || !m_pInput) {
        return E_POINTER;
    }
    if (!m_pInput->IsConnected()) {
        return E_UNEXPECTED;
    }
    if (position < 0) {
        return E_FAIL;
    }
    if (position > 1) {
        return VFW_S_NO_MORE_ITEMS;
    }
    const CMediaType& input = m_pInput->CurrentMediaType();
    if (input.formattype != FORMAT_VideoInfo2 && input.formattype != FORMAT_VideoInfo) {
        return E_UNEXPECTED;
    }
    if (!GetBitmapInfoHeader(&input)) {
        return E_UNEXPECTED;
    }
    VIDEOINFOHEADER2 vih;
    ReadAsVideoInfo2(&input, &vih);
    if (input.formattype == FORMAT_VideoInfo) {
        // The older format block has no aspect ratio, so both fields are set to 0.
        vih.dwPictAspectRatioX = vih.dwPictAspectRatioY = 0;
    }
    const mfxFrameInfo& fi = m_mfxEncParams.mfx.FrameInfo;
    // The rectangles take the encoder's crop size, which may differ from the picture size that
    // arrived at the input.
    vih.rcSource.right = vih.rcTarget.right = fi.CropW;
    vih.rcSource.bottom = vih.rcTarget.bottom = fi.CropH;
    FillOutputType(m_mfxEncParams.mfx, m_pStats ? m_pStats->GetFrameRate() : 0,
                   static_cast<uint32_t>(position), &vih, pType);
    pType->SetFormatType(&FORMAT_VideoInfo2);
    return pType->SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih)) ? S_OK : E_UNEXPECTED;
}

HRESULT CEncVideoFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProps)
{
    if (!pAllocator || !pProps || !m_pOutput) {
        return E_POINTER;
    }
    AM_MEDIA_TYPE type{};
    HRESULT hr = m_pOutput->ConnectionMediaType(&type);
    if (FAILED(hr)) {
        return hr;
    }
    const BITMAPINFOHEADER* header = GetBitmapInfoHeader(&type);
    // The header lies inside the type's format block, so both sizes are read before the type is
    // freed. After that the pointer is only compared with null. Heights can be negative in a
    // bitmap header, hence the absolute value.
    const LONG width = header ? std::abs(header->biWidth) : 0;
    const LONG height = header ? std::abs(header->biHeight) : 0;
    FreeMediaType(type);
    if (!header) {
        return E_FAIL;
    }
    // Starts from three bytes per pixel, whatever the caller had asked for: 1920x1080 gives
    // 6220800 bytes.
    pProps->cbBuffer = width * height * 3;
    if (pProps->cBuffers == 0) {
        pProps->cBuffers = 1;
    }
    if (pProps->cbAlign == 0) {
        pProps->cbAlign = 1;
    }
    // A trial opening of the encoder tells its own buffer size; a running core is left alone.
    if (m_pEncoder && m_pEncoder->m_pmfxENC && !m_pEncoder->m_bInitialized) {
        // Query fills the trial record with what the SDK accepts, Init opens the encoder with it
        // and GetVideoParam reads back the size it chose. Close then leaves the encoder free for
        // the real start.
        m_mfxEncParams.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
        mfxVideoParam trial{};
        trial.mfx.CodecId = m_mfxEncParams.mfx.CodecId;
        MFXVideoENCODE* enc = m_pEncoder->m_pmfxENC;
        enc->Query(&m_mfxEncParams, &trial);
        enc->Init(&trial);
        const mfxStatus got = enc->GetVideoParam(&trial);
        enc->Close();
        m_mfxEncParams.mfx.BRCParamMultiplier = trial.mfx.BRCParamMultiplier;
        m_mfxEncParams.mfx.BufferSizeInKB = trial.mfx.BufferSizeInKB;
        if (got == MFX_ERR_NONE) {
            // The SDK gives the size in units of 1000 bytes times a multiplier, where 0 counts as
            // 1. A size of 4000 with multiplier 2 gives 8000000 and replaces the 6220800 of a
            // 1920x1080 picture; with multiplier 0 it gives 4000000 and the larger estimate stays.
            const LONG sdk = static_cast<LONG>(trial.mfx.BufferSizeInKB) *
                             (trial.mfx.BRCParamMultiplier ? trial.mfx.BRCParamMultiplier : 1) * 1000;
            pProps->cbBuffer = std::max(pProps->cbBuffer, sdk);
        }
    }
    ALLOCATOR_PROPERTIES actual{};
    hr = pAllocator->SetProperties(pProps, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // An allocator may succeed and still grant less than was asked. Fewer or smaller buffers are
    // treated as a failure.
    return actual.cBuffers < pProps->cBuffers || actual.cbBuffer < pProps->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CEncVideoFilter::QuerySurfaceCount(ULONG size, USHORT* pMin, USHORT* pSuggested)
{
    return QuerySurfaceCounts(m_pEncoder, &m_mfxEncParams, &m_mfxVppParams, size,
                              {false, IsRgbPluginRoute() != FALSE}, &m_bVppInUse, pMin, pSuggested);
}

HRESULT CEncVideoFilter::AlignFrameSize(mfxFrameInfo* pInfo, USHORT cropW, USHORT cropH)
{
    if (!pInfo) {
        return E_POINTER;
    }
    // A crop value of 0 means that this side keeps the size already in the record; the other side
    // is set on its own.
    if (cropH) {
        pInfo->Height = cropH;
    }
    if (cropW) {
        pInfo->Width = cropW;
    }
    // The leading colons are needed: without them the name would find this method, which takes
    // three arguments, and not the free function.
    return ::AlignFrameSize(pInfo, cropW, cropH, m_WidthAlignment);
}

// Looks behind the input pin's allocator for a frame allocator that the encoder core can share.
// Both interface pointers are released on the way out, whatever the result.
HRESULT CEncVideoFilter::AttachUpstreamAllocator(CBaseInputPin* pInput)
{
    IMemAllocator* allocator = nullptr;
    if (!pInput || FAILED(pInput->GetAllocator(&allocator)) || !allocator) {
        return E_FAIL;
    }
    IMfxAllocatorProvider* provider = nullptr;
    HRESULT hr = S_OK;
    // An allocator without this interface is an ordinary one and the call still succeeds. One that
    // offers it but yields no frame allocator is a failure.
    if (SUCCEEDED(allocator->QueryInterface(__uuidof(IMfxAllocatorProvider),
                                            reinterpret_cast<void**>(&provider)))) {
        MFXFrameAllocator* frames = nullptr;
        if (FAILED(provider->GetAllocator(&frames)) || !frames) {
            // An external allocator that the core already has is kept, so a second connection does
            // not attach another.
            hr = E_FAIL;
        } else if (m_pEncoder && !m_pEncoder->m_pExternalAllocator) {
            if (m_pEncoder->AttachAllocator(frames) != MFX_ERR_NONE) {
                hr = E_FAIL;
            }
        }
        provider->Release();
    }
    allocator->Release();
    return hr;
}

// May create the core as a side effect. Without a core, or when the core cannot name its
// implementation, the answer is FALSE and the system memory path is taken.
BOOL CEncVideoFilter::IsHardwareSession()
{
    if (!CreateCore()) {
        return FALSE;
    }
    mfxIMPL impl = 0;
    return m_pEncoder->QueryImplementation(&impl) == MFX_ERR_NONE && IsHardwareImplementation(impl);
}

void CEncVideoFilter::NotifyErrorAbort(HRESULT hr)
{
    // Outside a graph there is nobody to tell, and the error is dropped. The queried sink is
    // released at once.
    if (m_pGraph) {
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
            sink->Notify(EC_ERRORABORT, hr, 0);
            sink->Release();
        }
    }
}

BOOL CEncVideoFilter::IsRgbPluginRoute() const
{
    // Worked out from the stored input type at each call, so the answer follows a new connection
    // and is based on an empty type after a disconnect.
    return IsPluginChainBitmap(GetBitmapInfoHeader(&m_mtInput));
}

BOOL CEncVideoFilter::IsInputBottomUp() const
{
    return IsBottomUpBitmap(GetBitmapInfoHeader(&m_mtInput));
}

HRESULT CEncVideoFilter::GetName(BSTR* pName)
{
    return CopyEngineName(m_bstrName, pName);
}

HRESULT CEncVideoFilter::GetMemTypeFlags(DWORD* pFlags)
{
    return GetInputMemTypeFlags(m_mfxVppParams, &m_bVppInUse, pFlags);
}

HRESULT CEncVideoFilter::GetSession(MFXVideoSession** ppSession)
{
    // Unlike IsHardwareSession, this creates no core: after a hardware session's input was
    // disconnected, the pointer passed on is null. SetSessionShared does the same.
    return GetCoreSession(m_pEncoder, ppSession);
}

HRESULT CEncVideoFilter::SetSessionShared()
{
    return MarkSessionShared(m_pEncoder);
}
