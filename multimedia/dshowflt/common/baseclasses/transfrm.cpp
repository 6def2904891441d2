/*
 * Takes each media sample from the input pin, transforms it into a fresh output sample and
 * delivers that to the next filter. The pins take locks and check the connection where needed,
 * then call virtual methods of the filter, which is where a derived class plugs in. Connecting
 * starts with the input: the output pin refuses a peer, and offers no types, until the input is
 * connected. Pause from the stopped state calls StartStreaming and Stop pairs it with
 * StopStreaming, both only while the two pins are connected. Where both locks are needed, the
 * filter lock is taken before the receive lock.
 */
#include "common/baseclasses/transfrm.h"

#include <cwchar>
#include <new>

namespace {

// The copy comes from the COM task allocator because the caller of QueryId frees it with
// CoTaskMemFree. The size counts the terminating NUL: "In" takes (2 + 1) * 2 = 6 bytes.
HRESULT CopyId(LPCWSTR id, LPWSTR* out)
{
    if (!out) {
        return E_POINTER;
    }
    size_t bytes = (wcslen(id) + 1) * sizeof(WCHAR);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out) {
        return E_OUTOFMEMORY;
    }
    memcpy(*out, id, bytes);
    return S_OK;
}

}  // namespace

// ---- CTransformFilter

CTransformFilter::CTransformFilter(const WCHAR* pName, IUnknown* pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid)
{}

CTransformFilter::~CTransformFilter()
{
    // The pins were given the address of m_csFilter, so they go here in the body, before the
    // members are destroyed. Either pointer may be null if GetPin never ran.
    delete m_pInput;
    delete m_pOutput;
}

int CTransformFilter::GetPinCount()
{
    return 2;
}

// Creates both pins on the first call, whichever index is asked for. They exist together or not at
// all, which is why other methods test only m_pInput before using m_pOutput. The returned pointer
// carries no added reference.
CBasePin* CTransformFilter::GetPin(int n)
{
    HRESULT hr = S_OK;
    if (!m_pInput) {
        m_pInput = new (std::nothrow) CTransformInputPin(L"Transform input pin", this, &hr, L"XForm In");
        if (!m_pInput) {
            return nullptr;
        }
        m_pOutput = new (std::nothrow) CTransformOutputPin(L"Transform output pin", this, &hr, L"XForm Out");
        if (!m_pOutput) {
            // Dropping the input pin as well keeps the pair complete and lets a later call try
            // again.
            delete m_pInput;
            m_pInput = nullptr;
            return nullptr;
        }
    }
    return n == 0 ? static_cast<CBasePin*>(m_pInput) : n == 1 ? static_cast<CBasePin*>(m_pOutput) : nullptr;
}

// The ids must match what the pins' QueryId returns, "In" and "Out", not the names "XForm In" and
// "XForm Out" given to their constructors.
STDMETHODIMP CTransformFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (!Id || !ppPin) {
        return E_POINTER;
    }
    CBasePin* pin = wcscmp(Id, L"In") == 0 ? GetPin(0) : wcscmp(Id, L"Out") == 0 ? GetPin(1) : nullptr;
    *ppPin = pin;
    if (!pin) {
        return VFW_E_NOT_FOUND;
    }
    // COM rules make the caller the owner of a returned interface, while GetPin hands out a bare
    // pointer.
    pin->AddRef();
    return S_OK;
}

// Stops in the reverse direction of Pause. If StopStreaming fails, the state stays as it was and
// the error is returned.
STDMETHODIMP CTransformFilter::Stop()
{
    CAutoLock filterLock(&m_csFilter);
    if (m_State == State_Stopped) {
        return S_OK;
    }
    // Without both connections Pause never called StartStreaming, so there is no streaming to end
    // and only the state changes.
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
        return S_OK;
    }
    // The input refuses samples first, so that the receive lock is soon free.
    m_pInput->Inactive();
    // Waits for a Receive in progress to finish, so the output pin and the streaming resources are
    // not taken away beneath it.
    CAutoLock receiveLock(&m_csReceive);
    m_pOutput->Inactive();
    HRESULT hr = StopStreaming();
    if (SUCCEEDED(hr)) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
    }
    return hr;
}

