// Where the planes of a planar 4:2:0 picture lie: the one rule that every kernel, the letterbox and the
// resampler follow. The luma plane takes `planeHeight` rows of the pitch. Each chroma plane follows it with
// (planeHeight + 1) / 2 rows, so that an odd last luma row has chroma of its own, and half the pitch, its
// magnitude rounded up so that an odd width's last sample fits; the second plane follows the first. NV12
// and P010 have one interleaved chroma plane of that many rows at the full pitch. At odd sizes this is how
// other software lays the planes out. Any thread.
#pragma once

#include <cstddef>

constexpr int ChromaRows420(int rows)
{
    return (rows + 1) / 2;
}

constexpr int ChromaPitch420(int pitch)
{
    return pitch > 0 ? (pitch + 1) / 2 : -((1 - pitch) / 2);
}

// Byte offsets of the chroma planes from the start of the picture, in storage order (I420: U then V; YV12:
// V then U; NV12: only the first).
struct CHROMA_420_PLANES {
    ptrdiff_t first;
    ptrdiff_t second;
    int pitch;
};

constexpr CHROMA_420_PLANES Chroma420Planes(int pitch, int planeHeight)
{
    const ptrdiff_t first = static_cast<ptrdiff_t>(pitch) * planeHeight;
    return {first, first + static_cast<ptrdiff_t>(ChromaPitch420(pitch)) * ChromaRows420(planeHeight),
            ChromaPitch420(pitch)};
}
