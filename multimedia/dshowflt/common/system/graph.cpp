#include "common/system/graph.h"

#include <servprov.h>

#include <cwchar>
#include <new>

#include "common/baseclasses/mtype.h"
#include "common/media/mediatype.h"
#include "common/system/registration.h"
#include "common/trace/names.h"

namespace {

// The graph members that the graph tests look for.
const CLSID kMarkedFilters[2] = {
    {0x4b1e3f01, 0x9c2a, 0x4f6e, {0x8d, 0x51, 0x2a, 0x70, 0x11, 0x6c, 0x3e, 0x10}},
    {0x4b1e3f01, 0x9c2a, 0x4f6e, {0x8d, 0x51, 0x2a, 0x70, 0x11, 0x6c, 0x3e, 0x11}},
};
const WCHAR kMarkedFilterName[] = L"KOVA Stream Monitor";

const CLSID kVmr7 = {0xb87beb7b, 0x8d29, 0x423f, {0xae, 0x4d, 0x65, 0x82, 0xc1, 0x01, 0x75, 0xac}};
const CLSID kEvr = {0xfa10746c, 0x9b63, 0x4b6c, {0xbc, 0x49, 0xfc, 0x30, 0x0e, 0xa5, 0xf2, 0x56}};
const CLSID kOverlayMixer = {0xcd8743a1, 0x3736, 0x11d0, {0x9e, 0x69, 0x00, 0xc0, 0x4f, 0xd7, 0xc1, 0x5b}};
const CLSID kVideoRenderer = {0x70e102b0, 0x5556, 0x11ce, {0x97, 0xc0, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};

// Calls `visit` for each filter of a graph until it answers true.
template <typename Visit>
bool AnyFilter(IFilterGraph* graph, Visit visit)
{
    IEnumFilters* filters = nullptr;
    if (!graph || FAILED(graph->EnumFilters(&filters))) {
        return false;
    }
    bool found = false;
    IBaseFilter* filter = nullptr;
    while (!found && filters->Next(1, &filter, nullptr) == S_OK) {
        found = visit(filter);
        filter->Release();
    }
    filters->Release();
    return found;
}

IBaseFilter* PinFilter(IPin* pin)
{
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info))) {
        return nullptr;
    }
    return info.pFilter;
}

}  // namespace

BOOL GraphHasNamedFilter(IFilterGraph* pGraph)
{
    IBaseFilter* filter = nullptr;
    if (!pGraph || FAILED(pGraph->FindFilterByName(kMarkedFilterName, &filter)) || !filter) {
        return FALSE;
    }
    filter->Release();
    return TRUE;
}

BOOL GraphHasFilterClsid(IFilterGraph* pGraph, REFCLSID clsid)
{
    return AnyFilter(pGraph, [&](IBaseFilter* filter) {
        CLSID id;
        return SUCCEEDED(filter->GetClassID(&id)) && id == clsid;
    });
}

BOOL GraphHasFilterClass(IFilterGraph* pGraph)
{
    return GraphHasFilterClsid(pGraph, kMarkedFilters[0]) || GraphHasFilterClsid(pGraph, kMarkedFilters[1]);
}

HRESULT GetPinFrameRate(IPin* pPin, double* pFramesPerSecond)
{
    if (!pPin || !pFramesPerSecond) {
        return E_POINTER;
    }
    AM_MEDIA_TYPE type{};
    if (SUCCEEDED(pPin->ConnectionMediaType(&type))) {
        double rate = GetFrameRate(&type);
        FreeMediaType(type);
        if (rate > 0) {
            *pFramesPerSecond = rate;
            return S_OK;
        }
    }
    PIN_DIRECTION direction;
    if (FAILED(pPin->QueryDirection(&direction))) {
        return E_FAIL;
    }
    if (direction == PINDIR_OUTPUT) {
        IBaseFilter* filter = PinFilter(pPin);
        if (!filter) {
            return E_FAIL;
        }
        HRESULT hr = GetFilterFrameRate(filter, pFramesPerSecond);
        filter->Release();
        return hr;
    }
    IPin* peer = nullptr;
    if (FAILED(pPin->ConnectedTo(&peer)) || !peer) {
        return VFW_E_NOT_CONNECTED;
    }
    HRESULT hr = GetPinFrameRate(peer, pFramesPerSecond);
    peer->Release();
    return hr;
}

HRESULT GetFilterFrameRate(IBaseFilter* pFilter, double* pFramesPerSecond)
{
    if (!pFilter || !pFramesPerSecond) {
        return E_POINTER;
    }
    IEnumPins* pins = nullptr;
    if (FAILED(pFilter->EnumPins(&pins))) {
        return E_FAIL;
    }
    HRESULT result = E_FAIL;
    IPin* pin = nullptr;
    while (FAILED(result) && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT &&
            GetPinMediaKind(pin) == 1) {
            result = GetPinFrameRate(pin, pFramesPerSecond);
        }
        pin->Release();
    }
    pins->Release();
    return result;
}

