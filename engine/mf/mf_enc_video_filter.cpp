/*
 * Drives one encoder core with Media Foundation samples and queues what it produces. EncodeSample
 * stamps and maps an input, initialises the core when needed and submits the frame; finished data
 * comes back through NotifyBitstream, is cut into pieces by QueueBitstream, and QueuePiece copies
 * each into a sample that DequeueOutput later hands over. Two locks split the work: m_csStreaming
 * covers starting, stopping, submitting and draining, m_csOutput covers changes to the output
 * queue. m_Times links both directions, since the times pushed with an input are handed to the
 * delivery of its bitstream.
 */
#include "engine/mf/mf_enc_video_filter.h"

#include <mfapi.h>
#include <mferror.h>

#include <cstring>
#include <new>

#include "common/media/videolayout.h"
#include "common/trace/names.h"
#include "common/trace/trace.h"
#include "engine/host/bitstream_pieces.h"
#include "engine/host/encode_status.h"
#include "engine/host/engine_control.h"
#include "engine/host/engine_core.h"
#include "engine/host/input_format.h"
#include "engine/host/param_mapping.h"
#include "engine/params/media_utils.h"
#include "platform/mfx/status.h"

namespace {

// The input that the core keeps while the SDK holds its surface: the sample, and its buffer locked for as
// long as the surface points into it.
class LockedInput final : public IUnknown {
public:
    // The buffer must already be locked: the wrapper takes over that lock and gives it back in its
    // destructor. It adds its own references to sample and buffer, so the caller still releases
    // the ones it holds.
    LockedInput(IMFSample* pSample, IMFMediaBuffer* pBuffer) : m_pSample(pSample), m_pBuffer(pBuffer)
    {
        m_pSample->AddRef();
        m_pBuffer->AddRef();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRef; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because the object may be deleted before the return.
        const ULONG n = --m_nRef;
        if (n == 0) {
            delete this;
        }
        return n;
    }

private:
    // Private, so that only the last Release can end the object. Unlock comes first, since the
    // buffer may vanish with the reference released after it.
    ~LockedInput()
    {
        m_pBuffer->Unlock();
        m_pBuffer->Release();
        m_pSample->Release();
    }
    // Starts at 1 for the creator, which has to call Release once even if nobody else ever took a
    // reference.
    std::atomic<ULONG> m_nRef{1};
    IMFSample* m_pSample;
    IMFMediaBuffer* m_pBuffer;
};

}  // namespace

HRESULT CMFPin::SetMediaType(const AM_MEDIA_TYPE* pType)
{
    // Only the flag is cleared; m_Type keeps its former content, so IsConnected tells whether the
    // type counts.
    if (!pType) {
        m_bConnected = FALSE;
        return S_OK;
    }
    const HRESULT hr = m_Type.Set(*pType);
    m_bConnected = SUCCEEDED(hr);
    return hr;
}

CMFEncVideoFilter::CMFEncVideoFilter(IUnknown* pOwner, REFCLSID /*clsid*/, mfxU32 codecId, HRESULT* phr,
                                     mfxU16 apiMinor, mfxU16 apiMajor)
    : m_EncParams(codecId), m_szTraceTag(GetEngineTraceTag(codecId)), m_pOwner(pOwner)
{
    // Allocations do not throw here; failures are reported through phr. It is written only on
    // failure, so the caller must set it to a success code beforehand. A pin that cannot be
    // allocated replaces an earlier E_FAIL with E_OUTOFMEMORY.
    m_pStats.reset(new (std::nothrow) EncodeStatsCache());
    mfxStatus sts = MFX_ERR_NONE;
    m_pEncoder = new (std::nothrow) CBaseEncoder(codecId, apiMinor, apiMajor, &sts);
    if (phr) {
        if (!m_pEncoder || !m_pStats) {
            *phr = E_OUTOFMEMORY;
        } else if (sts != MFX_ERR_NONE) {
            *phr = E_FAIL;
        }
    }
    m_pInputPin.reset(new (std::nothrow) CMFPin());
    m_pOutputPin.reset(new (std::nothrow) CMFPin());
    if (phr && (!m_pInputPin || !m_pOutputPin)) {
        *phr = E_OUTOFMEMORY;
    }
}

