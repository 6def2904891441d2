/*
 * Implements the base of a DirectShow filter and the two enumerators that list its pins and a
 * pin's media types. Stop, Pause and Run move the filter between states under m_pLock and pass
 * each change on to the connected pins. The filter holds a reference on its clock but none on the
 * graph or its event sink. Each enumerator keeps its owner alive and remembers the owner's version
 * number, so it can refuse to go on once the list has changed, until Reset. Errors are latched by
 * source, and OnError turns them into a result and a graph event.
 */
#include "common/baseclasses/amfilter.h"

#include "common/baseclasses/errorlatch.h"

#include <cwchar>
#include <new>

#include "common/trace/names.h"
#include "common/trace/trace.h"

namespace {

// The caller owns the copy and frees it with delete[]. Null comes back both for a null name and
// when memory runs out.
WCHAR* CopyName(LPCWSTR name)
{
    if (!name) {
        return nullptr;
    }
    // The count includes the terminator, so the copy below carries it over.
    size_t length = wcslen(name) + 1;
    WCHAR* copy = new (std::nothrow) WCHAR[length];
    if (copy) {
        wmemcpy(copy, name, length);
    }
    return copy;
}

}  // namespace

// ---- CBaseFilter

CBaseFilter::CBaseFilter(const WCHAR* pName, IUnknown* pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk), m_clsid(clsid), m_pLock(pLock)
{}

// For callers that pass a result pointer; it is left untouched, as this constructor has no failure
// to report.
CBaseFilter::CBaseFilter(const WCHAR* pName, IUnknown* pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT*)
    : CBaseFilter(pName, pUnk, pLock, clsid)
{}

// Only the clock is released, because the graph and the sink are held without a reference.
CBaseFilter::~CBaseFilter()
{
    delete[] m_pName;
    if (m_pClock) {
        m_pClock->Release();
    }
}

HRESULT STDMETHODCALLTYPE CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    // IBaseFilter derives from IMediaFilter, and that from IPersist, so one pointer serves all
    // three.
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist) {
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID)
{
    if (!pClsID) {
        return E_POINTER;
    }
    *pClsID = m_clsid;
    return S_OK;
}

// The timeout is ignored: the current state is returned at once, without waiting for a change to
// finish.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* State)
{
    if (!State) {
        return E_POINTER;
    }
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock)
{
    CAutoLock lock(m_pLock);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot destroy it in between. Null is allowed and removes the clock.
    if (pClock) {
        pClock->AddRef();
    }
    if (m_pClock) {
        m_pClock->Release();
    }
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock)
{
    if (!pClock) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    // The caller receives its own reference. With no clock set the call still succeeds and hands
    // back null.
    if (m_pClock) {
        m_pClock->AddRef();
    }
    *pClock = m_pClock;
    return S_OK;
}

// Stopping always goes through: a pin that fails does not keep the others from being deactivated,
// the state becomes stopped regardless, and the first failure is what the caller gets.
STDMETHODIMP CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result)) {
                    result = hr;
                }
            }
        }
    }
    m_State = State_Stopped;
    return result;
}

STDMETHODIMP CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // Pins are activated only when coming from the stopped state; going from running to paused
    // changes nothing but m_State. The first pin that fails ends the call before the state is
    // changed.
    if (m_State == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Active();
                if (FAILED(hr)) {
                    return hr;
                }
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    // Stored before any pin runs, because StreamTime subtracts it. A call while already running
    // only replaces this start time, since the pins are skipped below.
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        // A stopped filter goes through Pause first, so its pins are active before they are told
        // to run. Pause takes m_pLock again, which works because a critical section can be
        // re-entered by the thread that holds it.
        HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (m_State != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Run(tStart);
                if (FAILED(hr)) {
                    return hr;
                }
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

HRESULT CBaseFilter::StreamTime(CRefTime& rtStream)
{
    // Stream time counts from the start given to Run, in units of 100 ns: a clock at 70,000,000
    // with a start of 50,000,000 gives 20,000,000, or 2 seconds. Without a clock there is no time
    // to give.
    if (!m_pClock) {
        return VFW_E_NO_CLOCK;
    }
    REFERENCE_TIME now = 0;
    HRESULT hr = m_pClock->GetTime(&now);
    if (FAILED(hr)) {
        return hr;
    }
    rtStream = now - m_tStart;
    return S_OK;
}

LONG CBaseFilter::GetPinVersion()
{
    return m_PinVersion;
}

// To be called whenever the set of pins changes. Enumerators compare this number with the one they
// stored, so without the call they would go on over an outdated list.
void CBaseFilter::IncrementPinVersion()
{
    InterlockedIncrement(&m_PinVersion);
}

const void* CBaseFilter::GetSetupData()
{
    return nullptr;
}

// The new enumerator takes the current pin count and version, as there is no other enumerator to
// copy from.
STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = new (std::nothrow) CEnumPins(this, nullptr);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (!Id || !ppPin) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        // The identifier is the pin's name, compared with regard to case, and a pin without a name
        // can't be found. The first match wins and is returned with a reference for the caller.
        if (pin && pin->Name() && wcscmp(pin->Name(), Id) == 0) {
            *ppPin = pin;
            pin->AddRef();
            return S_OK;
        }
    }
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (!pInfo) {
        return E_POINTER;
    }
    pInfo->achName[0] = 0;
    if (m_pName) {
        wcsncpy(pInfo->achName, m_pName, MAX_FILTER_NAME - 1);
        // wcsncpy writes no terminator when it fills the whole length, so the last element is set
        // by hand; longer names are cut.
        pInfo->achName[MAX_FILTER_NAME - 1] = 0;
    }
    pInfo->pGraph = m_pGraph;
    // The caller must release pGraph when it is not null. It is null while the filter is in no
    // graph.
    if (m_pGraph) {
        m_pGraph->AddRef();
    }
    return S_OK;
}

