// Walks over DirectShow graphs and queries of their pins and filters. Windows only; every interface obtained
// is released again.
#pragma once

#include <windows.h>

#include <dshow.h>

// The encoding engines' IAboutProperty as this library knows it: its identifier and its one method. The name
// it hands out stays the engine's own.
struct IEngineAboutProperty : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* pName) = 0;
};
inline constexpr IID IID_IEngineAboutProperty = {
    0x6f3c0a54, 0x2b7e, 0x4d1a, {0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0, 0x61}};

BOOL GraphHasNamedFilter(IFilterGraph* pGraph);
BOOL GraphHasFilterClass(IFilterGraph* pGraph);
BOOL GraphHasFilterClsid(IFilterGraph* pGraph, REFCLSID clsid);

HRESULT GetPinFrameRate(IPin* pPin, double* pFramesPerSecond);
HRESULT GetFilterFrameRate(IBaseFilter* pFilter, double* pFramesPerSecond);
// 1 video, 2 audio, 3 another type, 0 not connected.
int GetPinMediaKind(IPin* pPin);
// 1 Video Mixing Renderer 7, 2 Enhanced Video Renderer, 3 Overlay Mixer, 4 Video Renderer, 0 otherwise.
int GetRendererKind(IPin* pPin);
HRESULT GetPinFilterClsid(IPin* pPin, CLSID* pClsid);
BSTR GetPinFilterName(IPin* pPin);
BOOL IsPinOfFilterNamed(IPin* pPin, const WCHAR* name);
// The engine's own name, else the registered name of the object's class, else its filter name, else "KOVA
// Multimedia Component" (then 1).
HRESULT GetComponentName(IUnknown* pObject, WCHAR* pName, int size);
HRESULT GetFilterNameAndClsid(IBaseFilter* pFilter, WCHAR* pText, int size);

// A connection downstream of a pin: the output pin, its peer and the peer's filter, each referenced.
struct PIN_CONNECTION {
    IPin* pOutput;
    IPin* pInput;
    IBaseFilter* pInputFilter;
};
constexpr int MAX_PIN_CONNECTIONS = 16384;
// Every connected output pin of the filter and, recursively, of the filters downstream of it.
HRESULT CollectDownstreamConnections(IBaseFilter* pFilter, PIN_CONNECTION* pConnections, int capacity,
                                     int* pCount);
HRESULT DisconnectConnections(PIN_CONNECTION* pConnections, int count);
// The first connection is made with the given type, if any.
HRESULT ReconnectConnections(IGraphBuilder* pGraph, PIN_CONNECTION* pConnections, int count,
                             const AM_MEDIA_TYPE* pFirstType);
void ReleaseConnections(PIN_CONNECTION* pConnections, int count);
HRESULT ReconnectWithMediaType(IGraphBuilder* pGraph, IPin* pPin, const AM_MEDIA_TYPE* pType);

HRESULT QueryServiceFromSite(IUnknown* pObject, REFGUID service, REFIID riid, void** ppv);
HRESULT ConvertMediaTimeToFrame(IMediaSeeking* pSeeking, LONGLONG time, LONGLONG* pFrame);
