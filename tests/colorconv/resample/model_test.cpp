// Each mode against a slow model of its per-axis rule, written apart from the resampler: every size regime,
// depth and pitch direction, with guard bytes around the destination. Modes 0 to 2 must agree exactly, mode 4
// (single-precision splines) within 1.
#include "colorconv/resample/resample_context.h"
#include "tests/colorconv/resample/axis_rules.h"
#include "tests/colorconv/resample/plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<long long>;
using Image = std::vector<Samples>;  // rows of pixel values or of samples

// Source width and height, then destination width and height, in pixels: {7, 5, 3, 5} reduces 7
// columns to 3 and keeps the 5 rows.
struct Geometry {
    int sw, sh, dw, dh;
};

// Every regime of an axis: 1 x 1, kept, enlarged, moderately (above half) and strongly reduced, and mixed.
const Geometry kGeometries[] = {
    {1, 1, 1, 1},     {1, 1, 4, 3},     {1, 3, 5, 1}, {3, 1, 1, 4},  {6, 3, 6, 7}, {7, 5, 3, 5},
    {3, 2, 7, 5},     {2, 3, 9, 8},     {5, 4, 4, 3}, {7, 9, 5, 6},  {3, 3, 2, 2}, {8, 9, 3, 2},
    {10, 7, 4, 3},    {9, 5, 1, 1},     {3, 9, 8, 4}, {4, 10, 9, 3}, {9, 3, 5, 8}, {12, 2, 3, 6},
    {9, 10, 5, 3},    {10, 7, 3, 5},    {7, 8, 7, 3}, {6, 7, 6, 5},  {9, 6, 5, 6}, {12, 6, 4, 6},
    {37, 23, 64, 41}, {64, 41, 23, 17}, {5, 4, 5, 4},
};

// ---- layouts: how a row of bytes holds pixel values ----

struct Layout {
    const char* name;
    int bits;
    // Some layouts carry VIDEOFORMAT_UNKNOWN, so the bit count must tell those apart;
    // SteppingModel relies on this.
    eVIDEOFORMAT format;
    // Bytes that the pixels of a row take, without padding; the Plane adds its own extra pitch on
    // top.
    int (*rowBytes)(int width);
    uint64_t (*get)(const uint8_t* row, int i);
    void (*set)(uint8_t* row, int i, uint64_t value);
};

// Assembles N bytes with the lowest address in the lowest bits, so that byte k of a value is byte
// k in memory. Bytes 01 02 03 read as 0x030201. BytePlanes and ExpectAgrees split values by the
// same order.
template <int N>
uint64_t GetBytes(const uint8_t* row, int i)
{
    uint64_t v = 0;
    for (int k = 0; k < N; ++k) {
        v |= uint64_t(row[i * N + k]) << (8 * k);
    }
    return v;
}
template <int N>
void SetBytes(uint8_t* row, int i, uint64_t v)
{
    for (int k = 0; k < N; ++k) {
        row[i * N + k] = static_cast<uint8_t>(v >> (8 * k));
    }
}
template <int N>
int BytesRow(int w)
{
    return N * w;
}
// Two pixels share three bytes, the even one in the low 12 bits. Bytes 34 12 AB form 0xAB1234,
// which holds 0x234 and then 0xAB1.
uint64_t Get12(const uint8_t* row, int i)
{
    // At an odd width the last group reads one byte past the row. In a Plane that byte is padding
    // or margin, and the mask below drops it.
    const uint32_t group = GetBytes<3>(row + (i / 2) * 3, 0);
    return (i & 1) ? group >> 12 : group & 0xFFF;
}
void Set12(uint8_t* row, int i, uint64_t v)
{
    uint8_t* g = row + (i / 2) * 3;
    uint32_t group = g[0] | g[1] << 8 | g[2] << 16;
    group = (i & 1) ? (group & 0x000FFF) | uint32_t(v) << 12 : (group & 0xFFF000) | uint32_t(v);
    g[0] = uint8_t(group), g[1] = uint8_t(group >> 8), g[2] = uint8_t(group >> 16);
}
// Rounds up to whole bytes: 3 pixels need 36 bits, so 5 bytes.
int Row12(int w)
{
    return (3 * w + 1) / 2;
}
// The first pixel sits in the highest bits of its byte. With 4 bits, pixel 0 is shifted down by 4
// and pixel 1 by 0.
template <int Bits>
uint64_t GetBits(const uint8_t* row, int i)
{
    const int perByte = 8 / Bits;
    return (row[i / perByte] >> (8 - Bits * (i % perByte + 1))) & ((1 << Bits) - 1);
}
template <int Bits>
void SetBits(uint8_t* row, int i, uint64_t v)
{
    const int perByte = 8 / Bits;
    const int shift = 8 - Bits * (i % perByte + 1);
    row[i / perByte] = static_cast<uint8_t>((row[i / perByte] & ~(((1 << Bits) - 1) << shift)) | v << shift);
}
template <int Bits>
int BitsRow(int w)
{
    return (w * Bits + 7) / 8;
}

