// RGB4 (blue, green, red, ignored) to NV12 in BT.601 studio range, in 2×2 blocks with integer arithmetic:
// the colour-conversion plug-in's conversion. The picture function owns the pitches and the orientation;
// the row functions convert whole blocks of two rows. Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>

// Converts `blocks` 2×2 blocks: four bytes a pixel from rows s0 and s1 to luma rows y0 and y1 and `blocks`
// U/V pairs of the chroma row.
using RGB4ToNV12Row = void (*)(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv,
                               int blocks);

void ConvertRGB4ToNV12Row_C(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv,
                            int blocks);
// Vector rows: whole groups of 4 (SSE4.1) or 8 (AVX2) blocks; the caller converts the rest.
void ConvertRGB4ToNV12Row_SSE41(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv,
                                int blocks);
void ConvertRGB4ToNV12Row_AVX2(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv,
                               int blocks);

struct RGB4ToNV12Rows {
    RGB4ToNV12Row vector;  // null on a processor without SSE4.1
    int blocksPerStep;     // the vector row's group of blocks
};

// The fastest rows this processor runs.
RGB4ToNV12Rows GetRGB4ToNV12Rows();
RGB4ToNV12Rows GetRGB4ToNV12RowsFor(bool sse41, bool avx2);

// Converts rows pairs of width pixels; the source advances by srcStep (negative for bottom-up) per row. An
// odd last row or column is left as the destination held it.
void ConvertRGB4ToNV12(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dstY, uint8_t* dstUV, ptrdiff_t yPitch,
                       ptrdiff_t uvPitch, int width, int rows);
void ConvertRGB4ToNV12With(const RGB4ToNV12Rows& rowsToUse, const uint8_t* src, ptrdiff_t srcStep,
                           uint8_t* dstY, uint8_t* dstUV, ptrdiff_t yPitch, ptrdiff_t uvPitch, int width,
                           int rows);
