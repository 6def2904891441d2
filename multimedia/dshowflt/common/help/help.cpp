#include "common/help/help.h"

#include <shellapi.h>

#include <cwchar>
#include <new>

#include "common/help/helptext.h"

namespace {

// The sheet's record is a window property, so that the sheet's own user data stays its own.
const WCHAR HOOK_PROPERTY[] = L"KOVA.HelpHook";
const WCHAR kHelpKey[] = L"SOFTWARE\\KOVA Technologies, Inc.\\DShow\\Help";
constexpr DWORD HELP_PATH_BYTES = 2600;
constexpr UINT HH_DISPLAY_TOPIC_COMMAND = 0;

struct HelpHookRecord {
    char tag[4];
    WCHAR filterName[MAX_PATH];
    HWND page;
    WNDPROC previousProc;
    BOOL transforms;
};

HelpHookRecord* FindRecord(HWND sheet)
{
    auto* record = static_cast<HelpHookRecord*>(GetPropW(sheet, HOOK_PROPERTY));
    return record && memcmp(record->tag, "KOVA", 4) == 0 ? record : nullptr;
}

void Unhook(HWND sheet, HelpHookRecord* record)
{
    SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record->previousProc));
    RemovePropW(sheet, HOOK_PROPERTY);
    delete record;
}

std::wstring WithBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder;
}

}  // namespace

HRESULT InstallHelpHook(HWND page, const WCHAR* filterName, BOOL transforms)
{
    HWND sheet = GetParent(page);
    if (!sheet) {
        return E_INVALIDARG;
    }
    if (FindRecord(sheet)) {
        return S_OK;
    }
    auto* record = new (std::nothrow) HelpHookRecord{};
    if (!record) {
        return E_OUTOFMEMORY;
    }
    memcpy(record->tag, "KOVA", 4);
    if (filterName) {
        wcsncpy(record->filterName, filterName, MAX_PATH - 1);
    }
    record->filterName[MAX_PATH - 1] = 0;
    record->page = page;
    record->transforms = transforms;
    if (!SetPropW(sheet, HOOK_PROPERTY, record)) {
        delete record;
        return E_OUTOFMEMORY;
    }
    record->previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HelpHookWndProc)));
    return S_OK;
}

HRESULT RemoveHelpHook(HWND page)
{
    HWND sheet = GetParent(page);
    if (HelpHookRecord* record = sheet ? FindRecord(sheet) : nullptr) {
        Unhook(sheet, record);
    }
    return S_OK;
}

LRESULT CALLBACK HelpHookWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HelpHookRecord* record = FindRecord(hwnd);
    if (!record) {
        return 0;
    }
    if (message == WM_HELP) {
        if (ShowFilterHelp(record->filterName, record->transforms) != 0) {
            MessageBoxW(nullptr, L"Can't find help file.", record->filterName, MB_OK);
        }
        return TRUE;
    }
    WNDPROC previous = record->previousProc;
    if (message == WM_NCDESTROY) {
        Unhook(hwnd, record);  // a sheet that goes away takes its record along
    }
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