const Layout kGray8{"grey8", 8, VIDEOFORMAT_GRAY8, BytesRow<1>, GetBytes<1>, SetBytes<1>};
const Layout kRgb24{"rgb24", 24, VIDEOFORMAT_RGB24, BytesRow<3>, GetBytes<3>, SetBytes<3>};
const Layout kRgb32{"rgb32", 32, VIDEOFORMAT_RGB32, BytesRow<4>, GetBytes<4>, SetBytes<4>};
// With 16 bits and no format, SteppingModel averages these values as 5-5-5 colours, while the
// nearest mode just moves them whole.
const Layout kWord{"16-bit", 16, VIDEOFORMAT_UNKNOWN, BytesRow<2>, GetBytes<2>, SetBytes<2>};
const Layout kRgb48{"48-bit", 48, VIDEOFORMAT_UNKNOWN, BytesRow<6>, GetBytes<6>, SetBytes<6>};
const Layout kRgb565{"rgb565", 16, VIDEOFORMAT_RGB565, BytesRow<2>, GetBytes<2>, SetBytes<2>};
const Layout kRgb555{"rgb555", 16, VIDEOFORMAT_RGB555, BytesRow<2>, GetBytes<2>, SetBytes<2>};
const Layout kGray16{"grey16", 16, VIDEOFORMAT_KGRY16, BytesRow<2>, GetBytes<2>, SetBytes<2>};
const Layout kGray12{"grey12", 12, VIDEOFORMAT_KGRY12, Row12, Get12, Set12};
// One value is a luma byte in the low half and a chroma byte in the high half: U at even
// positions, V at odd ones. A pixel therefore has its full colour only together with its partner.
const Layout kYuy2{"yuy2", 16, VIDEOFORMAT_YUY2, BytesRow<2>, GetBytes<2>, SetBytes<2>};
const Layout kBit1{"1-bit", 1, VIDEOFORMAT_GRAY1, BitsRow<1>, GetBits<1>, SetBits<1>};
const Layout kBit4{"4-bit", 4, VIDEOFORMAT_PAL4, BitsRow<4>, GetBits<4>, SetBits<4>};

// Takes the first `width` values of each row into image[row][pixel], going through Row(), so
// bottom-up planes come out in the same order as top-down ones.
Image Read(const Layout& layout, const Plane& p, int width)
{
    Image image(p.Rows());
    for (int r = 0; r < p.Rows(); ++r) {
        for (int i = 0; i < width; ++i) {
            image[r].push_back(static_cast<long long>(layout.get(p.Row(r), i)));
        }
    }
    return image;
}

// ---- the per-axis rules ----

long long Rgb16Mean(long long a, long long b, bool k565)
{
    // Green has 6 bits in 5-6-5 and 5 bits in 5-5-5, which also moves the start of red from bit 11
    // to bit 10.
    const int g = k565 ? 6 : 5, rs = k565 ? 11 : 10;
    auto c = [&](long long p, int k) {
        // Each field is widened to the 8-bit scale before the mean is taken, and the low bits are
        // cut off again when packing. Averaging the packed words instead would let one colour
        // spill into the next.
        return k == 0   ? (p & 31) << 3
               : k == 1 ? ((p >> 5) & ((1 << g) - 1)) << (8 - g)
                        : ((p >> rs) & 31) << 3;
    };
    const long long blue = HalfMean(c(a, 0), c(b, 0)), green = HalfMean(c(a, 1), c(b, 1)),
                    red = HalfMean(c(a, 2), c(b, 2));
    return blue >> 3 | (green >> (8 - g)) << 5 | (red >> 3) << rs;
}