CMFEncVideoFilter::~CMFEncVideoFilter()
{
    // The delivery thread may be using the adapter: it ends before the adapter goes.
    StopCore();
    m_pAdapter.reset();
    m_pStats.reset();
    delete m_pEncoder;
    m_pEncoder = nullptr;
    m_pInputPin.reset();
    m_pOutputPin.reset();
    m_OutputQueue.Clear();
    // SysFreeString accepts null, so a name that was never set needs no test.
    SysFreeString(m_bstrName);
}

void CMFEncVideoFilter::StopCore()
{
    // Null when the constructor could not allocate the core; the destructor comes through here in
    // that case too.
    if (m_pEncoder) {
        m_pEncoder->m_EncoderState = ENCODER_STATE_STOPPED;
        m_pEncoder->Stop();
    }
}

// ---- streaming --------------------------------------------------------------------------------------------

mfxStatus CMFEncVideoFilter::InitCore()
{
    // Called from InitEncoder and, for a first frame or a changed size, from EncodeSample; both
    // hold m_csStreaming.
    const mfxStatus sts =
        InitEngineCore(m_pEncoder, &m_EncParams, &m_VppParams,
                       {this, m_bChromaSwap, m_bRgbPluginRoute, IsInputBottomUp()}, &m_Times);
    if (sts == MFX_ERR_NONE) {
        PublishAccelerationFlags();
    }
    return sts;
}

HRESULT CMFEncVideoFilter::InitEncoder()
{
    std::lock_guard lock(m_csStreaming);
    m_bStopped = FALSE;
    m_bRunning = TRUE;
    if (m_pStats) {
        m_pStats->ClearFramesEncoded();
    }
    // Counts from this start on; Flush passes the number to IsRestartedByFlush to decide whether
    // the core must be restarted.
    m_nFramesSubmitted = 0;
    if (!m_pEncoder) {
        return E_FAIL;
    }
    // A frame rate set while running takes effect now.
    m_VppParams.vpp.Out.FrameRateExtN = m_EncParams.mfx.FrameInfo.FrameRateExtN;
    m_VppParams.vpp.Out.FrameRateExtD = m_EncParams.mfx.FrameInfo.FrameRateExtD;
    return MapInitStatus(InitCore());
}

HRESULT CMFEncVideoFilter::StopEncoder()
{
    std::lock_guard lock(m_csStreaming);
    m_bStopped = TRUE;
    m_bRunning = FALSE;
    StopCore();
    return S_OK;
}

