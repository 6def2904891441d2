#include "platform/mfx/dispatcher/runtime_library.h"

#include <string>

namespace mfx_dispatcher {
namespace {

// The full path of a module, or empty.
std::wstring ModulePath(HMODULE module)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

// The folder of a path with its trailing separator, or empty.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

HMODULE LoadFrom(const std::wstring& folder, const wchar_t* fileName)
{
    if (folder.empty())
        return nullptr;
    // With a full path, the library's own dependencies are looked for beside it too.
    return LoadLibraryExW((folder + fileName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

std::wstring OwnFolder()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&LoadRuntimeLibrary), &self))
        return {};
    return FolderOf(ModulePath(self));
}

std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(folder, length) + L"\\";
}

// A decoder of the same family may carry the runtime beside it in a folder of its own.
std::wstring FallbackFolder()
{
    HMODULE decoder = GetModuleHandleW(L"KDecH265.dll");
    return decoder ? FolderOf(ModulePath(decoder)) : std::wstring();
}

}  // namespace

HMODULE LoadRuntimeLibrary(const wchar_t* fileName)
{
    // A missing library must not show the system's error box.
    DWORD previousMode = 0;
    const BOOL modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module = LoadFrom(OwnFolder(), fileName);
    if (!module)
        module = LoadFrom(SystemFolder(), fileName);
    if (!module)
        module = LoadFrom(FallbackFolder(), fileName);
    if (modeSet)
        SetThreadErrorMode(previousMode, nullptr);
    return module;
}

}  // namespace mfx_dispatcher