// Mode 1 on a whole picture: across each row, then down each column, means by the layout's rule.
Image SteppingModel(const Layout& layout, const Image& src, Geometry g)
{
    // The format picks how two pixel values are averaged; SteppingAxis decides where a mean is
    // needed.
    std::function<long long(long long, long long)> mean;
    switch (layout.format) {
    case VIDEOFORMAT_RGB565: mean = [](long long a, long long b) { return Rgb16Mean(a, b, true); }; break;
    case VIDEOFORMAT_RGB555:
    case VIDEOFORMAT_UNKNOWN:
        if (layout.bits == 16) {
            mean = [](long long a, long long b) { return Rgb16Mean(a, b, false); };
            break;
        }
        // Reached by the 48-bit layout, which has no format of its own and is averaged byte by
        // byte over 6 bytes.
        [[fallthrough]];
    default:
        // A deep grey value is one number across its bytes, so it is averaged whole. A bytewise
        // mean would lose what passes between the high and low byte.
        if (layout.format == VIDEOFORMAT_KGRY16 || layout.format == VIDEOFORMAT_KGRY12) {
            mean = HalfMean;
        } else {
            const int bytes = layout.bits / 8;
            mean = [bytes](long long a, long long b) { return BytewiseMean(a, b, bytes); };
        }
    }
    Image across;
    for (const Samples& row : src) {
        if (layout.format == VIDEOFORMAT_YUY2) {
            // Pairs spread to U Y V pixels, scaled as 3-byte pixels, packed with the mean of each pair's U
            // and V.
            Samples spread;
            for (int x = 0; x + 1 < g.sw; x += 2) {
                const long long y0 = row[x] & 255, u = row[x] >> 8, y1 = row[x + 1] & 255,
                                v = row[x + 1] >> 8;
                // Both pixels of a pair receive the pair's U and V, in byte order U, Y, V.
                spread.push_back(u | y0 << 8 | v << 16);
                spread.push_back(u | y1 << 8 | v << 16);
            }
            const Samples scaled =
                SteppingAxis(spread, g.dw, [](long long a, long long b) { return BytewiseMean(a, b, 3); });
            Samples packed;
            // Works on whole pairs, so the destination width has to be even; CheckMode skips odd
            // widths for this layout.
            for (int x = 0; x + 1 < g.dw; x += 2) {
                const long long a = scaled[x], b = scaled[x + 1];
                // The first value of a pair takes its own luma and the mean U, the second its own
                // luma and the mean V.
                packed.push_back((a >> 8 & 255) | HalfMean(a & 255, b & 255) << 8);
                packed.push_back((b >> 8 & 255) | HalfMean(a >> 16 & 255, b >> 16 & 255) << 8);
            }
            across.push_back(packed);
        } else {
            across.push_back(SteppingAxis(row, g.dw, mean));
        }
    }
    if (layout.format == VIDEOFORMAT_YUY2) {
        mean = [](long long a, long long b) { return BytewiseMean(a, b, 2); };
    }
    Image down;
    for (const Samples& column : Transposed(across)) {
        // A single source row is copied into every destination row, without a mean of it with itself.
        down.push_back(g.sh == 1 ? Samples(g.dh, column[0]) : SteppingAxis(column, g.dh, mean));
    }
    return Transposed(down);
}

// Mode 2, one axis of samples. Interpolation between knots x_j spaced (D - 1) / (S - 1) by repeated addition,
// the last at D - 1; `right` weighs the right pixel (across), otherwise the upper row (down).
Samples InterpolateAxis(const Samples& in, int outputs, bool across)
{
    const int inputs = static_cast<int>(in.size());
    // One input leaves no interval to interpolate in, and the spacing below would divide by zero.
    if (inputs == 1) {
        return Samples(outputs, in[0]);
    }
    const double s = double(outputs - 1) / (inputs - 1);
    std::vector<double> x(inputs);
    for (int j = 1; j < inputs; ++j) {
        // The last knot is set exactly. If the added-up spacing fell a little short, truncation
        // would put the knot below the last output and the search below would run past the end of
        // x.
        x[j] = j == inputs - 1 ? outputs - 1 : x[j - 1] + s;
    }
    Samples out;
    int j = 1;
    for (int c = 0; c < outputs; ++c) {
        // Moves on once the output lies beyond the truncated knot. An output right on a knot stays
        // in the interval to its left, where the weights still give that knot's input exactly.
        while (c > static_cast<int>(x[j])) {
            ++j;
        }
        // The two directions truncate different weights, so equal data can differ between them.
        // Take inputs 0 and 255 with knots 3 apart, at output 1: across, the weight is 341 and the
        // result 0 + 84 = 84; down, the weight is 682 and the result 255 - 169 = 86.
        const int w = across ? int((c - x[j - 1]) * 1024 / s) : int((x[j] - c) * 1024 / s);
        const long long base = across ? in[j - 1] : in[j];
        const long long other = across ? in[j] : in[j - 1];
        const long long d = other - base;
        // Shifts the magnitude and restores the sign, so that a negative step rounds towards zero.
        // Shifting -255 * 341 directly would give -85 in place of -84.
        const long long step = d >= 0 ? (d * w) >> 10 : -((-d * w) >> 10);
        out.push_back((base + step) & 255);
    }
    return out;
}