HRESULT CMFEncVideoFilter::EncodeSample(IMFSample* pSample)
{
    // Tested without the lock for a quick refusal, then again under it, because StopEncoder may
    // have run while this thread waited. The first test gives VFW_E_WRONG_STATE, the second
    // E_FAIL.
    if (m_bStopped) {
        return VFW_E_WRONG_STATE;
    }
    std::lock_guard lock(m_csStreaming);
    if (!pSample) {
        return S_OK;
    }
    if (m_bStopped || !m_pEncoder) {
        return E_FAIL;
    }
    // On the heap because the core may go on using the surface after this call returns; otherwise
    // the unique_ptr frees it on every exit.
    std::unique_ptr<mfxFrameSurface1> surface(new (std::nothrow) mfxFrameSurface1{});
    if (!surface) {
        return E_OUTOFMEMORY;
    }
    // Cleared before anything is submitted, so that the test at the end speaks of this frame and
    // not of an earlier one.
    m_pEncoder->m_bInputHeld = 0;

    LONGLONG time = 0, duration = 0;
    const bool hasTime = SUCCEEDED(pSample->GetSampleTime(&time));
    const bool hasDuration = SUCCEEDED(pSample->GetSampleDuration(&duration));
    const TimePair times = m_Times.InputTimes(hasTime, time, hasDuration, duration);
    // This value is also the key under which the times are queued and, for a refused frame,
    // withdrawn again.
    surface->Data.TimeStamp = static_cast<mfxU64>(ReferenceTimeToMfxTime(times.start));

    SetSurfaceInfo(&surface->Info, m_VppParams.vpp.In);

    IMFMediaBuffer* buffer = nullptr;
    BYTE* data = nullptr;
    DWORD maxLength = 0, length = 0;
    // Joins a sample of several buffers into one, since the planes are mapped from a single
    // address and length.
    if (FAILED(pSample->ConvertToContiguousBuffer(&buffer)) || !buffer) {
        NotifyError(MEError, E_FAIL);
        return E_FAIL;
    }
    if (FAILED(buffer->Lock(&data, &maxLength, &length))) {
        buffer->Release();
        return E_FAIL;
    }
    // From here the buffer stays locked for as long as its surface is in use.
    LockedInput* input = new (std::nothrow) LockedInput(pSample, buffer);
    // Without the wrapper nothing else would undo the lock, so this exit does it by hand.
    if (!input) {
        buffer->Unlock();
        buffer->Release();
        return E_OUTOFMEMORY;
    }
    // The wrapper has its own reference. From here on every exit must release input, which also
    // unlocks the buffer when no one else holds it.
    buffer->Release();
    if (length == 0) {
        input->Release();
        NotifyError(MEError, E_FAIL);
        return E_FAIL;
    }
    const BITMAPINFOHEADER* header = GetBitmapInfoHeader(m_pInputPin->GetMediaType());
    if (!header) {
        input->Release();
        return E_UNEXPECTED;
    }
    VIDEOINFOHEADER2 vih;
    ReadAsVideoInfo2(m_pInputPin->GetMediaType(), &vih);
    const mfxStatus mapped =
        MapInputPlanes(data, length, *header, vih.rcSource, m_bChromaSwap, surface.get());
    // An unsupported format is only returned to the caller; other mapping failures also raise an
    // error event.
    if (mapped != MFX_ERR_NONE) {
        input->Release();
        if (mapped == MFX_ERR_UNSUPPORTED) {
            return E_UNEXPECTED;
        }
        NotifyError(MEError, E_FAIL);
        return E_FAIL;
    }

    mfxStatus sts = MFX_ERR_NONE;
    // The order matters: for a core that is not yet initialised neither comparison runs. Later,
    // either a changed input size or a core whose size differs from the parameters leads to a new
    // initialisation before the frame goes in.
    if (!m_pEncoder->m_bInitialized || UpdateInputFrameInfo(&surface->Info) ||
        CoreSizeDiffers(m_pEncoder, m_EncParams.mfx.FrameInfo)) {
        sts = InitCore();
    }
    if (sts == MFX_ERR_NONE) {
        ++m_nFramesSubmitted;
        // Queued before the submission, since the picture may be delivered before EncodeFrame returns.
        m_Times.Push(times, surface->Data.TimeStamp);
        sts = m_pEncoder->EncodeFrame(input, surface.get());
        // A refused frame yields no picture, so its times must not stay queued for another one to
        // pick up.
        if (IsFrameRefused(sts)) {
            m_Times.Withdraw(surface->Data.TimeStamp);
        }
    }
    // Gives up the creator's reference only. If the core took one in EncodeFrame, the buffer stays
    // locked until that is released as well.
    input->Release();
    const mfxFrameInfo& fi = m_EncParams.mfx.FrameInfo;
    // Width is widened before the multiplication because two 16-bit values multiply as int: 65535
    // x 65535 is 4,294,836,225, beyond its range. A 1920 x 1088 frame gives 2,088,960.
    const EncodeResult result =
        MapEncodeStatus(sts, static_cast<uint64_t>(fi.Width) * fi.Height, m_pEncoder->m_bFlushing != 0);
    if (result.notify) {
        // The event carries the result as mapped without flushing, while the return value below
        // takes the flush into account.
        NotifyError(MEError, MapEncodeStatus(sts, static_cast<uint64_t>(fi.Width) * fi.Height, false).hr);
    }
    if (m_pEncoder->m_bInputHeld) {
        surface.release();  // the core frees it when the SDK lets it go
    }
    return result.hr;
}

HRESULT CMFEncVideoFilter::QueueBitstream(mfxBitstream* bs)
{
    return DeliverBitstreamPieces(
        m_pAdapter.get(), m_Times, m_pEncoder, bs,
        [this](const BYTE* piece, DWORD length, const TimePair& times, BOOL cleanPoint) {
            return QueuePiece(piece, length, times, cleanPoint);
        });
}

