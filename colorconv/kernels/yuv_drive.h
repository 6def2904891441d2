// The row templates of the YUV and RGB-to-YUV kernels: they walk the rows of a picture in the order its
// layouts ask for, in chunks of 4:4:4 samples from a reader (yuv_layouts.h) to a writer (yuv_writers.h).
// A kernel is one line that picks a reader, a writer, the row order and how a row ends.
#pragma once

#include <algorithm>
#include <cstring>

#include "colorconv/kernels/kernels.h"
#include "colorconv/kernels/yuv_writers.h"

// Pixels converted in a row of `width`: whole units only, or the units that cover the row.
inline int WholeUnits(int width, int unit)
{
    return width > 0 ? width / unit * unit : 0;
}
inline int CoveringUnits(int width, int unit)
{
    return width > 0 ? (width + unit - 1) / unit * unit : 0;
}

// Which source row feeds which destination row. FIELDS_IN: the source stores its even rows first;
// FIELDS_OUT: the destination does.
enum class ROW_ORDER { IN_ORDER, FIELDS_IN, FIELDS_OUT };

// The first pixels that the fast RGB24 rows convert (groups of 8), when the processor level asks for them.
int FastRgb24End(int width);

template <typename Reader, typename Writer>
void ConvertRowsOf(const Reader& reader, const Writer& writer, int pixels, int height, ROW_ORDER order)
{
    if (pixels <= 0 || height <= 0) {
        return;
    }
    const int firstField = (height + 1) / 2;
    YUV_CHUNK chunk;
    for (int i = 0; i < height; ++i) {
        const int other = i < firstField ? 2 * i : 2 * (i - firstField) + 1;
        const int source = order == ROW_ORDER::FIELDS_OUT ? other : i;
        const int destination = order == ROW_ORDER::FIELDS_IN ? other : i;
        for (int x0 = 0; x0 < pixels; x0 += kChunk) {
            const int n = std::min(kChunk, pixels - x0);
            reader.Read(source, x0, n, chunk);
            writer.Write(destination, x0, n, chunk);
        }
    }
}

// Row pairs into planar 4:2:0: `pairs` pairs, the last of which may hold row `height` - 1 alone.
template <typename Reader>
void ConvertPairsOf(const Reader& reader, const PLANAR_420_WRITER& writer, int lumaCount, int chromaCount,
                    int pairs, int height)
{
    const int pixels = std::max(lumaCount, 2 * chromaCount);
    YUV_CHUNK a, b;
    for (int k = 0; k < pairs; ++k) {
        const bool two = 2 * k + 1 < height;
        for (int x0 = 0; x0 < pixels; x0 += kChunk) {
            const int n = std::min(kChunk, pixels - x0);
            const int luma = std::clamp(lumaCount - x0, 0, n);
            const int chroma = std::clamp(chromaCount - x0 / 2, 0, n / 2);
            reader.Read(2 * k, x0, n, a);
            if (two) {
                reader.Read(2 * k + 1, x0, n, b);
            }
            writer.WritePair(k, x0, luma, chroma, a, two ? &b : nullptr, two);
        }
    }
}

// Bands of four rows into YVU9.
template <typename Reader>
void ConvertBandsOf(const Reader& reader, const YVU9_WRITER& writer, int lumaCount, int chromaCount,
                    int bands)
{
    const int pixels = std::max(lumaCount, 4 * chromaCount);
    YUV_CHUNK chunk;
    int sums[2 * kChunk / 4];
    for (int band = 0; band < bands; ++band) {
        for (int x0 = 0; x0 < pixels; x0 += kChunk) {
            const int n = std::min(kChunk, pixels - x0);
            const int luma = std::clamp(lumaCount - x0, 0, n);
            const int chroma = std::clamp(chromaCount - x0 / 4, 0, n / 4);
            for (int row = 0; row < 4; ++row) {
                reader.Read(4 * band + row, x0, n, chunk);
                writer.WriteBandRow(band, row, x0, luma, chroma, chunk, sums);
            }
        }
    }
}

