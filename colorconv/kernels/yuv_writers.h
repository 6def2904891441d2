// How each destination format is written from 4:4:4 chunks. A row writer writes pixels x0 .. x0 + n - 1 of
// one destination row, whole units only (the drivers round n); subsampled chroma is the floor mean of the
// pixels that share it. Two-row and band writers build 4:2:0 and YVU9 chroma across rows.
#pragma once

#include "colorconv/kernels/yuv_layouts.h"

// Packed 4:2:2 pairs with the given byte offsets of Y0, U, Y1 and V.
template <int kY0, int kU, int kY1, int kV>
struct PACKED_422_WRITER {
    uint8_t* base;
    int pitch;
    void Write(int row, int x0, int n, const YUV_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch) + 2 * x0;
        for (int i = 0; i + 1 < n; i += 2) {
            d[2 * i + kY0] = in.y[i];
            d[2 * i + kY1] = in.y[i + 1];
            d[2 * i + kU] = static_cast<uint8_t>((in.u[i] + in.u[i + 1]) >> 1);
            d[2 * i + kV] = static_cast<uint8_t>((in.v[i] + in.v[i + 1]) >> 1);
        }
    }
};
using YUY2_WRITER = PACKED_422_WRITER<0, 1, 2, 3>;
using UYVY_WRITER = PACKED_422_WRITER<1, 0, 3, 2>;
using YVYU_WRITER = PACKED_422_WRITER<0, 3, 2, 1>;

struct IYU2_WRITER {
    uint8_t* base;
    int pitch;
    void Write(int row, int x0, int n, const YUV_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch) + 3 * x0;
        for (int i = 0; i < n; ++i) {
            d[3 * i] = in.u[i];
            d[3 * i + 1] = in.y[i];
            d[3 * i + 2] = in.v[i];
        }
    }
};

inline uint8_t Mean4(const uint8_t* s)
{
    return static_cast<uint8_t>((s[0] + s[1] + s[2] + s[3]) >> 2);
}

struct IYU1_WRITER {
    uint8_t* base;
    int pitch;
    void Write(int row, int x0, int n, const YUV_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch) + 6 * (x0 / 4);
        for (int i = 0; i + 3 < n; i += 4, d += 6) {
            d[0] = Mean4(in.u + i);
            d[1] = in.y[i];
            d[2] = in.y[i + 1];
            d[3] = Mean4(in.v + i);
            d[4] = in.y[i + 2];
            d[5] = in.y[i + 3];
        }
    }
};

struct Y41P_WRITER {
    uint8_t* base;
    int pitch;
    void Write(int row, int x0, int n, const YUV_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch) + 12 * (x0 / 8);
        for (int i = 0; i + 7 < n; i += 8, d += 12) {
            d[0] = Mean4(in.u + i);
            d[1] = in.y[i];
            d[2] = Mean4(in.v + i);
            d[3] = in.y[i + 1];
            d[4] = Mean4(in.u + i + 4);
            d[5] = in.y[i + 2];
            d[6] = Mean4(in.v + i + 4);
            for (int k = 3; k < 8; ++k) {
                d[4 + k] = in.y[i + k];
            }
        }
    }
};

// Chroma of a pixel pair in V210: the sum of the two times 2, that is the mean in 10 bits.
struct V210_WRITER {
    uint8_t* base;
    int pitch;
    static void Put(uint8_t* w, int a, int b, int c)
    {
        const uint32_t word =
            static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 10 | static_cast<uint32_t>(c) << 20;
        w[0] = static_cast<uint8_t>(word);
        w[1] = static_cast<uint8_t>(word >> 8);
        w[2] = static_cast<uint8_t>(word >> 16);
        w[3] = static_cast<uint8_t>(word >> 24);
    }
    void Write(int row, int x0, int n, const YUV_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch) + 16 * (x0 / 6);
        for (int i = 0; i + 5 < n; i += 6, d += 16) {
            int cb[3], cr[3], y[6];
            for (int k = 0; k < 3; ++k) {
                cb[k] = (in.u[i + 2 * k] + in.u[i + 2 * k + 1]) * 2;
                cr[k] = (in.v[i + 2 * k] + in.v[i + 2 * k + 1]) * 2;
            }
            for (int k = 0; k < 6; ++k) {
                y[k] = in.y[i + k] * 4;
            }
            Put(d, cb[0], y[0], cr[0]);
            Put(d + 4, y[1], cb[1], y[2]);
            Put(d + 8, cr[1], y[3], cb[2]);
            Put(d + 12, y[4], cr[2], y[5]);
        }
    }
};

// RGB24 and RGB32 (fourth byte 0). Pixels below fastEnd take the 6-bit form of the fast rows.
template <int kBytes>
struct RGB_WRITER {
    uint8_t* base;
    int pitch;
    int fastEnd = 0;
    void Write(int row, int x0, int n, const YUV_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch) + kBytes * x0;
        for (int i = 0; i < n; ++i, d += kBytes) {
            if (x0 + i < fastEnd) {
                YuvToBgrFast(in.y[i], in.u[i], in.v[i], d);
            } else {
                YuvToBgr(in.y[i], in.u[i], in.v[i], d);
            }
            if (kBytes == 4) {
                d[3] = 0;
            }
        }
    }
};
using RGB24_WRITER = RGB_WRITER<3>;
using RGB32_WRITER = RGB_WRITER<4>;

