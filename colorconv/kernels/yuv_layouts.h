// Where the samples of each YUV and RGB source format lie. A reader turns pixels x0 .. x0 + n - 1 of one
// source row into 4:4:4 samples: luma, and the chroma that serves each pixel (replicated over the pixels
// that share it). RGB readers convert with the BT.601 matrix and the studio-range tables. Readers read only
// the source units that hold the pixels asked for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "colorconv/kernels/colour_tables.h"

// One chunk of 4:4:4 samples. Chunks start at multiples of kChunk pixels, which every unit (2, 4, 6, 8)
// divides.
inline constexpr int kChunk = 240;
struct YUV_CHUNK {
    uint8_t y[kChunk + 8], u[kChunk + 8], v[kChunk + 8];
};

inline const uint8_t* RowAt(const uint8_t* base, ptrdiff_t row, int pitch)
{
    return base + row * pitch;
}
inline uint8_t* RowAt(uint8_t* base, ptrdiff_t row, int pitch)
{
    return base + row * pitch;
}

// A packed 4:2:2 pixel pair of 4 bytes with the given offsets of Y0, U, Y1 and V.
template <int kY0, int kU, int kY1, int kV>
struct PACKED_422_LAYOUT {
    const uint8_t* base;
    int pitch;
    void Read(int row, int x0, int n, YUV_CHUNK& out) const
    {
        const uint8_t* s = RowAt(base, row, pitch);
        for (int i = 0; i < n; ++i) {
            const uint8_t* pair = s + 4 * ((x0 + i) >> 1);
            out.y[i] = pair[((x0 + i) & 1) ? kY1 : kY0];
            out.u[i] = pair[kU];
            out.v[i] = pair[kV];
        }
    }
};
using YUY2_LAYOUT = PACKED_422_LAYOUT<0, 1, 2, 3>;
using UYVY_LAYOUT = PACKED_422_LAYOUT<1, 0, 3, 2>;
using YVYU_LAYOUT = PACKED_422_LAYOUT<0, 3, 2, 1>;

// Y41P: 8 pixels in 12 bytes, U0 Y0 V0 Y1 U4 Y2 V4 Y3 Y4 Y5 Y6 Y7.
struct Y41P_LAYOUT {
    const uint8_t* base;
    int pitch;
    void Read(int row, int x0, int n, YUV_CHUNK& out) const
    {
        static constexpr int kLuma[8] = {1, 3, 5, 7, 8, 9, 10, 11};
        const uint8_t* s = RowAt(base, row, pitch);
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            const uint8_t* group = s + 12 * (x >> 3);
            const int half = (x & 7) < 4 ? 0 : 4;
            out.y[i] = group[kLuma[x & 7]];
            out.u[i] = group[half];
            out.v[i] = group[half + 2];
        }
    }
};

// IYU1: 4 pixels in 6 bytes, U Y0 Y1 V Y2 Y3.
struct IYU1_LAYOUT {
    const uint8_t* base;
    int pitch;
    void Read(int row, int x0, int n, YUV_CHUNK& out) const
    {
        static constexpr int kLuma[4] = {1, 2, 4, 5};
        const uint8_t* s = RowAt(base, row, pitch);
        for (int i = 0; i < n; ++i) {
            const uint8_t* group = s + 6 * ((x0 + i) >> 2);
            out.y[i] = group[kLuma[(x0 + i) & 3]];
            out.u[i] = group[0];
            out.v[i] = group[3];
        }
    }
};

// IYU2: U Y V per pixel.
struct IYU2_LAYOUT {
    const uint8_t* base;
    int pitch;
    void Read(int row, int x0, int n, YUV_CHUNK& out) const
    {
        const uint8_t* s = RowAt(base, row, pitch) + 3 * x0;
        for (int i = 0; i < n; ++i) {
            out.u[i] = s[3 * i];
            out.y[i] = s[3 * i + 1];
            out.v[i] = s[3 * i + 2];
        }
    }
};

