// The module's one export, which the SDK's plug-in loaders look up by name.

#include <new>

#include "platform/mfx/module_lifetime.h"
#include "platform/mfx/x265/x265_encoder_plugin.h"

extern "C" __declspec(dllexport) MFXEncoderPlugin* mfxCreateEncoderPlugin()
{
    return new (std::nothrow) x265plugin::X265EncoderPlugin;
}

// A loader frees the module after each encoder. Besides what module_lifetime.h lists, x265 keeps its
// motion-vector cost tables (about 1 MB, more for each further quantiser) for all later encoders.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        KeepModuleLoaded(module);
    }
    return TRUE;
}