// Reached from stopped and from running; only the first starts streaming. The base class's Pause,
// which activates the pins, is called only when both pins are connected.
STDMETHODIMP CTransformFilter::Pause()
{
    CAutoLock filterLock(&m_csFilter);
    HRESULT hr = S_OK;
    if (m_State == State_Paused) {
        return S_OK;
    }
    if (!m_pInput || !m_pInput->IsConnected()) {
        // Nothing will come: the stream ends at once downstream.
        if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
            // The flag keeps a second end of stream from being sent if one already went out since
            // the last stop.
            m_pOutput->DeliverEndOfStream();
            m_bEOSDelivered = TRUE;
        }
        m_State = State_Paused;
        return S_OK;
    }
    if (!m_pOutput->IsConnected()) {
        m_State = State_Paused;
        return S_OK;
    }
    // Remembered now because CBaseFilter::Pause changes m_State, and the failure path below must
    // know whether this call started the streaming.
    const bool starting = m_State == State_Stopped;
    if (starting) {
        // The lock covers StartStreaming only and is released before the pins are activated.
        CAutoLock receiveLock(&m_csReceive);
        hr = StartStreaming();
    }
    if (SUCCEEDED(hr)) {
        hr = CBaseFilter::Pause();
        if (FAILED(hr) && starting) {
            // A pin could not become active and the filter stays stopped, so streaming stops again: no
            // later Stop would find anything to stop.
            m_pInput->Inactive();
            // Same order as in Stop: the input goes inactive first, then the receive lock is
            // taken, then the output is shut down.
            CAutoLock receiveLock(&m_csReceive);
            m_pOutput->Inactive();
            StopStreaming();
        }
    }
    // A new run starts with no skipped sample, and the quality event may be sent once more.
    m_bSampleSkipped = FALSE;
    m_bQualityChanged = FALSE;
    return hr;
}

HRESULT CTransformFilter::NotifyGraphOnError(HRESULT hr)
{
    if (m_pInput) {
        // Set before the graph hears of the error, so the input pin already refuses further
        // samples when the graph reacts.
        m_pInput->SetRunTimeError(TRUE);
    }
    NotifyGraphOfError(hr);
    if (m_pOutput) {
        // Downstream filters would otherwise wait for data that no longer comes.
        m_pOutput->DeliverEndOfStream();
        m_bEOSDelivered = TRUE;
    }
    return hr;
}

// A derived class overrides this, or overrides Receive so that it is never reached.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*)
{
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::StartStreaming()
{
    ClearPendingErrors();
    return S_OK;
}

HRESULT CTransformFilter::StopStreaming()
{
    return S_OK;
}

// S_FALSE says that the quality message was not acted on here.
HRESULT CTransformFilter::AlterQuality(Quality)
{
    return S_FALSE;
}

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*)
{
    return S_OK;
}

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION)
{
    return S_OK;
}

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

