// Pixel layouts of mode 1. Each copies pixel i of a row to position x of another and writes there the
// truncated mean of two pixels; the row routines of mode 1 are templates over them. Internal to the
// resampler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colorconv/resample/rgb16.h"

// Pixels of n bytes, each byte a sample of its own; means come from the halving table.
struct BytePixels {
    int n;
    int RowBytes(int width) const { return width * n; }
    void Copy(uint8_t* d, int x, const uint8_t* s, int i) const
    {
        memcpy(d + static_cast<ptrdiff_t>(x) * n, s + static_cast<ptrdiff_t>(i) * n, n);
    }
    void Mean(uint8_t* d, int x, const uint8_t* a, int i, const uint8_t* b, int j, const uint8_t* half) const
    {
        d += static_cast<ptrdiff_t>(x) * n;
        a += static_cast<ptrdiff_t>(i) * n;
        b += static_cast<ptrdiff_t>(j) * n;
        for (int k = 0; k < n; ++k) {
            d[k] = half[a[k] + b[k]];
        }
    }
};

// NOLINTBEGIN(readability-convert-member-functions-to-static): one interface with BytePixels, which has state

// One little-endian 16-bit sample.
struct Gray16Pixels {
    static uint16_t Get(const uint8_t* s, int i)
    {
        return static_cast<uint16_t>(s[2 * i] | s[2 * i + 1] << 8);
    }
    static void Set(uint8_t* d, int x, unsigned v)
    {
        d[2 * x] = static_cast<uint8_t>(v);
        d[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    }
    int RowBytes(int width) const { return 2 * width; }
    void Copy(uint8_t* d, int x, const uint8_t* s, int i) const { Set(d, x, Get(s, i)); }
    void Mean(uint8_t* d, int x, const uint8_t* a, int i, const uint8_t* b, int j, const uint8_t*) const
    {
        Set(d, x, (Get(a, i) + Get(b, j)) >> 1);
    }
};

// 12-bit samples, two in each little-endian 24-bit group: sample 2k in bits 0-11, sample 2k + 1 in bits
// 12-23.
struct Gray12Pixels {
    static unsigned Get(const uint8_t* s, int i)
    {
        const uint8_t* g = s + static_cast<ptrdiff_t>(i >> 1) * 3;
        return (i & 1) ? (g[1] >> 4 | g[2] << 4) : (g[0] | (g[1] & 0x0F) << 8);
    }
    static void Set(uint8_t* d, int x, unsigned v)
    {
        uint8_t* g = d + static_cast<ptrdiff_t>(x >> 1) * 3;
        if (x & 1) {
            g[1] = static_cast<uint8_t>((g[1] & 0x0F) | (v & 0x0F) << 4);
            g[2] = static_cast<uint8_t>(v >> 4);
        } else {
            g[0] = static_cast<uint8_t>(v);
            g[1] = static_cast<uint8_t>((g[1] & 0xF0) | ((v >> 8) & 0x0F));
        }
    }
    int RowBytes(int width) const { return (3 * width + 1) / 2; }
    void Copy(uint8_t* d, int x, const uint8_t* s, int i) const { Set(d, x, Get(s, i)); }
    void Mean(uint8_t* d, int x, const uint8_t* a, int i, const uint8_t* b, int j, const uint8_t*) const
    {
        Set(d, x, (Get(a, i) + Get(b, j)) >> 1);
    }
};

// NOLINTEND(readability-convert-member-functions-to-static)

// RGB565 or RGB555: a copy keeps the pixel whole; a mean is taken per component scaled to 8 bits.
template <bool k565>
struct Rgb16Pixels {
    using Components = Rgb16Components<k565>;
    int RowBytes(int width) const { return 2 * width; }
    void Copy(uint8_t* d, int x, const uint8_t* s, int i) const { memcpy(d + 2 * x, s + 2 * i, 2); }
    void Mean(uint8_t* d, int x, const uint8_t* a, int i, const uint8_t* b, int j, const uint8_t* half) const
    {
        const unsigned p = ReadPixel16(a, i), q = ReadPixel16(b, j);
        unsigned m[3];
        for (int k = 0; k < 3; ++k) {
            m[k] = half[Components::Get(p, k) + Components::Get(q, k)];
        }
        WritePixel16(d, x, Components::Pack(m[0], m[1], m[2]));
    }
};
