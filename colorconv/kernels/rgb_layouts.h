// Where the pixels of the RGB, palette and grey formats lie, and how each is written. A reader gives each
// pixel as blue, green and red (palette and grey pixels through their palette, or as grey levels without
// one); a writer stores pixels x0 .. x0 + n - 1 of a row. The quantising writers dither by the row's place
// from the bottom of the picture, as the drivers pass it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "colorconv/kernels/colour_tables.h"
#include "colorconv/kernels/yuv_layouts.h"

struct RGB_CHUNK {
    uint8_t b[kChunk], g[kChunk], r[kChunk];
};

inline void PutGrey(RGB_CHUNK& out, int i, int v)
{
    out.b[i] = out.g[i] = out.r[i] = static_cast<uint8_t>(v);
}

// The palette of a step's parameter block, or null.
inline const RGBQUAD* PaletteOf(const CONVERT_PARAMS* params)
{
    return params && params->kind == CONVERT_PARAMS_PALETTE ? static_cast<const RGBQUAD*>(params->data)
                                                            : nullptr;
}

template <int kBytes>
struct BGR_READER {
    const uint8_t* base;
    int pitch;
    void Read(int row, int x0, int n, RGB_CHUNK& out) const
    {
        const uint8_t* s = RowAt(base, row, pitch) + kBytes * x0;
        for (int i = 0; i < n; ++i, s += kBytes) {
            out.b[i] = s[0], out.g[i] = s[1], out.r[i] = s[2];
        }
    }
};

// 16-bit pixels widened with zero low bits (RGB565 keeps the top five of its six green bits).
template <bool kRgb565>
struct RGB16_READER {
    const uint8_t* base;
    int pitch;
    void Read(int row, int x0, int n, RGB_CHUNK& out) const
    {
        const uint8_t* s = RowAt(base, row, pitch) + 2 * x0;
        for (int i = 0; i < n; ++i) {
            const int p = s[2 * i] | s[2 * i + 1] << 8;
            out.b[i] = static_cast<uint8_t>(p << 3);
            out.g[i] = static_cast<uint8_t>(kRgb565 ? (p >> 3) & 0xF8 : (p >> 2) & 0xF8);
            out.r[i] = static_cast<uint8_t>(kRgb565 ? (p >> 8) & 0xF8 : (p >> 7) & 0xF8);
        }
    }
};

// 8, 4 or 1 bits per pixel, the first pixel in the most significant bits. Without a palette an index is a
// grey level scaled to 0..255.
template <int kBits>
struct INDEXED_READER {
    const uint8_t* base;
    int pitch;
    const RGBQUAD* palette;
    static int IndexAt(const uint8_t* s, int x)
    {
        if (kBits == 8) {
            return s[x];
        }
        if (kBits == 4) {
            return x % 2 ? s[x / 2] & 15 : s[x / 2] >> 4;
        }
        return (s[x / 8] >> (7 - x % 8)) & 1;
    }
    void Read(int row, int x0, int n, RGB_CHUNK& out) const
    {
        const uint8_t* s = RowAt(base, row, pitch);
        for (int i = 0; i < n; ++i) {
            const int index = IndexAt(s, x0 + i);
            if (palette) {
                out.b[i] = palette[index].rgbBlue, out.g[i] = palette[index].rgbGreen,
                out.r[i] = palette[index].rgbRed;
            } else {
                PutGrey(out, i, index * (255 / ((1 << kBits) - 1)));
            }
        }
    }
};

// RGB24 (3) and RGB32 (4, the fourth byte given).
template <int kBytes>
struct BGR_WRITER {
    uint8_t* base;
    int pitch;
    uint8_t fourth = 255;
    void Write(int row, int, int x0, int n, const RGB_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch) + kBytes * x0;
        for (int i = 0; i < n; ++i, d += kBytes) {
            d[0] = in.b[i], d[1] = in.g[i], d[2] = in.r[i];
            if (kBytes == 4) {
                d[3] = fourth;
            }
        }
    }
};