int GetPinMediaKind(IPin* pPin)
{
    AM_MEDIA_TYPE type{};
    if (!pPin || FAILED(pPin->ConnectionMediaType(&type))) {
        return 0;
    }
    int kind = type.majortype == MEDIATYPE_Video ? 1 : type.majortype == MEDIATYPE_Audio ? 2 : 3;
    FreeMediaType(type);
    return kind;
}

int GetRendererKind(IPin* pPin)
{
    CLSID clsid;
    if (FAILED(GetPinFilterClsid(pPin, &clsid))) {
        return 0;
    }
    return clsid == kVmr7            ? 1
           : clsid == kEvr           ? 2
           : clsid == kOverlayMixer  ? 3
           : clsid == kVideoRenderer ? 4
                                     : 0;
}

HRESULT GetPinFilterClsid(IPin* pPin, CLSID* pClsid)
{
    if (!pClsid) {
        return E_POINTER;
    }
    IBaseFilter* filter = PinFilter(pPin);
    if (!filter) {
        return E_FAIL;
    }
    HRESULT hr = filter->GetClassID(pClsid);
    filter->Release();
    return hr;
}

BSTR GetPinFilterName(IPin* pPin)
{
    IBaseFilter* filter = PinFilter(pPin);
    if (!filter) {
        return nullptr;
    }
    FILTER_INFO info{};
    BSTR name = nullptr;
    if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
        name = SysAllocString(info.achName);
        if (info.pGraph) {
            info.pGraph->Release();
        }
    }
    filter->Release();
    return name;
}

BOOL IsPinOfFilterNamed(IPin* pPin, const WCHAR* name)
{
    BSTR filterName = GetPinFilterName(pPin);
    BOOL same = filterName && name && wcscmp(filterName, name) == 0;
    SysFreeString(filterName);
    return same;
}

HRESULT GetComponentName(IUnknown* pObject, WCHAR* pName, int size)
{
    if (!pName || size <= 0) {
        return E_POINTER;
    }
    pName[0] = 0;
    IEngineAboutProperty* about = nullptr;
    if (pObject &&
        SUCCEEDED(pObject->QueryInterface(IID_IEngineAboutProperty, reinterpret_cast<void**>(&about)))) {
        BSTR name = nullptr;
        HRESULT hr = about->GetName(&name);
        about->Release();
        if (SUCCEEDED(hr) && name && name[0]) {
            wcsncpy(pName, name, size - 1);
            pName[size - 1] = 0;
            return S_OK;
        }
    }
    IPersist* persist = nullptr;
    if (pObject && SUCCEEDED(pObject->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)))) {
        CLSID clsid;
        BOOL named = SUCCEEDED(persist->GetClassID(&clsid)) && GetClsidName(clsid, pName, size);
        persist->Release();
        if (named) {
            return S_OK;
        }
    }
    IBaseFilter* filter = nullptr;
    if (pObject && SUCCEEDED(pObject->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)))) {
        FILTER_INFO info{};
        HRESULT hr = filter->QueryFilterInfo(&info);
        filter->Release();
        if (SUCCEEDED(hr)) {
            if (info.pGraph) {
                info.pGraph->Release();
            }
            if (info.achName[0]) {
                wcsncpy(pName, info.achName, size - 1);
                pName[size - 1] = 0;
                return S_OK;
            }
        }
    }
    wcsncpy(pName, L"KOVA Multimedia Component", size - 1);
    pName[size - 1] = 0;
    return S_FALSE;
}

HRESULT GetFilterNameAndClsid(IBaseFilter* pFilter, WCHAR* pText, int size)
{
    if (!pText || size <= 0) {
        return E_POINTER;
    }
    FILTER_INFO info{};
    const WCHAR* name = L"Bad Filter";
    if (pFilter && SUCCEEDED(pFilter->QueryFilterInfo(&info))) {
        if (info.pGraph) {
            info.pGraph->Release();
        }
        name = info.achName;
    }
    WCHAR clsidText[40] = L"";
    CLSID clsid;
    if (pFilter && SUCCEEDED(pFilter->GetClassID(&clsid))) {
        StringFromGUID2(clsid, clsidText, 40);
    }
    int written = _snwprintf(pText, size, L"%ls %ls", name, clsidText);
    pText[size - 1] = 0;
    return written < 0 || written >= size ? S_FALSE : S_OK;
}

