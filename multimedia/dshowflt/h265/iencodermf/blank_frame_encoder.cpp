// The stream-header extractor's inner encoder: an engine of its own that encodes one black NV12 frame of the
// input's size and hands its bitstreams to the extractor instead of queuing them.
#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>
#include <mfapi.h>

#include <cstring>
#include <new>

#include "common/media/guids.h"
#include "common/media/mediatype.h"
#include "engine/mf/mf_enc_video_filter.h"
#include "h265/iencodermf/sequence_extractor.h"

namespace {

constexpr BYTE BLACK_LUMA = 16;
constexpr BYTE BLACK_CHROMA = 128;

class CBlankFrameEncoder final : public CMFMediaSDKEncVideoFilter, public IBlankFrameEncoder {
public:
    explicit CBlankFrameEncoder(HRESULT* phr) : CMFMediaSDKEncVideoFilter(L"Dummy H265 Encoder", nullptr, phr)
    {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryEngineInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    void NotifyError(MediaEventType, HRESULT) override {}

    int NotifyBitstream(mfxBitstream* pBitstream) override
    {
        return m_pTarget ? m_pTarget->NotifyBitstream(pBitstream) : 0;
    }

    HRESULT EncodeBlankFrame(const H265EncoderSettings* pSettings, DWORD /*unused*/,
                             const CMediaType* pInputType, INotifier* pNotifier) override;
    const AM_MEDIA_TYPE* LastInputType() override { return m_bHasLast ? &m_LastInput : nullptr; }

private:
    HRESULT Run(const CMediaType& nv12, const H265EncoderSettings* pSettings, LONG width, LONG height);

    INotifier* m_pTarget = nullptr;
    CMediaType m_LastInput;
    BOOL m_bHasLast = FALSE;
};

// An NV12 type of the picture's even size with the input's frame time and aspect.
HRESULT MakeBlankType(const CMediaType& input, CMediaType* pOut, LONG* pWidth, LONG* pHeight)
{
    int width = 0, height = 0, aspectX = 0, aspectY = 0;
    if (!GetBitmapInfoHeader(&input) ||
        FAILED(GetVideoSizeAndAspect(&input, &width, &height, &aspectX, &aspectY))) {
        return E_INVALIDARG;
    }
    RECT source{}, target{};
    GetVideoRects(&input, &source, &target);
    if (source.right - source.left > 0 && source.bottom - source.top > 0) {
        width = source.right - source.left;  // the picture inside a wider bitmap
        height = source.bottom - source.top;
    }
    width &= ~1;
    height = (height < 0 ? -height : height) & ~1;
    if (width <= 0 || height <= 0) {
        return E_INVALIDARG;
    }
    VIDEOINFOHEADER2 vih{};
    vih.AvgTimePerFrame = GetAvgTimePerFrame(&input);
    vih.dwPictAspectRatioX = static_cast<DWORD>(aspectX > 0 ? aspectX : width);
    vih.dwPictAspectRatioY = static_cast<DWORD>(aspectY > 0 ? aspectY : height);
    BITMAPINFOHEADER& bih = vih.bmiHeader;
    bih.biSize = sizeof(bih);
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = 12;
    bih.biCompression = KSUBTYPE_NV12.Data1;
    bih.biSizeImage = static_cast<DWORD>(((height + 31) & ~31) * ((width + 15) & ~15) * 3 / 2);
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&KSUBTYPE_NV12);
    type.SetFormatType(&FORMAT_VideoInfo2);
    if (!type.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih))) {
        return E_OUTOFMEMORY;
    }
    *pOut = type;
    *pWidth = width;
    *pHeight = height;
    return S_OK;
}

HRESULT MakeBlackSample(LONG width, LONG height, IMFSample** ppSample)
{
    const DWORD lumaSize = static_cast<DWORD>(width * height);
    const DWORD size = lumaSize * 3 / 2;
    IMFSample* sample = nullptr;
    HRESULT hr = CMFEncVideoFilter::CreateSampleWithBuffer(size, &sample);
    if (FAILED(hr)) {
        return hr;
    }
    IMFMediaBuffer* buffer = nullptr;
    hr = sample->GetBufferByIndex(0, &buffer);
    BYTE* data = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(hr = buffer->Lock(&data, nullptr, nullptr))) {
        std::memset(data, BLACK_LUMA, lumaSize);
        std::memset(data + lumaSize, BLACK_CHROMA, size - lumaSize);
        buffer->Unlock();
        hr = buffer->SetCurrentLength(size);
    }
    if (buffer) {
        buffer->Release();
    }
    if (SUCCEEDED(hr)) {
        sample->SetSampleTime(0);
        sample->SetSampleDuration(1);
        *ppSample = sample;
    } else {
        sample->Release();
    }
    return hr;
}

HRESULT CBlankFrameEncoder::Run(const CMediaType& nv12, const H265EncoderSettings* pSettings, LONG width,
                                LONG height)
{
    HRESULT hr = SetInputMediaType(&nv12);
    if (FAILED(hr)) {
        return hr;
    }
    if (FAILED(hr = InputPin()->SetMediaType(&nv12)) || FAILED(hr = OutputPin()->SetMediaType(&nv12))) {
        return hr;
    }
    if (FAILED(hr = ApplyEncoderSettings(pSettings))) {
        return hr;
    }
    USHORT minimum = 0, suggested = 0;
    if (FAILED(hr = QuerySurfaceCount(nv12.GetSampleSize(), &minimum, &suggested))) {
        return hr;
    }
    if (FAILED(hr = StartStreaming())) {
        StopEncoder();
        return hr;
    }
    IMFSample* sample = nullptr;
    hr = MakeBlackSample(width, height, &sample);
    if (SUCCEEDED(hr)) {
        hr = EncodeSample(sample);
        sample->Release();
    }
    if (SUCCEEDED(hr)) {
        Drain();
    }
    StopEncoder();
    std::lock_guard lock(m_csOutput);
    m_OutputQueue.Clear();
    return hr;
}

HRESULT CBlankFrameEncoder::EncodeBlankFrame(const H265EncoderSettings* pSettings, DWORD /*unused*/,
                                             const CMediaType* pInputType, INotifier* pNotifier)
{
    if (!pSettings || !pInputType) {
        return E_POINTER;
    }
    CMediaType nv12;
    LONG width = 0, height = 0;
    HRESULT hr = MakeBlankType(*pInputType, &nv12, &width, &height);
    if (FAILED(hr)) {
        return hr;
    }
    m_pTarget = pNotifier;
    hr = Run(nv12, pSettings, width, height);
    m_pTarget = nullptr;
    if (SUCCEEDED(hr)) {
        m_LastInput = *pInputType;
        m_bHasLast = TRUE;
    }
    return hr;
}

}  // namespace

HRESULT CreateBlankFrameEncoder(std::unique_ptr<IBlankFrameEncoder>* pOut)
{
    HRESULT hr = S_OK;
    auto* encoder = new (std::nothrow) CBlankFrameEncoder(&hr);
    if (!encoder) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        delete encoder;
        return hr;
    }
    pOut->reset(encoder);
    return S_OK;
}