// V210: 6 pixels in four little-endian words of three 10-bit samples, (Cb0 Y0 Cr0) (Y1 Cb1 Y2) (Cr1 Y3 Cb2)
// (Y4 Cr2 Y5); each sample enters as its top eight bits.
struct V210_LAYOUT {
    const uint8_t* base;
    int pitch;
    static int Sample(const uint8_t* group, int index)
    {
        const uint8_t* w = group + 4 * (index / 3);
        const uint32_t word = w[0] | w[1] << 8 | w[2] << 16 | static_cast<uint32_t>(w[3]) << 24;
        return static_cast<int>((word >> (10 * (index % 3) + 2)) & 0xFF);
    }
    void Read(int row, int x0, int n, YUV_CHUNK& out) const
    {
        // Sample positions (word x 3 + field) of each pixel's luma and of each chroma pair's Cb and Cr.
        static constexpr int kLuma[6] = {1, 3, 5, 7, 9, 11};
        static constexpr int kCb[3] = {0, 4, 8}, kCr[3] = {2, 6, 10};
        const uint8_t* s = RowAt(base, row, pitch);
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            const uint8_t* group = s + 16 * (x / 6);
            out.y[i] = static_cast<uint8_t>(Sample(group, kLuma[x % 6]));
            out.u[i] = static_cast<uint8_t>(Sample(group, kCb[(x % 6) / 2]));
            out.v[i] = static_cast<uint8_t>(Sample(group, kCr[(x % 6) / 2]));
        }
    }
};

// Planar YUV with one chroma sample per kSub x kSub pixels (2 for 4:2:0, 4 for YVU9), chroma pitch
// chromaPitch.
template <int kSub>
struct PLANAR_LAYOUT {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int pitch, chromaPitch;
    void Read(int row, int x0, int n, YUV_CHUNK& out) const
    {
        const uint8_t* ys = RowAt(y, row, pitch) + x0;
        const uint8_t* us = RowAt(u, row / kSub, chromaPitch);
        const uint8_t* vs = RowAt(v, row / kSub, chromaPitch);
        for (int i = 0; i < n; ++i) {
            out.y[i] = ys[i];
            out.u[i] = us[(x0 + i) / kSub];
            out.v[i] = vs[(x0 + i) / kSub];
        }
    }
};
using PLANAR_420_LAYOUT = PLANAR_LAYOUT<2>;
using YVU9_LAYOUT = PLANAR_LAYOUT<4>;

// NV12 (kBytes 1) and P010 (kBytes 2, the high byte of each little-endian word): luma plane and one plane of
// interleaved U, V at the same pitch.
template <int kBytes>
struct SEMIPLANAR_LAYOUT {
    const uint8_t* y;
    const uint8_t* uv;
    int pitch;
    void Read(int row, int x0, int n, YUV_CHUNK& out) const
    {
        const uint8_t* ys = RowAt(y, row, pitch);
        const uint8_t* cs = RowAt(uv, row / 2, pitch);
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            out.y[i] = ys[kBytes * x + kBytes - 1];
            out.u[i] = cs[kBytes * 2 * (x >> 1) + kBytes - 1];
            out.v[i] = cs[kBytes * (2 * (x >> 1) + 1) + kBytes - 1];
        }
    }
};
using NV12_LAYOUT = SEMIPLANAR_LAYOUT<1>;
using P010_LAYOUT = SEMIPLANAR_LAYOUT<2>;

// RGB24 (3 bytes) and RGB32, ARGB32 (4 bytes): blue, green, red; converted to studio-range YUV.
template <int kBytes>
struct RGB_LAYOUT {
    const uint8_t* base;
    int pitch;
    void Read(int row, int x0, int n, YUV_CHUNK& out) const
    {
        const uint8_t* s = RowAt(base, row, pitch) + kBytes * x0;
        for (int i = 0; i < n; ++i) {
            const uint8_t* p = s + kBytes * i;
            out.y[i] = RgbToY(p[2], p[1], p[0]);
            out.u[i] = RgbToU(p[2], p[1], p[0]);
            out.v[i] = RgbToV(p[2], p[1], p[0]);
        }
    }
};
using RGB24_LAYOUT = RGB_LAYOUT<3>;
using RGB32_LAYOUT = RGB_LAYOUT<4>;
