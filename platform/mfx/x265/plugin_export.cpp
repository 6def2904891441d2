// The module's one export, which the SDK's plug-in loaders look up by name, and what the module gives back
// when a loader frees it.

#include <windows.h>

#include <new>

#include "platform/mfx/x265/x265_encoder_plugin.h"

namespace __gnu_cxx {
// The C++ runtime's reserve for exceptions thrown when memory runs out, linked into this module; it is
// taken from the process's heap when the module loads.
void __freeres() noexcept;
}  // namespace __gnu_cxx

extern "C" __declspec(dllexport) MFXEncoderPlugin* mfxCreateEncoderPlugin()
{
    return new (std::nothrow) x265plugin::X265EncoderPlugin;
}

// A host may load and free the module once per encoder. x265 keeps its motion-vector cost tables (about
// 1 MB) in static pointers for every later encoder, and the heap outlives the module, so each load would
// leave them behind. A loader frees the module only after releasing its plug-ins, so no encoder is open
// here. At the process's end the memory goes with the process, and other threads may still be in x265.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && !reserved) {
        x265_cleanup();
        __gnu_cxx::__freeres();
    }
    return TRUE;
}
