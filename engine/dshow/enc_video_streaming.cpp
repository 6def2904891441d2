// The DirectShow encoder filter's streaming: start and stop, samples into surfaces, bitstreams out through
// the output pin, the drain at the end of the stream and the restart on a flush.
#include <cstring>
#include <memory>
#include <new>

#include "common/media/videolayout.h"
#include "common/trace/names.h"
#include "common/trace/trace.h"
#include "engine/dshow/enc_video_filter.h"
#include "engine/host/bitstream_pieces.h"
#include "engine/host/encode_status.h"
#include "engine/host/engine_control.h"
#include "engine/host/engine_core.h"
#include "engine/host/input_format.h"
#include "engine/params/media_utils.h"
#include "platform/mfx/status.h"

mfxStatus CEncVideoFilter::InitCore()
{
    // With an override set, finished bitstreams bypass NotifyBitstream and therefore the output
    // pin.
    INotifier* notifier = m_pNotifierOverride ? m_pNotifierOverride : this;
    const mfxStatus sts =
        InitEngineCore(m_pEncoder, &m_mfxEncParams, &m_mfxVppParams,
                       {notifier, m_bI420Input, m_bRgbPluginRoute, IsInputBottomUp()}, &m_Times);
    if (sts == MFX_ERR_NONE) {
        PublishAccelerationFlags();
    }
    return sts;
}

// The converter knows the filter only as the pUser pointer registered in InitEncoder. The times
// come from the converter's pair and not from the sample, so Receive's adjustments do not apply on
// this path.
HRESULT CEncVideoFilter::RateConverterCallback(IMediaSample* pSample, int, const TimePair* pTimes,
                                               void* pUser)
{
    auto* filter = static_cast<CEncVideoFilter*>(pUser);
    if (!filter) {
        return E_POINTER;
    }
    return filter->EncodeSample(pSample, pTimes->start, pTimes->stop);
}

// Runs at each start and again in the restart by BeginFlush, so everything that belongs to one run
// is reset here. The core must exist before InitCore, and the VPP output rate must be copied
// before it too, since InitCore passes m_mfxVppParams on.
HRESULT CEncVideoFilter::InitEncoder()
{
    CAutoLock lock(&m_csStreaming);
    m_bStopped = FALSE;
    if (m_pStats) {
        m_pStats->ClearFramesEncoded();
    }
    if (m_pRateConverter) {
        // Registered at each start because SetParams may have created a new converter since the
        // last one.
        m_pRateConverter->SetCallback(RateConverterCallback, this);
    }
    m_nFramesSubmitted = 0;
    if (!CreateCore()) {
        return E_FAIL;
    }
    // A frame rate set while running takes effect now.
    m_mfxVppParams.vpp.Out.FrameRateExtN = m_mfxEncParams.mfx.FrameInfo.FrameRateExtN;
    m_mfxVppParams.vpp.Out.FrameRateExtD = m_mfxEncParams.mfx.FrameInfo.FrameRateExtD;
    return MapInitStatus(InitCore());
}

HRESULT CEncVideoFilter::StopEncoder()
{
    // The state changes before the lock is requested, so a thread that is inside the core and
    // holds the lock can already see the stop. The exchange succeeds only from RUNNING and leaves
    // any other state as it is.
    if (m_pEncoder) {
        int running = ENCODER_STATE_RUNNING;
        m_pEncoder->m_EncoderState.compare_exchange_strong(running, ENCODER_STATE_STOPPING);
    }
    // Waits for a submission or drain in progress to leave, so that the core is not stopped in the
    // middle of EncodeFrame.
    CAutoLock lock(&m_csStreaming);
    m_bStopped = TRUE;
    if (m_pEncoder) {
        m_pEncoder->Stop();
    }
    return S_OK;
}

