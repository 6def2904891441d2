// The constant tables and fixed-point formulas that the conversion kernels share: the RGB-to-YUV matrices,
// the studio-range tables, the luma expansion, the grey formula, the ordered dither and the two fixed
// palettes, and the RGB16 lookup tables that a step builds once. All arithmetic is integer; right shifts of
// signed values are arithmetic.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "colorconv/kernels/convert_func.h"
#include "colorconv/kernels/rgb_to_yuv_matrices.h"

// Indexed by the matrix result plus 64 (luma, -64..319) or plus 192 (chroma, -192..191).
extern const std::array<int32_t, 384> g_LumaRange;
extern const std::array<int32_t, 384> g_ChromaRange;
extern const std::array<uint8_t, 256> g_LumaExpand;
extern const std::array<uint32_t, 64> g_DitherMatrix8x8;
// Entries of blue, green, red, 0.
extern const std::array<uint32_t, 16> g_Palette16;
extern const std::array<uint32_t, 256> g_Palette256;

inline uint8_t RgbToY(int r, int g, int b)
{
    return static_cast<uint8_t>(
        g_LumaRange[((kRgbToYuv[0] * r + kRgbToYuv[1] * g + kRgbToYuv[2] * b) >> 15) + 64]);
}
inline uint8_t RgbToU(int r, int g, int b)
{
    return static_cast<uint8_t>(
        g_ChromaRange[((kRgbToYuv[3] * r + kRgbToYuv[4] * g + kRgbToYuv[5] * b) >> 15) + 192]);
}
inline uint8_t RgbToV(int r, int g, int b)
{
    return static_cast<uint8_t>(
        g_ChromaRange[((kRgbToYuv[6] * r + kRgbToYuv[7] * g + kRgbToYuv[8] * b) >> 15) + 192]);
}

// Grey of an RGB pixel: the mean of its largest component and a weighted sum.
inline int GreyOf(int r, int g, int b)
{
    return (std::max({r, g, b}) + ((b + 5 * g + 2 * r + 4) >> 3)) >> 1;
}

inline uint8_t Clamp255(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// BT.601 studio-range YUV to full-range RGB with 7 fraction bits; writes blue, green, red.
inline void YuvToBgr(int y, int u, int v, uint8_t* bgr)
{
    const int l = 149 * (y - 16);
    bgr[0] = Clamp255((l + 258 * (u - 128) + 63) >> 7);
    bgr[1] = Clamp255((l - 50 * (u - 128) - 104 * (v - 128) + 63) >> 7);
    bgr[2] = Clamp255((l + 204 * (v - 128) + 63) >> 7);
}

// The same with 6 fraction bits, the form of the fast RGB24 rows.
inline void YuvToBgrFast(int y, int u, int v, uint8_t* bgr)
{
    const int l = 75 * (y - 16);
    bgr[0] = Clamp255((l + 129 * (u - 128) + 31) >> 6);
    bgr[1] = Clamp255((l - 25 * (u - 128) - 52 * (v - 128) + 31) >> 6);
    bgr[2] = Clamp255((l + 102 * (v - 128) + 31) >> 6);
}

// 10 fraction bits, no rounding term; only the RGB16 tables use it. Returns 0x00RRGGBB.
uint32_t ConvertYUVToRGBPixel(int y, int u, int v);

// Makes sure that the block holds the RGB565 (or RGB555) table, building it when it holds anything else.
BOOL EnsureRgb16Table(CONVERT_PARAMS* params, BOOL rgb565);

inline int Rgb16Index(int y, int u, int v, bool rgb565)
{
    return ((rgb565 ? y >> 2 : y >> 3) << 10) | ((u >> 3) << 5) | (v >> 3);
}