// Bands of four rows into YVU9: the V plane `plane` bytes after the luma, U a sixteenth of that further, both
// with a quarter of the pitch. Nothing for fewer than four rows.
template <typename Reader>
HRESULT ConvertToYVU9(const Reader& reader, BYTE* destination, int pitch, ptrdiff_t plane, int lumaCount,
                      int chromaCount, int height, BAND_RULE rule)
{
    if (lumaCount > 0 && height >= 4) {
        BYTE* v = destination + plane;
        ConvertBandsOf(reader, YVU9_WRITER{destination, v + plane / 16, v, pitch, pitch / 4, rule}, lumaCount,
                       chromaCount, height / 4);
    }
    return S_OK;
}

// The destinations that are written row by row.
enum class ROW_DEST { YUY2, UYVY, YVYU, IYU2, IYU1, Y41P, V210, RGB24, RGB32, RGB565, RGB555, GRAY8 };

template <ROW_DEST kDest, typename Reader>
HRESULT ConvertRows(const Reader& reader, BYTE* destination, int destinationPitch, int pixels, int height,
                    ROW_ORDER order, CONVERT_PARAMS* params, int fastEnd = 0)
{
    auto run = [&](const auto& writer) { ConvertRowsOf(reader, writer, pixels, height, order); };
    switch (kDest) {
    case ROW_DEST::YUY2: run(YUY2_WRITER{destination, destinationPitch}); break;
    case ROW_DEST::UYVY: run(UYVY_WRITER{destination, destinationPitch}); break;
    case ROW_DEST::YVYU: run(YVYU_WRITER{destination, destinationPitch}); break;
    case ROW_DEST::IYU2: run(IYU2_WRITER{destination, destinationPitch}); break;
    case ROW_DEST::IYU1: run(IYU1_WRITER{destination, destinationPitch}); break;
    case ROW_DEST::Y41P: run(Y41P_WRITER{destination, destinationPitch}); break;
    case ROW_DEST::V210: run(V210_WRITER{destination, destinationPitch}); break;
    case ROW_DEST::RGB24: run(RGB24_WRITER{destination, destinationPitch, fastEnd}); break;
    case ROW_DEST::RGB32: run(RGB32_WRITER{destination, destinationPitch}); break;
    case ROW_DEST::GRAY8: run(GRAY8_WRITER{destination, destinationPitch}); break;
    case ROW_DEST::RGB565:
    case ROW_DEST::RGB555: {
        const bool rgb565 = kDest == ROW_DEST::RGB565;
        if (!EnsureRgb16Table(params, rgb565)) {
            return E_OUTOFMEMORY;
        }
        run(RGB16_WRITER{destination, destinationPitch, static_cast<const uint16_t*>(params->data), rgb565});
        break;
    }
    }
    return S_OK;
}

// Row copies between display order and field order: kToFields stores the even rows first.
template <bool kToFields>
inline HRESULT CopyFieldRows(const BYTE* source, BYTE* destination, int bytes, int height, int sourcePitch,
                             int destinationPitch)
{
    const int firstField = (height + 1) / 2;
    for (int i = 0; i < height && bytes > 0; ++i) {
        const int other = i < firstField ? 2 * i : 2 * (i - firstField) + 1;
        memcpy(RowAt(destination, kToFields ? i : other, destinationPitch),
               RowAt(source, kToFields ? other : i, sourcePitch), bytes);
    }
    return S_OK;
}

// A kernel that reads one layout and writes one row destination; the trailing argument is the end of the
// fast RGB24 pixels.
#define KENC_PACKED(Name, Layout, kDest, pixels, order, ...)                                            \
    KENC_KERNEL(Name)                                                                                   \
    {                                                                                                   \
        return ConvertRows<ROW_DEST::kDest>(Layout{source, sourcePitch}, destination, destinationPitch, \
                                            pixels, height, ROW_ORDER::order,                           \
                                            params __VA_OPT__(, ) __VA_ARGS__);                         \
    }
