/*
 * Computes the expected result of a colour conversion pixel by pixel, as a plain reference for the
 * kernels. ModelConversion chooses a rule from the format pair: it tries identity copies first,
 * then ModelRgbFamily, then the planar sources, and last the row, pair and band writers. Those
 * writers read through Source, which turns the layouts it knows into one Y, U, V sample per
 * display pixel, so a writer needs to know the destination layout alone. The tests run in a fixed
 * order and later ones rely on earlier ones having returned. A false result means that no rule
 * covers the pair.
 */
#include "tests/colorconv/model.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using F = eVIDEOFORMAT;

// The colour formulas, written out.
int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}
// Weights are scaled by 32768 and the result is squeezed into 16..235 in two truncating steps.
// White gives m = 255, then (255 * 219 + 128) >> 8 = 218, so Y is 234 and not 235.
int LumaOf(int r, int g, int b)
{
    const int m = (9798 * r + 19235 * g + 3736 * b) >> 15;
    return Clamp(16 + ((m * 219 + 128) >> 8), 16, 235);
}
// Takes a signed colour difference of about -128..127 and centres it on 128. Negative values rely
// on the right shift rounding down: m = -128 gives -28544 >> 8 = -112, so the result is 16.
int ChromaOf(int m)
{
    return Clamp(128 + ((m * 224 + 128) >> 8), 16, 240);
}
// The three weights add up to zero, here and in VOf, so any grey gives m = 0 and chroma of exactly
// 128. Pure blue gives m = 127 and U = 239.
int UOf(int r, int g, int b)
{
    return ChromaOf((-5538 * r - 10846 * g + 16384 * b) >> 15);
}
int VOf(int r, int g, int b)
{
    return ChromaOf((16384 * r - 13730 * g - 2654 * b) >> 15);
}
// Stretches 16..235 to full range and ignores chroma. Y = 235 gives 261048 >> 10 = 254, 236 is the
// first value to reach 255, and anything below 16 clamps to 0.
int Expand(int y)
{
    return Clamp(((y - 16) * 1192) >> 10, 0, 255);
}

struct Yuv {
    int y, u, v;
};

