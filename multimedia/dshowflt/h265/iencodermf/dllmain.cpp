// The library's entry points: the class table, the class objects, unloading and registration.
#include <windows.h>
#include <mfapi.h>
#include <mftransform.h>

#include <cassert>

#include "common/baseclasses/combase.h"
#include "common/media/guids.h"
#include "common/system/registration.h"
#include "h265/iencodermf/guids.h"
#include "h265/iencodermf/mft_encoder.h"
#include "h265/iencodermf/pages/about_page.h"
#include "h265/iencodermf/pages/settings_page.h"
#include "platform/mf/class_factory.h"
#include "platform/mf/module_counter.h"
#include "platform/mf/registration.h"
#include "platform/mfx/module_lifetime.h"

// Null until DllMain runs for process attach; DllRegisterServer asserts on it and passes it to the
// registration helpers.
HMODULE g_hModule = nullptr;

namespace {

using MediaFoundationSamples::ClassFactory;
using MediaFoundationSamples::ClassFactoryData;

constexpr wchar_t TRANSFORM_NAME[] = L"KOVA MF H265 Encoder";
constexpr wchar_t THREADING_MODEL[] = L"Both";

// The one list behind DllGetClassObject, DllRegisterServer and DllUnregisterServer, so a row added
// here is served, registered and unregistered alike.
const ClassFactoryData CLASS_TABLE[] = {
    {&CLSID_KMMFH265Encoder, TRANSFORM_NAME, CMFH265EncVideo::CreateInstance},
    {&CLSID_KMMFH265EncoderProperties, L"KOVA MF H265 Encoder Properties",
     CH265EncoderProperties::CreateInstance},
    {&CLSID_KMMFH265EncoderAbout, L"KOVA MF H265 Encoder About", CH265EncoderPropertiesAbout::CreateInstance},
};

const MFT_REGISTER_TYPE_INFO INPUT_TYPES[] = {
    {MFMediaType_Video, KSUBTYPE_NV12},      {MFMediaType_Video, KSUBTYPE_YV12},
    {MFMediaType_Video, KSUBTYPE_I420},      {MFMediaType_Video, KSUBTYPE_YUY2},
    {MFMediaType_Video, MEDIASUBTYPE_RGB32},
};
const MFT_REGISTER_TYPE_INFO OUTPUT_TYPES[] = {
    {MFMediaType_Video, KSUBTYPE_H265},
    {MFMediaType_Video, KSUBTYPE_HVC1},
    {MFMediaType_Video, KSUBTYPE_HVC1_ISO},
};

}  // namespace

// COM frees the library whenever DllCanUnloadNow allows it; module_lifetime.h says why it stays.
BOOL WINAPI DllMain(HINSTANCE hinstance, DWORD reason, LPVOID /*reserved*/)
{
    // Thread and detach notifications fall through and change nothing.
    if (reason == DLL_PROCESS_ATTACH) {
        g_hModule = hinstance;
        // CFilterDispatchImpl takes the path of the type library from this handle, so it must be
        // set before the first IDispatch call.
        g_hInst = hinstance;
        KeepModuleLoaded(hinstance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return ClassFactory::GetClassObject(CLASS_TABLE, rclsid, riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // S_FALSE tells COM to keep the library while the lock count is above zero.
    return MediaFoundationSamples::GetModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    assert(g_hModule != nullptr && "g_hModule != NULL");
    // The first failure ends the registration; rows already written stay registered, and the
    // transform is not announced to Media Foundation.
    for (const ClassFactoryData& row : CLASS_TABLE) {
        const HRESULT hr = RegisterObject(g_hModule, *row.pclsid, row.pszName, THREADING_MODEL);
        if (FAILED(hr)) {
            return hr;
        }
    }
    // Runs after the class loop, so the transform is listed as a video encoder only once its CLSID
    // can be created.
    const HRESULT hr = RegisterTransform(CLSID_KMMFH265Encoder, MFT_CATEGORY_VIDEO_ENCODER, TRANSFORM_NAME,
                                         INPUT_TYPES, OUTPUT_TYPES);
    // The result returned stays that of the transform's registration, whatever happens with the
    // type library.
    if (SUCCEEDED(hr)) {
        RegisterModuleTypeLibrary(g_hModule, FALSE);
    }
    return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    // Results are not looked at, so one class that is not registered does not keep the others from
    // being removed, and the answer is S_OK even then.
    for (const ClassFactoryData& row : CLASS_TABLE) {
        UnregisterObject(*row.pclsid);
    }
    MFTUnregister(CLSID_KMMFH265Encoder);
    return S_OK;
}
