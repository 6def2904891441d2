// Name texts that ask COM objects, the registry or the window manager.
#include <windows.h>

#include <dshow.h>

#include <cstdio>
#include <cwchar>

#include "common/trace/names.h"
#include "common/trace/names_tables.h"
#include "common/trace/ring.h"
#include "common/trace/trace.h"

namespace {

const char* TimeText(REFERENCE_TIME time)
{
    if (time == 0x7FFFFFFFFFFFFFFFLL) {
        return "MAX_INT64";
    }
    if (time == static_cast<LONGLONG>(0x8000000000000001ULL)) {
        return "MIN_INT64";
    }
    return GetDurationText(time / 10000);
}

}  // namespace

const char* GetWindowMessageName(UINT message)
{
    thread_local TextRing<char, 1, 290> ring;
    const CODE_NAME* row = FindCodeName(message, g_WindowMessageNames, g_nWindowMessageNames);
    if (row) {
        return row->name;
    }
    if (message >= 0xC000 && message <= 0xFFFF) {
        char name[260] = "";
        GetClipboardFormatNameA(message, name, sizeof(name));
        return RingPrintf(ring, "Reg(0x%08X)=%s", message, name);
    }
    return RingPrintf(ring, "0x%08X", message);
}

const char* GetVariantText(const VARIANT* pValue)
{
    thread_local TextRing<char, 4, 100> ring;
    if (!pValue) {
        return "NULL";
    }
    switch (pValue->vt) {
    case VT_I1: return GetInt64Text(pValue->cVal);
    case VT_I2: return GetInt64Text(pValue->iVal);
    case VT_I4: return GetInt64Text(pValue->lVal);
    case VT_INT: return GetInt64Text(pValue->intVal);
    case VT_I8: return GetInt64Text(pValue->llVal);
    case VT_UI1: return GetUInt64Text(pValue->bVal);
    case VT_UI2: return GetUInt64Text(pValue->uiVal);
    case VT_UI4: return GetUInt64Text(pValue->ulVal);
    case VT_UINT: return GetUInt64Text(pValue->uintVal);
    case VT_UI8: return GetUInt64Text(pValue->ullVal);
    case VT_R4: return GetDoubleText(pValue->fltVal);
    case VT_R8: return GetDoubleText(pValue->dblVal);
    case VT_BSTR: return RingPrintf(ring, "%ls", pValue->bstrVal ? pValue->bstrVal : L"");
    default: return RingPrintf(ring, "(Type=%8X,val=%08X)", pValue->vt, static_cast<unsigned>(pValue->lVal));
    }
}

const char* GetSampleStartText(IMediaSample* pSample)
{
    if (!pSample) {
        return "NULL";
    }
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT hr = pSample->GetTime(&start, &stop);
    return FAILED(hr) || (hr != S_OK && hr != VFW_S_NO_STOP_TIME) ? "NO TIME" : TimeText(start);
}

const char* GetSampleText(IMediaSample* pSample)
{
    thread_local TextRing<char, 4, 100> ring;
    if (!pSample) {
        return "NULL";
    }
    return RingPrintf(
        ring, "%s, %d%s%s", GetSampleStartText(pSample), static_cast<int>(pSample->GetActualDataLength()),
        pSample->IsPreroll() == S_OK ? ", Preroll" : "", pSample->IsSyncPoint() == S_OK ? ", Sync" : "");
}

const char* GetSampleTimesText(IMediaSample* pSample)
{
    thread_local TextRing<char, 4, 100> ring;
    if (!pSample) {
        return "NULL";
    }
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT hr = pSample->GetTime(&start, &stop);
    if (FAILED(hr) || (hr != S_OK && hr != VFW_S_NO_STOP_TIME)) {
        return "NO TIME";
    }
    return RingPrintf(ring, "%s, %s", TimeText(start), hr == VFW_S_NO_STOP_TIME ? "NULL" : TimeText(stop));
}

