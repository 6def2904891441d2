// Row and plane routines of the converter's kernels that the resampler uses.
// TODO(resample): replace with the converter's own kernels once they are merged.
#pragma once

#include <cstdint>

// YUY2 (Y0 U Y1 V) to IYU2 (U Y V per pixel), whole pairs only; nothing for a width below 2.
void ConvertYUY2RowToIYU2(const uint8_t* pSrc, uint8_t* pDst, int width);
// IYU2 to YUY2: Y of each pixel, U and V as the truncated mean of the pair's two values.
void ConvertIYU2RowToYUY2(const uint8_t* pSrc, uint8_t* pDst, int width);