// Copies the bytes, so piece needs to stay valid only during the call. Each step runs only if the
// one before succeeded, and a sample that failed anywhere is released without reaching the queue.
HRESULT CMFEncVideoFilter::QueuePiece(const BYTE* piece, DWORD length, const TimePair& times, BOOL cleanPoint)
{
    IMFSample* sample = nullptr;
    HRESULT hr = CreateSampleWithBuffer(length, &sample);
    if (FAILED(hr)) {
        return hr;
    }
    IMFMediaBuffer* buffer = nullptr;
    hr = sample->SetUINT32(MFSampleExtension_CleanPoint, cleanPoint);
    if (SUCCEEDED(hr)) {
        // CreateSampleWithBuffer adds exactly one buffer, hence index 0. The call returns a
        // reference, released below whether or not the copy works.
        hr = sample->GetBufferByIndex(0, &buffer);
    }
    BYTE* out = nullptr;
    DWORD maxLength = 0;
    if (SUCCEEDED(hr)) {
        hr = buffer->Lock(&out, &maxLength, nullptr);
        if (SUCCEEDED(hr)) {
            if (maxLength < length) {
                hr = E_UNEXPECTED;
            } else {
                std::memcpy(out, piece, length);
                // A new memory buffer has a current length of 0; without this, readers would find
                // the sample empty.
                hr = buffer->SetCurrentLength(length);
            }
            buffer->Unlock();
        }
        buffer->Release();
    }
    if (SUCCEEDED(hr)) {
        hr = sample->SetSampleTime(times.start);
    }
    if (SUCCEEDED(hr)) {
        // The pair holds start and stop, the sample start and duration: 400,000 to 733,333 becomes
        // a duration of 333,333, in units of 100 ns.
        hr = sample->SetSampleDuration(times.stop - times.start);
    }
    if (SUCCEEDED(hr)) {
        // Held for the insertion alone, so the copying above does not block the host thread.
        std::lock_guard lock(m_csOutput);
        hr = m_OutputQueue.InsertBack(sample);
    }
    sample->Release();
    return hr;
}

int CMFEncVideoFilter::NotifyBitstream(mfxBitstream* pBitstream)
{
    const HRESULT hr = QueueBitstream(pBitstream);
    if (SUCCEEDED(hr)) {
        return 0;
    }
    TracePrintf("\n%s.NotifyBitstream: the bitstream cannot be queued: %s", m_szTraceTag, GetHResultName(hr));
    return hr == E_OUTOFMEMORY ? MFX_ERR_MEMORY_ALLOC : MFX_ERR_UNKNOWN;
}

// Looks at the front sample, copies it, and removes it only after the copy succeeded, so a failed
// call loses no output. With an empty queue it returns S_OK and leaves pDestination untouched,
// even if that is null.
HRESULT CMFEncVideoFilter::DequeueOutput(IMFSample* pDestination)
{
    IMFSample* front = nullptr;
    {
        std::lock_guard lock(m_csOutput);
        if (FAILED(m_OutputQueue.GetFront(&front)) || !front) {
            return S_OK;
        }
    }
    if (!pDestination) {
        front->Release();
        return E_POINTER;
    }
    IMFMediaBuffer* source = nullptr;
    IMFMediaBuffer* target = nullptr;
    HRESULT hr = front->ConvertToContiguousBuffer(&source);
    if (FAILED(hr) || !source) {
        front->Release();
        return E_UNEXPECTED;
    }
    BYTE* from = nullptr;
    DWORD fromLength = 0;
    hr = source->Lock(&from, nullptr, &fromLength);
    if (SUCCEEDED(hr)) {
        hr = pDestination->ConvertToContiguousBuffer(&target);
        if (FAILED(hr) || !target) {
            hr = E_UNEXPECTED;
        } else {
            BYTE* to = nullptr;
            DWORD toMax = 0;
            hr = target->Lock(&to, &toMax, nullptr);
            if (SUCCEEDED(hr)) {
                if (toMax < fromLength) {
                    hr = E_UNEXPECTED;  // the sample stays queued for a larger buffer
                } else {
                    std::memcpy(to, from, fromLength);
                    target->SetCurrentLength(fromLength);
                }
                target->Unlock();
            }
            target->Release();
        }
        source->Unlock();
    }
    source->Release();
    if (SUCCEEDED(hr)) {
        LONGLONG time = 0, duration = 0;
        front->GetSampleTime(&time);
        front->GetSampleDuration(&duration);
        pDestination->SetSampleTime(time);
        pDestination->SetSampleDuration(duration);
        UINT32 cleanPoint = 0;
        // A sample without the attribute counts as no clean point, and the destination is still
        // given an explicit 0, which overwrites a value left from earlier use.
        if (FAILED(front->GetUINT32(MFSampleExtension_CleanPoint, &cleanPoint))) {
            cleanPoint = 0;
        }
        pDestination->SetUINT32(MFSampleExtension_CleanPoint, cleanPoint);
        // The lock was free during the copy. Deliveries insert at the back and do not disturb the
        // front, but callers must let only one thread at a time take from or clear the queue, or
        // the sample removed here would not be the one copied.
        std::lock_guard lock(m_csOutput);
        IMFSample* removed = nullptr;
        if (SUCCEEDED(m_OutputQueue.RemoveFront(&removed)) && removed) {
            removed->Release();
        }
        hr = S_OK;
    }
    front->Release();
    return hr;
}