// Gets an empty output buffer and copies the input sample's timing and flags onto it. On success
// the caller owns one reference to the sample. It reads the input pin's sample properties, so it
// is valid only while a sample is being received.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample)
{
    AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    // After a dropped sample the allocator is told that the previous frame was skipped, and the
    // discontinuity flag below tells the downstream filter.
    DWORD flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
    if (!(props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT)) {
        flags |= AM_GBF_NOTASYNCPOINT;
    }
    IMediaSample* out = nullptr;
    bool timed = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
    // Times are passed only where the input flags mark them valid; a null pointer stands for an
    // unknown time.
    HRESULT hr = m_pOutput->GetDeliveryBuffer(
        &out, timed ? &props->tStart : nullptr,
        props->dwSampleFlags & AM_SAMPLE_STOPVALID ? &props->tStop : nullptr, flags);
    *ppOutSample = out;
    if (FAILED(hr)) {
        return hr;
    }
    if (timed) {
        out->SetTime(&props->tStart, props->dwSampleFlags & AM_SAMPLE_STOPVALID ? &props->tStop : nullptr);
    }
    out->SetSyncPoint((props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0);
    out->SetPreroll((props->dwSampleFlags & AM_SAMPLE_PREROLL) != 0);
    out->SetDiscontinuity((props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0 || m_bSampleSkipped);
    LONGLONG mediaStart = 0, mediaEnd = 0;
    // Media times are optional, so they are copied only when the input sample has them.
    if (pSample->GetMediaTime(&mediaStart, &mediaEnd) == S_OK) {
        out->SetMediaTime(&mediaStart, &mediaEnd);
    }
    return S_OK;
}

// Called with the receive lock held by the input pin. Transform's result picks the path: a failure
// aborts, S_OK delivers, and another success code such as S_FALSE drops the sample and still
// returns success upstream.
HRESULT CTransformFilter::Receive(IMediaSample* pSample)
{
    AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    // Samples of other streams, such as control data, go downstream untouched.
    if (props->dwStreamId != AM_STREAM_MEDIA) {
        return m_pOutput->Deliver(pSample);
    }
    IMediaSample* out = nullptr;
    HRESULT hr = InitializeOutputSample(pSample, &out);
    if (FAILED(hr)) {
        return hr;
    }
    hr = Transform(pSample, out);
    if (FAILED(hr)) {
        hr = AbortByThisFilter(hr);
    } else if (hr == S_OK) {
        // Anything but S_OK from downstream is the downstream filter's to report.
        hr = AbortByDownstreamFilter(m_pOutput->Deliver(out));
        m_bSampleSkipped = FALSE;
    } else {
        // The transform dropped the sample: tell the graph once that quality changed.
        m_bSampleSkipped = TRUE;
        // One event for each run is enough; Pause resets the flag.
        if (!m_bQualityChanged) {
            NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
            m_bQualityChanged = TRUE;
        }
        hr = S_OK;
    }
    // Gives back the reference from GetDeliveryBuffer on each path, delivered or not. A downstream
    // filter that keeps the sample holds its own reference.
    out->Release();
    return OnError(hr);
}

HRESULT CTransformFilter::EndOfStream()
{
    HRESULT hr = m_pOutput ? m_pOutput->DeliverEndOfStream() : S_OK;
    m_bEOSDelivered = TRUE;
    return hr;
}

HRESULT CTransformFilter::BeginFlush()
{
    return m_pOutput ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CTransformFilter::EndFlush()
{
    return m_pOutput ? m_pOutput->DeliverEndFlush() : S_OK;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    ClearPendingErrors();
    return m_pOutput ? m_pOutput->DeliverNewSegment(tStart, tStop, dRate) : S_OK;
}

// ---- CTransformInputPin

CTransformInputPin::CTransformInputPin(const WCHAR* pObjectName, CTransformFilter* pTransformFilter,
                                       HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter)
{}

STDMETHODIMP CTransformInputPin::QueryId(LPWSTR* Id)
{
    return CopyId(L"In", Id);
}

// The filter's hook may veto a peer before the base class looks at it; the output pin works the
// same way.
HRESULT CTransformInputPin::CheckConnect(IPin* pPin)
{
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
    return FAILED(hr) ? hr : CBaseInputPin::CheckConnect(pPin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

// The hook runs first, so its failure keeps the base class from completing the connection.
HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
    return FAILED(hr) ? hr : CBaseInputPin::CompleteConnect(pReceivePin);
}

// Only S_OK accepts a type; S_FALSE from CheckInputType refuses it too. With the output already
// connected, the new input type must also transform into the type in use there.
HRESULT CTransformInputPin::CheckMediaType(const CMediaType* mtIn)
{
    HRESULT hr = m_pTransformFilter->CheckInputType(mtIn);
    if (hr != S_OK) {
        return hr;
    }
    CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    if (output && output->IsConnected()) {
        return m_pTransformFilter->CheckTransform(mtIn, &output->CurrentMediaType());
    }
    return S_OK;
}

// The base class stores the type first, so the filter's hook can already read it from the pin.
HRESULT CTransformInputPin::SetMediaType(const CMediaType* mt)
{
    HRESULT hr = CBasePin::SetMediaType(mt);
    return FAILED(hr) ? hr : m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
}

STDMETHODIMP CTransformInputPin::EndOfStream()
{
    // Waits for the sample in work, so the end of stream cannot overtake it.
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CheckStreaming();
    return hr == S_OK ? m_pTransformFilter->EndOfStream() : hr;
}

// Takes the filter lock and not the receive lock: a Receive blocked downstream may hold that one,
// and this flush is what frees it. The input begins refusing samples before the flush is passed
// on.
STDMETHODIMP CTransformInputPin::BeginFlush()
{
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    HRESULT hr = CBaseInputPin::BeginFlush();
    return FAILED(hr) ? hr : m_pTransformFilter->BeginFlush();
}

// Opposite order to BeginFlush: downstream leaves its flush first, and only then does the input
// accept samples, so no new sample meets a filter still flushing.
STDMETHODIMP CTransformInputPin::EndFlush()
{
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    HRESULT hr = m_pTransformFilter->EndFlush();
    return FAILED(hr) ? hr : CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CBasePin::NewSegment(tStart, tStop, dRate);
    return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

// The base class checks the streaming state and fills in the sample properties that the filter's
// Receive reads. A result other than S_OK, such as S_FALSE during a flush, returns without a
// transform.
STDMETHODIMP CTransformInputPin::Receive(IMediaSample* pSample)
{
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    return hr == S_OK ? m_pTransformFilter->Receive(pSample) : hr;
}

// ---- CTransformOutputPin

CTransformOutputPin::CTransformOutputPin(const WCHAR* pObjectName, CTransformFilter* pTransformFilter,
                                         HRESULT* phr, LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter)
{}

STDMETHODIMP CTransformOutputPin::QueryId(LPWSTR* Id)
{
    return CopyId(L"Out", Id);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin)
{
    // Without an input type there is nothing to offer.
    if (!m_pTransformFilter->m_pInput->IsConnected()) {
        return E_UNEXPECTED;
    }
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
    return FAILED(hr) ? hr : CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

// The base class settles the allocator in this step and so calls DecideBufferSize; the filter's
// hook has run by then.
HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
    return FAILED(hr) ? hr : CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp)
{
    return m_pTransformFilter->DecideBufferSize(pAlloc, pProp);
}

// An output type can be judged only against the input type in use, so an unconnected input refuses
// every type.
HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mtOut)
{
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (!input->IsConnected()) {
        return E_INVALIDARG;
    }
    return m_pTransformFilter->CheckTransform(&input->CurrentMediaType(), mtOut);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CBasePin::SetMediaType(pmt);
    return FAILED(hr) ? hr : m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (!m_pTransformFilter->m_pInput->IsConnected()) {
        return E_UNEXPECTED;
    }
    return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}