// The inputs that each output covers, first to last inclusive. In a moderate reduction an input
// may straddle two outputs: its `weight` counts in the earlier one, its `carried` share in the
// later. StrongSpans leaves both of those empty.
struct Spans {
    std::vector<int> first, last, carried;  // carried share of a span's first (shared) input, or 0
    std::vector<int> weight;                // per input
};

// Each input covers D / S of an output, and shares are in 1024ths. For 3 inputs and 2 outputs,
// output 0 takes 682 of input 0 and 341 of input 1; output 1 takes the remaining 341 of input 1
// and 682 of input 2.
Spans ModerateSpans(int inputs, int outputs)
{
    Spans spans;
    const double x = double(outputs) / inputs;
    std::vector<int> ends(outputs, 0);
    spans.carried.assign(outputs, 0);
    spans.weight.assign(inputs, 0);
    // `acc` is how much of the current output is filled, `d` the same before the latest input, so
    // 1 - d is the room left. `carry` is what did not fit.
    double acc = 0, d = 0, carry = 0;
    int k = 0;
    for (int i = 0; i < inputs;) {
        // Second visit to an input that straddles two outputs: its remainder opens the next
        // output, and only now does the loop move past it.
        if (carry != 0) {
            // This check and the one below keep rounding in the sums from indexing past the last
            // output.
            if (k < outputs) {
                spans.carried[k] = int(carry * 1024);
            }
            acc = d = carry;
            carry = 0;
            ++i;
        } else if ((acc += x) < 1) {
            spans.weight[i++] = int(x * 1024);
            d = acc;
        } else {
            if (k < outputs) {
                ends[k] = i;
            }
            spans.weight[i] = int((1 - d) * 1024);
            // A sum less than a ten-thousandth above 1 counts as ending on the boundary, so
            // nothing is carried. Otherwise `i` stays put, and the next round hands on the rest of
            // this input.
            if (int(acc * 10000) == 10000) {
                ++i;
            } else {
                carry = x - (1 - d);
            }
            ++k;
            acc = 0;
        }
    }
    // Rounding can leave the last sum just below 1, in which case the loop has not recorded where
    // the last output ends.
    ends[outputs - 1] = inputs - 1;
    for (int k2 = 0; k2 < outputs; ++k2) {
        // A span starts on the input it shares with the one before, if there is one. A carry under
        // 1/1024 has become 0 by now, and such an input is left to the earlier output alone.
        spans.first.push_back(k2 == 0 ? 0 : spans.carried[k2] ? ends[k2 - 1] : ends[k2 - 1] + 1);
        spans.last.push_back(ends[k2]);
    }
    return spans;
}

// Cuts the inputs into whole, unshared runs at multiples of S / D. For 8 inputs and 3 outputs the
// ends are int(1.67) = 1, int(4.33) = 4 and 7, giving runs of 2, 3 and 3.
Spans StrongSpans(int inputs, int outputs)
{
    Spans spans;
    double b = double(inputs) / outputs;
    int previous = -1;
    for (int k = 0; k < outputs; ++k) {
        const int end = k == outputs - 1 ? inputs - 1 : int(b - 1);
        spans.first.push_back(previous + 1);
        spans.last.push_back(end);
        previous = end;
        b += double(inputs) / outputs;
    }
    return spans;
}

// Each product is truncated before it is added, so flat areas may darken: with 3 inputs of 255 and
// 2 outputs, output 0 is 169 + 84 = 253. Summing first and shifting once would give other values.
Samples ModerateAxis(const Samples& in, int outputs)
{
    const Spans spans = ModerateSpans(static_cast<int>(in.size()), outputs);
    Samples out;
    for (int k = 0; k < outputs; ++k) {
        long long v = 0;
        int i = spans.first[k];
        if (k > 0 && spans.carried[k]) {
            v += in[i] * spans.carried[k] >> 10;
            ++i;
        }
        for (; i <= spans.last[k]; ++i) {
            v += in[i] * spans.weight[i] >> 10;
        }
        out.push_back(v & 255);
    }
    return out;
}

