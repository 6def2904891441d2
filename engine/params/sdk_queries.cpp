// Questions put to the SDK itself, apart from the pure utilities so that these alone need its library.
#include "engine/params/media_utils.h"

int GetHardwareAdapterIndex()
{
    mfxVersion version{};
    version.Major = 1;
    version.Minor = 1;
    mfxSession session = nullptr;
    if (MFXInit(MFX_IMPL_HARDWARE_ANY, &version, &session) != MFX_ERR_NONE) {
        return 0;
    }
    mfxIMPL impl = 0;
    const mfxStatus sts = MFXQueryIMPL(session, &impl);
    MFXClose(session);
    if (sts != MFX_ERR_NONE) {
        return 0;
    }
    switch (MFX_IMPL_BASETYPE(impl)) {
    case MFX_IMPL_HARDWARE2: return 1;
    case MFX_IMPL_HARDWARE3: return 2;
    case MFX_IMPL_HARDWARE4: return 3;
    default: return 0;
    }
}