HRESULT CMFEncVideoFilter::Drain()
{
    // Keeps new frames and StopEncoder out until the core is drained. QueuePiece needs only
    // m_csOutput, so pictures can still be queued meanwhile.
    std::lock_guard lock(m_csStreaming);
    const HRESULT hr = DrainEngineCore(m_pEncoder, m_bStopped, m_EncParams.mfx.FrameInfo);
    VideoEncoderStatistics statistics;
    GetStatistics(&statistics);
    return hr;
}

HRESULT CMFEncVideoFilter::Flush()
{
    // The flag is set before the restart and stays set until EndFlush, so that EncodeSample maps
    // its statuses as those of a flush.
    if (m_bRunning && IsRestartedByFlush(m_pEncoder, m_nFramesSubmitted)) {
        m_pEncoder->m_bFlushing = 1;
        StopEncoder();
        InitEncoder();
    }
    // Taken only after the restart: a delivery that finishes while the core stops needs this lock,
    // and the sample it queues is cleared here too.
    std::lock_guard lock(m_csOutput);
    m_OutputQueue.Clear();
    return S_OK;
}

HRESULT CMFEncVideoFilter::EndFlush()
{
    if (m_pEncoder) {
        m_pEncoder->m_bFlushing = 0;
    }
    return S_OK;
}

BOOL CMFEncVideoFilter::IsHardwareSession()
{
    // A missing core or a failed query gives FALSE; impl is looked at only after a successful
    // query.
    mfxIMPL impl = 0;
    return m_pEncoder && m_pEncoder->QueryImplementation(&impl) == MFX_ERR_NONE &&
           IsHardwareImplementation(impl);
}

HRESULT CMFEncVideoFilter::CreateSampleWithBuffer(DWORD length, IMFSample** ppSample)
{
    if (!ppSample) {
        return E_POINTER;
    }
    *ppSample = nullptr;
    IMFSample* sample = nullptr;
    IMFMediaBuffer* buffer = nullptr;
    if (FAILED(MFCreateSample(&sample))) {
        return E_POINTER;
    }
    HRESULT hr = MFCreateMemoryBuffer(length, &buffer);
    if (SUCCEEDED(hr)) {
        hr = sample->AddBuffer(buffer);
        // The sample keeps the buffer alive once it is added, so the local reference goes whether
        // or not AddBuffer succeeded.
        buffer->Release();
    }
    if (FAILED(hr)) {
        sample->Release();
        return E_POINTER;
    }
    *ppSample = sample;
    return S_OK;
}

mfxStatus CMFEncVideoFilter::FillSurfaceFromSample(IMFSample* pSample, mfxFrameSurface1* pSurface)
{
    if (!pSample || !pSurface) {
        return MFX_ERR_NULL_PTR;
    }
    SetSurfaceInfo(&pSurface->Info, m_VppParams.vpp.In);
    IMFMediaBuffer* buffer = nullptr;
    if (FAILED(pSample->ConvertToContiguousBuffer(&buffer)) || !buffer) {
        return MFX_ERR_MORE_DATA;
    }
    BYTE* data = nullptr;
    DWORD length = 0;
    // The result for a buffer that cannot be locked or is empty; only a non-empty one replaces it,
    // with the mapping's status or MFX_ERR_NULL_PTR when the pin's type has no bitmap header.
    mfxStatus sts = MFX_ERR_MORE_DATA;
    if (SUCCEEDED(buffer->Lock(&data, nullptr, &length))) {
        const BITMAPINFOHEADER* header = GetBitmapInfoHeader(m_pInputPin->GetMediaType());
        VIDEOINFOHEADER2 vih;
        ReadAsVideoInfo2(m_pInputPin->GetMediaType(), &vih);
        if (length != 0) {
            sts = header ? MapInputPlanes(data, length, *header, vih.rcSource, m_bChromaSwap, pSurface)
                         : MFX_ERR_NULL_PTR;
        }
        buffer->Unlock();
    }
    buffer->Release();
    // Only the description: the planes are not pointed at a buffer that is no longer locked.
    pSurface->Data.Y = pSurface->Data.U = pSurface->Data.V = nullptr;
    return sts;
}