// Two ways to round a mean, which differ at exact halves. A sum of 3 over 2 samples gives (1536 +
// 512) >> 10 = 2 by 1024ths, but (6 + 1) / 4 = 1 otherwise.
long long Box(long long sum, long long n, bool by1024)
{
    return by1024 ? (sum * 1024 / n + 512) >> 10 : (2 * sum + n - 1) / (2 * n);
}

Samples StrongAxis(const Samples& in, int outputs, bool by1024)
{
    const Spans spans = StrongSpans(static_cast<int>(in.size()), outputs);
    Samples out;
    for (int k = 0; k < outputs; ++k) {
        long long sum = 0;
        for (int i = spans.first[k]; i <= spans.last[k]; ++i) {
            sum += in[i];
        }
        out.push_back(Box(sum, spans.last[k] - spans.first[k] + 1, by1024));
    }
    return out;
}

enum Regime { kInterp, kKeep, kModerate, kStrong };
// The halving is an integer division: 9 to 5 is moderate because 5 > 4, while 10 to 5 is already
// strong.
Regime RegimeOf(int inputs, int outputs, bool reduceBoth)
{
    // A kept axis counts as interpolated when the other one grows, and is passed through when
    // neither grows.
    if (outputs > inputs || (outputs == inputs && !reduceBoth)) {
        return kInterp;
    }
    return outputs == inputs ? kKeep : outputs > inputs / 2 ? kModerate : kStrong;
}

// Mode 2 on a plane of samples (one channel).
Image FilterModel(const Image& src, Geometry g)
{
    // Neither axis grows. Both axes need this before either regime can be chosen.
    const bool reduceBoth = g.dw <= g.sw && g.dh <= g.sh;
    const Regime across = RegimeOf(g.sw, g.dw, reduceBoth), down = RegimeOf(g.sh, g.dh, reduceBoth);
    // The sum runs over the whole rectangle and is rounded once; a pass across and a pass down
    // would round twice.
    if (across == kStrong && down == kStrong) {  // one box over columns and rows together
        const Spans cols = StrongSpans(g.sw, g.dw), rows = StrongSpans(g.sh, g.dh);
        Image out(g.dh, Samples(g.dw));
        for (int k = 0; k < g.dh; ++k) {
            for (int m = 0; m < g.dw; ++m) {
                long long sum = 0, n = 0;
                for (int r = rows.first[k]; r <= rows.last[k]; ++r) {
                    for (int i = cols.first[m]; i <= cols.last[m]; ++i, ++n) {
                        sum += src[r][i];
                    }
                }
                out[k][m] = Box(sum, n, false);
            }
        }
        return out;
    }
    Image rows;
    for (const Samples& row : src) {
        switch (across) {
        case kInterp: rows.push_back(InterpolateAxis(row, g.dw, true)); break;
        case kKeep: rows.push_back(row); break;
        case kModerate: rows.push_back(ModerateAxis(row, g.dw)); break;
        // The 1024ths rounding applies just where strongly reduced rows are then interpolated to a
        // greater height.
        case kStrong: rows.push_back(StrongAxis(row, g.dw, down == kInterp)); break;
        }
    }
    Image columns;
    for (const Samples& column : Transposed(rows)) {
        switch (down) {
        case kInterp: columns.push_back(InterpolateAxis(column, g.dh, false)); break;
        case kKeep: columns.push_back(column); break;
        case kModerate: columns.push_back(ModerateAxis(column, g.dh)); break;
        case kStrong: columns.push_back(StrongAxis(column, g.dh, false)); break;
        }
    }
    return Transposed(columns);
}

