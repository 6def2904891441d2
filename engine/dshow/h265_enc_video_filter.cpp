// The H.265 DirectShow filter: its defaults, the settings block, bit-rate-only changes, the bitstream adapter
// of the output format, and the one black frame that gives the stream's parameter sets.
#include <new>

#include "common/media/guids.h"
#include "common/media/mediatype.h"
#include "common/media/videolayout.h"
#include "engine/dshow/enc_video_filter.h"
#include "engine/host/h265_engine.h"
#include "engine/host/param_mapping.h"
#include "engine/mf/mf_enc_video_filter.h"

namespace {

// Runs on every way out of a scope.
template <class F>
class Finally {
public:
    // The callable runs in the destructor, so guards in one scope run in reverse order of
    // declaration. EncodeBlankFrame depends on this.
    explicit Finally(F f) : m_F(f) {}
    ~Finally() { m_F(); }
    // A copy would run the action twice, for example releasing the allocator twice.
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    F m_F;
};

}  // namespace

CMediaSDKEncVideoFilter::CMediaSDKEncVideoFilter(const WCHAR* pName, IUnknown* pOwner, HRESULT* phr)
    : CEncVideoFilter(pName, pOwner, GUID_NULL, MFX_CODEC_HEVC, phr, 1, 1)
{
    // A constructor cannot return an error, so the failure goes through phr, which may be null.
    if (FAILED(SetUpH265Engine(&m_bstrName, &m_Params, &m_mfxEncParams)) && phr) {
        *phr = E_OUTOFMEMORY;
    }
    AlignFrameSize(&m_mfxVppParams.vpp.Out, static_cast<USHORT>(m_Params.CropW),
                   static_cast<USHORT>(m_Params.CropH));
}

CMediaSDKEncVideoFilter::~CMediaSDKEncVideoFilter()
{
    // The core must stop before the adapter is freed, because its delivery thread may still be
    // cutting a bitstream with it.
    if (m_pEncoder) {
        m_pEncoder->m_EncoderState = ENCODER_STATE_STOPPED;
        m_pEncoder->Stop();
    }
    m_pAdapter.reset();
}

HRESULT CMediaSDKEncVideoFilter::GetPages(CAUUID*)
{
    return E_NOTIMPL;
}

HRESULT CMediaSDKEncVideoFilter::GetFrameRateOverride(DWORD* pFpsX100)
{
    if (pFpsX100) {
        *pFpsX100 = 0;
    }
    return S_OK;
}

// Once the base class accepts a type, the settings block is derived again from the encoder
// parameters. A refused type skips this step.
HRESULT CMediaSDKEncVideoFilter::CheckInputType(const CMediaType* mtIn)
{
    const HRESULT hr = CEncVideoFilter::CheckInputType(mtIn);
    if (SUCCEEDED(hr)) {
        VideoParamToSettings(&m_mfxEncParams, &m_Params);
        OnSettingsChanged();
    }
    return hr;
}

// Offers each of the base class's first two types twice: even positions as they come, odd ones
// converted to VideoInfo. Position 3 is thus base type 1, converted. A negative position goes to
// the base class unchanged for its own error.
HRESULT CMediaSDKEncVideoFilter::GetMediaType(int position, CMediaType* pType)
{
    if (position > 3) {
        return VFW_S_NO_MORE_ITEMS;
    }
    HRESULT hr = CEncVideoFilter::GetMediaType(position < 0 ? position : position / 2, pType);
    // The end of the base list is also a success code, so only S_OK means that pType holds a type
    // to convert.
    if (hr == S_OK && position % 2 == 1) {
        hr = ConvertToVideoInfo(pType, FALSE);
    }
    return hr;
}

HRESULT CMediaSDKEncVideoFilter::StartStreaming()
{
    // A running core's delivery thread may still be using the adapter.
    if (m_pEncoder && m_pEncoder->m_hDeliveryThread) {
        StopEncoder();
    }
    // The adapter depends on the output type agreed at connection, so it is made anew for each
    // start. It has to exist before the base class starts the core, whose output passes through
    // it.
    const HRESULT hr = CreateH265Adapter(
        m_pOutput ? GetBitmapInfoHeader(&m_pOutput->CurrentMediaType()) : nullptr, &m_pAdapter);
    return FAILED(hr) ? hr : CEncVideoFilter::StartStreaming();
}

HRESULT CMediaSDKEncVideoFilter::SetSequenceHeader(CBuffer* pHeader)
{
    return SetH265SequenceHeader(m_pAdapter.get(), pHeader);
}

HRESULT CMediaSDKEncVideoFilter::SetParams(const VideoEncoderParams* p)
{
    if (!p) {
        return E_POINTER;
    }
    const HRESULT hr = ChangeBitrateOnly(m_pEncoder, *p, &m_mfxEncParams, &m_Params);
    // S_FALSE means that more than the bit rate changed, and the base class then takes the whole
    // record. Any other result, failures included, is final.
    return hr != S_FALSE ? hr : CEncVideoFilter::SetParams(p);
}

