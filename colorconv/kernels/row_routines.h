// Single-row conversions between packed 4:2:2 rows and 3-byte pixels U Y V: the image resampler borrows the
// YUY2 ones from the kernels to spread YUY2 rows and pack them again. Whole pixel pairs only; nothing for a
// width below 2.
#pragma once

#include <cstdint>

// U Y V per pixel, each pair's chroma given to both of its pixels.
void ConvertYUY2RowToIYU2(const uint8_t* source, uint8_t* destination, int width);
// The same from a UYVY row; nothing in the system calls it.
void ConvertUYVYRowToIYU2(const uint8_t* source, uint8_t* destination, int width);
// Y0, (U0 + U1) >> 1, Y1, (V0 + V1) >> 1 per pair.
void ConvertIYU2RowToYUY2(const uint8_t* source, uint8_t* destination, int width);