// Uses coefficients scaled by 128. The bias of 63 is one less than half, so an exact half rounds
// down. Results go out in memory order: blue, green, red.
void PlainBgr(Yuv p, uint8_t* bgr)
{
    const int c = p.y - 16, d = p.u - 128, e = p.v - 128;
    bgr[0] = Clamp((149 * c + 258 * d + 63) >> 7, 0, 255);
    bgr[1] = Clamp((149 * c - 50 * d - 104 * e + 63) >> 7, 0, 255);
    bgr[2] = Clamp((149 * c + 204 * e + 63) >> 7, 0, 255);
}
// The same conversion with coefficients scaled by 64, which rounds differently, so the two are not
// interchangeable in an exact comparison. Y = 126 with neutral chroma gives 128 in PlainBgr but
// (75 * 110 + 31) >> 6 = 129 here.
void FastBgr(Yuv p, uint8_t* bgr)
{
    const int c = 75 * (p.y - 16), d = p.u - 128, e = p.v - 128;
    bgr[0] = Clamp((c + 129 * d + 31) >> 6, 0, 255);
    bgr[1] = Clamp((c - 25 * d - 52 * e + 31) >> 6, 0, 255);
    bgr[2] = Clamp((c + 102 * e + 31) >> 6, 0, 255);
}
// Returns the 16-bit pixel as a lookup on shortened Y, U and V would give it, so the bits lost
// from the index show in the result. Neutral chroma 128 becomes 16 in five bits and widens to 132.
// Y = 126 with neutral chroma therefore gives red 133, green 122 and blue 134 before packing to
// 5-6-5.
int Rgb16(Yuv p, bool rgb565)
{
    // The table's entry: the index fields widened back to 8 bits, then the 10-bit formula.
    int y;
    if (rgb565) {
        const int y6 = p.y >> 2;
        y = y6 << 2 | y6 >> 4;
    } else {
        const int y5 = p.y >> 3;
        y = y5 << 3 | y5 >> 2;
    }
    const int u = (p.u >> 3) << 3 | (p.u >> 3) >> 2, v = (p.v >> 3) << 3 | (p.v >> 3) >> 2;
    const int r = Clamp((1192 * (y - 16) + 1634 * (v - 128)) >> 10, 0, 255);
    const int g = Clamp((1192 * (y - 16) - 400 * (u - 128) - 833 * (v - 128)) >> 10, 0, 255);
    const int b = Clamp((1192 * (y - 16) + 2066 * (u - 128)) >> 10, 0, 255);
    // Masking before the shift keeps the top bits of each colour in its own field. In 5-5-5 the
    // top bit stays 0, so white is 0x7FFF.
    return rgb565 ? (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3 : (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3;
}

// A 4:2:0 picture as ffmpeg lays out yuv420p and nv12 whose luma plane has `rows` rows of `pitch` bytes: the
// chroma rows (rows - rows / 2 of them, so an odd last row has its own) follow the luma plane; the
// three-plane formats' chroma rows are half the pitch, rounded up in size, and the second plane follows the
// whole first.
struct FfmpegLayout420 {
    // Offsets of the two chroma planes in memory order, counted from the first luma row. Which one
    // holds U depends on the format, so callers swap them for YV12.
    ptrdiff_t first, second;
    int pitch;
};
FfmpegLayout420 FfmpegPlanes420(int pitch, int rows)
{
    // A negative pitch is halved by size and gets its sign back, because integer division would
    // round it towards zero: -7 must give -4, not -3. With pitch 6 and 3 rows the planes start at
    // 18 and 18 + 3 * 2 = 24, matching the sizes in MakeImage.
    const int half = pitch < 0 ? -((-pitch + 1) / 2) : (pitch + 1) / 2;
    const ptrdiff_t luma = static_cast<ptrdiff_t>(pitch) * rows;
    return {luma, luma + static_cast<ptrdiff_t>(half) * (rows - rows / 2), half};
}

int FirstField(int h)
{
    // The first field holds the even display rows, and an odd height gives it the extra one: 3 of
    // 5 rows.
    return (h + 1) / 2;
}
// The stored row of display row r in a picture that stores its even rows first.
int StoredRow(int r, int h)
{
    // With 5 rows, display rows 0 to 4 are stored at 0, 3, 1, 4, 2. WriteRows computes the inverse
    // of this mapping.
    return r % 2 == 0 ? r / 2 : FirstField(h) + r / 2;
}

// The sample at display pixel (x, r) of a source picture. Planar sources take their chroma planes from
// `chroma` (and `second`, the plane after it), offsets from the first row.
struct Source {
    // Held by reference, so the picture must outlive the Source. The plane offsets stay 0 until
    // the caller sets them, which must happen before a planar picture's chroma is sampled.
    const Image& p;
    ptrdiff_t chroma = 0, second = 0;

    int B(ptrdiff_t offset) const { return p.At(offset); }
    ptrdiff_t Row(int r) const { return static_cast<ptrdiff_t>(r) * p.pitch; }

    // Coordinates are display coordinates for each format. The two field-ordered formats are
    // mapped through StoredRow here, so a caller must not reorder their rows a second time. Chroma
    // is repeated for the pixels that share it, without interpolation.
    Yuv At(int x, int r) const
    {
        const int h = p.height;
        switch (p.format) {
        case VIDEOFORMAT_YUY2: return Packed(x, r, 0, 1, 2, 3);
        case VIDEOFORMAT_UYVY: return Packed(x, r, 1, 0, 3, 2);
        case VIDEOFORMAT_YVYU: return Packed(x, r, 0, 3, 2, 1);
        case VIDEOFORMAT_IUYV: return Packed(x, StoredRow(r, h), 1, 0, 3, 2);
        case VIDEOFORMAT_Y41P: return Y41p(x, r);
        case VIDEOFORMAT_IY41: return Y41p(x, StoredRow(r, h));
        case VIDEOFORMAT_IYU1: {
            // Four pixels share six bytes in the order U Y0 Y1 V Y2 Y3. Pixel 6 is the third of
            // group 1, so its luma is at 6 + 4 = 10.
            const ptrdiff_t g = Row(r) + 6 * (x / 4);
            const int luma[4] = {1, 2, 4, 5};
            return {B(g + luma[x % 4]), B(g), B(g + 3)};
        }
        case VIDEOFORMAT_IYU2: return {B(Row(r) + 3 * x + 1), B(Row(r) + 3 * x), B(Row(r) + 3 * x + 2)};
        case VIDEOFORMAT_V210: {
            // Six pixels fill four little-endian 32-bit words with three 10-bit fields each,
            // lowest bits first. The sample lambda drops the two low bits to return 8 bits. The
            // top byte is cast before its shift because it would not fit in a signed int.
            const ptrdiff_t g = Row(r) + 16 * (x / 6);
            auto sample = [&](int word, int field) {
                const ptrdiff_t w = g + 4 * word;
                const uint32_t v =
                    B(w) | B(w + 1) << 8 | B(w + 2) << 16 | static_cast<uint32_t>(B(w + 3)) << 24;
                return static_cast<int>((v >> (10 * field)) & 1023) >> 2;
            };
            const int k = x % 6;
            // (Cb0 Y0 Cr0) (Y1 Cb1 Y2) (Cr1 Y3 Cb2) (Y4 Cr2 Y5)
            const int yw[6] = {0, 1, 1, 2, 3, 3}, yf[6] = {1, 0, 2, 1, 0, 2};
            // Both chroma tables are indexed by the pixel pair, k / 2. Pixel 9 has k = 3: its luma
            // is word 2 field 1 of the second group, and with pair 1 its Cb is word 1 field 1 and
            // its Cr word 2 field 0.
            const int cbw[3] = {0, 1, 2}, cbf[3] = {0, 1, 2}, crw[3] = {0, 2, 3}, crf[3] = {2, 0, 1};
            return {sample(yw[k], yf[k]), sample(cbw[k / 2], cbf[k / 2]), sample(crw[k / 2], crf[k / 2])};
        }
        case VIDEOFORMAT_I420:
        case VIDEOFORMAT_IYUV:
        case VIDEOFORMAT_YV12: {
            // Called with 0 rows because the chroma pitch alone is needed. Going through the same
            // function keeps the rounding for odd and negative pitches the same as in the plane
            // offsets.
            const ptrdiff_t c = static_cast<ptrdiff_t>(r / 2) * FfmpegPlanes420(p.pitch, 0).pitch + x / 2;
            const bool yv12 = p.format == VIDEOFORMAT_YV12;
            return {B(Row(r) + x), B((yv12 ? second : chroma) + c), B((yv12 ? chroma : second) + c)};
        }
        case VIDEOFORMAT_YVU9: {
            // One chroma sample serves 4x4 pixels. The V plane comes first in memory, so V is read
            // at chroma and U at second.
            const ptrdiff_t c = static_cast<ptrdiff_t>(r / 4) * (p.pitch / 4) + x / 4;
            return {B(Row(r) + x), B(second + c), B(chroma + c)};
        }
        case VIDEOFORMAT_NV12: {
            const ptrdiff_t c = chroma + static_cast<ptrdiff_t>(r / 2) * p.pitch + 2 * (x / 2);
            return {B(Row(r) + x), B(c), B(c + 1)};
        }
        case VIDEOFORMAT_P010: {
            // Samples are 16-bit little-endian and the high byte holds the 8 most significant
            // bits, hence the odd offsets. A U and V pair takes four bytes, so the chroma rows
            // have the same pitch as the luma.
            const ptrdiff_t c = chroma + static_cast<ptrdiff_t>(r / 2) * p.pitch + 4 * (x / 2);
            return {B(Row(r) + 2 * x + 1), B(c + 1), B(c + 3)};
        }
        case VIDEOFORMAT_RGB24:
        case VIDEOFORMAT_RGB32:
        case VIDEOFORMAT_ARGB32: {
            // Converting to Y, U, V here lets RGB sources use the same writers as the YUV sources.
            const int n = p.format == VIDEOFORMAT_RGB24 ? 3 : 4;
            const ptrdiff_t o = Row(r) + n * x;
            const int b = B(o), g = B(o + 1), rr = B(o + 2);
            return {LumaOf(rr, g, b), UOf(rr, g, b), VOf(rr, g, b)};
        }
        default: return {0, 0, 0};
        }
    }
    // y0, u, y1 and v are byte positions within the 4-byte pair. The chroma bytes are shared by
    // both pixels, and the parity of x selects the luma byte.
    Yuv Packed(int x, int r, int y0, int u, int y1, int v) const
    {
        const ptrdiff_t pair = Row(r) + 4 * (x / 2);
        return {B(pair + (x % 2 ? y1 : y0)), B(pair + u), B(pair + v)};
    }
    // Eight pixels fill 12 bytes. The first four pixels take U and V from bytes 0 and 2, the last
    // four from bytes 4 and 6. Pixel 5 reads luma at byte 9 and chroma at 4 and 6.
    Yuv Y41p(int x, int r) const
    {
        const ptrdiff_t g = Row(r) + 12 * (x / 8);
        const int luma[8] = {1, 3, 5, 7, 8, 9, 10, 11};
        const int half = x % 8 < 4 ? 0 : 4;
        return {B(g + luma[x % 8]), B(g + half), B(g + half + 2)};
    }
};

// Says which side stores its rows as two fields. Source::At already undoes the source's order, so
// what this really controls is which display row is sampled and which row is written.
enum class Order { IN_ORDER, FIELDS_IN, FIELDS_OUT };

// Writes `pixels` pixels of each of `rows` rows into a packed or RGB destination.
void WriteRows(const Source& s, Image& out, int pixels, int rows, Order order, int fastEnd)
{
    // The field split is worked out from the row count, so field-ordered pictures must be passed
    // with their full height. With 5 rows, i = 3 stands for display row 1.
    const int h = rows;
    for (int i = 0; i < rows; ++i) {
        // FIELDS_IN: stored source row i is display row `display`; FIELDS_OUT: destination row i stores it.
        const int display = i < FirstField(h) ? 2 * i : 2 * (i - FirstField(h)) + 1;
        const int sr = order == Order::FIELDS_OUT ? display : i;
        const int dr = order == Order::FIELDS_IN ? display : i;
        // A field-ordered source is sampled in display coordinates: stored row i is display row `display`.
        const int sampleRow = order == Order::FIELDS_IN ? display : sr;
        auto S = [&](int x) { return s.At(x, sampleRow); };
        const ptrdiff_t d = static_cast<ptrdiff_t>(dr) * out.pitch;
        auto put = [&](ptrdiff_t o, int v) { out.At(d + o) = static_cast<uint8_t>(v); };
        switch (out.format) {
        case VIDEOFORMAT_YUY2:
        case VIDEOFORMAT_UYVY:
        case VIDEOFORMAT_YVYU:
        case VIDEOFORMAT_IUYV: {
            int oy0 = 0, ou = 1, oy1 = 2, ov = 3;
            if (out.format == VIDEOFORMAT_UYVY || out.format == VIDEOFORMAT_IUYV) {
                oy0 = 1, ou = 0, oy1 = 3, ov = 2;
            } else if (out.format == VIDEOFORMAT_YVYU) {
                ou = 3, ov = 1;
            }
            // The loop stops before an incomplete pair, so a caller that wants an odd last pixel
            // must pass a pixel count rounded up to even.
            for (int k = 0; 2 * k + 1 < pixels; ++k) {
                const Yuv a = S(2 * k), b = S(2 * k + 1);
                put(4 * k + oy0, a.y);
                put(4 * k + oy1, b.y);
                // A mean rounded down: 100 and 103 give 101. When the source pair already shares
                // its chroma, the mean returns it unchanged.
                put(4 * k + ou, (a.u + b.u) >> 1);
                put(4 * k + ov, (a.v + b.v) >> 1);
            }
            break;
        }
        case VIDEOFORMAT_IYU2:
            for (int x = 0; x < pixels; ++x) {
                const Yuv a = S(x);
                put(3 * x, a.u), put(3 * x + 1, a.y), put(3 * x + 2, a.v);
            }
            break;
        case VIDEOFORMAT_IYU1:
            // Whole groups of four are written and a remainder is left untouched. The sum of four
            // chroma samples is at most 1020, so the shift brings it back into a byte.
            for (int g = 0; 4 * g + 3 < pixels; ++g) {
                int su = 0, sv = 0;
                for (int k = 0; k < 4; ++k)
                    su += S(4 * g + k).u, sv += S(4 * g + k).v;
                put(6 * g, su >> 2), put(6 * g + 3, sv >> 2);
                put(6 * g + 1, S(4 * g).y), put(6 * g + 2, S(4 * g + 1).y);
                put(6 * g + 4, S(4 * g + 2).y), put(6 * g + 5, S(4 * g + 3).y);
            }
            break;
        case VIDEOFORMAT_Y41P:
        case VIDEOFORMAT_IY41:
            for (int g = 0; 8 * g + 7 < pixels; ++g) {
                const int x = 8 * g;
                int u0 = 0, v0 = 0, u4 = 0, v4 = 0;
                for (int k = 0; k < 4; ++k) {
                    u0 += S(x + k).u, v0 += S(x + k).v, u4 += S(x + 4 + k).u, v4 += S(x + 4 + k).v;
                }
                // Writes the same 12-byte layout that Source::Y41p reads, so the luma positions in
                // the two places must stay equal.
                const ptrdiff_t o = 12 * g;
                put(o, u0 >> 2), put(o + 2, v0 >> 2), put(o + 4, u4 >> 2), put(o + 6, v4 >> 2);
                const int luma[8] = {1, 3, 5, 7, 8, 9, 10, 11};
                for (int k = 0; k < 8; ++k)
                    put(o + luma[k], S(x + k).y);
            }
            break;
        case VIDEOFORMAT_V210:
            for (int g = 0; 6 * g + 5 < pixels; ++g) {
                const int x = 6 * g;
                int y[6], cb[3], cr[3];
                for (int k = 0; k < 6; ++k)
                    y[k] = 4 * S(x + k).y;
                for (int k = 0; k < 3; ++k) {
                    // Two 8-bit samples times 2 make the 10-bit mean and keep the half that an
                    // 8-bit mean would lose: 100 and 101 give 402. The largest value is 1020, so
                    // the fields packed below cannot overlap.
                    cb[k] = 2 * (S(x + 2 * k).u + S(x + 2 * k + 1).u);
                    cr[k] = 2 * (S(x + 2 * k).v + S(x + 2 * k + 1).v);
                }
                const uint32_t words[4] = {
                    static_cast<uint32_t>(cb[0] | y[0] << 10 | cr[0] << 20),
                    static_cast<uint32_t>(y[1] | cb[1] << 10 | y[2] << 20),
                    static_cast<uint32_t>(cr[1] | y[3] << 10 | cb[2] << 20),
                    static_cast<uint32_t>(y[4] | cr[2] << 10 | y[5] << 20),
                };
                // Words are written byte by byte, lowest first, so the result does not depend on
                // the byte order of the machine running the test.
                for (int w = 0; w < 4; ++w)
                    for (int k = 0; k < 4; ++k)
                        put(16 * g + 4 * w + k, static_cast<int>((words[w] >> (8 * k)) & 0xFF));
            }
            break;
        case VIDEOFORMAT_RGB24:
        case VIDEOFORMAT_RGB32:
        case VIDEOFORMAT_ARGB32: {
            // Pixels below fastEnd use FastBgr and the rest PlainBgr, so a row can change formula
            // part of the way along. The fourth byte of 32-bit pixels is written as 0.
            const int n = out.format == VIDEOFORMAT_RGB24 ? 3 : 4;
            for (int x = 0; x < pixels; ++x) {
                uint8_t bgr[3];
                (x < fastEnd ? FastBgr : PlainBgr)(S(x), bgr);
                for (int k = 0; k < 3; ++k)
                    put(n * x + k, bgr[k]);
                if (n == 4)
                    put(4 * x + 3, 0);
            }
            break;
        }
        case VIDEOFORMAT_RGB565:
        case VIDEOFORMAT_RGB555:
            for (int x = 0; x < pixels; ++x) {
                const int v = Rgb16(S(x), out.format == VIDEOFORMAT_RGB565);
                put(2 * x, v & 0xFF), put(2 * x + 1, v >> 8);
            }
            break;
        case VIDEOFORMAT_GRAY8:
        case VIDEOFORMAT_Y800:
            for (int x = 0; x < pixels; ++x)
                put(x, Expand(S(x).y));
            break;
        default: break;
        }
    }
}

// Planar 4:2:0 destination planes, as offsets from the first row; nv12 interleaves U and V at `u`.
struct Planes420 {
    // With nv12 set, v is ignored and chromaPitch must be the pitch of the interleaved rows.
    ptrdiff_t u, v;
    int chromaPitch;
    bool nv12;
};

// Row pairs: luma of `luma` pixels, chroma of `chroma` samples as the 2x2 floor mean (a lone last row counts
// twice); `pairs` pairs of which the last may be a lone row.
void WritePairs(const Source& s, Image& out, const Planes420& planes, int pitch, int luma, int chroma,
                int pairs, int height)
{
    for (int k = 0; k < pairs; ++k) {
        // In a lone last row both indexes are the same: height 3 gives r0 = r1 = 2 for the second
        // pair. Its luma is written once, while its chroma is summed twice, so the division by
        // four still holds.
        const int r0 = 2 * k, r1 = 2 * k + 1 < height ? 2 * k + 1 : 2 * k;
        for (int x = 0; x < luma; ++x) {
            out.At(static_cast<ptrdiff_t>(r0) * pitch + x) = s.At(x, r0).y;
            if (r1 != r0)
                out.At(static_cast<ptrdiff_t>(r1) * pitch + x) = s.At(x, r1).y;
        }
        for (int i = 0; i < chroma; ++i) {
            int su = 0, sv = 0;
            // Samples two columns for each chroma value, so `chroma` must not exceed half of the
            // readable source width. The shift by 2 rounds the mean of the four down.
            for (int r : {r0, r1})
                for (int x : {2 * i, 2 * i + 1})
                    su += s.At(x, r).u, sv += s.At(x, r).v;
            const ptrdiff_t c = static_cast<ptrdiff_t>(k) * planes.chromaPitch;
            if (planes.nv12) {
                out.At(planes.u + c + 2 * i) = su >> 2;
                out.At(planes.u + c + 2 * i + 1) = sv >> 2;
            } else {
                out.At(planes.u + c + i) = su >> 2;
                out.At(planes.v + c + i) = sv >> 2;
            }
        }
    }
}

// How 4x4 chroma samples become one. The running rules mix each row into the earlier result, so
// lower rows weigh more and the order of rows matters. If the rows hold 100, 100, 100 and 130,
// MEAN16 gives 107, RUNNING3 120, RUNNING5 124 and RUNNING2 115.
enum class Band { MEAN16, RUNNING3, RUNNING5, RUNNING2 };

// Bands of 4 rows into YVU9; chroma at u and v (offsets) with chromaPitch, luma at lumaPitch.
void WriteBands(const Source& s, Image& out, int lumaPitch, ptrdiff_t u, ptrdiff_t v, int chromaPitch,
                int luma, int chroma, int bands, Band rule)
{
    // Rows are handled four at a time, and rows after the last whole band are not touched. Passing
    // luma as 0 writes chroma alone, for callers that have already copied the luma.
    for (int b = 0; b < bands; ++b) {
        for (int row = 0; row < 4; ++row) {
            const int r = 4 * b + row;
            for (int x = 0; x < luma; ++x)
                out.At(static_cast<ptrdiff_t>(r) * lumaPitch + x) = s.At(x, r).y;
        }
        for (int j = 0; j < chroma; ++j) {
            for (int plane = 0; plane < 2; ++plane) {
                auto c = [&](int x, int r) { return plane == 0 ? s.At(x, r).u : s.At(x, r).v; };
                int value = 0;
                for (int row = 0; row < 4; ++row) {
                    const int r = 4 * b + row;
                    // Summed under each rule, even those that do not use it, so the source row
                    // must have all four pixels of each chroma group readable.
                    int four = 0;
                    for (int k = 0; k < 4; ++k)
                        four += c(4 * j + k, r);
                    switch (rule) {
                    case Band::MEAN16: value += four; break;
                    case Band::RUNNING3: {
                        // Takes pixels 0 and 2 of the group, one from each pair, since the packed
                        // 4:2:2 sources that use this rule repeat chroma within a pair.
                        const int pair = c(4 * j, r) + c(4 * j + 2, r);
                        value = row == 0 ? pair >> 1 : (pair + value) / 3;
                        break;
                    }
                    case Band::RUNNING5: value = row == 0 ? four >> 2 : (four + value) / 5; break;
                    case Band::RUNNING2: value = row == 0 ? c(4 * j, r) : (c(4 * j, r) + value) >> 1; break;
                    }
                }
                // Under MEAN16 the value is still a sum of 16 samples here. The running rules have
                // already divided in each row.
                if (rule == Band::MEAN16)
                    value >>= 4;
                out.At((plane == 0 ? u : v) + static_cast<ptrdiff_t>(b) * chromaPitch + j) =
                    static_cast<uint8_t>(value);
            }
        }
    }
}

// Rows copied as the kernels' plane copy does: one block for equal pitches, else the smaller pitch per row.
void CopyRows(const Image& in, ptrdiff_t from, Image& out, ptrdiff_t to, int rows, int inPitch, int outPitch)
{
    if (rows <= 0)
        return;
    if (inPitch == outPitch) {
        // A negative pitch puts the last row at the lowest address, so the block starts there: 3
        // rows at pitch -12 cover bytes -24 to 11. The whole pitch is copied, so padding bytes are
        // part of the expected result.
        const ptrdiff_t start = inPitch < 0 ? static_cast<ptrdiff_t>(rows - 1) * inPitch : 0;
        for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(rows) * std::abs(inPitch); ++i)
            out.At(to + start + i) = in.At(from + start + i);
        return;
    }
    // Pitches that differ in sign alone also come here, because the row order has to be reversed.
    // The count is the smaller pitch, not the pixel width, so some padding may be copied as well.
    const int n = std::min(std::abs(inPitch), std::abs(outPitch));
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < n; ++i)
            out.At(to + static_cast<ptrdiff_t>(r) * outPitch + i) =
                in.At(from + static_cast<ptrdiff_t>(r) * inPitch + i);
}