HRESULT CMediaSDKEncVideoFilter::ApplyEncoderSettings(const H265EncoderSettings* pSettings, DWORD, DWORD)
{
    if (!pSettings) {
        return E_POINTER;
    }
    // Without an output pin the frame time is 0. The pin's type must be set before this call for
    // its frame rate to count.
    const LONGLONG frameTime = m_pOutput ? GetAvgTimePerFrame(&m_pOutput->CurrentMediaType()) : 0;
    const VideoEncoderParams record = RecordForSettings(*pSettings, frameTime, m_pStats.get());
    return SetParams(&record);
}

// Encodes one black frame through the filter's own pins, with no graph and no connection, so that
// the output reaches pNotifier. The guards undo the work in reverse: the core stops first, then
// the allocator goes, and the alignment comes back last.
HRESULT CMediaSDKEncVideoFilter::EncodeBlankFrame(const H265EncoderSettings* pSettings, DWORD,
                                                  const AM_MEDIA_TYPE* pInput, INotifier* pNotifier)
{
    if (!pInput) {
        return E_POINTER;
    }
    CMediaType type;
    HRESULT hr = type.Set(*pInput);
    if (FAILED(hr)) {
        return hr;
    }
    // The header points into the format block of the local copy, so the writes below change type
    // and leave the caller's pInput alone.
    BITMAPINFOHEADER* header = GetBitmapInfoHeader(&type);
    if (!header) {
        return E_INVALIDARG;
    }
    // The DirectShow base classes create a transform filter's pins on the first GetPin, so a
    // missing pin here means that creation failed.
    if (!GetPin(0) || !m_pInput || !m_pOutput) {
        return E_OUTOFMEMORY;
    }
    // The parameter sets are made for the picture that the Media Foundation engine encodes: its alignment.
    const mfxU16 alignment = m_WidthAlignment;
    m_WidthAlignment = CMFEncVideoFilter::WIDTH_ALIGNMENT;
    m_mtInput.InitMediaType();
    const Finally restoreAlignment([&] {
        m_WidthAlignment = alignment;
        m_mtInput.InitMediaType();  // applied again, with the filter's own alignment, when next connected
    });

    type.SetSubtype(&KSUBTYPE_NV12);
    header->biBitCount = 12;
    header->biCompression = KSUBTYPE_NV12.Data1;
    // For 1920 x 1080 this is 1088 * 1920 * 3 / 2 = 3133440 bytes. The pin rounds the width to at
    // least 16 as well, so its buffer can hold this length.
    header->biSizeImage = static_cast<DWORD>((std::abs(header->biHeight) + 31) / 32 * 32) *
                          static_cast<DWORD>((header->biWidth + 15) / 16 * 16) * 3 / 2;
    if (FAILED(hr = m_pInput->CheckMediaType(&type)) || FAILED(hr = m_pInput->SetMediaType(&type)) ||
        FAILED(hr = m_pOutput->SetMediaType(&type))) {
        return hr;
    }
    // The settings come after the types: accepting an input type rewrites m_Params, and the frame
    // time is read from the output pin's type.
    if (FAILED(hr = ApplyEncoderSettings(pSettings, 0, 0))) {
        return hr;
    }
    IMemAllocator* allocator = nullptr;
    if (FAILED(hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                     reinterpret_cast<void**>(&allocator)))) {
        return hr;
    }
    const Finally releaseAllocator([&] {
        allocator->Decommit();
        allocator->Release();
    });
    ALLOCATOR_PROPERTIES required{}, actual{};
    InputPin()->GetAllocatorRequirementsFor(&type, &required);
    if (FAILED(hr = allocator->SetProperties(&required, &actual))) {
        return hr;
    }
    // An allocator may grant less than it was asked for, and the black picture would then not fit.
    if (actual.cBuffers < required.cBuffers || actual.cbBuffer < required.cbBuffer) {
        return E_OUTOFMEMORY;
    }

    // Set before the start, so that it is in place when the delivery thread begins.
    m_pNotifierOverride = pNotifier;
    hr = StartStreaming();
    // The core stops on every way out, and its delivery thread ends before the notifier goes.
    const Finally stop([&] {
        StopStreaming();
        m_pNotifierOverride = nullptr;
    });
    // Checked only after the guard exists, so a start that failed halfway is stopped too and the
    // notifier is cleared.
    if (FAILED(hr)) {
        return hr;
    }
    // GetBuffer fails on an allocator that is not committed.
    if (FAILED(hr = allocator->Commit())) {
        return hr;
    }
    IMediaSample* sample = nullptr;
    if (FAILED(hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0))) {
        return hr;
    }
    sample->SetActualDataLength(static_cast<long>(header->biSizeImage));
    hr = FillSampleBlack(&type, sample);
    // The shortest valid span, one unit of 100 ns.
    REFERENCE_TIME start = 0, end = 1;
    sample->SetTime(&start, &end);
    if (SUCCEEDED(hr)) {
        hr = Receive(sample);
    }
    // Released whatever Receive answered, and before the allocator guard can run.
    sample->Release();
    if (FAILED(hr)) {
        return hr;
    }
    // The encoder may hold the only frame until it is drained, so the output may appear only
    // during this call.
    return Drain();
}