// RGB565 or RGB555 through the step's lookup table.
struct RGB16_WRITER {
    uint8_t* base;
    int pitch;
    const uint16_t* table;
    bool rgb565;
    void Write(int row, int x0, int n, const YUV_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch) + 2 * x0;
        for (int i = 0; i < n; ++i) {
            const uint16_t p = table[Rgb16Index(in.y[i], in.u[i], in.v[i], rgb565)];
            d[2 * i] = static_cast<uint8_t>(p);
            d[2 * i + 1] = static_cast<uint8_t>(p >> 8);
        }
    }
};

struct GRAY8_WRITER {
    uint8_t* base;
    int pitch;
    void Write(int row, int x0, int n, const YUV_CHUNK& in) const
    {
        uint8_t* d = RowAt(base, row, pitch) + x0;
        for (int i = 0; i < n; ++i) {
            d[i] = g_LumaExpand[in.y[i]];
        }
    }
};

// Planar 4:2:0: luma rows, and per row pair the 2x2 floor mean of chroma (a lone last row stands for both
// rows). NV12 interleaves U and V in one plane (v unused); the others have a U and a V plane.
struct PLANAR_420_WRITER {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int pitch, chromaPitch;
    bool interleaved;
    // Luma samples x0 .. x0 + lumaCount - 1 and chroma samples x0 / 2 .. x0 / 2 + chromaCount - 1.
    void WritePair(int pair, int x0, int lumaCount, int chromaCount, const YUV_CHUNK& a, const YUV_CHUNK* b,
                   bool lumaOfB) const
    {
        uint8_t* y0 = RowAt(y, 2 * pair, pitch) + x0;
        for (int i = 0; i < lumaCount; ++i) {
            y0[i] = a.y[i];
        }
        if (lumaOfB) {
            uint8_t* y1 = y0 + pitch;
            for (int i = 0; i < lumaCount; ++i) {
                y1[i] = b->y[i];
            }
        }
        const YUV_CHUNK& c = b ? *b : a;
        for (int i = 0; i < chromaCount; ++i) {
            const int su = a.u[2 * i] + a.u[2 * i + 1] + c.u[2 * i] + c.u[2 * i + 1];
            const int sv = a.v[2 * i] + a.v[2 * i + 1] + c.v[2 * i] + c.v[2 * i + 1];
            if (interleaved) {
                uint8_t* uv = RowAt(u, pair, chromaPitch) + x0;
                uv[2 * i] = static_cast<uint8_t>(su >> 2);
                uv[2 * i + 1] = static_cast<uint8_t>(sv >> 2);
            } else {
                RowAt(u, pair, chromaPitch)[x0 / 2 + i] = static_cast<uint8_t>(su >> 2);
                RowAt(v, pair, chromaPitch)[x0 / 2 + i] = static_cast<uint8_t>(sv >> 2);
            }
        }
    }
};

// How the YVU9 writers fold the four rows of a band into one chroma sample per 4x4 block.
enum class BAND_RULE {
    MEAN16,    // the floor mean of the 16 samples
    RUNNING3,  // first row (a + b) >> 1 of the two pair chroma; then (a + b + stored) / 3
    RUNNING5,  // first row (sum of 4) >> 2; then (sum of 4 + stored) / 5
    RUNNING2,  // first row the sample; then (sample + stored) >> 1
};

struct YVU9_WRITER {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int pitch, chromaPitch;
    BAND_RULE rule;
    // One row of a band: luma x0 .. x0 + lumaCount - 1, chroma samples x0 / 4 .. x0 / 4 + chromaCount - 1.
    // MEAN16 keeps its sums in `sums` (two per chroma sample) until the band's last row.
    void WriteBandRow(int band, int rowInBand, int x0, int lumaCount, int chromaCount, const YUV_CHUNK& in,
                      int* sums) const
    {
        uint8_t* yd = RowAt(y, 4 * band + rowInBand, pitch) + x0;
        for (int i = 0; i < lumaCount; ++i) {
            yd[i] = in.y[i];
        }
        uint8_t* ud = RowAt(u, band, chromaPitch) + x0 / 4;
        uint8_t* vd = RowAt(v, band, chromaPitch) + x0 / 4;
        for (int j = 0; j < chromaCount; ++j) {
            const int k = 4 * j;
            Fold(ud[j], in.u + k, rowInBand, sums ? sums + 2 * j : nullptr);
            Fold(vd[j], in.v + k, rowInBand, sums ? sums + 2 * j + 1 : nullptr);
        }
    }
    void Fold(uint8_t& stored, const uint8_t* s, int rowInBand, int* sum) const
    {
        const int four = s[0] + s[1] + s[2] + s[3];
        switch (rule) {
        case BAND_RULE::MEAN16:
            *sum = (rowInBand == 0 ? 0 : *sum) + four;
            if (rowInBand == 3) {
                stored = static_cast<uint8_t>(*sum >> 4);
            }
            break;
        case BAND_RULE::RUNNING3:
            stored = static_cast<uint8_t>(rowInBand == 0 ? (s[0] + s[2]) >> 1 : (s[0] + s[2] + stored) / 3);
            break;
        case BAND_RULE::RUNNING5:
            stored = static_cast<uint8_t>(rowInBand == 0 ? four >> 2 : (four + stored) / 5);
            break;
        case BAND_RULE::RUNNING2:
            stored = static_cast<uint8_t>(rowInBand == 0 ? s[0] : (s[0] + stored) >> 1);
            break;
        }
    }
};
