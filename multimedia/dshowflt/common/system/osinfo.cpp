#include "common/system/osinfo.h"

#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "common/trace/ring.h"

namespace {

constexpr UINT PRIVATE_MESSAGE = 2024;
constexpr int YEAR = 2023;

// RtlGetVersion tells the truth where GetVersionEx answers for the manifest.
bool GetVersion(OSVERSIONINFOEXW* info)
{
    info->dwOSVersionInfoSize = sizeof(*info);
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto get = ntdll ? reinterpret_cast<RtlGetVersionFunction>(
                           reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                     : nullptr;
    return get && get(info) == 0;
}

}  // namespace

int PumpPrivateMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, PRIVATE_MESSAGE, PRIVATE_MESSAGE, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
    return 0;
}

HRESULT IsServerInstallation(BOOL* pServer)
{
    if (!pServer) {
        return E_POINTER;
    }
    *pServer = FALSE;
    WCHAR type[64] = L"";
    DWORD bytes = sizeof(type);
    LONG status = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                               L"InstallationType", RRF_RT_REG_SZ, nullptr, type, &bytes);
    if (status != ERROR_SUCCESS) {
        return HRESULT_FROM_WIN32(status);
    }
    *pServer = _wcsicmp(type, L"server") == 0;
    return S_OK;
}

int GetOsVersionCode()
{
    OSVERSIONINFOEXW info{};
    if (!GetVersion(&info)) {
        return 0;
    }
    DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
    if (major == 10) {
        return 7;
    }
    if (major == 6 && minor >= 1 && minor <= 3) {
        return static_cast<int>(minor) + 3;
    }
    if (major == 5 && (minor == 1 || (minor == 2 && info.wProductType == VER_NT_WORKSTATION))) {
        return 1;
    }
    return 0;
}

const WCHAR* GetUniqueObjectName(const WCHAR* prefix, const void* pointer)
{
    thread_local TextRing<WCHAR, 8, MAX_PATH> ring;
    WCHAR module[MAX_PATH] = L"";
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&GetUniqueObjectName), &self);
    std::wstring base = L"BaseClasses";
    if (GetModuleFileNameW(self, module, MAX_PATH)) {
        std::wstring path = module;
        base = path.substr(path.find_last_of(L'\\') + 1);
        base = base.substr(0, base.find_last_of(L'.')).substr(0, 20);
    }
    WCHAR* out = ring.Next();
    _snwprintf(out, MAX_PATH, L"%ls.%ls.%p", prefix ? prefix : L"", base.c_str(), pointer);
    out[MAX_PATH - 1] = 0;
    return out;
}

const char* GetTimeStampedName(const char* prefix, const char* suffix)
{
    thread_local TextRing<char, 4, MAX_PATH> ring;
    SYSTEMTIME now;
    GetLocalTime(&now);
    return RingPrintf(ring, "%s%02d_%02d_%02d_%03d%s", prefix ? prefix : "", now.wHour, now.wMinute,
                      now.wSecond, now.wMilliseconds, suffix ? suffix : "");
}

void ShowControlHelpText(HWND staticControl)
{
    static thread_local HWND t_LastControl = nullptr;
    POINT cursor;
    if (!staticControl || !GetCursorPos(&cursor)) {
        return;
    }
    HWND control = WindowFromPoint(cursor);
    if (control == t_LastControl) {
        return;
    }
    t_LastControl = control;
    WCHAR text[512] = L"";
    int id = control ? GetDlgCtrlID(control) : 0;
    HINSTANCE module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(staticControl, GWLP_HINSTANCE));
    if (id <= 0 || !LoadStringW(module, static_cast<UINT>(id), text, 512)) {
        text[0] = 0;
    }
    SetWindowTextW(staticControl, text);
}

int InsertYear(const WCHAR* text, WCHAR* out, int size)
{
    if (!text || !out || size <= 0) {
        return -1;
    }
    std::wstring result = text;
    size_t at = result.find(L"%d");
    if (at != std::wstring::npos) {
        result.replace(at, 2, std::to_wstring(YEAR));
    }
    if (result.size() >= static_cast<size_t>(size)) {
        out[0] = 0;
        return -1;
    }
    wmemcpy(out, result.c_str(), result.size() + 1);
    return 0;
}

void InsertYearInDialogItem(HWND dialog, int item)
{
    WCHAR text[512], out[520];
    if (GetDlgItemTextW(dialog, item, text, 512) && InsertYear(text, out, 520) == 0) {
        SetDlgItemTextW(dialog, item, out);
    }
}

BOOL IsNullGuid(const GUID* pGuid)
{
    return !pGuid || *pGuid == GUID_NULL;
}

void GuidToText(WCHAR* out, const GUID& guid)
{
    WCHAR text[40] = L"";
    StringFromGUID2(guid, text, 40);
    _snwprintf(out, 39, L"%ls", text);
    out[38] = 0;
}

ULONG GetRefCount(IUnknown* pObject)
{
    if (!pObject) {
        return 0;
    }
    ULONG count = pObject->AddRef();
    pObject->Release();
    return count;
}