// Rounds down to a multiple of unit, while Covering rounds up: 13 pixels in units of 8 give 8 and
// 16. Both return 0 for widths of zero or less.
int Whole(int w, int unit)
{
    return w > 0 ? w / unit * unit : 0;
}
int Covering(int w, int unit)
{
    return w > 0 ? (w + unit - 1) / unit * unit : 0;
}
// Widens before multiplying, so that the offset of a large picture is not computed in int.
ptrdiff_t Mul(int a, int b)
{
    return static_cast<ptrdiff_t>(a) * b;
}

bool Is(F f, std::initializer_list<F> set)
{
    return std::find(set.begin(), set.end(), f) != set.end();
}

}  // namespace

// ModelConversion calls this before its definition further down. The declaration has to stay
// outside the unnamed namespace to name that same function.
bool ModelRgbFamily(const Image& in, Image& out, const RGBQUAD* palette, const uint8_t* greyTable,
                    const uint8_t* secondTable);

// Writes the expected picture to out and returns whether the pair has a rule. True can also mean
// that nothing was written, when the picture is smaller than one unit of the destination. The
// palette matters for palette sources, the two tables for KGRY12 and KGRY16 sources, and `fast`
// for RGB24 output.
bool ModelConversion(const Image& in, Image& out, bool fast, const RGBQUAD* palette, const uint8_t* greyTable,
                     const uint8_t* secondTable)
{
    const F s = in.format, d = out.format;
    const int w = in.width, h = in.height, sp = in.pitch, sph = in.planeHeight, dp = out.pitch,
              dph = out.planeHeight;
    // The fast formula covers whole blocks of 8 pixels and the plain one finishes the row: at
    // width 13, pixels 0 to 7 are fast and 8 to 12 plain.
    const int fastEnd = fast ? Whole(w, 8) : 0;
    Source src{in};
    const bool planar420 = Is(s, {VIDEOFORMAT_I420, VIDEOFORMAT_IYUV, VIDEOFORMAT_YV12});
    const bool rgb = Is(s, {VIDEOFORMAT_RGB24, VIDEOFORMAT_RGB32, VIDEOFORMAT_ARGB32});
    const bool gray8 = Is(d, {VIDEOFORMAT_GRAY8, VIDEOFORMAT_Y800});
    const bool rgbOut = Is(d, {VIDEOFORMAT_RGB24, VIDEOFORMAT_RGB32, VIDEOFORMAT_ARGB32, VIDEOFORMAT_RGB565,
                               VIDEOFORMAT_RGB555});

    // Identity copies of packed formats.
    const bool packedSame = s == d || (Is(s, {VIDEOFORMAT_RGB32, VIDEOFORMAT_ARGB32}) &&
                                       Is(d, {VIDEOFORMAT_RGB32, VIDEOFORMAT_ARGB32}));
    // Must come before ModelRgbFamily, which would set the fourth byte of RGB32 to 255 and dither
    // PAL8 again, where this copy keeps the bytes. Planar formats are left out because copying h
    // rows would move their luma alone.
    if (packedSame && !IsPlanarFormat(s)) {
        CopyRows(in, 0, out, 0, h, sp, dp);
        return true;
    }

    if (ModelRgbFamily(in, out, palette, greyTable, secondTable)) {
        return true;
    }

    if (planar420) {
        // Offsets come from the plane height and not the picture height, so padding rows between
        // the planes are skipped.
        const FfmpegLayout420 from = FfmpegPlanes420(sp, sph);
        src.chroma = from.first;
        src.second = from.second;
        if (Is(d, {VIDEOFORMAT_I420, VIDEOFORMAT_IYUV, VIDEOFORMAT_YV12})) {
            // When exactly one side is YV12, the two chroma planes trade places. If both or
            // neither are, they keep their order. An odd height has (h + 1) / 2 chroma rows.
            const bool swap = (s == VIDEOFORMAT_YV12) != (d == VIDEOFORMAT_YV12);
            CopyRows(in, 0, out, 0, h, sp, dp);
            const FfmpegLayout420 to = FfmpegPlanes420(dp, dph);
            CopyRows(in, src.chroma, out, swap ? to.second : to.first, (h + 1) / 2, from.pitch, to.pitch);
            CopyRows(in, src.second, out, swap ? to.first : to.second, (h + 1) / 2, from.pitch, to.pitch);
            return true;
        }
        if (d == VIDEOFORMAT_NV12) {
            // The luma is a plain copy, and the loop below interleaves U and V. It writes w / 2
            // pairs per row, so width 5 gives two pairs and the last column adds none.
            CopyRows(in, 0, out, 0, h, sp, dp);
            for (int k = 0; k < (h + 1) / 2; ++k)
                for (int i = 0; i < w / 2; ++i) {
                    const Yuv c = src.At(2 * i, 2 * k);
                    out.At(Mul(dp, dph) + Mul(k, dp) + 2 * i) = c.u;
                    out.At(Mul(dp, dph) + Mul(k, dp) + 2 * i + 1) = c.v;
                }
            return true;
        }
        if (d == VIDEOFORMAT_YVU9) {
            const int w4 = w & ~3, h4 = h & ~3;
            if (w4 <= 0 || h4 <= 0)
                return true;
            CopyRows(in, 0, out, 0, h4, sp, dp);
            // V comes first, and U follows after a sixteenth of the luma plane: pitch 16 and plane
            // height 8 put V at 128 and U at 136. WriteBands gets luma 0 because the line above
            // has copied it.
            const ptrdiff_t v = Mul(dp, std::max(dph, h4));
            WriteBands(src, out, dp, v + v / 16, v, dp / 4, 0, w4 / 4, h4 / 4, Band::MEAN16);
            return true;
        }
    }
    if (s == VIDEOFORMAT_YVU9) {
        // Each chroma plane has a quarter of the width and of the height, hence a sixteenth of the
        // luma plane's size. The V plane is first.
        src.chroma = Mul(sp, sph);
        src.second = src.chroma + src.chroma / 16;
        if (d == VIDEOFORMAT_YVU9) {
            CopyRows(in, 0, out, 0, h, sp, dp);
            CopyRows(in, src.second, out, Mul(dp, dph) + Mul(dp, dph) / 16, h / 4, sp / 4, dp / 4);
            CopyRows(in, src.chroma, out, Mul(dp, dph), h / 4, sp / 4, dp / 4);
            return true;
        }
    }
    if ((planar420 || s == VIDEOFORMAT_YVU9) && gray8) {
        // Grey output needs nothing but the luma plane, which has the same layout in these
        // formats, so no Source is involved.
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                out.At(Mul(r, dp) + x) = Expand(in.At(Mul(r, sp) + x));
        return true;
    }

    if (Is(s, {VIDEOFORMAT_NV12, VIDEOFORMAT_P010})) {
        const bool p010 = s == VIDEOFORMAT_P010;
        if (s == d) {
            CopyRows(in, 0, out, 0, h, sp, dp);
            CopyRows(in, Mul(sp, sph), out, Mul(dp, dph), (h + 1) / 2, sp, dp);
            return true;
        }
        // U and V share one plane, so `second` can stay 0. Setting this offset has to come before
        // the src.At calls below.
        src.chroma = FfmpegPlanes420(sp, sph).first;
        if (d == VIDEOFORMAT_P010) {
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x) {
                    const int v = in.At(Mul(r, sp) + x);
                    // The low byte repeats the top two bits of the sample, so that full range
                    // stays full range in 10 bits. 0xEB becomes the bytes 0xC0 0xEB, which is 235
                    // * 4 + 3 = 943 in the top ten bits.
                    out.At(Mul(r, dp) + 2 * x) = v & 0xC0, out.At(Mul(r, dp) + 2 * x + 1) = v;
                }
            for (int r = 0; r < (h + 1) / 2; ++r)
                for (int x = 0; x < w; ++x) {
                    const int v = in.At(Mul(sp, sph) + Mul(r, sp) + x);
                    out.At(Mul(dp, dph) + Mul(r, dp) + 2 * x) = v & 0xC0;
                    out.At(Mul(dp, dph) + Mul(r, dp) + 2 * x + 1) = v;
                }
            return true;
        }
        if (d == VIDEOFORMAT_IYU2) {
            // An odd last column or row is left out: a 5x5 picture writes 4x4 pixels.
            WriteRows(src, out, Whole(w, 2), h & ~1, Order::IN_ORDER, 0);
            return true;
        }
        // To three planes: luma copied (P010: high bytes), chroma split.
        if (p010) {
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x)
                    out.At(Mul(r, dp) + x) = src.At(x, r).y;
        } else {
            CopyRows(in, 0, out, 0, h, sp, dp);
        }
        const FfmpegLayout420 to = FfmpegPlanes420(dp, dph);
        const ptrdiff_t u = d == VIDEOFORMAT_YV12 ? to.second : to.first;
        const ptrdiff_t v = d == VIDEOFORMAT_YV12 ? to.first : to.second;
        // Both counts round up here, so an odd last column and row keep their own chroma: a 5x3
        // picture writes 3x2 samples to each plane.
        for (int r = 0; r < (h + 1) / 2; ++r)
            for (int i = 0; i < (w + 1) / 2; ++i) {
                const Yuv c = src.At(2 * i, 2 * r);
                out.At(u + Mul(r, to.pitch) + i) = c.u, out.At(v + Mul(r, to.pitch) + i) = c.v;
            }
        return true;
    }

    // The encoder's kernels from packed 4:2:2 and RGB32 to NV12.
    if (d == VIDEOFORMAT_NV12 && Is(s, {VIDEOFORMAT_YUY2, VIDEOFORMAT_UYVY})) {
        if (w <= 0 || h <= 0)
            return true;
        // Chroma starts after dph luma rows, whatever the picture height.
        const int row = dph;
        for (int k = 0; k < (h + 1) / 2; ++k) {
            // For an odd height the last pair uses its single row twice, so the mean below returns
            // that row's chroma unchanged.
            const int r0 = 2 * k, r1 = std::min(2 * k + 1, h - 1);
            for (int x = 0; x < w; ++x) {
                out.At(Mul(r0, dp) + x) = src.At(x, r0).y;
                if (r1 != r0)
                    out.At(Mul(r1, dp) + x) = src.At(x, r1).y;
                // Chroma byte x is U for even x, V for odd x, each the mean of the two rows.
                const int a = x % 2 ? src.At(x, r0).v : src.At(x, r0).u;
                const int b = x % 2 ? src.At(x, r1).v : src.At(x, r1).u;
                out.At(Mul(row, dp) + Mul(k, dp) + x) = (a + b) >> 1;
            }
        }
        return true;
    }

    // Row-by-row destinations.
    int pixels = -1, fastPixels = 0;
    // From here on `pixels` selects the route: -1 means no row rule, -2 a byte copy that changes
    // the row order alone, and zero or more the number of pixels per row for WriteRows.
    Order order = Order::IN_ORDER;
    if (Is(s, {VIDEOFORMAT_IUYV, VIDEOFORMAT_IY41}))
        order = Order::FIELDS_IN;
    // Tested second, so a pair with fields on both sides becomes FIELDS_OUT. That works because
    // Source::At takes display rows and finds the stored source row itself.
    if (Is(d, {VIDEOFORMAT_IUYV, VIDEOFORMAT_IY41}))
        order = Order::FIELDS_OUT;
    const bool packed422In = Is(s, {VIDEOFORMAT_YUY2, VIDEOFORMAT_UYVY, VIDEOFORMAT_YVYU, VIDEOFORMAT_IUYV});
    const bool packed422Out = Is(d, {VIDEOFORMAT_YUY2, VIDEOFORMAT_UYVY, VIDEOFORMAT_YVYU, VIDEOFORMAT_IUYV});
    const bool y41pIn = Is(s, {VIDEOFORMAT_Y41P, VIDEOFORMAT_IY41});
    // The destinations of groups wider than a pair take whole groups only.
    const int wholeGroups = d == VIDEOFORMAT_IYU1                         ? Whole(w, 4)
                            : Is(d, {VIDEOFORMAT_Y41P, VIDEOFORMAT_IY41}) ? Whole(w, 8)
                            : d == VIDEOFORMAT_V210                       ? Whole(w, 6)
                                                                          : -1;
    // RGB24 is the one destination with a fast part. The 32-bit formats use PlainBgr along the
    // whole row.
    if (d == VIDEOFORMAT_RGB24)
        fastPixels = fastEnd;
    // The limits below differ by pair because they follow what each conversion covers of an
    // incomplete group. 4:2:2 to 4:2:2 completes the last pair, so width 5 writes 6 pixels, while
    // 4:2:2 to RGB drops it and writes 4.
    if (gray8 && !planar420)
        pixels = s == VIDEOFORMAT_IYU1 ? Whole(w, 4) : w;
    else if (planar420 || packed422In) {
        if (packed422In && packed422Out)
            pixels = Covering(w, 2);
        else if (wholeGroups >= 0)
            pixels = wholeGroups;
        else if (d == VIDEOFORMAT_IYU2 || rgbOut || packed422Out)
            pixels = Whole(w, 2);
    } else if (s == VIDEOFORMAT_IYU1) {
        pixels = Whole(w, 4);
    } else if (s == VIDEOFORMAT_IYU2 || rgb) {
        if (d == VIDEOFORMAT_IYU2 || rgbOut)
            pixels = w;
        else if (packed422Out)
            pixels = Whole(w, 2);
        else
            pixels = wholeGroups;
    } else if (y41pIn) {
        if (packed422Out)
            pixels = Covering(w, 2);
        else if (d == VIDEOFORMAT_IYU2 || rgbOut)
            pixels = Whole(w, 8);
    } else if (s == VIDEOFORMAT_V210) {
        // YUY2 completes an odd last pair, which is readable because V210 rows are stored in whole
        // groups of 6 pixels.
        pixels = d == VIDEOFORMAT_YUY2 ? Covering(w, 2) : w;
    } else if (s == VIDEOFORMAT_YVU9) {
        if (packed422Out)
            pixels = Covering(w, 2);
        else if (d == VIDEOFORMAT_Y41P)
            pixels = Whole(w, 8);
        else if (Is(d, {VIDEOFORMAT_RGB565, VIDEOFORMAT_RGB555}))
            pixels = w;
        else if (d == VIDEOFORMAT_IYU2 || rgbOut)
            pixels = Whole(w, 4);
    }
    // These sources have no fast part, so the value set above is cancelled even when `fast` is
    // true.
    if (s == VIDEOFORMAT_V210 || rgb)
        fastPixels = 0;

    // Copies between field order and display order.
    if (s == VIDEOFORMAT_UYVY && d == VIDEOFORMAT_IUYV)
        pixels = -2;
    // This pair shares one 12-byte layout, so bytes move unchanged between rows. The override must
    // follow the choices above, which have already set a pixel count for it.
    if ((s == VIDEOFORMAT_IY41 && d == VIDEOFORMAT_Y41P) ||
        (s == VIDEOFORMAT_Y41P && d == VIDEOFORMAT_IY41)) {
        pixels = -2;
    }
    if (pixels == -2) {
        // The rounding depends on the direction. At width 5, IY41 copies 60 / 8 = 7 bytes and Y41P
        // copies 67 / 8 = 8, while UYVY takes 2 bytes per pixel.
        const int bytes = w <= 0                  ? 0
                          : s == VIDEOFORMAT_UYVY ? 2 * w
                          : s == VIDEOFORMAT_IY41 ? w * 12 / 8
                                                  : (12 * w + 7) / 8;
        for (int i = 0; i < h; ++i) {
            const int display = i < FirstField(h) ? 2 * i : 2 * (i - FirstField(h)) + 1;
            // IY41 is the source with fields, so its stored row i goes to the display row. The
            // other two pairs go the opposite way, from display row to stored row i.
            const int from = s == VIDEOFORMAT_IY41 ? i : display, to = s == VIDEOFORMAT_IY41 ? display : i;
            for (int k = 0; k < bytes; ++k)
                out.At(Mul(to, dp) + k) = in.At(Mul(from, sp) + k);
        }
        return true;
    }
    // A count of 0 also counts as handled: no pixel is written and the destination keeps its
    // contents.
    if (pixels >= 0) {
        WriteRows(src, out, pixels, h, order, fastPixels);
        return true;
    }

    // Planar destinations.
    if (Is(d, {VIDEOFORMAT_I420, VIDEOFORMAT_IYUV, VIDEOFORMAT_YV12, VIDEOFORMAT_NV12})) {
        const bool yv12 = d == VIDEOFORMAT_YV12;
        if (packed422In) {
            if (w <= 0 || h <= 0)
                return true;
            const FfmpegLayout420 to = FfmpegPlanes420(dp, dph);
            const ptrdiff_t u = yv12 ? to.second : to.first, v = yv12 ? to.first : to.second;
            // Luma covers the full size, odd column and row included. Chroma takes w / 2 samples
            // per row but rounds the rows up, so 5x5 gives 2x3 samples.
            WritePairs(src, out, {u, v, to.pitch, false}, dp, w, w / 2, (h + 1) / 2, h);
            return true;
        }
        const FfmpegLayout420 to = FfmpegPlanes420(dp, dph);
        const ptrdiff_t u = yv12 ? to.second : to.first, v = yv12 ? to.first : to.second;
        if (s == VIDEOFORMAT_IYU2) {
            if (d == VIDEOFORMAT_NV12) {
                const int we = w & ~1, he = h & ~1;
                if (we > 0 && he > 0)
                    WritePairs(src, out, {to.first, 0, dp, true}, dp, we, we / 2, he / 2, he);
            } else if (yv12) {
                // YV12 keeps an odd last luma column, unlike the other planar outputs of this
                // source. From 5x5 it gets 5x4 luma, where I420 and NV12 get 4x4, and the chroma
                // is 2x2 in all of them.
                if (w > 0 && h >= 2)
                    WritePairs(src, out, {u, v, to.pitch, false}, dp, w, w / 2, h / 2, h & ~1);
            } else {
                const int we = w & ~1, he = h & ~1;
                if (we > 0 && he > 0)
                    WritePairs(src, out, {u, v, to.pitch, false}, dp, we, we / 2, he / 2, he);
            }
            return true;
        }
        if (rgb) {
            // Both sizes are cut to even numbers, so each chroma sample averages four real pixels
            // and the lone-row case of WritePairs does not arise.
            const int we = w & ~1, he = h & ~1;
            if (we < 2 || he < 2)
                return true;
            if (d == VIDEOFORMAT_NV12) {
                WritePairs(src, out, {to.first, 0, dp, true}, dp, we, we / 2, he / 2, he);
            } else {
                WritePairs(src, out, {u, v, to.pitch, false}, dp, we, we / 2, he / 2, he);
            }
            return true;
        }
    }
    if (d == VIDEOFORMAT_YVU9) {
        if (packed422In) {
            if (w <= 0 || h <= 0)
                return true;
            // For this group, plane positions come from pitch and plane height rounded down to
            // multiples of 4. Pitch 16 and plane height 10 put V at 8 * 16 = 128 and U at 128 + 2
            // * 4 = 136.
            const int p4 = dp & ~3;
            const ptrdiff_t v = Mul(dph & ~3, p4);
            WriteBands(src, out, p4, v + Mul(dph / 4, p4 / 4), v, p4 / 4, Whole(w, 4), w / 4, h / 4,
                       Band::RUNNING3);
            return true;
        }
        // RGB24 rounds pitch and plane height down before multiplying, the others do not. With
        // pitch 16 and plane height 10, V starts at 128 for RGB24 and at 160 otherwise.
        const ptrdiff_t plane = s == VIDEOFORMAT_RGB24 ? Mul(dp & ~3, dph & ~3) : Mul(dp, dph);
        if (s == VIDEOFORMAT_IYU2) {
            if (Whole(w, 4) > 0 && h >= 4)
                WriteBands(src, out, dp, plane + plane / 16, plane, dp / 4, Whole(w, 4), w / 4, h / 4,
                           Band::RUNNING5);
            return true;
        }
        if (s == VIDEOFORMAT_Y41P) {
            // Width is not cut here: luma covers all w pixels and chroma rounds up, so width 5 has
            // two samples. The second reads pixels 4 to 7, which exist because Y41P rows hold
            // whole groups of 8.
            if (w > 0 && h >= 4)
                WriteBands(src, out, dp, plane + plane / 16, plane, dp / 4, w, (w + 3) / 4, h / 4,
                           Band::RUNNING2);
            return true;
        }
        if (rgb) {
            const int w4 = w & ~3, h4 = h & ~3;
            if (w4 >= 4 && h4 >= 4)
                WriteBands(src, out, dp, plane + plane / 16, plane, dp / 4, w4, w4 / 4, h4 / 4, Band::MEAN16);
            return true;
        }
    }
    // Reached when no rule matched the pair. Rules that merely found the picture too small have
    // returned true above.
    return false;
}