// Mode 4 on a plane of samples, in single precision.
Samples SplineAxis(const Samples& in, int outputs)
{
    const int n = static_cast<int>(in.size());
    std::vector<float> c(n), e(n), m(n);
    // Forward sweep for the second derivatives m, which stay 0 at both ends. With one or two
    // inputs neither loop runs, and the curve is a straight line.
    for (int i = 1; i < n - 1; ++i) {
        const float t = 6.0f * float(in[i - 1] - 2 * in[i] + in[i + 1]);
        // Where three neighbours lie on a line, both coefficients become 0. That forces m to 0
        // there and cuts the chain between the two sides, unlike a plain spline solution.
        c[i] = t != 0 ? -1 / (c[i - 1] + 4) : 0;
        e[i] = t != 0 ? (e[i - 1] - t) * c[i] : 0;
    }
    for (int i = n - 2; i >= 1; --i) {
        m[i] = c[i] * m[i + 1] + e[i];
    }
    const float q = float(n) / float(outputs);
    // Extra copies of the first pixel, which shift the picture by about half a source pixel. For 2
    // inputs and 9 outputs, q is 0.222 and `repeats` is 2: outputs 0 to 2 equal input 0, and
    // output 3 samples at 0.222.
    const int repeats = int(0.5f / q);
    Samples out;
    for (int x = 0; x < outputs; ++x) {
        const float p = x <= repeats ? 0 : float(x - repeats) * q;
        const int i = std::min(int(p), n - 1);
        // Past the last input both neighbours are that input, so the edge is extended.
        const int j = std::min(i + 1, n - 1);
        const float r = int(p) > n - 1 ? 0 : p - float(i), a = 1 - r;
        const float v = a * float(in[i]) + r * float(in[j]) + (a * a * a - a) / 6 * m[i] +
                        (r * r * r - r) / 6 * m[j] + 0.5f;
        // A cubic can overshoot its inputs, so the result is limited to a byte.
        out.push_back(std::clamp<long long>(int(v), 0, 255));
    }
    return out;
}

Samples AreaAxis(const Samples& in, int outputs, bool rows)
{
    const int n = static_cast<int>(in.size());
    Samples out;
    if (!rows) {  // spans of S / D, one more where the remainder runs over
        // `acc` spreads the remainder over the outputs: 7 inputs and 3 outputs give spans of 2, 2
        // and 3. Together the spans cover each input once.
        for (int k = 0, first = 0, acc = 0; k < outputs; ++k) {
            acc += n % outputs;
            const int span = n / outputs + (acc >= outputs ? (acc -= outputs, 1) : 0);
            long long sum = 0;
            for (int i = first; i < first + span; ++i) {
                sum += in[i];
            }
            out.push_back(sum / span);
            first += span;
        }
        return out;
    }
    // Rows: spans of (T - 1) / (H - 1), the last row counted again once the rows run out.
    const int whole = outputs == 1 ? n : (n - 1) / (outputs - 1),
              rest = outputs == 1 ? 0 : (n - 1) % (outputs - 1);
    // The first H - 1 spans use up T - 1 rows, so the last output is the last row alone. For 10
    // rows and 3 outputs the spans are 4, 5 and 4: rows 0 to 3, rows 4 to 8, then row 9 four
    // times.
    for (int k = 0, next = 0, acc = 0; k < outputs; ++k) {
        acc += rest;
        const int span = whole + (acc >= outputs ? (acc -= outputs, 1) : 0);
        long long sum = 0;
        for (int t = 0; t < span; ++t, ++next) {
            sum += in[std::min(next, n - 1)];
        }
        out.push_back(sum / span);
    }
    return out;
}

// The vertical spline: a window of four rows whose second derivatives at the middle two solve
// 4 M_A + M_B = 6 D1, M_A + 4 M_B = 6 D2; moving on, row k's value is the old row k + 1's.
Samples WindowAxis(const Samples& in, int outputs)
{
    const int n = static_cast<int>(in.size());
    // Rows above the top or below the bottom repeat the edge row, so the window can hang over
    // either end.
    auto at = [&](int k) { return float(in[std::clamp(k, 0, n - 1)]); };
    const float q = float(n) / float(outputs);
    int k = 0;
    // Second derivative at row + 1, the lower middle row of the window, from eliminating M_A in
    // the two equations.
    auto mb = [&](int row) {
        const float d1 = at(row - 1) - 2 * at(row) + at(row + 1),
                    d2 = at(row) - 2 * at(row + 1) + at(row + 2);
        return (6 * d2 - 1.5f * d1) * 0.266667f;
    };
    float mB = mb(0);
    float mA = 1.5f * (at(-1) - 2 * at(0) + at(1)) - 0.25f * mB;
    Samples out;
    float s = 0;
    for (int y = 0; y < outputs;) {
        long long v;
        // Exactly on a source row the value is taken as it is, without the formula.
        if (s == 0) {
            v = static_cast<long long>(at(k));
        } else {
            const float w = 1 - s;
            // NOLINTBEGIN(bugprone-incorrect-roundings): the formula's own rounding; negatives clamp to 0
            v = std::clamp<long long>(
                int(w * at(k) + s * at(k + 1) + (w * w * w - w) / 6 * mA + (s * s * s - s) / 6 * mB + 0.5f),
                0LL, 255LL);
            // NOLINTEND(bugprone-incorrect-roundings)
        }
        out.push_back(v);
        if (y == 0) {
            // The first row is repeated as SplineAxis repeats its first pixel, and `y` then moves
            // to the last row written so that the loop goes on from there.
            for (int copies = int(0.5f / q); copies > 0 && int(out.size()) < outputs; --copies) {
                out.push_back(v);
            }
            y = static_cast<int>(out.size()) - 1;
        }
        ++y;
        // This axis is used when the height does not shrink, so q is at most 1 and one step
        // crosses at most one source row.
        if ((s += q) >= 1) {
            s -= 1;
            ++k;
            mA = mB;
            mB = mb(k);
        }
    }
    out.resize(outputs);
    return out;
}

