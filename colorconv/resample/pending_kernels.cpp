/*
 * Converts single rows between YUY2 and IYU2 a pair of pixels at a time; the last pixel of an odd
 * width is left out.
 */
#include "colorconv/resample/pending_kernels.h"

#include <cstddef>
#include <cstring>

void ConvertYUY2RowToIYU2(const uint8_t* s, uint8_t* d, int width)
{
    for (int x = 0; x + 1 < width; x += 2, s += 4, d += 6) {
        // The pair's one U and V serve both pixels.
        d[0] = s[1], d[1] = s[0], d[2] = s[3];
        d[3] = s[1], d[4] = s[2], d[5] = s[3];
    }
}

void ConvertIYU2RowToYUY2(const uint8_t* s, uint8_t* d, int width)
{
    for (int x = 0; x + 1 < width; x += 2, s += 6, d += 4) {
        d[0] = s[1];
        d[1] = static_cast<uint8_t>((s[0] + s[3]) >> 1);
        d[2] = s[4];
        d[3] = static_cast<uint8_t>((s[2] + s[5]) >> 1);
    }
}
