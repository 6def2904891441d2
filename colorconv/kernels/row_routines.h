// Single-row conversions that the image resampler borrows from the kernels, to spread YUY2 rows into
// 3-byte pixels and back. Whole pixel pairs only; nothing for a width below 2.
#pragma once

#include <cstdint>

// U Y V per pixel, each pair's chroma given to both of its pixels.
void ConvertYUY2RowToIYU2(const uint8_t* source, uint8_t* destination, int width);
// Y0, (U0 + U1) >> 1, Y1, (V0 + V1) >> 1 per pair.
void ConvertIYU2RowToYUY2(const uint8_t* source, uint8_t* destination, int width);
