// How the DirectShow engine streams: starting and stopping its core, wrapping and submitting each input
// sample, delivering each finished bitstream through the output pin, draining and flushing.
#include <cstring>
#include <memory>
#include <new>

#include "common/media/videolayout.h"
#include "common/trace/trace.h"
#include "engine/dshow/enc_video_filter.h"
#include "engine/host/encode_status.h"
#include "engine/host/input_format.h"
#include "engine/params/media_utils.h"
#include "platform/mfx/status.h"

namespace {

bool SameSize(const mfxFrameInfo& a, const mfxFrameInfo& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.CropX == b.CropX && a.CropY == b.CropY &&
           a.CropW == b.CropW && a.CropH == b.CropH;
}

// The bits per pixel that a surface of the FourCC takes in a buffer of its aligned frame.
uint32_t FrameBits(mfxU32 fourcc)
{
    switch (fourcc) {
    case MFX_FOURCC_NV12:
    case MFX_FOURCC_YV12: return 12;
    case MFX_FOURCC_YUY2:
    case MFX_FOURCC_UYVY: return 16;
    case MFX_FOURCC_RGB4: return 32;
    default: return 0;
    }
}

}  // namespace

// ---- start and stop ---------------------------------------------------------------------------------------

void CEncVideoFilter::RestartTimes()
{
    RestartFrameTimes(&m_Times, m_mfxEncParams, m_mfxVppParams, m_pEncoder->m_bUseVpp != 0);
}

mfxStatus CEncVideoFilter::InitCore()
{
    if (m_bRgbPluginRoute) {
        m_pEncoder->SetCscOptions({IsInputBottomUp() ? 1u : 0u, 1u});
    } else {
        m_pEncoder->ClearCscOptions();
    }
    return m_pEncoder->Init(&m_mfxEncParams, &m_mfxVppParams, this, m_bI420Input);
}

HRESULT CEncVideoFilter::InitEncoder()
{
    CAutoLock lock(&m_csStreaming);
    m_bStopped = FALSE;
    if (m_pStats) {
        m_pStats->ClearFramesEncoded();
    }
    if (m_pRateConverter) {
        m_pRateConverter->SetCallback(RateConverterCallback, this);
    }
    m_nFramesSubmitted = 0;
    if (!m_pEncoder) {
        return E_FAIL;
    }
    const HRESULT hr = MapInitStatus(InitCore());
    if (FAILED(hr)) {
        return hr;
    }
    PublishAccelerationFlags();
    RestartTimes();
    return S_OK;
}

void CEncVideoFilter::StopEncoder()
{
    if (m_pEncoder && m_pEncoder->m_EncoderState == ENCODER_STATE_RUNNING) {
        m_pEncoder->m_EncoderState = ENCODER_STATE_STOPPING;
    }
    CAutoLock lock(&m_csStreaming);
    m_bStopped = TRUE;
    if (m_pEncoder) {
        m_pEncoder->Stop();
    }
}

HRESULT CEncVideoFilter::StartStreaming()
{
    const HRESULT hr = InitEncoder();
    if (FAILED(hr)) {
        return hr;
    }
    return CTransformFilter::StartStreaming();
}

HRESULT CEncVideoFilter::StopStreaming()
{
    StopEncoder();
    return CTransformFilter::StopStreaming();
}

STDMETHODIMP CEncVideoFilter::Stop()
{
    const HRESULT hr = CTransformFilter::Stop();
    m_bStopped = TRUE;
    if (m_pEncoder) {
        m_pEncoder->m_EncoderState = ENCODER_STATE_STOPPED;
    }
    return hr;
}

// ---- input ------------------------------------------------------------------------------------------------

HRESULT CEncVideoFilter::RateConverterCallback(IMediaSample* pSample, int count, const TimePair* pTimes,
                                               void* pUser)
{
    auto* filter = static_cast<CEncVideoFilter*>(pUser);
    if (!filter) {
        return E_POINTER;
    }
    HRESULT hr = S_OK;
    for (int i = 0; i < count && SUCCEEDED(hr); ++i) {
        hr = filter->EncodeSample(pSample, pTimes[i].start, pTimes[i].stop);
    }
    return hr;
}

HRESULT CEncVideoFilter::Receive(IMediaSample* pSample)
{
    if (m_pRateConverter) {
        return m_pRateConverter->ProcessSample(pSample);
    }
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = pSample ? pSample->GetTime(&start, &stop) : VFW_E_SAMPLE_TIME_NOT_SET;
    // A time without a stop lasts one input frame; no time at all follows the previous input.
    const TimePair times = m_Times.InputTimes(SUCCEEDED(timed), start, timed == S_OK, stop - start);
    return EncodeSample(pSample, times.start, times.stop);
}