namespace {

// Thresholds from 0 to 248, compared with a strict less-than, so a value of 0 never lights a dot
// and a value above 248 lights one at any position. PAL8 output turns them into small offsets
// instead.
const int kDither[8][8] = {
    {0, 128, 32, 160, 8, 136, 40, 168},   {192, 64, 224, 96, 200, 72, 232, 104},
    {48, 176, 16, 144, 56, 184, 24, 152}, {236, 112, 208, 80, 244, 120, 216, 88},
    {12, 140, 44, 172, 4, 132, 36, 164},  {204, 76, 232, 108, 196, 68, 228, 100},
    {60, 188, 28, 156, 52, 180, 20, 148}, {248, 124, 220, 92, 240, 116, 212, 84},
};

struct Rgb {
    int r, g, b;
};

// The mean of the brightest channel and a weighted sum, so saturated colours come out lighter than
// by weights alone. Pure red gives (255 + 64) >> 1 = 159. Equal channels come back unchanged.
int Grey(Rgb c)
{
    return (std::max({c.r, c.g, c.b}) + ((c.b + 5 * c.g + 2 * c.r + 4) >> 3)) >> 1;
}

// Returns the raw value of a pixel of 1, 4 or 8 bits. The leftmost pixel is in the highest bits:
// with 4 bits, pixel 3 is the low half of byte 1, and with 1 bit, pixel 10 is bit 5 of byte 1.
int Bit(const Image& p, int x, int r, int bits)
{
    const int byte = p.At(static_cast<ptrdiff_t>(r) * p.pitch + x * bits / 8);
    if (bits == 8)
        return byte;
    if (bits == 4)
        return x % 2 ? byte & 15 : byte >> 4;
    return (byte >> (7 - x % 8)) & 1;
}

Rgb ReadRgb(const Image& p, int x, int r, const RGBQUAD* palette)
{
    const ptrdiff_t row = static_cast<ptrdiff_t>(r) * p.pitch;
    switch (p.format) {
    case VIDEOFORMAT_RGB24: return {p.At(row + 3 * x + 2), p.At(row + 3 * x + 1), p.At(row + 3 * x)};
    case VIDEOFORMAT_RGB32:
    case VIDEOFORMAT_ARGB32: return {p.At(row + 4 * x + 2), p.At(row + 4 * x + 1), p.At(row + 4 * x)};
    case VIDEOFORMAT_RGB555:
    case VIDEOFORMAT_RGB565: {
        const int v = p.At(row + 2 * x) | p.At(row + 2 * x + 1) << 8;
        const bool six = p.format == VIDEOFORMAT_RGB565;
        const int red = six ? (v >> 11) & 31 : (v >> 10) & 31;
        // Green loses its sixth bit, so both formats give 5 bits per channel. The shift by 3
        // leaves the low bits 0, and white reads as 248, not 255.
        const int green = six ? ((v >> 5) & 63) >> 1 : (v >> 5) & 31;
        return {red << 3, green << 3, (v & 31) << 3};
    }
    case VIDEOFORMAT_GRAY8:
    case VIDEOFORMAT_Y800: return {p.At(row + x), p.At(row + x), p.At(row + x)};
    case VIDEOFORMAT_GRAY4: return {17 * Bit(p, x, r, 4), 17 * Bit(p, x, r, 4), 17 * Bit(p, x, r, 4)};
    case VIDEOFORMAT_GRAY1: return {255 * Bit(p, x, r, 1), 255 * Bit(p, x, r, 1), 255 * Bit(p, x, r, 1)};
    case VIDEOFORMAT_PAL8:
    case VIDEOFORMAT_PAL4:
    case VIDEOFORMAT_PAL1: {
        const int bits = p.format == VIDEOFORMAT_PAL8 ? 8 : p.format == VIDEOFORMAT_PAL4 ? 4 : 1;
        const int i = Bit(p, x, r, bits);
        // Without a palette the index becomes an even grey ramp over its range: index 5 of PAL4
        // gives 5 * 255 / 15 = 85.
        if (palette)
            return {palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue};
        const int v = i * 255 / ((1 << bits) - 1);
        return {v, v, v};
    }
    default: return {0, 0, 0};
    }
}

// The index of the nearest colour among (r, g, b) triples.
int Nearest(Rgb c, const std::function<Rgb(int)>& entry, int count)
{
    // The start distance is far above the largest possible one, 3 * 255 * 255 = 195075, so entry 0
    // is always accepted first. The strict comparison below makes the lowest index win a tie.
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < count; ++i) {
        const Rgb e = entry(i);
        const int d = (c.r - e.r) * (c.r - e.r) + (c.g - e.g) * (c.g - e.g) + (c.b - e.b) * (c.b - e.b);
        if (d < bestDistance)
            best = i, bestDistance = d;
    }
    return best;
}

