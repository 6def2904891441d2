// Splits the interleaved chroma plane of an NV12 picture into the two planes that x265 takes. Any thread may
// call it; it runs on the application's thread, inside the encoding call, for every picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace x265plugin {

// Writes `width` samples of each row of `uv` (U and V alternating, rows `pitch` bytes apart) to the rows of
// `u` and `v`, which lie `width` bytes apart.
void SplitChroma(const uint8_t* uv, ptrdiff_t pitch, uint8_t* u, uint8_t* v, int width, int height);

}  // namespace x265plugin