HRESULT CEncVideoFilter::StartStreaming()
{
    HRESULT hr = InitEncoder();
    // The base class is started even if the encoder failed; the encoder's error takes precedence
    // in the result.
    const HRESULT base = CTransformFilter::StartStreaming();
    return FAILED(hr) ? hr : base;
}

HRESULT CEncVideoFilter::StopStreaming()
{
    StopEncoder();
    return CTransformFilter::StopStreaming();
}

STDMETHODIMP CEncVideoFilter::Stop()
{
    // The base Stop can return without calling StopStreaming, for instance when the filter is
    // already stopped, so the flag and the core's state are also set here.
    const HRESULT hr = CTransformFilter::Stop();
    m_bStopped = TRUE;
    if (m_pEncoder) {
        m_pEncoder->m_EncoderState = ENCODER_STATE_STOPPED;
    }
    return hr;
}

// With a rate converter, the sample reaches EncodeSample through RateConverterCallback; otherwise
// its times are normalised here first. A null sample is treated as one without a time, and
// EncodeSample then ignores it.
HRESULT CEncVideoFilter::Receive(IMediaSample* pSample)
{
    if (m_pRateConverter) {
        return m_pRateConverter->ProcessSample(pSample);
    }
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT got = pSample ? pSample->GetTime(&start, &stop) : E_POINTER;
    if (FAILED(got)) {
        start = NO_SAMPLE_TIME;
        stop = 0;
    } else if (got == VFW_S_NO_STOP_TIME) {
        stop = start;  // no duration: the frame lasts one input frame
    }
    // A start before zero is clipped while the stop stays: from -100000 to 300000 becomes 0 to
    // 300000, a duration of 300000. The marker for a missing time must not be clipped, or it would
    // pass for a real time of 0.
    if (start < 0 && start != NO_SAMPLE_TIME) {
        start = 0;
    }
    return EncodeSample(pSample, start, stop);
}

// Points the surface's planes into the sample's own buffer, so that memory must stay valid for as
// long as the core uses the surface. MFX_ERR_UNSUPPORTED has a meaning of its own to EncodeSample,
// which then returns without aborting the graph.
mfxStatus CEncVideoFilter::InitSurfaceFromBuffer(mfxFrameSurface1* pSurface, const mfxFrameInfo* pInfo,
                                                 IMediaSample* pSample)
{
    if (!pSurface || !pInfo || !pSample) {
        return MFX_ERR_NULL_PTR;
    }
    SetSurfaceInfo(&pSurface->Info, *pInfo);
    BYTE* data = nullptr;
    if (FAILED(pSample->GetPointer(&data)) || !data) {
        return MFX_ERR_NULL_PTR;
    }
    const BITMAPINFOHEADER* header = GetBitmapInfoHeader(&m_pInput->CurrentMediaType());
    if (!header) {
        return MFX_ERR_UNSUPPORTED;
    }
    VIDEOINFOHEADER2 vih;
    // Brings either kind of video header into one form, so that rcSource can be read without a
    // case distinction.
    ReadAsVideoInfo2(&m_pInput->CurrentMediaType(), &vih);
    const long length = pSample->GetActualDataLength();
    return MapInputPlanes(data, length > 0 ? static_cast<size_t>(length) : 0, *header, vih.rcSource,
                          m_bI420Input, pSurface);
}

