// Type-library registration, registry deletion, shell execution and small file and COM helpers for the COM
// server and the property pages. Windows only. Any thread.
#pragma once

#include <windows.h>

// Loads and registers the type library at a path; with showMessage, a failure is also shown in a message box.
HRESULT K_RegisterTypeLibrary(const WCHAR* path, BOOL showMessage);
// Registers the type library embedded as a module's first type-library resource.
HRESULT RegisterModuleTypeLibrary(HMODULE module, BOOL showMessage);
HRESULT UnregisterTypeLibrary(REFGUID libraryId);

HRESULT DeleteRegistryKey(HKEY key, const WCHAR* subkey);
// Deletes a key with all its subkeys.
HRESULT DeleteRegistryTree(HKEY key, const WCHAR* subkey);

HINSTANCE K_ShellExecuteW(HWND window, const WCHAR* verb, const WCHAR* file, const WCHAR* parameters,
                          const WCHAR* directory, int show);
HINSTANCE K_ShellExecuteA(HWND window, const char* verb, const char* file, const char* parameters,
                          const char* directory, int show);

// Creates a file that does not exist yet and writes all the bytes, or fails.
HRESULT WriteNewFile(const WCHAR* path, const void* bytes, DWORD count);

HRESULT InitComMultithreaded();
