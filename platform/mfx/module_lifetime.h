// Why a module of this system stays loaded for the rest of the process, and the call that keeps it there.
//
// The C++ runtime and the POSIX-thread library are linked into each module, and they take from the process
// what no unload gives back: a reserve for exceptions (about 73 KB of the heap), two semaphores, and an
// event and a duplicate of the handle of a thread that called in, which the thread library keeps until that
// thread ends (on x86 already while the module loads). A host that frees a module after each use and loads
// it again, as COM and the SDK's plug-in loaders may, would lose all that every time.
#pragma once

#include <windows.h>

// Pins the module that holds `address`. Any thread, DllMain included: nothing is loaded.
inline bool KeepModuleLoaded(const void* address)
{
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              static_cast<LPCWSTR>(address), &module) != FALSE;
}
