// Help for property sheets: F1 or the title-bar help button in a sheet opens the help page of the filter that
// the sheet belongs to, online first, then from the compiled help files or pages whose folders an
// installation records in the registry. Windows only; on the thread of the sheet's window.
#pragma once

#include <windows.h>

#include <ocidl.h>

#include <functional>
#include <string>

// Hooks the sheet that holds a page (its parent window), once per sheet.
HRESULT InstallHelpHook(HWND page, const WCHAR* filterName, BOOL transforms);
// Unhooks the sheet; S_OK.
HRESULT RemoveHelpHook(HWND page);
LRESULT CALLBACK HelpHookWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// 0 when help was opened; -1 nothing found, -2 name too long, -3 lookup failed.
int ShowFilterHelp(const WCHAR* filterName, BOOL transforms);
// The help fields of IPropertyPage::GetPageInfo for a page.
void FillPageHelpInfo(PROPPAGEINFO* pInfo, const WCHAR* pageName);

// What the help lookup does to the world, so that it can be exercised apart from it.
struct HelpActions {
    std::function<bool(const std::wstring& address)> openAddress;  // TRUE when the shell opened it
    std::function<bool(const std::wstring& chm, const std::wstring& topic)> openTopic;
    std::function<bool(const std::wstring& path)> exists;
    // The registry's folder list; false when it cannot be read, or it is too long.
    std::function<bool(std::wstring* folders, bool* tooLong)> readPath;
    std::function<std::wstring()> moduleFolder;  // with a trailing backslash
    std::function<void(const std::wstring& text, const std::wstring& caption)> showMessage;
};
int ShowFilterHelpWith(const WCHAR* filterName, BOOL transforms, const HelpActions& actions);
HelpActions SystemHelpActions();
