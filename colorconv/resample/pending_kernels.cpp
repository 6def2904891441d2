#include "colorconv/resample/pending_kernels.h"

#include <cstddef>
#include <cstring>

void ConvertYUY2RowToIYU2(const uint8_t* s, uint8_t* d, int width)
{
    for (int x = 0; x + 1 < width; x += 2, s += 4, d += 6) {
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

namespace {
template <class T>
void Split(const uint8_t* s, uint8_t* a, uint8_t* b, int count, int rows, int sp, int dp)
{
    for (int r = 0; r < rows; ++r, s += sp, a += dp, b += dp) {
        for (int i = 0; i < count; ++i) {
            memcpy(a + i * sizeof(T), s + 2 * i * sizeof(T), sizeof(T));
            memcpy(b + i * sizeof(T), s + (2 * i + 1) * sizeof(T), sizeof(T));
        }
    }
}
template <class T>
void Merge(const uint8_t* a, const uint8_t* b, uint8_t* d, int count, int rows, int pp, int dp)
{
    for (int r = 0; r < rows; ++r, a += pp, b += pp, d += dp) {
        for (int i = 0; i < count; ++i) {
            memcpy(d + 2 * i * sizeof(T), a + i * sizeof(T), sizeof(T));
            memcpy(d + (2 * i + 1) * sizeof(T), b + i * sizeof(T), sizeof(T));
        }
    }
}
}  // namespace

void SplitInterleavedPlane8(const uint8_t* s, uint8_t* a, uint8_t* b, int count, int rows, int sp, int dp)
{
    Split<uint8_t>(s, a, b, count, rows, sp, dp);
}
void SplitInterleavedPlane16(const uint8_t* s, uint8_t* a, uint8_t* b, int count, int rows, int sp, int dp)
{
    Split<uint16_t>(s, a, b, count, rows, sp, dp);
}
void MergePlanes8(const uint8_t* a, const uint8_t* b, uint8_t* d, int count, int rows, int pp, int dp)
{
    Merge<uint8_t>(a, b, d, count, rows, pp, dp);
}
void MergePlanes16(const uint8_t* a, const uint8_t* b, uint8_t* d, int count, int rows, int pp, int dp)
{
    Merge<uint16_t>(a, b, d, count, rows, pp, dp);
}
