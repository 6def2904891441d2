// KGRY12 and KGRY16, grey of 12 and 16 significant bits, to 8-bit grey, to RGB and to each other. Without a
// grey window table they keep the most significant bits; with one, a window of bits is scaled to 0..255 or
// looks up a colour.
#include <cstring>

#include "colorconv/kernels/kernels.h"
#include "colorconv/kernels/rgb_layouts.h"

namespace {

GREY_WINDOW_HEADER HeaderOf(const BYTE* table)
{
    GREY_WINDOW_HEADER header;
    memcpy(&header, table, sizeof header);
    return header;
}

bool Passes(const BYTE* table)
{
    const GREY_WINDOW_HEADER header = HeaderOf(table);
    return header.headerSize >= 96 && (header.flags & GREY_WINDOW_IN_USE) != 0;
}

// The window of a table for samples of `depth` bits, limited to `limit` bits.
struct WINDOW {
    bool used = false;
    bool lookup = false;
    const BYTE* table = nullptr;
    int shift = 0;
    uint32_t mask = 0;

    uint32_t Of(uint32_t sample) const { return shift > 31 ? 0 : (sample >> shift) & mask; }
};

// `checked`: the table must pass the header and flag tests (KGRY16 to grey does without them). A colour
// lookup takes up to lookupLimit bits of the window, a linear scale up to linearLimit.
WINDOW WindowOf(const CONVERT_PARAMS* params, int depth, int lookupLimit, int linearLimit, bool checked,
                bool checkSecond = false)
{
    WINDOW w;
    if (!params || params->kind != CONVERT_PARAMS_TABLES || !params->data) {
        return w;
    }
    const auto* pair = static_cast<const CONVERT_TABLE_PAIR*>(params->data);
    if (!pair->first || (checked && !Passes(pair->first)) ||
        (checkSecond && pair->second && !Passes(pair->second))) {
        return w;
    }
    const GREY_WINDOW_HEADER header = HeaderOf(pair->first);
    const int high = header.windowHighBit < 0 ? depth - 1 : header.windowHighBit;
    const int low = std::max(header.windowLowBit, 0);
    const long long bits = static_cast<long long>(high) - low + 1;  // up to 2^31
    if (bits <= 0) {
        return w;  // an empty window counts as no table
    }
    w.used = true;
    w.lookup = header.colourLookup != 0;
    const int n = static_cast<int>(std::min<long long>(bits, w.lookup ? lookupLimit : linearLimit));
    w.table = pair->first;
    w.shift = high - n + 1;
    w.mask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    return w;
}

// A KGRY12 row: two samples in 3 bytes, an odd last one in bits 0-11 of the last two bytes.
uint32_t Sample12(const BYTE* row, int x)
{
    const BYTE* p = row + 3 * (x / 2);
    return x % 2 == 0 ? p[0] | (p[1] & 0x0F) << 8 : (p[1] >> 4) | p[2] << 4;
}
void Put12(BYTE* row, int x, uint32_t v)
{
    BYTE* p = row + 3 * (x / 2);
    if (x % 2 == 0) {
        p[0] = static_cast<BYTE>(v);
        p[1] = static_cast<BYTE>((p[1] & 0xF0) | ((v >> 8) & 0x0F));
    } else {
        p[1] = static_cast<BYTE>((p[1] & 0x0F) | (v & 0x0F) << 4);
        p[2] = static_cast<BYTE>(v >> 4);
    }
}
uint32_t Sample16(const BYTE* row, int x)
{
    return row[2 * x] | row[2 * x + 1] << 8;
}

// One pixel of grey or colour from a sample: through the window's colour table, scaled, or its top 8 bits.
template <int kDepth>
void Colour(const WINDOW& w, uint32_t sample, bool greyOfEntry, BYTE* bgr)
{
    if (!w.used) {
        bgr[0] = bgr[1] = bgr[2] = static_cast<BYTE>(sample >> (kDepth - 8));
    } else if (w.lookup) {
        const BYTE* entry = w.table + offsetof(GREY_WINDOW_TABLE, entries) + sizeof(RGBQUAD) * w.Of(sample);
        if (greyOfEntry) {
            bgr[0] = bgr[1] = bgr[2] = static_cast<BYTE>(GreyOf(entry[2], entry[1], entry[0]));
        } else {
            bgr[0] = entry[0], bgr[1] = entry[1], bgr[2] = entry[2];
        }
    } else {
        bgr[0] = bgr[1] = bgr[2] = static_cast<BYTE>(w.Of(sample) * 255 / w.mask);
    }
}

// kBytes 1 (grey), 3 (RGB24) or 4 (RGB32, fourth byte 255).
template <int kDepth, int kBytes>
HRESULT KgryTo(const BYTE* source, BYTE* destination, int width, int height, int sourcePitch,
               int destinationPitch, const CONVERT_PARAMS* params)
{
    const bool checked = !(kDepth == 16 && kBytes == 1);
    const WINDOW use = WindowOf(params, kDepth, kDepth, 8, checked);
    // The lookup is grey-formed for KGRY12 always, and for KGRY16 only into grey.
    const bool greyOfEntry = kDepth == 12 || kBytes == 1;
    for (int r = 0; r < height; ++r) {
        const BYTE* s = RowAt(source, r, sourcePitch);
        BYTE* d = RowAt(destination, r, destinationPitch);
        for (int x = 0; x < width; ++x) {
            BYTE bgr[3];
            Colour<kDepth>(use, kDepth == 12 ? Sample12(s, x) : Sample16(s, x), greyOfEntry, bgr);
            if (kBytes == 1) {
                d[x] = bgr[0];
            } else {
                memcpy(d + kBytes * x, bgr, 3);
                if (kBytes == 4) {
                    d[4 * x + 3] = 255;
                }
            }
        }
    }
    return S_OK;
}

}  // namespace