mfxStatus CEncVideoFilter::InitSurfaceFromBuffer(mfxFrameSurface1* pSurface, const mfxFrameInfo* pInfo,
                                                 IMediaSample* pSample)
{
    if (!pSurface || !pInfo || !pSample) {
        return MFX_ERR_NULL_PTR;
    }
    mfxFrameInfo& info = pSurface->Info;
    std::memset(&info, 0, sizeof(info));
    info.FourCC = pInfo->FourCC;
    info.Width = pInfo->Width;
    info.Height = pInfo->Height;
    info.PicStruct = pInfo->PicStruct;
    info.CropW = pInfo->CropW;
    info.CropH = pInfo->CropH;
    info.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    const uint64_t packed = info.FourCC == MFX_FOURCC_RGB4                                     ? 4
                            : info.FourCC == MFX_FOURCC_YUY2 || info.FourCC == MFX_FOURCC_UYVY ? 2
                                                                                               : 0;
    if (packed && static_cast<uint64_t>(pSample->GetActualDataLength()) < packed * info.CropW * info.CropH) {
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    }
    const uint64_t frame = static_cast<uint64_t>(info.Width) * info.Height * FrameBits(info.FourCC) / 8;
    if (static_cast<uint64_t>(pSample->GetSize()) < frame) {
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    }
    return MFX_ERR_NONE;
}

HRESULT CEncVideoFilter::MapStatus(mfxStatus sts)
{
    const mfxFrameInfo& fi = m_mfxEncParams.mfx.FrameInfo;
    const uint64_t pixels = static_cast<uint64_t>(fi.Width) * fi.Height;
    const EncodeResult result = MapEncodeStatus(sts, pixels, m_pEncoder && m_pEncoder->m_bFlushing != 0);
    if (result.notify) {
        NotifyErrorAbort(MapEncodeStatus(sts, pixels, false).hr);
    }
    return result.hr;
}

HRESULT CEncVideoFilter::EncodeSample(IMediaSample* pSample, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    if (m_bStopped) {
        return VFW_E_WRONG_STATE;
    }
    CAutoLock lock(&m_csStreaming);
    if (!pSample) {
        return S_OK;
    }
    if (m_bStopped || !m_pEncoder) {
        return E_FAIL;
    }
    mfxFrameSurface1* surface = nullptr;
    std::unique_ptr<mfxFrameSurface1> own;
    bool upstream = false;
    IMfxSurfaceSample* carrier = nullptr;
    if (SUCCEEDED(pSample->QueryInterface(__uuidof(IMfxSurfaceSample), reinterpret_cast<void**>(&carrier)))) {
        const HRESULT hr = carrier->GetMfxSurface(&surface);
        carrier->Release();
        if (FAILED(hr) || !surface) {
            return E_FAIL;
        }
        upstream = true;
    } else {
        own.reset(new (std::nothrow) mfxFrameSurface1{});
        if (!own) {
            return E_OUTOFMEMORY;
        }
        surface = own.get();
        m_pEncoder->m_bInputHeld = 0;
        const bool converted = m_pEncoder->m_bUseVpp || m_pEncoder->m_bUseConverter ||
                               (!m_pEncoder->m_bInitialized && m_pEncoder->IsVppNeeded(&m_mfxVppParams));
        const mfxFrameInfo* description = converted ? &m_mfxVppParams.vpp.In : &m_mfxEncParams.mfx.FrameInfo;
        if (InitSurfaceFromBuffer(surface, description, pSample) != MFX_ERR_NONE) {
            NotifyErrorAbort(E_FAIL);
            return E_FAIL;
        }
        BYTE* data = nullptr;
        if (FAILED(pSample->GetPointer(&data)) || !data) {
            return E_FAIL;
        }
        const CMediaType* type = InputType();
        if (!type || !type->pbFormat) {
            return E_UNEXPECTED;
        }
        const BITMAPINFOHEADER* header = GetBitmapInfoHeader(type);
        if (!header) {
            return E_UNEXPECTED;
        }
        VIDEOINFOHEADER2 vih;
        ReadAsVideoInfo2(type, &vih);
        const mfxStatus mapped = MapInputPlanes(data, static_cast<size_t>(pSample->GetSize()), *header,
                                                vih.rcSource, m_bI420Input, surface);
        if (mapped == MFX_ERR_UNSUPPORTED) {
            return E_UNEXPECTED;
        }
        if (mapped != MFX_ERR_NONE) {
            NotifyErrorAbort(E_FAIL);
            return E_FAIL;
        }
    }
    const TimePair times{start, stop};
    surface->Data.TimeStamp = static_cast<mfxU64>(ReferenceTimeToMfxTime(start));

    mfxStatus sts = MFX_ERR_NONE;
    if (!m_pEncoder->m_bInitialized || UpdateInputFrameInfo(&surface->Info)) {
        sts = InitCore();
        if (sts >= MFX_ERR_NONE) {
            PublishAccelerationFlags();
            RestartTimes();  // the frames before went with the old initialisation
            sts = MFX_ERR_NONE;
        }
    }
    if (sts == MFX_ERR_NONE) {
        // Set after any initialisation, which forgets it.
        m_pEncoder->m_bExternalSurfaces = upstream ? 1 : 0;
        ++m_nFramesSubmitted;
        m_Times.Push(times);
        sts = m_pEncoder->EncodeFrame(pSample, surface);
    }
    if (own && m_pEncoder->m_bInputHeld) {
        own.release();  // the core frees it when the SDK lets it go
    }
    return MapStatus(sts);
}

