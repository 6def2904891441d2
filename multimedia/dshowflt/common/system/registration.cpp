#include "common/system/registration.h"

#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>

#include "common/system/lasterror.h"
#include "common/trace/names.h"
#include "common/trace/trace.h"

HRESULT K_RegisterTypeLibrary(const WCHAR* path, BOOL showMessage)
{
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLib(path, &library);
    if (FAILED(hr)) {
        TracePrintf("\nK_RegisterTypeLibrary: LoadTypeLib failed 0x%08x", static_cast<unsigned>(hr));
        if (showMessage) {
            char ansiPath[MAX_PATH * 2] = "";
            WideCharToMultiByte(CP_THREAD_ACP, 0, path ? path : L"", -1, ansiPath, sizeof(ansiPath), nullptr,
                                nullptr);
            char text[1024];
            std::snprintf(text, sizeof(text), "Failed %s to register type library: %s",
                          GetHResultNameIfTracing(hr), ansiPath);
            MessageBoxA(nullptr, text, "Error", MB_OK);
        }
        return hr;
    }
    hr = RegisterTypeLib(library, const_cast<OLECHAR*>(path), nullptr);
    if (FAILED(hr)) {
        TracePrintf("\nK_RegisterTypeLibrary: RegisterTypeLib failed 0x%08x", static_cast<unsigned>(hr));
        if (showMessage) {
            char ansiPath[MAX_PATH * 2] = "";
            WideCharToMultiByte(CP_THREAD_ACP, 0, path, -1, ansiPath, sizeof(ansiPath), nullptr, nullptr);
            char text[1024];
            std::snprintf(text, sizeof(text), "Failed to register type library: %s", ansiPath);
            MessageBoxA(nullptr, text, "Error", MB_OK);
        }
    }
    library->Release();
    return hr;
}

HRESULT RegisterModuleTypeLibrary(HMODULE module, BOOL showMessage)
{
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return length == 0 ? HResultFromLastError() : HResultFromWin32(ERROR_INSUFFICIENT_BUFFER);
    }
    return K_RegisterTypeLibrary(path, showMessage);
}

HRESULT UnregisterTypeLibrary(REFGUID libraryId)
{
    // A library is registered for the kind of system that the module runs on.
#ifdef _WIN64
    return UnRegisterTypeLib(libraryId, 1, 0, 0, SYS_WIN64);
#else
    return UnRegisterTypeLib(libraryId, 1, 0, 0, SYS_WIN32);
#endif
}

HRESULT DeleteRegistryKey(HKEY key, const WCHAR* subkey)
{
    return HResultFromWin32(RegDeleteKeyW(key, subkey));
}

HRESULT DeleteRegistryTree(HKEY key, const WCHAR* subkey)
{
    HKEY opened = nullptr;
    LONG status = RegOpenKeyExW(key, subkey, 0, KEY_ALL_ACCESS, &opened);
    if (status != ERROR_SUCCESS) {
        return HResultFromWin32(status);
    }
    std::unique_ptr<WCHAR[]> name(new (std::nothrow) WCHAR[257]);
    if (!name) {
        RegCloseKey(opened);
        return E_OUTOFMEMORY;
    }
    HRESULT hr = S_OK;
    for (;;) {
        DWORD length = 257;
        status = RegEnumKeyExW(opened, 0, name.get(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        hr = status == ERROR_SUCCESS ? DeleteRegistryTree(opened, name.get()) : HResultFromWin32(status);
        if (FAILED(hr)) {
            break;
        }
    }
    RegCloseKey(opened);
    return SUCCEEDED(hr) ? DeleteRegistryKey(key, subkey) : hr;
}

HINSTANCE K_ShellExecuteW(HWND window, const WCHAR* verb, const WCHAR* file, const WCHAR* parameters,
                          const WCHAR* directory, int show)
{
    return ShellExecuteW(window, verb, file, parameters, directory, show);
}

HINSTANCE K_ShellExecuteA(HWND window, const char* verb, const char* file, const char* parameters,
                          const char* directory, int show)
{
    return ShellExecuteA(window, verb, file, parameters, directory, show);
}

HRESULT WriteNewFile(const WCHAR* path, const void* bytes, DWORD count)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return HResultFromLastError();
    }
    DWORD written = 0;
    SetLastError(ERROR_SUCCESS);
    BOOL wrote = WriteFile(file, bytes, count, &written, nullptr);
    HRESULT hr = HResultFromLastError();
    CloseHandle(file);
    if (wrote && written == count) {
        return S_OK;
    }
    // A short write need not set an error.
    return FAILED(hr) ? hr : HResultFromWin32(ERROR_WRITE_FAULT);
}

HRESULT InitComMultithreaded()
{
    return CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}
