// The lock count of an SDK surface, as the engine reads it while the runtime's threads change it. The runtime
// counts with atomic operations on the same word, so every read here is atomic too. Any thread may call.
#pragma once

#include <mfxstructures.h>

#include <atomic>

inline mfxU16 SurfaceLockCount(const mfxFrameSurface1& surface)
{
    // atomic_ref needs a mutable object; the read changes nothing.
    return std::atomic_ref<mfxU16>(const_cast<mfxU16&>(surface.Data.Locked)).load();
}
