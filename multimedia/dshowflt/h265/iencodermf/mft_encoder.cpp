// The transform object: creation, lifetime, interfaces, stream information and events.
#include "h265/iencodermf/mft_encoder.h"

#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>
#include <mfapi.h>
#include <mferror.h>

#include <cassert>
#include <cstdlib>
#include <new>

#include "common/media/videolayout.h"
#include "common/trace/trace.h"
#include "h265/iencodermf/guids.h"
#include "h265/iencodermf/mft_type_common.h"

namespace {

// Creates the transform object, counts its references, hands out its interfaces and answers the
// host's questions about streams, current types, events and property pages. CreateInstance builds
// the object with one reference, and the Release that drops the last one deletes it. The
// information methods read the committed types under the transform lock, so the buffer sizes they
// report follow from the types set at that moment. Event calls are passed to a Media Foundation
// event queue owned by the object, and the parameter and statistics calls go to the engine base
// class under the same lock.
ULONGLONG RoundUp(LONGLONG value, LONGLONG multiple)
{
    return static_cast<ULONGLONG>((value + multiple - 1) / multiple * multiple);
}

}  // namespace

CMFH265EncVideo::CMFH265EncVideo(HRESULT* phr)
    : CH265Encoder(nullptr, phr), CMFMediaSDKEncVideoFilter(nullptr, phr)
{
    // If no queue can be created the pointer stays null, and the event methods answer
    // MF_E_SHUTDOWN.
    MFCreateEventQueue(&m_pEventQueue);
}

CMFH265EncVideo::~CMFH265EncVideo()
{
    // Deletion is meant to come from Release alone, which gets here with the count at zero.
    assert(m_nRefCount == 0 && "m_nRefCount == 0");
    if (m_pInputType) {
        m_pInputType->Release();
    }
    if (m_pOutputType) {
        m_pOutputType->Release();
    }
    if (m_pInputSample) {
        m_pInputSample->Release();
    }
    if (m_pEventQueue) {
        // Shutdown comes before Release because others may still hold a reference to the queue, as
        // GetEvent does while it waits; Shutdown ends such waits with MF_E_SHUTDOWN.
        m_pEventQueue->Shutdown();
        m_pEventQueue->Release();
    }
}

HRESULT CMFH265EncVideo::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (pUnkOuter) {
        return CLASS_E_NOAGGREGATION;
    }
    HRESULT hr = S_OK;
    auto* object = new (std::nothrow) CMFH265EncVideo(&hr);
    if (!object) {
        return E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) {
        hr = object->QueryInterface(riid, ppv);
    }
    // Drops the reference the object was born with. After a successful QueryInterface the caller's
    // reference remains; after a failed constructor or an unknown interface the count reaches zero
    // and the object is deleted, with *ppv null.
    object->Release();
    return hr;
}

STDMETHODIMP CMFH265EncVideo::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    // IUnknown must give the same pointer on every request, since COM compares it to tell objects
    // apart; with several bases that each contain an IUnknown, one of them has to be chosen. Each
    // other cast likewise selects the base whose method table the caller expects.
    if (riid == IID_IUnknown || riid == IID_IMFTransform) {
        *ppv = static_cast<IMFTransform*>(this);
    } else if (riid == IID_ISpecifyPropertyPages) {
        *ppv = static_cast<IMFEncoderEngine*>(this);
    } else if (riid == IID_IAMVideoCompression) {
        *ppv = static_cast<IAMVideoCompression*>(this);
    } else if (riid == __uuidof(IKMMFH265Encoder)) {
        *ppv = static_cast<IKMMFH265Encoder*>(this);
    } else if (riid == IID_IPersistStream) {
        *ppv = static_cast<IPersistStream*>(this);
    } else if (riid == __uuidof(IConfigureVideoEncoder)) {
        *ppv = static_cast<IConfigureVideoEncoder*>(this);
    } else if (riid == IID_ICodecAPI) {
        *ppv = static_cast<ICodecAPI*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CMFH265EncVideo::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_nRefCount));
}

STDMETHODIMP_(ULONG) CMFH265EncVideo::Release()
{
    // The count is kept in a local because no member may be read once the object has deleted
    // itself.
    const LONG count = InterlockedDecrement(&m_nRefCount);
    if (count == 0) {
        delete this;
    }
    return static_cast<ULONG>(count);
}