// A null pGraph means the filter is leaving its graph, which clears the graph and the sink. The
// graph owns its filters, so a reference back to it would form a cycle and neither would ever be
// freed.
STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    CAutoLock lock(m_pLock);
    m_pGraph = pGraph;
    m_pSink = nullptr;
    if (pGraph) {
        // The sink is the graph itself: held without a reference, like the graph.
        if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&m_pSink)))) {
            // QueryInterface added a reference; giving it back at once leaves the plain pointer
            // described above.
            m_pSink->Release();
        } else {
            m_pSink = nullptr;
        }
    }
    // The old name is freed first and then replaced by a private copy, since the caller's string
    // need not outlive the call. If the copy can't be made the filter has no name, and
    // QueryFilterInfo reports an empty one.
    delete[] m_pName;
    m_pName = CopyName(pName);
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*)
{
    return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    IMediaEventSink* sink = m_pSink;
    if (!sink) {
        return E_NOTIMPL;
    }
    // The graph expects EC_COMPLETE to name the filter that finished, so whatever the caller
    // passed as second parameter is replaced by this filter.
    if (EventCode == EC_COMPLETE) {
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    }
    return sink->Notify(EventCode, EventParam1, EventParam2);
}

BOOL CBaseFilter::IsActive()
{
    CAutoLock lock(m_pLock);
    return m_State == State_Paused || m_State == State_Running;
}

HRESULT CBaseFilter::ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt)
{
    if (!m_pGraph) {
        return E_NOINTERFACE;
    }
    // IFilterGraph2 can reconnect with a given media type. The fallback, Reconnect, has no
    // parameter for one, so pmt is not used there.
    IFilterGraph2* graph2 = nullptr;
    if (SUCCEEDED(m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2)))) {
        HRESULT hr = graph2->ReconnectEx(pPin, pmt);
        graph2->Release();
        return hr;
    }
    return m_pGraph->Reconnect(pPin);
}

// Downstream errors and the filter's own are latched in separate fields, so that OnError can tell
// them apart later and decide whether the graph has to be told.
HRESULT CBaseFilter::AbortByDownstreamFilter(HRESULT hr)
{
    return LatchError(m_hrDownstreamError, hr, E_ABORTED_BY_DOWNSTREAM_FILTER);
}

HRESULT CBaseFilter::AbortByThisFilter(HRESULT hr)
{
    return LatchError(m_hrThisFilterError, hr, E_ABORTED_BY_THIS_FILTER);
}

HRESULT CBaseFilter::OnError(HRESULT hr)
{
    HRESULT error;
    bool own;
    // With nothing latched the caller's hr passes through unchanged. Otherwise the latched error
    // replaces it, and the graph is notified only when own is set.
    if (!TakeLatchedError(m_hrDownstreamError, m_hrThisFilterError, &error, &own)) {
        return hr;
    }
    if (own) {
        NotifyGraphOnError(error);
    }
    return error;
}

HRESULT CBaseFilter::NotifyGraphOnError(HRESULT hr)
{
    return NotifyGraphOfError(hr);
}

// Both latches are cleared together; leaving one set would make a later OnError report an old
// failure.
void CBaseFilter::ClearPendingErrors()
{
    m_hrDownstreamError = S_OK;
    m_hrThisFilterError = S_OK;
}

// Returns hr as it came, so a caller can report and return in one statement. The event is sent
// only if notification is switched on and a sink is known; the error code travels as its first
// parameter.
HRESULT CBaseFilter::NotifyGraphOfError(HRESULT hr)
{
    if (m_bNotifyGraphOfError) {
        TracePrintf("\n\n### NotifyGraphOfError(%p, %ls): hr=%s\n", static_cast<void*>(this),
                    m_pName ? m_pName : L"NULL", GetHResultNameIfTracing(hr));
        if (m_pSink) {
            NotifyEvent(EC_ERRORABORT, hr, 0);
        }
    }
    return hr;
}

// ---- CEnumPins

