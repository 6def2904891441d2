// Registration of the library's COM classes and of its transform with Media Foundation, for
// DllRegisterServer and DllUnregisterServer. Every Win32 error becomes an HRESULT.
#pragma once

#include <windows.h>
#include <mfapi.h>
#include <mftransform.h>

#include <span>

// Writes HKEY_CLASSES_ROOT\CLSID\{clsid} with `name` as its default value, and its InprocServer32 subkey with
// the module's full path and the value "ThreadingModel" = threadingModel. A path of 260 characters or more
// gives E_FAIL.
HRESULT RegisterObject(HMODULE hModule, REFCLSID clsid, const wchar_t* name, const wchar_t* threadingModel);

// Deletes HKEY_CLASSES_ROOT\CLSID\{clsid} with all its subkeys.
HRESULT UnregisterObject(REFCLSID clsid);

// MFTRegister with flags 0 and no attributes: a synchronous transform in `category`.
HRESULT RegisterTransform(REFCLSID clsid, REFGUID category, const wchar_t* name,
                          std::span<const MFT_REGISTER_TYPE_INFO> inputs,
                          std::span<const MFT_REGISTER_TYPE_INFO> outputs);