Image SplineModel(const Image& src, Geometry g)
{
    Image rows;
    for (const Samples& row : src) {
        // Each axis chooses alone between spline and areas. An unchanged size takes the spline
        // path, where a step of 1 returns the inputs. The results are whole bytes before the
        // columns are worked out.
        rows.push_back(g.dw >= g.sw ? SplineAxis(row, g.dw) : AreaAxis(row, g.dw, false));
    }
    Image columns;
    for (const Samples& column : Transposed(rows)) {
        columns.push_back(g.dh < g.sh ? AreaAxis(column, g.dh, true) : WindowAxis(column, g.dh));
    }
    return Transposed(columns);
}

// ---- running the resampler against the models ----

// A source plane of random pixels (mode 4 gets smoother ones, so that its splines stay in range mostly).
Plane RandomSource(const Layout& layout, Geometry g, bool bottomUp, std::mt19937& random, bool smooth)
{
    // Pads rows by 5 bytes where Resample pads by 7, so that mixed-up pitches show.
    Plane p(layout.rowBytes(g.sw), g.sh, bottomUp, 5);
    for (int r = 0; r < g.sh; ++r) {
        for (int i = 0; i < p.RowBytes(); ++i) {
            p.Row(r)[i] = smooth ? static_cast<uint8_t>(40 + 7 * r + 5 * i + random() % 9) : random() & 255;
        }
    }
    return p;
}

// The plane may be moved but not copied: its first-row pointer points into its own storage, which
// a moved vector keeps.
struct Run {
    Plane dst;
    int result;
};

// `bottomUp` concerns the destination; the source brings its own direction in the sign of its
// pitch.
Run Resample(unsigned mode, const Layout& layout, const Plane& src, Geometry g, bool bottomUp)
{
    Run run{Plane(layout.rowBytes(g.dw), g.dh, bottomUp, 7), 0};
    RESAMPLE_CONTEXT* c = nullptr;
    run.result = CreateResampleContext(&c, g.dw, g.dh, layout.bits, g.sw, g.sh, src.Pitch(), run.dst.Pitch(),
                                       layout.format, mode);
    if (run.result == RESAMPLE_OK) {
        run.result = ResamplePicture(src.Data(), run.dst.Data(), c);
    }
    // Frees whatever context was handed out, also after a failed call.
    if (c) {
        FreeResampleContext(c);
    }
    return run;
}

// A picture of pixel values split into one plane per byte, for the modes that treat each byte apart.
std::vector<Image> BytePlanes(const Image& pixels, int bytes)
{
    std::vector<Image> planes(bytes, Image(pixels.size()));
    for (size_t r = 0; r < pixels.size(); ++r) {
        for (const long long v : pixels[r]) {
            for (int k = 0; k < bytes; ++k) {
                planes[k][r].push_back(v >> (8 * k) & 255);
            }
        }
    }
    return planes;
}

// Inverse of BytePlanes. The samples must lie within 0 to 255, since they are joined without a
// mask, and the planes must have equal sizes.
Image JoinBytePlanes(const std::vector<Image>& planes)
{
    Image pixels(planes[0].size(), Samples(planes[0][0].size(), 0));
    for (size_t k = 0; k < planes.size(); ++k) {
        for (size_t r = 0; r < pixels.size(); ++r) {
            for (size_t i = 0; i < pixels[r].size(); ++i) {
                pixels[r][i] |= planes[k][r][i] << (8 * k);
            }
        }
    }
    return pixels;
}

// Wide pixels are compared byte by byte: `bytes` planes of samples.
void ExpectAgrees(const Image& expected, const Image& actual, int bytes, int tolerance,
                  const std::string& what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    int reported = 0;
    for (size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(expected[r].size(), actual[r].size()) << what;
        for (size_t i = 0; i < expected[r].size(); ++i) {
            for (int k = 0; k < bytes; ++k) {
                const int e = int(expected[r][i] >> (8 * k) & 255), a = int(actual[r][i] >> (8 * k) & 255);
                // Counts mismatches only, and reports the first five of a picture, so that one
                // wrong rule does not flood the log.
                if (std::abs(e - a) > tolerance && reported++ < 5) {
                    ADD_FAILURE() << what << ": row " << r << ", pixel " << i << ", byte " << k
                                  << ": expected " << e << ", got " << a;
                }
            }
        }
    }
}

