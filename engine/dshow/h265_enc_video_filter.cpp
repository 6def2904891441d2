// The H.265 DirectShow engine, and the one black frame that yields the stream's parameter sets.
#include <cstring>
#include <new>

#include "common/media/mediatype.h"
#include "common/media/videolayout.h"
#include "engine/dshow/enc_video_filter.h"
#include "engine/host/input_format.h"
#include "engine/host/param_mapping.h"
#include "hevcformat/subtypes.h"

namespace {

constexpr wchar_t ENGINE_NAME[] = L"KOVA MF H265 Encoder";

template <typename T>
struct Released {
    T* p = nullptr;
    ~Released()
    {
        if (p) {
            p->Release();
        }
    }
};

}  // namespace

CMediaSDKEncVideoFilter::CMediaSDKEncVideoFilter(const wchar_t* name, IUnknown* pOwner, HRESULT* phr)
    : CEncVideoFilter(name, pOwner, GUID_NULL, MFX_CODEC_HEVC, phr, 1, 1)
{
    m_bstrName = SysAllocString(ENGINE_NAME);
    if (!m_bstrName && phr) {
        *phr = E_OUTOFMEMORY;
    }
    SetH265DefaultParams(&m_Params);
    SettingsToVideoParam(&m_Params, &m_mfxEncParams);
    AlignFrameSize(&m_mfxVppParams.vpp.Out, static_cast<USHORT>(m_Params.CropW),
                   static_cast<USHORT>(m_Params.CropH));
}

CMediaSDKEncVideoFilter::~CMediaSDKEncVideoFilter()
{
    // The delivery thread may be using the adapter: it ends first.
    if (m_pEncoder) {
        m_pEncoder->m_EncoderState = ENCODER_STATE_STOPPED;
        m_pEncoder->Stop();
    }
    m_pAdapter.reset();
}

HRESULT CMediaSDKEncVideoFilter::GetPages(CAUUID* /*pPages*/)
{
    return E_NOTIMPL;
}

HRESULT CMediaSDKEncVideoFilter::CheckInputType(const CMediaType* mtIn)
{
    const HRESULT hr = CEncVideoFilter::CheckInputType(mtIn);
    if (hr == S_OK) {
        VideoParamToSettings(&m_mfxEncParams, &m_Params);
        OnSettingsChanged();
    }
    return hr;
}

HRESULT CMediaSDKEncVideoFilter::GetMediaType(int iPosition, CMediaType* pType)
{
    if (iPosition > 3) {
        return VFW_S_NO_MORE_ITEMS;
    }
    HRESULT hr = CEncVideoFilter::GetMediaType(iPosition < 0 ? iPosition : iPosition / 2, pType);
    if (hr == S_OK && iPosition % 2 == 1) {
        hr = ConvertToVideoInfo(pType, FALSE);
    }
    return hr;
}

HRESULT CMediaSDKEncVideoFilter::StartStreaming()
{
    // The delivery thread of a running core may still be using the adapter.
    if (m_pEncoder && m_pEncoder->m_bInitialized) {
        StopEncoder();
    }
    m_pAdapter.reset();
    const BITMAPINFOHEADER* header =
        m_pOutput ? GetBitmapInfoHeader(&m_pOutput->CurrentMediaType()) : nullptr;
    if (!header) {
        return E_POINTER;
    }
    HRESULT hr = S_OK;
    auto* adapter =
        new (std::nothrow) CH265BitstreamAdapter(IsMp4HevcFourCC(header->biCompression) ? 1 : 0, &hr);
    if (!adapter) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        delete adapter;
        return hr;
    }
    m_pAdapter.reset(adapter);
    return CEncVideoFilter::StartStreaming();
}

HRESULT CMediaSDKEncVideoFilter::SetSequenceHeader(CBuffer* pHeader)
{
    if (!m_pAdapter) {
        return E_UNEXPECTED;
    }
    return static_cast<CH265BitstreamAdapter*>(m_pAdapter.get())->SetSequenceHeader(pHeader);
}

BYTE CMediaSDKEncVideoFilter::FilterPicStruct(BYTE picStruct)
{
    return picStruct == 1 || picStruct == 2 || picStruct == 4 ? picStruct : 0;
}

BOOL CMediaSDKEncVideoFilter::IsBitrateOnlyChange(const mfxVideoParam* pOld, const mfxVideoParam* pNew,
                                                  uint32_t preset)
{
    return ::IsBitrateOnlyChange(pOld, pNew, preset);
}

HRESULT CMediaSDKEncVideoFilter::SetParams(const VideoEncoderParams* p)
{
    if (!p) {
        return E_POINTER;
    }
    if (p->Preset == m_Params.Preset && m_pEncoder) {
        MfxEncodeParams changed = m_mfxEncParams;
        if (SettingsToVideoParam(p, &changed) == MFX_ERR_NONE &&
            IsBitrateOnlyChange(&m_mfxEncParams, &changed, EffectivePreset(m_Params.Preset))) {
            mfxFrameInfo aligned = m_mfxEncParams.mfx.FrameInfo;
            AlignFrameSize(&aligned, static_cast<USHORT>(p->CropW), static_cast<USHORT>(p->CropH));
            if (m_State == State_Running ||
                std::memcmp(&aligned, &m_mfxEncParams.mfx.FrameInfo, sizeof(aligned)) == 0) {
                // The running encoder keeps its frame size; only the rate changes.
                changed.mfx.FrameInfo = m_mfxEncParams.mfx.FrameInfo;
                if (m_pEncoder->ChangeBitrate(&changed) != MFX_ERR_NONE) {
                    return E_FAIL;
                }
                m_mfxEncParams.Assign(changed);
                m_Params.TargetKbps = p->TargetKbps;
                return S_OK;
            }
        }
    }
    return CEncVideoFilter::SetParams(p);
}

