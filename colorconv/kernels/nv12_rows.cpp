/*
 * Turns planar chroma, packed 4:2:2 and RGB32 rows into NV12 rows one byte at a time, and picks
 * the set of row routines the process uses. The plain routines are the base of that choice; CPU
 * queries during static initialisation then let a vector set replace the whole table.
 */
#include "colorconv/kernels/nv12_rows.h"

#include "colorconv/kernels/colour_tables.h"

namespace {

void InterleaveRow(const uint8_t* u, const uint8_t* v, uint8_t* uv, int pairs)
{
    for (int i = 0; i < pairs; ++i) {
        uv[2 * i] = u[i];
        uv[2 * i + 1] = v[i];
    }
}

// kLuma is the offset of the first luma byte in a 4-byte pixel pair; chroma bytes sit at the other parity.
template <int kLuma>
void PackedRowPair(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv, int width)
{
    for (int i = 0; i < width; ++i) {
        y0[i] = s0[2 * i + kLuma];
    }
    // Even when y1 is null, s1 is read for the chroma below and must point at a valid row.
    if (y1) {
        for (int i = 0; i < width; ++i) {
            y1[i] = s1[2 * i + kLuma];
        }
    }
    // With kLuma 0 this reads bytes 1, 3, 5, which are U, V, U, so uv comes out interleaved; 10
    // above 13 gives 11.
    for (int i = 0; i < width; ++i) {
        uv[i] = static_cast<uint8_t>((s0[2 * i + 1 - kLuma] + s1[2 * i + 1 - kLuma]) >> 1);
    }
}

void Rgb32RowPair(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv, int blocks)
{
    for (int j = 0; j < blocks; ++j) {
        const uint8_t* p[4] = {s0 + 8 * j, s0 + 8 * j + 4, s1 + 8 * j, s1 + 8 * j + 4};
        // Chroma is converted per pixel, then averaged: U values 128, 128, 128 and 131 sum to 515
        // and give 128.
        int u = 0, v = 0;
        for (const uint8_t* q : p) {
            u += RgbToU(q[2], q[1], q[0]);
            v += RgbToV(q[2], q[1], q[0]);
        }
        y0[2 * j] = RgbToY(p[0][2], p[0][1], p[0][0]);
        y0[2 * j + 1] = RgbToY(p[1][2], p[1][1], p[1][0]);
        y1[2 * j] = RgbToY(p[2][2], p[2][1], p[2][0]);
        y1[2 * j + 1] = RgbToY(p[3][2], p[3][1], p[3][0]);
        uv[2 * j] = static_cast<uint8_t>(u >> 2);
        uv[2 * j + 1] = static_cast<uint8_t>(v >> 2);
    }
}

bool HasSse41()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1");
}
bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

NV12_ROWS SelectRows()
{
    NV12_ROWS rows = GetPlainNv12Rows();
    if (HasSse41()) {
        rows = GetSse41Nv12Rows();
    }
    if (HasAvx2()) {
        rows = GetAvx2Nv12Rows();
    }
    return rows;
}

}  // namespace

NV12_ROWS GetPlainNv12Rows()
{
    // The order must match the fields of NV12_ROWS. Both packed routines share one signature, so
    // swapping them would still compile.
    return {InterleaveRow, PackedRowPair<0>, PackedRowPair<1>, Rgb32RowPair};
}

NV12_ROWS g_Nv12Rows = SelectRows();

std::vector<NV12_ROWS_VARIANT> GetNv12RowVariants()
{
    std::vector<NV12_ROWS_VARIANT> variants = {{"plain", GetPlainNv12Rows()}};
    if (HasSse41()) {
        variants.push_back({"sse4.1", GetSse41Nv12Rows()});
    }
    if (HasAvx2()) {
        variants.push_back({"avx2", GetAvx2Nv12Rows()});
    }
    return variants;
}