CEnumPins::CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins) : m_pFilter(pFilter)
{
    // The reference keeps the filter, and with it the pins, alive as long as the enumerator
    // exists.
    m_pFilter->AddRef();
    if (pEnumPins) {
        // A clone takes over the stored version and does not ask the filter for the current one,
        // so it falls out of step exactly when its original does.
        m_Position = pEnumPins->m_Position;
        m_PinCount = pEnumPins->m_PinCount;
        m_Version = pEnumPins->m_Version;
    } else {
        m_PinCount = pFilter->GetPinCount();
        m_Version = pFilter->GetPinVersion();
    }
}

CEnumPins::~CEnumPins()
{
    m_pFilter->Release();
}

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IEnumPins || riid == IID_IUnknown) {
        return GetInterface(static_cast<IEnumPins*>(this), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CEnumPins::Release()
{
    // The count is kept in a local variable because m_cRef no longer exists after delete this.
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        delete this;
    }
    return static_cast<ULONG>(count);
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched)
{
    // A caller asking for more than one pin needs pcFetched to learn how many came; for a single
    // pin the return value already says it.
    if (!ppPins || (cPins > 1 && !pcFetched)) {
        return E_POINTER;
    }
    if (pcFetched) {
        *pcFetched = 0;
    }
    if (AreWeOutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG fetched = 0;
    while (fetched < cPins && m_Position < m_PinCount) {
        // The position moves on even when there is no pin at that index, so gaps are passed over
        // and the loop still ends.
        CBasePin* pin = m_pFilter->GetPin(m_Position++);
        if (!pin) {
            continue;
        }
        ppPins[fetched] = pin;
        pin->AddRef();
        ++fetched;
    }
    if (pcFetched) {
        *pcFetched = fetched;
    }
    // With two pins left and three asked for, two are delivered and the result is S_FALSE.
    return fetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins)
{
    if (AreWeOutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    // A skip past the end is refused as a whole: with three pins and position 2, skipping 2 leaves
    // the position at 2.
    if (cPins > static_cast<ULONG>(m_PinCount - m_Position)) {
        return S_FALSE;
    }
    m_Position += cPins;
    return S_OK;
}

// Works for an outdated enumerator too, and is the way to bring it back into step: it takes the
// current count and version and starts over.
STDMETHODIMP CEnumPins::Reset()
{
    m_Position = 0;
    m_PinCount = m_pFilter->GetPinCount();
    m_Version = m_pFilter->GetPinVersion();
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum)
{
    if (!ppEnum) {
        return E_POINTER;
    }
    if (AreWeOutOfSync()) {
        *ppEnum = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *ppEnum = new (std::nothrow) CEnumPins(m_pFilter, this);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// ---- CEnumMediaTypes

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes) : m_pPin(pPin)
{
    m_pPin->AddRef();
    if (pEnumMediaTypes) {
        m_Position = pEnumMediaTypes->m_Position;
        m_Version = pEnumMediaTypes->m_Version;
    } else {
        // No count is stored here, unlike for pins: the end of the list is found by asking the pin
        // for a type until it gives none.
        m_Version = pPin->GetMediaTypeVersion();
    }
}

CEnumMediaTypes::~CEnumMediaTypes()
{
    m_pPin->Release();
}

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IEnumMediaTypes || riid == IID_IUnknown) {
        return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release()
{
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        delete this;
    }
    return static_cast<ULONG>(count);
}

// Each type handed out is a separate allocation that the caller must free with DeleteMediaType.
STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched)
{
    if (!ppMediaTypes || (cMediaTypes > 1 && !pcFetched)) {
        return E_POINTER;
    }
    if (pcFetched) {
        *pcFetched = 0;
    }
    if (AreWeOutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG fetched = 0;
    while (fetched < cMediaTypes) {
        CMediaType type;
        // Compared with S_OK and not tested with SUCCEEDED, since a pin may signal the end of its
        // list with a success code such as VFW_S_NO_MORE_ITEMS.
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK) {
            break;
        }
        ++m_Position;
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (!copy) {
            // Running out of memory ends the loop early. The types already copied stay with the
            // caller, who sees their number and S_FALSE.
            break;
        }
        ppMediaTypes[fetched++] = copy;
    }
    if (pcFetched) {
        *pcFetched = fetched;
    }
    return fetched == cMediaTypes ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes)
{
    if (AreWeOutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    for (; cMediaTypes > 0; --cMediaTypes) {
        CMediaType type;
        // Each skipped type has to be fetched to know that it exists. Unlike CEnumPins::Skip, a
        // skip past the end therefore leaves the position at the end of the list and not where it
        // began.
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK) {
            return S_FALSE;
        }
        ++m_Position;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
    m_Position = 0;
    // Taking the pin's current version lets an outdated enumerator be used again.
    m_Version = m_pPin->GetMediaTypeVersion();
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum) {
        return E_POINTER;
    }
    // An outdated enumerator can't be cloned, as the copy would be outdated from the start; the
    // output is set to null so the caller has no stale pointer.
    if (AreWeOutOfSync()) {
        *ppEnum = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}