// Decodes an index of three red, three green and two blue bits, the same layout that dithered PAL8
// output builds. Index 0xE0 gives (255, 0, 0).
Rgb Palette256(int i)
{
    auto round7 = [](int n) { return (n * 255 + 3) / 7; };
    return {round7(i >> 5), round7((i >> 2) & 7), (i & 3) * 85};
}
Rgb Palette16(int i)
{
    // In entries 0 to 7, bit 0 stands for red, bit 1 for green and bit 2 for blue at half
    // strength. Entry 8 is light grey, and 9 to 15 repeat the bits at full strength.
    const Rgb table[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                           {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                           {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                           {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    return table[i];
}

// Reads a signed little-endian value without needing alignment. The table must hold four bytes
// from the offset on. The top byte is widened to unsigned so that its shift cannot overflow.
int Le32(const uint8_t* t, int offset)
{
    return static_cast<int32_t>(t[offset] | t[offset + 1] << 8 | t[offset + 2] << 16 |
                                static_cast<uint32_t>(t[offset + 3]) << 24);
}

}  // namespace

// Handles three kinds of pair: RGB, grey and palette formats among themselves, 8-bit grey to YUV
// layouts, and KGRY12 or KGRY16 sources. For other pairs it returns false and ModelConversion goes
// on. It assumes that equal formats were already copied by its caller, since it would convert them
// pixel by pixel.
bool ModelRgbFamily(const Image& in, Image& out, const RGBQUAD* palette, const uint8_t* greyTable,
                    const uint8_t* secondTable)
{
    const F s = in.format, d = out.format;
    const int w = in.width, h = in.height, dp = out.pitch, dph = out.planeHeight;
    auto row = [&](int r) { return static_cast<ptrdiff_t>(r) * dp; };
    const bool greySource = Is(s, {VIDEOFORMAT_GRAY8, VIDEOFORMAT_Y800});
    const bool rgbFamilySource =
        Is(s, {VIDEOFORMAT_RGB24, VIDEOFORMAT_RGB32, VIDEOFORMAT_ARGB32, VIDEOFORMAT_RGB555,
               VIDEOFORMAT_RGB565, VIDEOFORMAT_GRAY8, VIDEOFORMAT_Y800, VIDEOFORMAT_PAL8, VIDEOFORMAT_PAL4,
               VIDEOFORMAT_PAL1, VIDEOFORMAT_GRAY4, VIDEOFORMAT_GRAY1});
    const bool rgbFamilyDest =
        Is(d, {VIDEOFORMAT_RGB24, VIDEOFORMAT_RGB32, VIDEOFORMAT_ARGB32, VIDEOFORMAT_RGB555,
               VIDEOFORMAT_RGB565, VIDEOFORMAT_GRAY8, VIDEOFORMAT_Y800, VIDEOFORMAT_PAL8, VIDEOFORMAT_PAL4,
               VIDEOFORMAT_GRAY4, VIDEOFORMAT_GRAY1});
    const bool paletteSource = Is(s, {VIDEOFORMAT_PAL8, VIDEOFORMAT_PAL4, VIDEOFORMAT_PAL1});
    const RGBQUAD* usedPalette = paletteSource ? palette : nullptr;

    if (rgbFamilySource && rgbFamilyDest) {
        // Indexes already equal the grey values that the ramp in ReadRgb would give. The copy
        // differs from the pixel loop in that it also carries padding bytes.
        if (s == VIDEOFORMAT_PAL8 && Is(d, {VIDEOFORMAT_GRAY8, VIDEOFORMAT_Y800}) && !palette) {
            CopyRows(in, 0, out, 0, h, in.pitch, dp);
            return true;
        }
        if (s == VIDEOFORMAT_PAL1 && Is(d, {VIDEOFORMAT_PAL8, VIDEOFORMAT_PAL4})) {
            const bool eight = d == VIDEOFORMAT_PAL8;
            // Just two colours occur, so each gets one fixed index and nothing is dithered.
            // Without a palette, bit 1 maps to the highest index. With one, it maps to the nearest
            // colour of the destination's standard palette.
            int index[2] = {0, eight ? 255 : 15};
            if (palette) {
                for (int bit = 0; bit < 2; ++bit) {
                    const Rgb c{palette[bit].rgbRed, palette[bit].rgbGreen, palette[bit].rgbBlue};
                    index[bit] = eight ? Nearest(c, Palette256, 256) : Nearest(c, Palette16, 16);
                }
            }
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x) {
                    const int v = index[Bit(in, x, r, 1)];
                    if (eight) {
                        out.At(row(r) + x) = v;
                    } else {
                        uint8_t& b = out.At(row(r) + x / 2);
                        // The even pixel sets the high half and clears the low one, then the odd
                        // pixel fills it. This needs x to rise from left to right, and leaves 0 in
                        // the unused half at an odd width.
                        b = x % 2 ? (b & 0xF0) | v : v << 4;
                    }
                }
            return true;
        }
        for (int r = 0; r < h; ++r) {
            for (int x = 0; x < w; ++x) {
                const Rgb c = ReadRgb(in, x, r, usedPalette);
                switch (d) {
                case VIDEOFORMAT_RGB24:
                    out.At(row(r) + 3 * x) = c.b, out.At(row(r) + 3 * x + 1) = c.g,
                                        out.At(row(r) + 3 * x + 2) = c.r;
                    break;
                case VIDEOFORMAT_RGB32:
                case VIDEOFORMAT_ARGB32:
                    out.At(row(r) + 4 * x) = c.b, out.At(row(r) + 4 * x + 1) = c.g,
                                        out.At(row(r) + 4 * x + 2) = c.r;
                    // The fourth byte depends on the source: 0 from RGB24 and 255 from the others.
                    out.At(row(r) + 4 * x + 3) = s == VIDEOFORMAT_RGB24 ? 0 : 255;
                    break;
                case VIDEOFORMAT_RGB565:
                case VIDEOFORMAT_RGB555: {
                    const int v = d == VIDEOFORMAT_RGB565 ? (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3
                                                          : (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
                    out.At(row(r) + 2 * x) = v & 0xFF, out.At(row(r) + 2 * x + 1) = v >> 8;
                    break;
                }
                case VIDEOFORMAT_GRAY8:
                case VIDEOFORMAT_Y800: out.At(row(r) + x) = Grey(c); break;
                case VIDEOFORMAT_PAL8: {
                    // The matrix position counts from the bottom and right edges, so the pattern
                    // shifts with the picture size. The offset runs from -16 to 15, half a step of
                    // red or green each way. Red 100 becomes 0x60 with +15 and 0x40 with -16.
                    const int t = (kDither[(h - r) & 7][(w - x) & 7] >> 3) - 16;
                    const int rr = Clamp(c.r + t, 0, 255), gg = Clamp(c.g + t, 0, 255),
                              bb = Clamp(c.b + t, 0, 255);
                    out.At(row(r) + x) = (rr & 0xE0) | ((gg >> 3) & 0x1C) | (bb >> 6);
                    break;
                }
                case VIDEOFORMAT_PAL4:
                case VIDEOFORMAT_GRAY4: {
                    int v;
                    if (d == VIDEOFORMAT_GRAY4) {
                        v = Grey(c) >> 4;
                    } else {
                        const int t = kDither[(h - r) & 7][(w - x) & 7];
                        // Each channel is compared with the threshold by itself, and the grey
                        // value decides bit 3. A grey of 128 gives 15 where the threshold is 100
                        // and 0 where it is 200.
                        v = (t < Grey(c) ? 8 : 0) + (t < c.b ? 4 : 0) + (t < c.g ? 2 : 0) + (t < c.r ? 1 : 0);
                    }
                    uint8_t& b = out.At(row(r) + x / 2);
                    b = x % 2 ? (b & 0xF0) | v : v << 4;
                    break;
                }
                case VIDEOFORMAT_GRAY1: {
                    uint8_t& b = out.At(row(r) + x / 8);
                    // Clearing the byte at its first pixel lets the later ones just add bits, and
                    // leaves the unused bits of a partial last byte 0. Unlike the palette outputs,
                    // the matrix column here counts from the left.
                    if (x % 8 == 0)
                        b = 0;
                    if (kDither[(h - r) & 7][x & 7] < Grey(c))
                        b |= 0x80 >> (x % 8);
                    break;
                }
                // Not reached: each format that rgbFamilyDest accepts has a case above.
                default: return false;
                }
            }
        }
        return true;
    }

    if (greySource && !rgbFamilyDest) {
        // The same scaling as LumaOf, applied directly because equal channels need no weighting:
        // 255 gives 234.
        auto luma = [&](int x, int r) {
            return 16 + ((in.At(static_cast<ptrdiff_t>(r) * in.pitch + x) * 219 + 128) >> 8);
        };
        auto fill = [&](ptrdiff_t at, ptrdiff_t bytes) {
            for (ptrdiff_t i = 0; i < bytes; ++i)
                out.At(at + i) = 128;
        };
        if (Is(d, {VIDEOFORMAT_YV12, VIDEOFORMAT_I420, VIDEOFORMAT_IYUV, VIDEOFORMAT_NV12})) {
            // The last odd row and column get no luma.
            const int he = h & ~1;
            for (int r = 0; r < he; ++r)
                for (int x = 0; x < (w & ~1); ++x)
                    out.At(row(r) + x) = luma(x, r);
            // Both chroma planes together are half the size of the luma, which is h / 2 rows of
            // the full pitch, filled right after the last even luma row. At h = 6 and pitch 16
            // that is 48 bytes from offset 96.
            fill(row(he), static_cast<ptrdiff_t>(h / 2) * dp);
            // When the plane height is larger, a reader looks for chroma further on, so those rows
            // are filled too. An odd height without padding also gets here, since 5 rows are more
            // than the 4 written.
            if (dph > he && h > 1 && d == VIDEOFORMAT_NV12) {
                // An NV12 reader's chroma rows.
                fill(row(dph), static_cast<ptrdiff_t>(h / 2) * dp);
            } else if (dph > he && h > 1) {
                // The rows of both chroma planes of a three-plane reader.
                const FfmpegLayout420 to = FfmpegPlanes420(dp, dph);
                for (int r = 0; r < h / 2; ++r) {
                    // Whole chroma pitches are filled, so the padding of these rows becomes 128 as
                    // well.
                    fill(to.first + Mul(r, to.pitch), std::abs(to.pitch));
                    fill(to.second + Mul(r, to.pitch), std::abs(to.pitch));
                }
            }
            return true;
        }
        if (d == VIDEOFORMAT_YVU9) {
            const int h4 = h & ~3;
            for (int r = 0; r < h4; ++r)
                for (int x = 0; x < (w & ~3); ++x)
                    out.At(row(r) + x) = luma(x, r);
            if (h4 > 0) {
                // Two planes of a sixteenth each make an eighth of the luma: 8 rows at pitch 16
                // give 16 bytes. As above, the planes at the reader's offsets are filled too when
                // the plane height exceeds h4.
                fill(row(h4), static_cast<ptrdiff_t>(h4) * dp / 8);
                if (dph > h4) {
                    for (int r = 0; r < h4 / 4; ++r) {
                        fill(row(dph) + static_cast<ptrdiff_t>(r) * (dp / 4), dp / 4);
                        fill(row(dph) + row(dph) / 16 + static_cast<ptrdiff_t>(r) * (dp / 4), dp / 4);
                    }
                }
            }
            return true;
        }
        if (d == VIDEOFORMAT_V210) {
            for (int r = 0; r < h; ++r)
                for (int g = 0; 6 * g + 5 < w; ++g) {
                    int y[6];
                    for (int k = 0; k < 6; ++k)
                        y[k] = 4 * luma(6 * g + k, r);
                    // 0x200 is 4 * 128, the neutral chroma in 10 bits. The field order matches the
                    // V210 case of WriteRows, and whole groups of 6 pixels are written.
                    const uint32_t words[4] = {static_cast<uint32_t>(0x200 | y[0] << 10 | 0x200 << 20),
                                               static_cast<uint32_t>(y[1] | 0x200 << 10 | y[2] << 20),
                                               static_cast<uint32_t>(0x200 | y[3] << 10 | 0x200 << 20),
                                               static_cast<uint32_t>(y[4] | 0x200 << 10 | y[5] << 20)};
                    for (int k = 0; k < 16; ++k)
                        out.At(row(r) + 16 * g + k) = (words[k / 4] >> (8 * (k % 4))) & 0xFF;
                }
            return true;
        }
        // Packed: neutral chroma over whole rows, then the luma positions of each unit.
        int unitPixels = 1, unitBytes = 3;
        // Byte offsets of the luma samples within one unit. The starting values describe IYU2,
        // with one pixel in three bytes, and the tests below replace them for wider units.
        std::vector<int> positions = {1};
        if (Is(d, {VIDEOFORMAT_YUY2, VIDEOFORMAT_YVYU}))
            unitPixels = 2, unitBytes = 4, positions = {0, 2};
        if (Is(d, {VIDEOFORMAT_UYVY, VIDEOFORMAT_IUYV}))
            unitPixels = 2, unitBytes = 4, positions = {1, 3};
        if (d == VIDEOFORMAT_IYU1)
            unitPixels = 4, unitBytes = 6, positions = {1, 2, 4, 5};
        if (Is(d, {VIDEOFORMAT_Y41P, VIDEOFORMAT_IY41}))
            unitPixels = 8, unitBytes = 12, positions = {1, 3, 5, 7, 8, 9, 10, 11};
        const bool fields = Is(d, {VIDEOFORMAT_IUYV, VIDEOFORMAT_IY41});
        // Fills the whole pitch, padding included, and must come before the luma loop. Pixels of
        // an incomplete last unit keep 128 in all their bytes: at width 5, YUY2 has luma for four
        // pixels.
        for (int r = 0; r < h; ++r)
            fill(row(r), std::abs(dp));
        for (int i = 0; i < h; ++i) {
            const int sr = fields ? (i < FirstField(h) ? 2 * i : 2 * (i - FirstField(h)) + 1) : i;
            for (int u = 0; u < w / unitPixels; ++u)
                for (int k = 0; k < unitPixels; ++k)
                    out.At(row(i) + u * unitBytes + positions[k]) = luma(u * unitPixels + k, sr);
        }
        return true;
    }

    if (Is(s, {VIDEOFORMAT_KGRY12, VIDEOFORMAT_KGRY16})) {
        const bool twelve = s == VIDEOFORMAT_KGRY12;
        const int depth = twelve ? 12 : 16;
        auto sample = [&](int x, int r) {
            const ptrdiff_t o = static_cast<ptrdiff_t>(r) * in.pitch;
            if (!twelve)
                return in.At(o + 2 * x) | in.At(o + 2 * x + 1) << 8;
            // Two pixels share three bytes. The even one takes byte 0 and the low half of byte 1,
            // the odd one the high half of byte 1 and byte 2. The bytes 34 12 AB (hex) give 0x234
            // and 0xAB1.
            const ptrdiff_t b = o + 3 * (x / 2);
            return x % 2 ? in.At(b + 1) >> 4 | in.At(b + 2) << 4 : in.At(b) | (in.At(b + 1) & 15) << 8;
        };
        auto passes = [](const uint8_t* t) { return Le32(t, 48) >= 96 && (Le32(t, 128) & 4); };
        const bool toGrey = Is(d, {VIDEOFORMAT_GRAY8, VIDEOFORMAT_Y800});
        const bool depthChange = Is(d, {VIDEOFORMAT_KGRY12, VIDEOFORMAT_KGRY16});
        // A null table, or one that fails the test, means a plain shift instead of a bit window. A
        // 16-bit source going to grey accepts its table without the test.
        bool used = greyTable && (passes(greyTable) || (!twelve && toGrey));
        // For 16 to 12 bits a second table, when given, must pass too. A null second table does
        // not count against the first.
        if (used && !twelve && d == VIDEOFORMAT_KGRY12 && secondTable && !passes(secondTable))
            used = false;
        int high = 0, low = 0, lookupSwitch = 0;
        if (used) {
            // The table names the highest and lowest bit of the samples to use. A negative high
            // bit stands for the top bit of the source, 11 or 15, and a negative low bit for 0. A
            // window without bits turns the table off.
            high = Le32(greyTable, 92) < 0 ? depth - 1 : Le32(greyTable, 92);
            low = std::max(Le32(greyTable, 88), 0);
            lookupSwitch = Le32(greyTable, 80);
            if (high - low + 1 <= 0)
                used = false;
        }
        const bool lookup = used && lookupSwitch != 0 && !depthChange;
        // The most bits that the window may deliver: the destination depth for a depth change, the
        // source depth for a table index, and 8 for plain grey.
        const int limit = depthChange ? (twelve ? 16 : 12) : lookup ? depth : 8;
        // When the window is wider than the limit, its upper bits are kept. High 11, low 0 and
        // limit 8 give n = 8 and shift = 4, so 0x0ABC becomes 0xAB.
        const int n = used ? std::min(high - low + 1, limit) : 1, shift = used ? high - n + 1 : 0;
        const long mask = (1L << n) - 1;
        // A table can name a bit far above the sample. Shifting by more than 31 could exceed the
        // width of long, so the result is set to 0.
        auto windowed = [&](int v) { return shift > 31 ? 0L : (static_cast<long>(v) >> shift) & mask; };
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                const int v = sample(x, r);
                if (depthChange) {
                    // Without a table, 12 bits go into 16 unscaled, while 16 bits lose their low
                    // four.
                    const long o = used ? windowed(v) : twelve ? v : v >> 4;
                    if (twelve) {
                        out.At(row(r) + 2 * x) = o & 0xFF, out.At(row(r) + 2 * x + 1) = (o >> 8) & 0xFF;
                    } else {
                        const ptrdiff_t b = row(r) + 3 * (x / 2);
                        if (x % 2 == 0) {
                            // Neighbours share the middle byte, so each pixel replaces its own
                            // half and keeps the other. At an odd width the high half of the last
                            // middle byte keeps what was there before.
                            out.At(b) = o & 0xFF, out.At(b + 1) = (out.At(b + 1) & 0xF0) | ((o >> 8) & 15);
                        } else {
                            out.At(b + 1) = (out.At(b + 1) & 0x0F) | (o & 15) << 4,
                                       out.At(b + 2) = (o >> 4) & 0xFF;
                        }
                    }
                    continue;
                }
                Rgb c;
                if (!used) {
                    const int g = v >> (depth - 8);
                    c = {g, g, g};
                } else if (lookup) {
                    // Entries are four bytes each, starting at offset 144 with blue first. The
                    // table must therefore reach 144 + 4 * 2^n bytes.
                    const uint8_t* e = greyTable + 144 + 4 * windowed(v);
                    c = {e[2], e[1], e[0]};
                    // Colours from the table survive just for 16-bit sources going to RGB. The
                    // other cases reduce them to grey.
                    if (twelve || toGrey) {
                        const int g = Grey(c);
                        c = {g, g, g};
                    }
                } else {
                    // Dividing by the largest window value stretches narrow windows to full range:
                    // with n = 3, the value 5 gives 5 * 255 / 7 = 182.
                    const int g = static_cast<int>(windowed(v) * 255 / mask);
                    c = {g, g, g};
                }
                if (toGrey) {
                    // All three channels are equal at this point whenever the destination is grey,
                    // so any one of them will do.
                    out.At(row(r) + x) = c.r;
                } else {
                    const int bytes = d == VIDEOFORMAT_RGB24 ? 3 : 4;
                    out.At(row(r) + bytes * x) = c.b, out.At(row(r) + bytes * x + 1) = c.g,
                                            out.At(row(r) + bytes * x + 2) = c.r;
                    if (bytes == 4)
                        out.At(row(r) + 4 * x + 3) = 255;
                }
            }
        return true;
    }
    return false;
}