BOOL CEncVideoFilter::UpdateInputFrameInfo(const mfxFrameInfo* pInfo)
{
    // With the SDK stage between, the encoder sees the stage's output.
    if (m_bVppInUse || m_pEncoder->IsVppNeeded(&m_mfxVppParams)) {
        pInfo = &m_mfxVppParams.vpp.Out;
    }
    if (!pInfo || SameSize(*pInfo, m_mfxEncParams.mfx.FrameInfo)) {
        return FALSE;
    }
    m_mfxEncParams.mfx.FrameInfo = *pInfo;
    return TRUE;
}

// ---- output -----------------------------------------------------------------------------------------------

HRESULT CEncVideoFilter::DeliverBitstream(mfxBitstream* bs)
{
    if (!bs || !bs->Data) {
        return E_POINTER;
    }
    if (bs->DataLength == 0) {
        return S_OK;
    }
    if (!m_pOutput) {
        return E_UNEXPECTED;
    }
    TimePair times = m_Times.NextOutput();
    BOOL key = TRUE;
    if (m_pAdapter) {
        key = m_pAdapter->IsKeyFrame(bs);
        m_pAdapter->SetSampleTimes(bs, times.start);
    }
    BYTE* piece = bs->Data + bs->DataOffset;
    DWORD length = bs->DataLength;
    BOOL first = TRUE;
    for (bool more = true; more;) {
        IMediaSample* sample = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr)) {
            return hr;
        }
        if (!sample) {
            return E_POINTER;
        }
        sample->SetSyncPoint(key);
        more = false;
        if (m_pAdapter) {
            const int r = m_pAdapter->AdaptBitstream(bs, &piece, &length, first);
            if (r < 0) {
                sample->Release();
                return E_UNEXPECTED;
            }
            more = r == CBitstreamAdapter::PIECE_MORE;
            first = FALSE;
        }
        BYTE* out = nullptr;
        if (FAILED(sample->GetPointer(&out)) || static_cast<DWORD>(sample->GetSize()) < length) {
            sample->Release();
            return E_UNEXPECTED;
        }
        std::memcpy(out, piece, length);
        sample->SetActualDataLength(static_cast<long>(length));
        sample->SetTime(&times.start, &times.stop);
        hr = m_pOutput->Deliver(sample);
        sample->Release();
        if (FAILED(hr)) {
            return hr;
        }
    }
    bs->DataLength = 0;
    return S_OK;
}

// ---- end of stream and flushing ---------------------------------------------------------------------------

mfxStatus CEncVideoFilter::DrainEncoder()
{
    CAutoLock lock(&m_csStreaming);
    mfxStatus sts = MFX_ERR_NONE;
    if (m_pEncoder) {
        // Each call gives back one buffered frame; MFX_ERR_MORE_DATA is the normal end.
        while (!m_bStopped && (sts = m_pEncoder->EncodeFrame(nullptr, nullptr)) == MFX_ERR_NONE) {
        }
    }
    return sts;
}

HRESULT CEncVideoFilter::EndOfStream()
{
    DrainEncoder();
    VideoEncoderStatistics statistics;
    GetStatistics(&statistics);
    return CTransformFilter::EndOfStream();
}

HRESULT CEncVideoFilter::BeginFlush()
{
    // Downstream first: the delivery thread may be blocked there, and the restart waits for it.
    HRESULT hr = S_OK;
    if (!m_bHostedByParent && m_pOutput) {
        hr = m_pOutput->DeliverBeginFlush();
    }
    if (m_pEncoder && m_pEncoder->m_EncoderState == ENCODER_STATE_RUNNING && m_nFramesSubmitted > 0) {
        m_pEncoder->m_bFlushing = 1;
        StopEncoder();
        InitEncoder();
    }
    return m_bHostedByParent ? S_OK : hr;
}

HRESULT CEncVideoFilter::EndFlush()
{
    if (m_pEncoder) {
        m_pEncoder->m_bFlushing = 0;
    }
    if (m_bHostedByParent || !m_pOutput) {
        return S_OK;
    }
    return m_pOutput->DeliverEndFlush();
}