template <bool kRgb565>
struct RGB16_WRITER_OF_RGB {
    uint8_t* base;
    int pitch;
    void Write(int row, int, int x0, int n, const RGB_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch) + 2 * x0;
        for (int i = 0; i < n; ++i) {
            const int p = kRgb565 ? (in.r[i] >> 3) << 11 | (in.g[i] >> 2) << 5 | in.b[i] >> 3
                                  : (in.r[i] & 0xF8) << 7 | (in.g[i] & 0xF8) << 2 | in.b[i] >> 3;
            d[2 * i] = static_cast<uint8_t>(p), d[2 * i + 1] = static_cast<uint8_t>(p >> 8);
        }
    }
};

struct GREY_WRITER {
    uint8_t* base;
    int pitch;
    void Write(int row, int, int x0, int n, const RGB_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch) + x0;
        for (int i = 0; i < n; ++i) {
            d[i] = static_cast<uint8_t>(GreyOf(in.r[i], in.g[i], in.b[i]));
        }
    }
};

inline uint32_t Dither(int rowsLeft, int column)
{
    return g_DitherMatrix8x8[(rowsLeft & 7) * 8 + (column & 7)];
}

// Ordered dither into g_Palette256. `width` is the picture's, for the column count from the right.
struct PAL8_WRITER {
    uint8_t* base;
    int pitch;
    int width;
    void Write(int row, int rowsLeft, int x0, int n, const RGB_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch) + x0;
        for (int i = 0; i < n; ++i) {
            const int t = static_cast<int>(Dither(rowsLeft, width - x0 - i) >> 3) - 16;
            const int r = Clamp255(in.r[i] + t), g = Clamp255(in.g[i] + t), b = Clamp255(in.b[i] + t);
            d[i] = static_cast<uint8_t>((r & 0xE0) | ((g >> 3) & 0x1C) | (b >> 6));
        }
    }
};

// Two pixels per byte, the first in the high nibble; an odd last pixel leaves the low nibble 0.
inline void PutNibble(uint8_t* row, int x, int v)
{
    if (x % 2 == 0) {
        row[x / 2] = static_cast<uint8_t>(v << 4);
    } else {
        row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0xF0) | v);
    }
}

// Ordered dither into g_Palette16: intensity, blue, green and red each against the threshold.
struct PAL4_WRITER {
    uint8_t* base;
    int pitch;
    int width;
    void Write(int row, int rowsLeft, int x0, int n, const RGB_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch);
        for (int i = 0; i < n; ++i) {
            const int t = static_cast<int>(Dither(rowsLeft, width - x0 - i));
            const int index = (t < GreyOf(in.r[i], in.g[i], in.b[i]) ? 8 : 0) | (t < in.b[i] ? 4 : 0) |
                              (t < in.g[i] ? 2 : 0) | (t < in.r[i] ? 1 : 0);
            PutNibble(d, x0 + i, index);
        }
    }
};

// The grey value's top four bits.
struct GRAY4_WRITER {
    uint8_t* base;
    int pitch;
    void Write(int row, int, int x0, int n, const RGB_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch);
        for (int i = 0; i < n; ++i) {
            PutNibble(d, x0 + i, GreyOf(in.r[i], in.g[i], in.b[i]) >> 4);
        }
    }
};

// One bit per pixel, set where the threshold is below the grey value; a partial last byte is filled with 0.
struct GRAY1_WRITER {
    uint8_t* base;
    int pitch;
    void Write(int row, int rowsLeft, int x0, int n, const RGB_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch);
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            const bool set = Dither(rowsLeft, x) < static_cast<uint32_t>(GreyOf(in.r[i], in.g[i], in.b[i]));
            if (x % 8 == 0) {
                d[x / 8] = 0;
            }
            d[x / 8] = static_cast<uint8_t>(d[x / 8] | (set ? 0x80 >> (x % 8) : 0));
        }
    }
};
