// Registration of DirectShow filters in the system family's capture and processor categories and in the
// legacy filter category, through the filter mapper. Windows only; the caller has initialised COM.
#pragma once

#include <windows.h>

#include <dshow.h>

// A filter to register: class id, name, merit and pins.
struct FILTER_RECORD {
    CLSID clsid;
    const WCHAR* name;
    DWORD merit;
    ULONG pinCount;
    const REGFILTERPINS* pins;
};

HRESULT RegisterInCategory(IFilterMapper2* pMapper, REFCLSID category, const WCHAR* categoryName,
                           const FILTER_RECORD* pFilter);
// Flag 1: the audio category, flag 2: the video category.
HRESULT RegisterCaptureCategories(DWORD flags);
HRESULT RegisterProcessorCategories(DWORD flags);
HRESULT UnregisterCaptureCategories(DWORD flags);
HRESULT UnregisterProcessorCategories(DWORD flags);
HRESULT RegisterLegacyFilter(const FILTER_RECORD* pFilter);
HRESULT UnregisterLegacyFilter(const FILTER_RECORD* pFilter);