STDMETHODIMP CMFH265EncVideo::GetStreamLimits(DWORD* pdwInputMinimum, DWORD* pdwInputMaximum,
                                              DWORD* pdwOutputMinimum, DWORD* pdwOutputMaximum)
{
    if (!pdwInputMinimum || !pdwInputMaximum || !pdwOutputMinimum || !pdwOutputMaximum) {
        return E_POINTER;
    }
    *pdwInputMinimum = *pdwInputMaximum = *pdwOutputMinimum = *pdwOutputMaximum = 1;
    return S_OK;
}

STDMETHODIMP CMFH265EncVideo::GetStreamCount(DWORD* pcInputStreams, DWORD* pcOutputStreams)
{
    if (!pcInputStreams || !pcOutputStreams) {
        return E_POINTER;
    }
    *pcInputStreams = *pcOutputStreams = 1;
    return S_OK;
}

STDMETHODIMP CMFH265EncVideo::GetInputStreamInfo(DWORD dwInputStreamID, MFT_INPUT_STREAM_INFO* pStreamInfo)
{
    if (!pStreamInfo) {
        return E_POINTER;
    }
    Guard lock(m_csTransform);
    if (dwInputStreamID != 0) {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    pStreamInfo->hnsMaxLatency = 0;
    // Each input sample must carry one complete picture in a single buffer.
    pStreamInfo->dwFlags = MFT_INPUT_STREAM_WHOLE_SAMPLES | MFT_INPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER;
    pStreamInfo->cbSize = 0;
    pStreamInfo->cbMaxLookahead = 0;
    pStreamInfo->cbAlignment = 0;
    // With no input type the call still succeeds and cbSize stays 0.
    if (!m_pInputType) {
        return S_OK;
    }
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&m_InputAM);
    if (!bih) {
        return E_FAIL;
    }
    // The committed type passed the input rules, so the size is neither 0 nor beyond 32 bits.
    const ULONGLONG size =
        RoundUp(std::llabs(bih->biHeight), 32) * ((RoundUp(bih->biWidth, 16) * bih->biBitCount + 7) / 8);
    // Height is rounded up to 32 rows and width to 16 pixels before the bytes are counted. For
    // 1920x1080 at 12 bits per pixel: 1088 rows of 1920 * 12 / 8 = 2880 bytes give 3133440. A
    // bottom-up picture has a negative height, hence the absolute value.
    if (size == 0 || size > MAXDWORD) {
        return E_UNEXPECTED;
    }
    pStreamInfo->cbSize = static_cast<DWORD>(size);
    USHORT minimum = 0, suggested = 0;
    QuerySurfaceCount(pStreamInfo->cbSize, &minimum, &suggested);
    return S_OK;
}

STDMETHODIMP CMFH265EncVideo::GetOutputStreamInfo(DWORD dwOutputStreamID, MFT_OUTPUT_STREAM_INFO* pStreamInfo)
{
    if (!pStreamInfo) {
        return E_POINTER;
    }
    Guard lock(m_csTransform);
    if (dwOutputStreamID != 0) {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    // No flag says that the transform provides samples, so the host allocates the output buffer
    // and needs cbSize to do it.
    pStreamInfo->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER |
                           MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE;
    pStreamInfo->cbSize = 0;
    pStreamInfo->cbAlignment = 16;
    // Without an output type the flags and alignment are valid already, and cbSize is 0.
    if (!m_pOutputType) {
        return S_OK;
    }
    if (!GetBitmapInfoHeader(&m_OutputAM)) {
        return E_FAIL;
    }
    // The committed picture is the offered one, so the size is never 0.
    pStreamInfo->cbSize = OutputSampleSize(m_OutputAM);
    return pStreamInfo->cbSize ? S_OK : E_UNEXPECTED;
}

HRESULT CMFH265EncVideo::CopyCommittedType(DWORD dwStreamID, IMFMediaType* const& committed,
                                           IMFMediaType** ppType)
{
    if (!ppType) {
        return E_POINTER;
    }
    // Taken before the committed pointer is tested: it is a reference to the member, which another
    // thread could release or replace until the lock is held.
    Guard lock(m_csTransform);
    if (dwStreamID != 0) {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    if (!committed) {
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    }
    // The host gets its own copy, so changing attributes on it cannot alter the type the transform
    // is working with.
    IMFMediaType* copy = nullptr;
    HRESULT hr = MFCreateMediaType(&copy);
    // If the attributes cannot be copied, the half-filled type is released and *ppType becomes
    // null.
    if (SUCCEEDED(hr) && FAILED(hr = committed->CopyAllItems(copy))) {
        copy->Release();
        copy = nullptr;
    }
    *ppType = copy;
    return hr;
}

STDMETHODIMP CMFH265EncVideo::GetInputCurrentType(DWORD dwInputStreamID, IMFMediaType** ppType)
{
    return CopyCommittedType(dwInputStreamID, m_pInputType, ppType);
}

STDMETHODIMP CMFH265EncVideo::GetOutputCurrentType(DWORD dwOutputStreamID, IMFMediaType** ppType)
{
    return CopyCommittedType(dwOutputStreamID, m_pOutputType, ppType);
}

// Events

STDMETHODIMP CMFH265EncVideo::GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent)
{
    IMFMediaEventQueue* queue = nullptr;
    {
        // The lock covers only fetching the pointer and adding a reference. GetEvent on the queue
        // may block until an event arrives, and QueueEvent needs this same lock, so waiting while
        // holding it could keep that event from ever being queued.
        Guard lock(m_csTransform);
        queue = m_pEventQueue;
        if (!queue) {
            return MF_E_SHUTDOWN;
        }
        queue->AddRef();
    }
    const HRESULT hr = queue->GetEvent(dwFlags, ppEvent);
    queue->Release();
    return hr;
}

STDMETHODIMP CMFH265EncVideo::BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState)
{
    // This call only registers the callback and returns, so it can keep the lock throughout.
    Guard lock(m_csTransform);
    return m_pEventQueue ? m_pEventQueue->BeginGetEvent(pCallback, punkState) : MF_E_SHUTDOWN;
}