std::string Describe(const Layout& layout, Geometry g, bool srcUp, bool dstUp)
{
    return std::string(layout.name) + " " + std::to_string(g.sw) + "x" + std::to_string(g.sh) + " -> " +
           std::to_string(g.dw) + "x" + std::to_string(g.dh) + (srcUp ? ", source bottom-up" : "") +
           (dstUp ? ", destination bottom-up" : "");
}

template <class Model>
void CheckMode(unsigned mode, std::initializer_list<const Layout*> layouts, Model model, int tolerance)
{
    // A fixed seed per mode gives the same pictures on every run, as long as the order of layouts,
    // geometries and draws stays the same.
    std::mt19937 random(20261229 + mode);
    for (const Layout* layout : layouts) {
        for (Geometry g : kGeometries) {
            if (layout->format == VIDEOFORMAT_YUY2 && ((g.sw | g.dw) & 1)) {
                continue;
            }
            for (int pitches = 0; pitches < 4; ++pitches) {
                // Bit 0 turns the source bottom-up and bit 1 the destination, which covers all
                // four combinations.
                const bool srcUp = pitches & 1, dstUp = pitches & 2;
                const std::string what = Describe(*layout, g, srcUp, dstUp);
                const Plane src = RandomSource(*layout, g, srcUp, random, mode == RESAMPLE_SPLINE);
                Run run = Resample(mode, *layout, src, g, dstUp);
                ASSERT_EQ(run.result, RESAMPLE_OK) << what;
                EXPECT_TRUE(run.dst.GuardsIntact()) << what;
                const Image in = Read(*layout, src, g.sw);
                const Image out = Read(*layout, run.dst, g.dw);
                // At equal sizes the source itself is expected and the model is not asked, so each
                // mode has to copy exactly up to its tolerance.
                const bool equal = g.sw == g.dw && g.sh == g.dh;
                ExpectAgrees(equal ? in : model(*layout, in, g), out, std::max(1, (layout->bits + 7) / 8),
                             tolerance, what);
            }
        }
    }
}

TEST(ResampleModel, NearestPicksTheNearestPixel)
{
    CheckMode(
        RESAMPLE_NEAREST, {&kBit1, &kBit4, &kGray8, &kWord, &kRgb24, &kRgb32},
        [](const Layout&, const Image& in, Geometry g) {
            Image rows;
            for (const Samples& row : in) {
                rows.push_back(NearestAxis(row, g.dw));
            }
            // The same rule picks whole rows here, as an Image is a vector of rows. Nothing is
            // averaged, so the order of the two axes does not matter.
            return NearestAxis(rows, g.dh);
        },
        0);
}

TEST(ResampleModel, SteppingMeansOnlyAlongEnlargedAxes)
{
    CheckMode(RESAMPLE_STEPPING,
              {&kGray8, &kRgb24, &kRgb32, &kRgb48, &kRgb565, &kRgb555, &kGray16, &kGray12, &kYuy2},
              SteppingModel, 0);
}

TEST(ResampleModel, FilterInterpolatesAndCoversEachByteApart)
{
    CheckMode(
        RESAMPLE_FILTER, {&kGray8, &kRgb24, &kRgb32},
        [](const Layout& layout, const Image& in, Geometry g) {
            // Each byte of a pixel is its own plane, including the fourth byte of 32-bit pixels,
            // which is filtered like the colours.
            std::vector<Image> planes = BytePlanes(in, layout.bits / 8);
            for (Image& plane : planes) {
                plane = FilterModel(plane, g);
            }
            return JoinBytePlanes(planes);
        },
        0);
}

TEST(ResampleModel, SplineEnlargesSmoothlyAndReducesByAreas)
{
    CheckMode(
        RESAMPLE_SPLINE, {&kGray8, &kRgb24, &kRgb32},
        [](const Layout& layout, const Image& in, Geometry g) {
            std::vector<Image> planes = BytePlanes(in, layout.bits / 8);
            for (Image& plane : planes) {
                plane = SplineModel(plane, g);
            }
            return JoinBytePlanes(planes);
        },
        1);
}

}  // namespace