HRESULT CMediaSDKEncVideoFilter::ApplyEncoderSettings(const H265EncoderSettings* pSettings, DWORD, DWORD)
{
    if (!pSettings) {
        return E_POINTER;
    }
    // A missing frame time means the input's rate, or else about 30 frames/s.
    const double inputFps = m_pStats ? m_pStats->GetFrameRate() : 0;
    const double fps =
        FrameRateFromFrameTime(m_pOutput ? GetAvgTimePerFrame(&m_pOutput->CurrentMediaType()) : 0, inputFps);
    const VideoEncoderParams record = MakeRecordFromSettings(*pSettings, fps);
    return SetParams(&record);
}

HRESULT CMediaSDKEncVideoFilter::EncodeBlankFrame(const H265EncoderSettings* pSettings, DWORD /*unused*/,
                                                  const AM_MEDIA_TYPE* pInput, INotifier* pNotifier)
{
    if (!pSettings || !pInput) {
        return E_POINTER;
    }
    if (!m_pEncoder || !GetPin(0) || !GetPin(1)) {
        return E_FAIL;
    }
    // The headers must be those of the Media Foundation engine's stream: its frame width alignment.
    SetWidthAlignment(MF_ENGINE_WIDTH_ALIGNMENT);
    const HRESULT hr = RunBlankFrame(pSettings, pInput, pNotifier);
    // Stopped on every path, so that no delivery thread outlives the run.
    StopEncoder();
    m_pEncoder->m_pNotifier = nullptr;
    return hr;
}

HRESULT CMediaSDKEncVideoFilter::RunBlankFrame(const H265EncoderSettings* pSettings,
                                               const AM_MEDIA_TYPE* pInput, INotifier* pNotifier)
{
    CMediaType nv12;
    HRESULT hr = nv12.Set(*pInput);
    if (FAILED(hr)) {
        return hr;
    }
    BITMAPINFOHEADER* header = GetBitmapInfoHeader(&nv12);
    if (!header) {
        return E_INVALIDARG;
    }
    nv12.SetSubtype(&MEDIASUBTYPE_NV12);
    header->biBitCount = 12;
    header->biCompression = MAKEFOURCC('N', 'V', '1', '2');
    const LONG alignedHeight = (std::abs(header->biHeight) + 31) / 32 * 32;
    const LONG alignedWidth = (header->biWidth + 15) / 16 * 16;
    header->biSizeImage = static_cast<DWORD>(alignedHeight * alignedWidth * 3 / 2);
    nv12.SetSampleSize(header->biSizeImage);

    if ((hr = InputPin()->CheckMediaType(&nv12)) != S_OK || FAILED(hr = InputPin()->SetMediaType(&nv12)) ||
        FAILED(hr = OutputPin()->SetMediaType(&nv12))) {
        return FAILED(hr) ? hr : VFW_E_INVALIDMEDIATYPE;
    }
    if (FAILED(hr = ApplyEncoderSettings(pSettings))) {
        return hr;
    }
    if (!OutputPin()->Allocator()) {
        Released<IMemAllocator> output;
        if (FAILED(hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IMemAllocator, reinterpret_cast<void**>(&output.p)))) {
            return hr;
        }
        OutputPin()->SetAllocator(output.p);
    }
    Released<IMemAllocator> input;
    if (FAILED(hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                     reinterpret_cast<void**>(&input.p)))) {
        return hr;
    }
    ALLOCATOR_PROPERTIES required{}, actual{};
    InputPin()->GetAllocatorRequirementsFor(&nv12, &required);
    if (FAILED(hr = input.p->SetProperties(&required, &actual))) {
        return hr;
    }
    if (actual.cBuffers < required.cBuffers || actual.cbBuffer < required.cbBuffer) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr = StartStreaming())) {
        return hr;
    }
    if (FAILED(hr = input.p->Commit())) {
        return hr;
    }
    Released<IMediaSample> sample;
    hr = input.p->GetBuffer(&sample.p, nullptr, nullptr, 0);
    if (SUCCEEDED(hr)) {
        sample.p->SetActualDataLength(static_cast<long>(header->biSizeImage));
        hr = FillSampleBlack(&nv12, sample.p);
    }
    if (SUCCEEDED(hr)) {
        REFERENCE_TIME start = 0, stop = 1;
        sample.p->SetTime(&start, &stop);
        m_pEncoder->m_pNotifier = pNotifier;
        hr = Receive(sample.p);
    }
    if (SUCCEEDED(hr)) {
        // The drain's own failure is the run's: a frame that never came out gives no parameter sets.
        const mfxStatus sts = DrainEncoder();
        if (sts != MFX_ERR_NONE && sts != MFX_ERR_MORE_DATA) {
            hr = E_FAIL;
        }
    }
    if (sample.p) {
        sample.p->Release();
        sample.p = nullptr;
    }
    input.p->Decommit();
    if (SUCCEEDED(hr)) {
        StopEncoder();
        hr = CTransformFilter::StopStreaming();
        if (SUCCEEDED(hr) && m_pEncoder->m_StickyError != MFX_ERR_NONE) {
            hr = E_FAIL;  // the delivery failed
        }
    }
    return hr;
}