HRESULT CEncVideoFilter::EncodeSample(IMediaSample* pSample, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    // Checked once without the lock, so that a stopped filter refuses at once, and again under it,
    // because a stop may happen while this thread waits.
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
    const bool hasTime = start != NO_SAMPLE_TIME;
    // A duration is passed on only when stop lies after start; with stop equal to start, as
    // Receive sets it for a missing stop time, InputTimes is told that there is none.
    const TimePair times = m_Times.InputTimes(hasTime, start, hasTime && stop > start, stop - start);

    std::unique_ptr<mfxFrameSurface1> own;
    mfxFrameSurface1* surface = nullptr;
    bool external = false;
    IMfxSurfaceSample* carrier = nullptr;
    if (SUCCEEDED(pSample->QueryInterface(__uuidof(IMfxSurfaceSample), reinterpret_cast<void**>(&carrier)))) {
        const HRESULT got = carrier->GetSurface(&surface);
        // Drops only the reference that QueryInterface added; the caller's reference keeps the
        // sample alive during the call.
        carrier->Release();
        if (FAILED(got) || !surface) {
            return E_FAIL;
        }
        external = true;
    } else {
        own.reset(new (std::nothrow) mfxFrameSurface1{});
        if (!own) {
            return E_OUTOFMEMORY;
        }
        surface = own.get();
        // Cleared before the submission, so that the test at the end sees only what this frame
        // caused.
        m_pEncoder->m_bInputHeld = 0;
        surface->Data.TimeStamp = static_cast<mfxU64>(ReferenceTimeToMfxTime(times.start));
        const bool staged = m_pEncoder->m_bUseVpp || m_pEncoder->m_bUseConverter;
        // The surface must describe the stage that reads it first: the VPP input if a processing
        // stage comes before the encoder, else the encoder's own frame.
        const mfxFrameInfo* description = staged || m_pEncoder->IsVppNeeded(&m_mfxVppParams)
                                              ? &m_mfxVppParams.vpp.In
                                              : &m_mfxEncParams.mfx.FrameInfo;
        const mfxStatus sts = InitSurfaceFromBuffer(surface, description, pSample);
        if (sts == MFX_ERR_UNSUPPORTED) {
            return E_UNEXPECTED;  // a FourCC or format that no input has
        }
        if (sts != MFX_ERR_NONE) {
            NotifyErrorAbort(E_FAIL);
            return E_FAIL;
        }
    }

    mfxStatus sts = MFX_ERR_NONE;
    // UpdateInputFrameInfo is handed the encoder's frame info to update, so it has to come before
    // the size comparison that reads it. An uninitialised core skips both.
    if (!m_pEncoder->m_bInitialized || UpdateInputFrameInfo(&surface->Info) ||
        CoreSizeDiffers(m_pEncoder, m_mfxEncParams.mfx.FrameInfo)) {
        sts = InitCore();
    }
    if (sts == MFX_ERR_NONE) {
        // Set after any initialisation, which forgets it.
        m_pEncoder->m_bExternalSurfaces = external ? 1 : 0;
        ++m_nFramesSubmitted;
        // Queued before the submission, since the picture may be delivered before EncodeFrame returns.
        m_Times.Push(times, surface->Data.TimeStamp);
        sts = m_pEncoder->EncodeFrame(pSample, surface);
        // A refused frame yields no picture, so its queued times are taken back by time stamp;
        // otherwise they would stay behind in the queue.
        if (IsFrameRefused(sts)) {
            m_Times.Withdraw(surface->Data.TimeStamp);
        }
    }
    const mfxFrameInfo& fi = m_mfxEncParams.mfx.FrameInfo;
    // Widened before multiplying, since 65535 x 65535 does not fit in an int.
    const uint64_t pixels = static_cast<uint64_t>(fi.Width) * fi.Height;
    const EncodeResult result = MapEncodeStatus(sts, pixels, m_pEncoder->m_bFlushing != 0);
    if (result.notify) {
        // The returned result takes a flush in progress into account, while the graph is told the
        // error as it maps without one.
        NotifyErrorAbort(MapEncodeStatus(sts, pixels, false).hr);
    }
    // Ownership passes to the core only if it marked the input as held. In the other cases the
    // unique_ptr frees the surface on return; an external surface was never owned here.
    if (own && m_pEncoder->m_bInputHeld) {
        own.release();  // the core frees it when the SDK lets it go
    }
    return result.hr;
}

BOOL CEncVideoFilter::UpdateInputFrameInfo(const mfxFrameInfo* pInfo)
{
    return TakeInputFrameSize(m_pEncoder, m_bVppInUse, m_mfxVppParams, pInfo, &m_mfxEncParams.mfx.FrameInfo);
}

