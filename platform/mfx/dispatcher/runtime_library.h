// Finds and loads an SDK runtime library. Safe to call from any thread.
#pragma once

#include <windows.h>

namespace mfx_dispatcher {

// Loads the library of this file name from the folder of the module that holds the dispatcher, else from the
// system folder, else from the folder of an already loaded "KDecH265.dll". Never from the current directory
// or the search path. Null when there is none.
HMODULE LoadRuntimeLibrary(const wchar_t* fileName);

}  // namespace mfx_dispatcher
