/*
 * Registers and removes filter categories and legacy filters through the system's filter mapper.
 * Each operation creates its own mapper and releases it before returning, so COM must be
 * initialised on the calling thread. The capture and processor entry points differ only in the
 * pair of categories they hand to the shared helpers, and a bit mask picks from that pair.
 * RegisterInCategory does the registration itself and works with a mapper that its caller owns.
 */
#include "common/system/categories.h"

#include "common/system/registration.h"

namespace {

// The system family's categories.
const CLSID kAudioCaptureCategory = {
    0x4b1e3f01, 0x9c2a, 0x4f6e, {0x8d, 0x51, 0x2a, 0x70, 0x11, 0x6c, 0x3e, 0x01}};
const CLSID kVideoCaptureCategory = {
    0x4b1e3f01, 0x9c2a, 0x4f6e, {0x8d, 0x51, 0x2a, 0x70, 0x11, 0x6c, 0x3e, 0x02}};
const CLSID kAudioProcessorCategory = {
    0x4b1e3f01, 0x9c2a, 0x4f6e, {0x8d, 0x51, 0x2a, 0x70, 0x11, 0x6c, 0x3e, 0x03}};
const CLSID kVideoProcessorCategory = {
    0x4b1e3f01, 0x9c2a, 0x4f6e, {0x8d, 0x51, 0x2a, 0x70, 0x11, 0x6c, 0x3e, 0x04}};
const WCHAR kCodecsKey[] = L"SOFTWARE\\KOVA Technologies, Inc.\\DShow\\Codecs\\KEncH265";

struct Category {
    const CLSID* id;
    const WCHAR* name;
};
// The position in the array is the flag bit: 1 selects the audio category, 2 the video category, 3
// both. The processor pair keeps the same order.
const Category kCaptureCategories[2] = {{&kAudioCaptureCategory, L"KVMM Audio Capture Device"},
                                        {&kVideoCaptureCategory, L"KVMM Video Capture Device"}};
const Category kProcessorCategories[2] = {{&kAudioProcessorCategory, L"KVMM Audio Processors"},
                                          {&kVideoProcessorCategory, L"KVMM Video Processors"}};

// The result of CoCreateInstance is not passed on; a null pointer is the sign of failure. The
// caller releases the mapper.
IFilterMapper2* CreateMapper()
{
    IFilterMapper2* mapper = nullptr;
    CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                     reinterpret_cast<void**>(&mapper));
    return mapper;
}

HRESULT RegisterCategories(const Category (&categories)[2], DWORD flags)
{
    IFilterMapper2* mapper = CreateMapper();
    if (!mapper) {
        return E_NOINTERFACE;
    }
    HRESULT hr = S_OK;
    // Stops at the first failure. A category registered before it stays registered.
    for (int i = 0; i < 2 && SUCCEEDED(hr); ++i) {
        if (flags & (1u << i)) {
            // The category's own id doubles as the class id of the one filter registered in it,
            // under the same name.
            FILTER_RECORD record = {*categories[i].id, categories[i].name, 0x200000, 0, nullptr};
            hr = RegisterInCategory(mapper, *categories[i].id, categories[i].name, &record);
        }
    }
    mapper->Release();
    return hr;
}

// Does as much as it can: results of the single steps are not looked at, and S_OK is returned even
// without a mapper. The registry tree is deleted whatever the flags are.
HRESULT UnregisterCategories(const Category (&categories)[2], DWORD flags)
{
    if (IFilterMapper2* mapper = CreateMapper()) {
        for (int i = 0; i < 2; ++i) {
            if (flags & (1u << i)) {
                // A GUID in text form has 38 characters, so 40 leaves room for the terminator. The
                // string must be the one that RegisterInCategory used as the instance name, or the
                // entry is not found.
                WCHAR instance[40];
                StringFromGUID2(*categories[i].id, instance, 40);
                mapper->UnregisterFilter(categories[i].id, instance, *categories[i].id);
            }
        }
        mapper->Release();
    }
    DeleteRegistryTree(HKEY_CURRENT_USER, kCodecsKey);
    return S_OK;
}

}  // namespace

HRESULT RegisterInCategory(IFilterMapper2* pMapper, REFCLSID category, const WCHAR* categoryName,
                           const FILTER_RECORD* pFilter)
{
    if (!pMapper || !pFilter) {
        return E_POINTER;
    }
    // The category has to exist before a filter is put into it.
    HRESULT hr = pMapper->CreateCategory(category, 0x200000, categoryName);
    if (FAILED(hr)) {
        return hr;
    }
    // Only the class id and name are taken from pFilter. Version and merit are set here and the
    // pin list stays empty.
    REGFILTER2 filter{};
    filter.dwVersion = 1;
    filter.dwMerit = 0x200000;
    WCHAR instance[40];
    StringFromGUID2(category, instance, 40);
    return pMapper->RegisterFilter(pFilter->clsid, pFilter->name, nullptr, &category, instance, &filter);
}

HRESULT RegisterCaptureCategories(DWORD flags)
{
    return RegisterCategories(kCaptureCategories, flags);
}

HRESULT RegisterProcessorCategories(DWORD flags)
{
    return RegisterCategories(kProcessorCategories, flags);
}

HRESULT UnregisterCaptureCategories(DWORD flags)
{
    return UnregisterCategories(kCaptureCategories, flags);
}

HRESULT UnregisterProcessorCategories(DWORD flags)
{
    return UnregisterCategories(kProcessorCategories, flags);
}

// Unlike RegisterInCategory, takes merit and pins from the record and registers in the system's
// legacy category, which needs no creating.
HRESULT RegisterLegacyFilter(const FILTER_RECORD* pFilter)
{
    if (!pFilter) {
        return E_POINTER;
    }
    IFilterMapper2* mapper = CreateMapper();
    if (!mapper) {
        return E_NOINTERFACE;
    }
    REGFILTER2 filter{};
    // Version 1 selects the form of REGFILTER2 whose union holds cPins and rgPins, which are
    // filled next.
    filter.dwVersion = 1;
    filter.dwMerit = pFilter->merit;
    filter.cPins = pFilter->pinCount;
    filter.rgPins = pFilter->pins;
    HRESULT hr = mapper->RegisterFilter(pFilter->clsid, pFilter->name, nullptr, &CLSID_LegacyAmFilterCategory,
                                        nullptr, &filter);
    mapper->Release();
    return hr;
}

HRESULT UnregisterLegacyFilter(const FILTER_RECORD* pFilter)
{
    if (!pFilter) {
        return E_POINTER;
    }
    IFilterMapper2* mapper = CreateMapper();
    if (!mapper) {
        return E_NOINTERFACE;
    }
    // The null instance name mirrors the one passed at registration, so both calls refer to the
    // same entry.
    HRESULT hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, pFilter->clsid);
    mapper->Release();
    return hr;
}