BOOL ReadClsidName(const WCHAR* clsidText, WCHAR* out, int capacity)
{
    if (!clsidText || !out || capacity <= 0) {
        return FALSE;
    }
    WCHAR keyName[64];
    if (_snwprintf(keyName, 64, L"CLSID\\%ls", clsidText) < 0) {
        return FALSE;
    }
    keyName[63] = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return FALSE;
    }
    DWORD type = 0, bytes = static_cast<DWORD>(capacity * sizeof(WCHAR));
    LONG status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) {
        out[0] = 0;
        return FALSE;
    }
    // A value that fills the buffer without its terminator is too long.
    DWORD count = bytes / sizeof(WCHAR);
    if (count == 0 || (count >= static_cast<DWORD>(capacity) && out[capacity - 1] != 0)) {
        out[0] = 0;
        return FALSE;
    }
    out[count < static_cast<DWORD>(capacity) ? count : capacity - 1] = 0;
    return TRUE;
}

BOOL GetClsidName(REFCLSID clsid, WCHAR* out, int capacity)
{
    WCHAR text[40];
    if (!StringFromGUID2(clsid, text, 40)) {
        return FALSE;
    }
    return ReadClsidName(text, out, capacity);
}

const WCHAR* GetClsidNameText(const WCHAR* clsidText)
{
    thread_local TextRing<WCHAR, 4, 260> ring;
    WCHAR* out = ring.Next();
    return ReadClsidName(clsidText, out, 260) ? out : nullptr;
}

const char* GetFilterInfoText(IBaseFilter* pFilter)
{
    thread_local TextRing<char, 4, 500> ring;
    if (!pFilter) {
        return "Filter=NULL";
    }
    WCHAR clsidText[40] = L"Unknown CLSID";
    CLSID clsid;
    if (SUCCEEDED(pFilter->GetClassID(&clsid))) {
        StringFromGUID2(clsid, clsidText, 40);
    }
    FILTER_INFO info{};
    HRESULT hr = pFilter->QueryFilterInfo(&info);
    if (FAILED(hr)) {
        return RingPrintf(ring, "Error %s calling QueryFilterInfo. FilterCLSID=%ls",
                          GetHResultNameIfTracing(hr), clsidText);
    }
    if (info.pGraph) {
        info.pGraph->Release();
    }
    const WCHAR* registered = GetClsidNameText(clsidText);
    if (registered) {
        return RingPrintf(ring, "Filter=(Name=%ls, CLSID=%ls, Name2=%ls)", info.achName, clsidText,
                          registered);
    }
    return RingPrintf(ring, "Filter=(Name=%ls, CLSID=%ls)", info.achName, clsidText);
}

const char* GetPinInfoText(IPin* pPin)
{
    thread_local TextRing<char, 4, 500> ring;
    if (!pPin) {
        return "(NULL)";
    }
    PIN_INFO info{};
    HRESULT hr = pPin->QueryPinInfo(&info);
    if (FAILED(hr)) {
        return RingPrintf(ring, "Error %s calling QueryPinInfo", GetHResultNameIfTracing(hr));
    }
    if (!info.pFilter) {
        return RingPrintf(ring, "Filter = NULL, PinName=%ls", info.achName);
    }
    const char* text = RingPrintf(ring, "%s PinName=%ls", GetFilterInfoText(info.pFilter), info.achName);
    info.pFilter->Release();
    return text;
}

const char* GetObjectInfoText(IUnknown* pObject)
{
    if (!pObject) {
        return "Unknown";
    }
    IPin* pin = nullptr;
    if (SUCCEEDED(pObject->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pin)))) {
        const char* text = GetPinInfoText(pin);
        pin->Release();
        return text;
    }
    IBaseFilter* filter = nullptr;
    if (SUCCEEDED(pObject->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)))) {
        const char* text = GetFilterInfoText(filter);
        filter->Release();
        return text;
    }
    return "Unknown";
}