#define KENC_KGRY(Name, kDepth, kBytes)                                                                  \
    KENC_KERNEL(Name)                                                                                    \
    {                                                                                                    \
        return KgryTo<kDepth, kBytes>(source, destination, width, height, sourcePitch, destinationPitch, \
                                      params);                                                           \
    }

KENC_KGRY(ConvertKGRY12ToGRAY8, 12, 1)
KENC_KGRY(ConvertKGRY12ToRGB24, 12, 3)
KENC_KGRY(ConvertKGRY12ToRGB32, 12, 4)
KENC_KGRY(ConvertKGRY16ToGRAY8, 16, 1)
KENC_KGRY(ConvertKGRY16ToRGB24, 16, 3)
KENC_KGRY(ConvertKGRY16ToRGB32, 16, 4)

KENC_KERNEL(ConvertKGRY12ToKGRY16)
{
    const WINDOW w = WindowOf(params, 12, 16, 16, true);
    for (int r = 0; r < height; ++r) {
        const BYTE* s = RowAt(source, r, sourcePitch);
        BYTE* d = RowAt(destination, r, destinationPitch);
        for (int x = 0; x < width; ++x) {
            const uint32_t v = w.used ? w.Of(Sample12(s, x)) : Sample12(s, x);
            d[2 * x] = static_cast<BYTE>(v), d[2 * x + 1] = static_cast<BYTE>(v >> 8);
        }
    }
    return S_OK;
}

KENC_KERNEL(ConvertKGRY16ToKGRY12)
{
    const WINDOW w = WindowOf(params, 16, 12, 12, true, true);
    for (int r = 0; r < height; ++r) {
        const BYTE* s = RowAt(source, r, sourcePitch);
        BYTE* d = RowAt(destination, r, destinationPitch);
        for (int x = 0; x < width; ++x) {
            Put12(d, x, w.used ? w.Of(Sample16(s, x)) : Sample16(s, x) >> 4);
        }
    }
    return S_OK;
}