STDMETHODIMP CMFH265EncVideo::EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent)
{
    Guard lock(m_csTransform);
    return m_pEventQueue ? m_pEventQueue->EndGetEvent(pResult, ppEvent) : MF_E_SHUTDOWN;
}

STDMETHODIMP CMFH265EncVideo::QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                         const PROPVARIANT* pvValue)
{
    // The lock is recursive, so a method that already holds it can report through NotifyError.
    Guard lock(m_csTransform);
    return m_pEventQueue ? m_pEventQueue->QueueEventParamVar(met, guidExtendedType, hrStatus, pvValue)
                         : MF_E_SHUTDOWN;
}

void CMFH265EncVideo::NotifyError(MediaEventType met, HRESULT hr)
{
    QueueEvent(met, GUID_NULL, hr, nullptr);
}

STDMETHODIMP CMFH265EncVideo::GetPages(CAUUID* pPages)
{
    if (!pPages) {
        return E_POINTER;
    }
    // The count is cleared first so that a failed allocation leaves an empty list.
    pPages->cElems = 0;
    // The caller frees the array with CoTaskMemFree, so it has to come from the COM allocator.
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
    if (!pPages->pElems) {
        return E_OUTOFMEMORY;
    }
    pPages->cElems = 2;
    pPages->pElems[0] = CLSID_KMMFH265EncoderProperties;
    pPages->pElems[1] = CLSID_KMMFH265EncoderAbout;
    return S_OK;
}

STDMETHODIMP CMFH265EncVideo::get_Capability(eH265CAPABILITY* pVal)
{
    if (!pVal) {
        return E_POINTER;
    }
    // The answer describes the session at the time of the call and may differ in a later one.
    Guard lock(m_csTransform);
    *pVal = IsHardwareSession() ? H265CAPABILITY_QUICKSYNC : H265CAPABILITY_SOFTWARE;
    TracePrintf("\n265E.get_Capability: returning %x", static_cast<unsigned>(*pVal));
    return S_OK;
}

STDMETHODIMP CMFH265EncVideo::SetParams(const VideoEncoderParams* pParams)
{
    // The engine's method is named explicitly; an unqualified call would come straight back here.
    Guard lock(m_csTransform);
    return CMFMediaSDKEncVideoFilter::SetParams(pParams);
}

STDMETHODIMP CMFH265EncVideo::GetParams(VideoEncoderParams* pParams)
{
    Guard lock(m_csTransform);
    return CMFMediaSDKEncVideoFilter::GetParams(pParams);
}

STDMETHODIMP CMFH265EncVideo::GetStatistics(VideoEncoderStatistics* pStatistics)
{
    Guard lock(m_csTransform);
    return CMFMediaSDKEncVideoFilter::GetStatistics(pStatistics);
}
