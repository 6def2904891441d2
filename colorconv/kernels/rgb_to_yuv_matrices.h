// The RGB-to-YUV matrices, as data only, so that the files built for one instruction set may include them
// without taking in any function that the rest of the library shares.
#pragma once

#include <cstdint>

// Q15 coefficients YR, YG, YB, UR, UG, UB, VR, VG, VB in the order of matrix_coefficients 1 to 7.
inline constexpr int32_t g_RgbToYuvMatrices[7][9] = {
    {6963, 23442, 2363, -3768, -12648, 16384, 16384, -14877, -1507},  // BT.709
    {9798, 19235, 3736, -5538, -10846, 16384, 16384, -13730, -2654},  // unspecified
    {9798, 19235, 3736, -5538, -10846, 16384, 16384, -13730, -2654},  // reserved
    {9830, 19333, 3604, -5538, -10846, 16384, 16384, -13795, -2589},  // FCC
    {9798, 19235, 3736, -5538, -10846, 16384, 16384, -13730, -2654},  // BT.470 System B, G
    {9798, 19235, 3736, -5538, -10846, 16384, 16384, -13730, -2654},  // SMPTE 170M
    {6947, 22970, 2851, -3801, -12583, 16384, 16384, -14582, -1802},  // SMPTE 240M
};

// The matrix every RGB-to-YUV kernel uses: BT.470 System B, G (BT.601 coefficients).
inline constexpr const int32_t* kRgbToYuv = g_RgbToYuvMatrices[4];
