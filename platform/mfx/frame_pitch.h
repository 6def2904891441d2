// The pitch of a frame, which the SDK's frame record keeps in two 16-bit halves. Any thread.
#pragma once

#include <mfxstructures.h>

#include <cstddef>

inline size_t PitchOf(const mfxFrameData& data)
{
    return static_cast<size_t>(data.PitchHigh) << 16 | data.PitchLow;
}