HRESULT CEncVideoFilter::DeliverBitstream(mfxBitstream* bs)
{
    return DeliverBitstreamPieces(m_pAdapter.get(), m_Times, m_pEncoder, bs,
                                  [this](const BYTE* piece, DWORD length, const TimePair& times, BOOL key) {
                                      return DeliverPiece(piece, length, times, key);
                                  });
}

// Once a sample has been obtained, each exit must release it, or the allocator would run out of
// buffers. GetDeliveryBuffer can block while all of them are in use downstream.
HRESULT CEncVideoFilter::DeliverPiece(const BYTE* piece, DWORD length, const TimePair& times, BOOL key)
{
    IMediaSample* sample = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    if (!sample) {
        return E_POINTER;
    }
    sample->SetSyncPoint(key);
    BYTE* out = nullptr;
    // The size is checked before the copy. A piece larger than the buffer gives E_UNEXPECTED,
    // which NotifyBitstream turns into an error for the core.
    if (FAILED(sample->GetPointer(&out)) || sample->GetSize() < static_cast<long>(length)) {
        sample->Release();
        return E_UNEXPECTED;
    }
    std::memcpy(out, piece, length);
    sample->SetActualDataLength(static_cast<long>(length));
    REFERENCE_TIME start = times.start, stop = times.stop;
    sample->SetTime(&start, &stop);
    hr = m_pOutput->Deliver(sample);
    sample->Release();
    return hr;
}

int CEncVideoFilter::NotifyBitstream(mfxBitstream* pBitstream)
{
    const HRESULT hr = DeliverBitstream(pBitstream);
    // A bitstream that this filter cannot frame ends the stream; downstream's refusals (a flush, a stop) are
    // downstream's and the next bitstream is tried.
    if (hr == E_UNEXPECTED || hr == E_OUTOFMEMORY || hr == E_POINTER) {
        TracePrintf("\n%s.NotifyBitstream: the bitstream cannot be delivered: %s", m_szTracePrefix,
                    GetHResultName(hr));
        return hr == E_OUTOFMEMORY ? MFX_ERR_MEMORY_ALLOC : MFX_ERR_UNKNOWN;
    }
    return 0;
}

HRESULT CEncVideoFilter::Drain()
{
    // Held for the whole drain, so no new frame can be submitted until it ends.
    CAutoLock lock(&m_csStreaming);
    const HRESULT hr = DrainEngineCore(m_pEncoder, m_bStopped, m_mfxEncParams.mfx.FrameInfo);
    VideoEncoderStatistics statistics;
    GetStatistics(&statistics);
    return hr;
}

HRESULT CEncVideoFilter::EndOfStream()
{
    // Comes before the base call, so that the last pictures go downstream ahead of the
    // end-of-stream mark. The mark is sent even if the drain fails.
    Drain();
    return CTransformFilter::EndOfStream();
}

HRESULT CEncVideoFilter::BeginFlush()
{
    // Downstream first: the delivery thread may be blocked there, and the restart below waits for it.
    const HRESULT hr = m_bHostedByParent ? S_OK : m_pOutput->DeliverBeginFlush();
    // StopEncoder sets m_bStopped and InitEncoder clears it, so without the second test a flush
    // would start a stopped filter again.
    if (IsRestartedByFlush(m_pEncoder, m_nFramesSubmitted) && !m_bStopped) {
        // Set before the stop, so that EncodeSample maps statuses caused by the restart as those
        // of a flush; EndFlush clears it.
        m_pEncoder->m_bFlushing = 1;
        StopEncoder();
        InitEncoder();
    }
    return hr;
}

HRESULT CEncVideoFilter::EndFlush()
{
    if (m_pEncoder) {
        m_pEncoder->m_bFlushing = 0;
    }
    return m_bHostedByParent ? S_OK : m_pOutput->DeliverEndFlush();
}
