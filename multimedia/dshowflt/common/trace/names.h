// Status codes, events and media objects as readable text for trace messages. The texts come from small rings
// of buffers, one ring per formatter and thread, so that several results of one formatter fit one printf
// call; a text stays valid until its ring has wrapped. Any thread.
#pragma once

#include <windows.h>

#include <dshow.h>

// A row of a code-name table; tables are sorted by code as an unsigned number.
struct CODE_NAME {
    DWORD code;
    const char* name;
};

// The row of a code (the first of rows that share it), or null.
const CODE_NAME* FindCodeName(DWORD code, const CODE_NAME* table, int count);

// Never null.
const char* GetHResultName(HRESULT hr);
// GetHResultName when tracing is switched on, else "".
const char* GetHResultNameIfTracing(HRESULT hr);
const char* GetWinsockErrorName(int error);
const char* GetEventCodeName(LONG eventCode);
const char* GetEventText(LONG eventCode, LONG_PTR param1, LONG_PTR param2);
const char* GetDvdDomainName(int domain);
const char* GetFilterStateName(int state);
const char* GetDllReasonName(DWORD reason);
const char* GetSocketEventText(LONG events);
// "" when tracing is switched off.
const char* GetDurationText(LONGLONG ms);
const char* GetCountText(LONGLONG value);
const char* GetDoubleText(double value);
const char* GetInt64Text(LONGLONG value);
const char* GetUInt64Text(ULONGLONG value);

const char* GetMediaTypeText(const AM_MEDIA_TYPE* pType);
const char* GetCompressionText(DWORD compression);
// A GUID's name where it has one, else its registry text in braces.
const char* GetGuidText(const GUID& guid);
const char* GetMajorTypeName(const GUID& majorType);
const char* GetSubtypeName(const GUID& subtype);
const char* GetFormatTypeName(const GUID& formatType);
const char* GetTimeFormatName(const GUID* pFormat);
const char* GetTimeFormatLongName(const GUID* pFormat);
void TraceMediaType(const char* label, const AM_MEDIA_TYPE* pType);

// Windows only: these ask COM objects, the registry or the window manager.
const char* GetWindowMessageName(UINT message);
const char* GetVariantText(const VARIANT* pValue);
const char* GetSampleText(IMediaSample* pSample);
const char* GetSampleTimesText(IMediaSample* pSample);
const char* GetSampleStartText(IMediaSample* pSample);
const char* GetFilterInfoText(IBaseFilter* pFilter);
const char* GetPinInfoText(IPin* pPin);
const char* GetObjectInfoText(IUnknown* pObject);
BOOL ReadClsidName(const WCHAR* clsidText, WCHAR* out, int capacity);
BOOL GetClsidName(REFCLSID clsid, WCHAR* out, int capacity);
const WCHAR* GetClsidNameText(const WCHAR* clsidText);
