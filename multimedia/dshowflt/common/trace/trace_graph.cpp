// Tracing of DirectShow graphs, filters and pins.
#include <windows.h>

#include <dshow.h>

#include "common/trace/names.h"
#include "common/trace/trace.h"

void TraceFilterInfo(const char* label, IBaseFilter* pFilter)
{
    TracePrintf("\nTraceFilterInfo: %s - %s", label ? label : "", GetFilterInfoText(pFilter));
}

void TracePinInfo(const char* label, IPin* pPin)
{
    TracePrintf("\n%s: %s", label ? label : "", GetPinInfoText(pPin));
}

void TraceGraph(const char* label, IFilterGraph* pGraph)
{
    if (!(g_dwTraceFlags & TRACE_ENABLED) || !pGraph) {
        return;
    }
    label = label ? label : "";
    TracePrintf("\nTraceGraph: %s - Filters:", label);
    IEnumFilters* filters = nullptr;
    HRESULT hr = pGraph->EnumFilters(&filters);
    if (FAILED(hr)) {
        TracePrintf("\nTraceGraph: %s - EnumFilters failed %s", label, GetHResultName(hr));
        return;
    }
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        TraceFilterInfo(label, filter);
        filter->Release();
    }
    filters->Release();
}

void TraceContainingGraph(const char* label, IPin* pPin)
{
    if (!(g_dwTraceFlags & TRACE_ENABLED) || !pPin) {
        return;
    }
    label = label ? label : "";
    PIN_INFO pin{};
    HRESULT hr = pPin->QueryPinInfo(&pin);
    if (FAILED(hr)) {
        TracePrintf("\nTraceContainingGraph: %s. Error %s calling QueryPinInfo", label, GetHResultName(hr));
        return;
    }
    if (!pin.pFilter) {
        TracePrintf("\nTraceContainingGraph: %s: Pin Name=%ls. pFilter=NULL", label, pin.achName);
        return;
    }
    FILTER_INFO filter{};
    hr = pin.pFilter->QueryFilterInfo(&filter);
    if (FAILED(hr)) {
        TracePrintf("\nTraceContainingGraph: %s. PinName=%ls, Error %s calling pFilter->QueryFilterInfo",
                    label, pin.achName, GetHResultName(hr));
    } else if (!filter.pGraph) {
        TracePrintf("\nTraceContainingGraph: %s. PinName=%ls, FilterName=%ls, pGraph=NULL", label,
                    pin.achName, filter.achName);
    } else {
        TracePrintf("\nTraceContainingGraph: %s. PinName=%ls, FilterName=%ls", label, pin.achName,
                    filter.achName);
        TraceGraph("TraceContainingGraph", filter.pGraph);
        filter.pGraph->Release();
    }
    pin.pFilter->Release();
}