int ShowFilterHelpWith(const WCHAR* filterName, BOOL transforms, const HelpActions& actions)
{
    if (!filterName) {
        return -1;
    }
    // Other filters' pages may be known under other help names; this system's pass unchanged.
    std::wstring name = filterName;

    std::wstring address = std::wstring(HELP_SITE) + L"v23" +
                           (transforms ? L"/multimedia/transforms/" : L"/multimedia/filters/") +
                           GetWebPageName(name, transforms) + L".html";
    if (actions.openAddress(address)) {
        return 0;
    }

    std::wstring page = RemoveChar(transforms ? CollapseMF(name) : name, L' ');
    if (page.size() > MAX_PATH) {
        return -2;
    }
    std::wstring folders;
    bool tooLong = false;
    if (!actions.readPath(&folders, &tooLong)) {
        return tooLong ? -2 : -3;
    }
    const std::wstring loose = L"Filters\\" + page + L".htm";
    const std::wstring looseUi = L"Filters\\" + page + L"_UI.htm";
    const std::wstring chm = transforms ? L"KvTransforms.chm" : L"kvfilters.chm";
    int count = CountFields(folders.c_str());
    for (int i = 0; i < count; ++i) {
        WCHAR field[HELP_PATH_BYTES / sizeof(WCHAR)];
        if (GetField(folders.c_str(), i, field, static_cast<int>(sizeof(field) / sizeof(field[0]))) != 0) {
            continue;
        }
        std::wstring folder = WithBackslash(field);
        if (folder.empty()) {
            continue;
        }
        if (actions.exists(folder + chm)) {
            actions.openTopic(folder + chm, L"::/Filters/" + page + L".htm");
            return 0;
        }
        for (const std::wstring* file : {&loose, &looseUi}) {
            if (actions.exists(folder + *file)) {
                actions.openAddress(folder + *file);
                return 0;
            }
        }
    }
    std::wstring module = actions.moduleFolder();
    for (const std::wstring* file : {&loose, &looseUi}) {
        if (!module.empty() && actions.exists(module + *file)) {
            actions.openAddress(module + *file);
            return 0;
        }
    }
    std::wstring text = L"The following help files were not found in the help path(s): \n\n- ...\\" + loose +
                        L"\n- ...\\" + looseUi + L"\n- ...\\kvfilters.chm\n";
    actions.showMessage(text, name);
    return -1;
}

HelpActions SystemHelpActions()
{
    HelpActions actions;
    actions.openAddress = [](const std::wstring& address) {
        HINSTANCE result = ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOW);
        return reinterpret_cast<INT_PTR>(result) > 32;
    };
    actions.openTopic = [](const std::wstring& chm, const std::wstring& topic) {
        using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
        HMODULE control = LoadLibraryW(L"hhctrl.ocx");
        auto htmlHelp = control ? reinterpret_cast<HtmlHelpFunction>(
                                      reinterpret_cast<void*>(GetProcAddress(control, "HtmlHelpW")))
                                : nullptr;
        return htmlHelp &&
               htmlHelp(GetDesktopWindow(), (chm + topic).c_str(), HH_DISPLAY_TOPIC_COMMAND, 0) != nullptr;
    };
    actions.exists = [](const std::wstring& path) {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    actions.readPath = [](std::wstring* folders, bool* tooLong) {
        WCHAR value[HELP_PATH_BYTES / sizeof(WCHAR) + 1] = {};
        DWORD bytes = HELP_PATH_BYTES;
        DWORD type = 0;
        LONG status =
            RegGetValueW(HKEY_LOCAL_MACHINE, kHelpKey, L"Path", RRF_RT_REG_SZ, &type, value, &bytes);
        *tooLong = status == ERROR_MORE_DATA;
        if (status != ERROR_SUCCESS) {
            return false;
        }
        value[HELP_PATH_BYTES / sizeof(WCHAR)] = 0;
        *folders = value;
        return true;
    };
    actions.moduleFolder = [] {
        HMODULE module = nullptr;
        GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&SystemHelpActions), &module);
        WCHAR path[MAX_PATH];
        DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) {
            return std::wstring();
        }
        std::wstring folder(path, length);
        return folder.substr(0, folder.find_last_of(L'\\') + 1);
    };
    actions.showMessage = [](const std::wstring& text, const std::wstring& caption) {
        MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
    };
    return actions;
}

int ShowFilterHelp(const WCHAR* filterName, BOOL transforms)
{
    return ShowFilterHelpWith(filterName, transforms, SystemHelpActions());
}

void FillPageHelpInfo(PROPPAGEINFO* pInfo, const WCHAR* pageName)
{
    if (!pInfo) {
        return;
    }
    pInfo->pszDocString = nullptr;
    pInfo->dwHelpContext = 0;
    WCHAR file[MAX_PATH + 8] = L"";
    if (pageName && GetHelpPageName(pageName, file, 0, MAX_PATH) != 0) {
        file[0] = 0;
    }
    size_t bytes = (wcslen(file) + 1) * sizeof(WCHAR);
    pInfo->pszHelpFile = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (pInfo->pszHelpFile) {
        memcpy(pInfo->pszHelpFile, file, bytes);
    }
}
