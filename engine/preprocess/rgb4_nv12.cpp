/*
 * Converts a picture two rows at a time, since a chroma row is shared by two luma rows. The
 * picture function computes the row pointers, gives whole groups of blocks to the vector row
 * chosen for the processor, and leaves the remaining blocks to the C row.
 */
#include "engine/preprocess/rgb4_nv12.h"

namespace {

// Fixed point with 16 fraction bits; 0x108000 is the offset 16 plus one half for rounding. Black
// gives 16 and white (56296 * 255 + 0x108000) >> 16 = 235, so the cast to a byte loses nothing.
constexpr int LumaOf(const uint8_t* p)
{
    return (6423 * p[0] + 33030 * p[1] + 16843 * p[2] + 0x108000) >> 16;
}

}  // namespace

void ConvertRGB4ToNV12Row_C(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv,
                            int blocks)
{
    for (int i = 0; i < blocks; ++i) {
        const uint8_t* a = s0 + 8 * i;
        const uint8_t* b = s1 + 8 * i;
        y0[2 * i] = static_cast<uint8_t>(LumaOf(a));
        y0[2 * i + 1] = static_cast<uint8_t>(LumaOf(a + 4));
        y1[2 * i] = static_cast<uint8_t>(LumaOf(b));
        y1[2 * i + 1] = static_cast<uint8_t>(LumaOf(b + 4));
        // Chroma works on the sum of four pixels, so the shift is 18: 16 fraction bits and 2 for
        // the division by four. The weights add up to zero, so any grey gives 128. Four pure blue
        // pixels sum to 1020 and give U = 240; the lowest result is 16, so no clamping is needed.
        const int sB = a[0] + a[4] + b[0] + b[4];
        const int sG = a[1] + a[5] + b[1] + b[5];
        const int sR = a[2] + a[6] + b[2] + b[6];
        uv[2 * i] = static_cast<uint8_t>((28770 * sB - 19071 * sG - 9699 * sR + 0x2008000) >> 18);
        uv[2 * i + 1] = static_cast<uint8_t>((28770 * sR - 24117 * sG - 4653 * sB + 0x2008000) >> 18);
    }
}

RGB4ToNV12Rows GetRGB4ToNV12RowsFor(bool sse41, bool avx2)
{
    // AVX2 is tested first because it takes precedence when both are supported.
    if (avx2) {
        return {ConvertRGB4ToNV12Row_AVX2, 8};
    }
    if (sse41) {
        return {ConvertRGB4ToNV12Row_SSE41, 4};
    }
    return {nullptr, 1};
}

RGB4ToNV12Rows GetRGB4ToNV12Rows()
{
    // The processor is queried once, on the first call; initialising a local static is
    // thread-safe.
    static const RGB4ToNV12Rows rows = [] {
        __builtin_cpu_init();
        return GetRGB4ToNV12RowsFor(__builtin_cpu_supports("sse4.1"), __builtin_cpu_supports("avx2"));
    }();
    return rows;
}

void ConvertRGB4ToNV12With(const RGB4ToNV12Rows& rowsToUse, const uint8_t* src, ptrdiff_t srcStep,
                           uint8_t* dstY, uint8_t* dstUV, ptrdiff_t yPitch, ptrdiff_t uvPitch, int width,
                           int rows)
{
    if (width < 2 || rows < 2) {
        return;
    }
    const int blocks = width / 2;
    // With a width of 1922 there are 961 blocks: AVX2 takes 960 and the C row the last one.
    // Without a vector row this is 0 and the C row does everything.
    const int vectorBlocks = rowsToUse.vector ? blocks - blocks % rowsToUse.blocksPerStep : 0;
    for (int j = 0; j + 1 < rows; j += 2) {
        const uint8_t* s0 = src + j * srcStep;
        const uint8_t* s1 = s0 + srcStep;
        uint8_t* y0 = dstY + j * yPitch;
        uint8_t* y1 = y0 + yPitch;
        uint8_t* uv = dstUV + (j / 2) * uvPitch;
        if (vectorBlocks) {
            rowsToUse.vector(s0, s1, y0, y1, uv, vectorBlocks);
        }
        // A block is 8 source bytes in each row, but 2 bytes in each luma row and 2 in the chroma
        // row.
        ConvertRGB4ToNV12Row_C(s0 + 8 * vectorBlocks, s1 + 8 * vectorBlocks, y0 + 2 * vectorBlocks,
                               y1 + 2 * vectorBlocks, uv + 2 * vectorBlocks, blocks - vectorBlocks);
    }
}

void ConvertRGB4ToNV12(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dstY, uint8_t* dstUV, ptrdiff_t yPitch,
                       ptrdiff_t uvPitch, int width, int rows)
{
    ConvertRGB4ToNV12With(GetRGB4ToNV12Rows(), src, srcStep, dstY, dstUV, yPitch, uvPitch, width, rows);
}