HRESULT CollectDownstreamConnections(IBaseFilter* pFilter, PIN_CONNECTION* pConnections, int capacity,
                                     int* pCount)
{
    if (!pFilter || !pConnections || !pCount) {
        return E_POINTER;
    }
    IEnumPins* pins = nullptr;
    if (FAILED(pFilter->EnumPins(&pins))) {
        return E_FAIL;
    }
    HRESULT result = S_OK;
    IPin* pin = nullptr;
    for (HRESULT next; (next = pins->Next(1, &pin, nullptr)) != S_FALSE;) {
        if (next == VFW_E_ENUM_OUT_OF_SYNC) {
            pins->Reset();
            continue;
        }
        if (FAILED(next)) {
            break;
        }
        PIN_DIRECTION direction;
        IPin* peer = nullptr;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
            SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
            if (*pCount >= capacity) {
                peer->Release();
                pin->Release();
                result = E_OUTOFMEMORY;
                break;
            }
            PIN_CONNECTION& connection = pConnections[(*pCount)++];
            connection = {pin, peer, PinFilter(peer)};
            pin->AddRef();
            if (connection.pInputFilter) {
                result =
                    CollectDownstreamConnections(connection.pInputFilter, pConnections, capacity, pCount);
            }
        }
        pin->Release();
        if (FAILED(result)) {
            break;
        }
    }
    pins->Release();
    return result;
}

HRESULT DisconnectConnections(PIN_CONNECTION* pConnections, int count)
{
    HRESULT result = S_OK;
    for (int i = 0; i < count; ++i) {
        HRESULT out = pConnections[i].pOutput->Disconnect();
        HRESULT in = pConnections[i].pInput->Disconnect();
        if (SUCCEEDED(result)) {
            result = FAILED(out) ? out : in;
        }
    }
    return result;
}

HRESULT ReconnectConnections(IGraphBuilder* pGraph, PIN_CONNECTION* pConnections, int count,
                             const AM_MEDIA_TYPE* pFirstType)
{
    for (int i = 0; i < count; ++i) {
        const AM_MEDIA_TYPE* type = i == 0 ? pFirstType : nullptr;
        HRESULT hr = pGraph->ConnectDirect(pConnections[i].pOutput, pConnections[i].pInput, type);
        if (FAILED(hr)) {
            hr = pGraph->Connect(pConnections[i].pOutput, pConnections[i].pInput);
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

void ReleaseConnections(PIN_CONNECTION* pConnections, int count)
{
    for (int i = 0; i < count; ++i) {
        pConnections[i].pOutput->Release();
        pConnections[i].pInput->Release();
        if (pConnections[i].pInputFilter) {
            pConnections[i].pInputFilter->Release();
        }
    }
}

HRESULT ReconnectWithMediaType(IGraphBuilder* pGraph, IPin* pPin, const AM_MEDIA_TYPE* pType)
{
    if (!pGraph || !pPin) {
        return E_POINTER;
    }
    IMediaControl* control = nullptr;
    pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    OAFilterState state = State_Stopped;
    if (control) {
        control->GetState(0, &state);
        if (state != State_Stopped) {
            control->Stop();
            OAFilterState now = State_Running;
            if (control->GetState(1000, &now) != S_OK || now != State_Stopped) {
                control->Release();
                return VFW_E_NOT_STOPPED;
            }
        }
    }
    auto* connections = new (std::nothrow) PIN_CONNECTION[MAX_PIN_CONNECTIONS];
    if (!connections) {
        if (control) {
            control->Release();
        }
        return E_OUTOFMEMORY;
    }
    // The pin's own connection first, then everything downstream of the filter it leads to.
    int count = 0;
    HRESULT hr = S_OK;
    IPin* peer = nullptr;
    if (SUCCEEDED(pPin->ConnectedTo(&peer)) && peer) {
        connections[count++] = {pPin, peer, PinFilter(peer)};
        pPin->AddRef();
        if (connections[0].pInputFilter) {
            hr = CollectDownstreamConnections(connections[0].pInputFilter, connections, MAX_PIN_CONNECTIONS,
                                              &count);
        }
    }
    if (SUCCEEDED(hr)) {
        hr = DisconnectConnections(connections, count);
    }
    if (SUCCEEDED(hr)) {
        hr = ReconnectConnections(pGraph, connections, count, pType);
    }
    ReleaseConnections(connections, count);
    delete[] connections;
    if (control) {
        if (SUCCEEDED(hr) && state == State_Running) {
            control->Run();
        }
        control->Release();
    }
    return hr;
}

HRESULT QueryServiceFromSite(IUnknown* pObject, REFGUID service, REFIID riid, void** ppv)
{
    if (!pObject || !ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    IServiceProvider* provider = nullptr;
    IObjectWithSite* withSite = nullptr;
    if (SUCCEEDED(pObject->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)))) {
        withSite->GetSite(IID_IServiceProvider, reinterpret_cast<void**>(&provider));
        withSite->Release();
    }
    if (!provider &&
        FAILED(pObject->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider)))) {
        return E_NOINTERFACE;
    }
    HRESULT hr = provider->QueryService(service, riid, ppv);
    provider->Release();
    return hr;
}

HRESULT ConvertMediaTimeToFrame(IMediaSeeking* pSeeking, LONGLONG time, LONGLONG* pFrame)
{
    if (!pSeeking || !pFrame) {
        return E_POINTER;
    }
    return pSeeking->ConvertTimeFormat(pFrame, &TIME_FORMAT_FRAME, time, &TIME_FORMAT_MEDIA_TIME);
}
