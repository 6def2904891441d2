// The module's one export, which the SDK's plug-in loaders look up by name.

#include <new>

#include "platform/mfx/x265/x265_encoder_plugin.h"

extern "C" __declspec(dllexport) MFXEncoderPlugin* mfxCreateEncoderPlugin()
{
    return new (std::nothrow) x265plugin::X265EncoderPlugin;
}
