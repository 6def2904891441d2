// Mode 2: the weighted filter. Linear interpolation between knots along an enlarged axis, area coverage with
// a carried share along a moderately reduced one, box averages along a strongly reduced one. Every product of
// a value by a weight comes from the tables of the set-up; a run only adds and looks up.
#include "colorconv/resample/filter_weights.h"
#include "colorconv/resample/resample_modes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

// Asks for at least one element, because calloc may return null for a size of zero and the callers
// take null for lack of memory. The result must be released with free.
template <class T>
T* Zeroed(size_t count)
{
    return static_cast<T*>(calloc(std::max<size_t>(count, 1), sizeof(T)));
}

// Rows 255 + v of v * w >> 10 and rows 255 - v of its negation, for v = 0 .. 255.
bool BuildInterpProducts(int** table, const int* weights, int count)
{
    for (int row = 0; row < kInterpRows; ++row) {
        if (!(table[row] = Zeroed<int>(count))) {
            return false;
        }
    }
    for (int v = 0; v < kProductRows; ++v) {
        for (int c = 0; c < count; ++c) {
            // The lower row stores the negated product, not a shifted negative number, so both
            // directions truncate towards zero: v = 3 at weight 512 gives 1 and -1, where shifting
            // -1536 would give -2.
            const int product = (v * weights[c]) >> 10;
            table[255 + v][c] = product;
            table[255 - v][c] = -product;
        }
    }
    return true;
}

// One row per sample value and one column per weight, so a run reads table[value][position]. Value
// 200 at weight 614 stores 122800 >> 10 = 119. Weights up to 1024 keep the product of 255 within a
// byte.
bool BuildReductionProducts(uint8_t** table, const int* weights, int count)
{
    for (int v = 0; v < kProductRows; ++v) {
        if (!(table[v] = Zeroed<uint8_t>(count))) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            table[v][i] = static_cast<uint8_t>((v * weights[i]) >> 10);
        }
    }
    return true;
}

// The first three are existing arrays of row pointers whose rows the build allocates; the last two
// are addresses of context fields, so that BuildAxis can store the arrays it creates.
struct AxisTables {
    int** ppInterp;
    uint8_t** ppWeight;
    uint8_t** ppCarry;
    int** ppIndex;
    int** ppCarryWeight;
};

// Index array, weights and product tables of one axis by its regime.
int BuildAxis(const AxisTables& t, FilterRegime regime, int inputs, int outputs, bool vertical)
{
    switch (regime) {
    case FilterRegime::Interpolate: {
        *t.ppIndex = Zeroed<int>(std::max(inputs, 2));
        std::unique_ptr<int[]> weights(new (std::nothrow) int[outputs]);
        if (!*t.ppIndex || !weights) {
            return RESAMPLE_E_OUTOFMEMORY;
        }
        BuildInterpKnots(outputs, inputs, *t.ppIndex);
        if (vertical) {
            BuildInterpWeightsY(outputs, inputs, weights.get());
        } else {
            BuildInterpWeightsX(outputs, inputs, weights.get());
        }
        return BuildInterpProducts(t.ppInterp, weights.get(), outputs) ? RESAMPLE_OK : RESAMPLE_E_OUTOFMEMORY;
    }
    case FilterRegime::Moderate: {
        *t.ppIndex = Zeroed<int>(outputs);
        *t.ppCarryWeight = Zeroed<int>(outputs);
        // These weights are dropped once their products exist. The carried ones are kept, because
        // GetFilterSpan tests them for zero to learn whether a span shares its first input.
        std::unique_ptr<int[]> weights(new (std::nothrow) int[inputs]);
        if (!*t.ppIndex || !*t.ppCarryWeight || !weights) {
            return RESAMPLE_E_OUTOFMEMORY;
        }
        BuildReductionSpans(outputs, inputs, inputs / 2, *t.ppIndex, weights.get(), *t.ppCarryWeight,
                            static_cast<double>(outputs) / inputs);
        return BuildReductionProducts(t.ppWeight, weights.get(), inputs) &&
                       BuildReductionProducts(t.ppCarry, *t.ppCarryWeight, outputs)
                   ? RESAMPLE_OK
                   : RESAMPLE_E_OUTOFMEMORY;
    }
    case FilterRegime::Strong:
        *t.ppIndex = Zeroed<int>(outputs);
        if (!*t.ppIndex) {
            return RESAMPLE_E_OUTOFMEMORY;
        }
        // Null weights are fine here: the strong regime means outputs <= inputs / 2, the branch
        // that writes span ends only. The ratio is the inverse of the one in the moderate call.
        BuildReductionSpans(outputs, inputs, inputs / 2, *t.ppIndex, nullptr, nullptr,
                            static_cast<double>(inputs) / outputs);
        return RESAMPLE_OK;
    case FilterRegime::Keep: return RESAMPLE_OK;
    }
    return RESAMPLE_OK;
}

// An unchanged size counts as reduced. 100 x 100 to 100 x 50 therefore keeps its width, while 100
// x 100 to 100 x 150 sends the width through interpolation.
bool ReducesBoth(const RESAMPLE_CONTEXT* c)
{
    return c->nDstWidth <= c->nSrcWidth && c->nDstHeight <= c->nSrcHeight;
}

// Set-up and run each derive the regime from the context, so its four sizes must not change in
// between; otherwise a run would look for tables that were not built.
FilterRegime RegimeX(const RESAMPLE_CONTEXT* c)
{
    return GetFilterRegime(c->nSrcWidth, c->nDstWidth, ReducesBoth(c));
}
FilterRegime RegimeY(const RESAMPLE_CONTEXT* c)
{
    return GetFilterRegime(c->nSrcHeight, c->nDstHeight, ReducesBoth(c));
}

// Box averages: the reductions of both axes round as (2 sum + n - 1) / 2n, the horizontal one before an
// interpolated height as (1024 sum / n + 512) >> 10. Sums are 64 bits wide.
inline uint8_t BoxAverage(long long sum, long long n)
{
    // Nearest value with halves rounded down: a sum of 5 over 2 pixels is (10 + 1) / 4 = 2.
    return static_cast<uint8_t>((2 * sum + n - 1) / (2 * n));
}
inline uint8_t BoxAverage1024(long long sum, long long n)
{
    // Halves go up here: a sum of 5 over 2 pixels is (2560 + 512) >> 10 = 3.
    return static_cast<uint8_t>((sum * 1024 / n + 512) >> 10);
}

// Pixels of N bytes, each byte a sample of its own.
template <int N>
class FilterRows {
public:
    FilterRows(const RESAMPLE_CONTEXT* c) : c_(c), x_(RegimeX(c)), y_(RegimeY(c)) {}

    // The regime of the height picks the loop, and Horizontal applies that of the width to single
    // rows inside it. Although const, a run can write the row buffers of the context, so two runs
    // must not use one context at the same time.
    void Run(const uint8_t* pSrc, uint8_t* pDst) const
    {
        switch (y_) {
        case FilterRegime::Interpolate: Interpolated(pSrc, pDst); break;
        case FilterRegime::Keep:
            for (int k = 0; k < c_->nDstHeight; ++k) {
                Horizontal(RowAt(pSrc, k, c_->nSrcPitch), RowAt(pDst, k, c_->nDstPitch));
            }
            break;
        case FilterRegime::Moderate:
        case FilterRegime::Strong:
            // With both axes strong the whole box is averaged by one division, so the result is
            // rounded once and not once per axis.
            if (x_ == FilterRegime::Strong && y_ == FilterRegime::Strong) {
                Box2D(pSrc, pDst);
            } else {
                Reduced(pSrc, pDst);
            }
            break;
        }
    }

private:
    static constexpr int kN = N;

    // One source row across, by the horizontal regime, into a row of destination width.
    void Horizontal(const uint8_t* in, uint8_t* out) const
    {
        const int sw = c_->nSrcWidth;
        const int dw = c_->nDstWidth;
        switch (x_) {
        case FilterRegime::Keep: memcpy(out, in, static_cast<size_t>(dw) * N); break;
        case FilterRegime::Interpolate: {
            if (sw == 1) {  // one pixel: repeated, as there is no right neighbour to weigh
                for (int x = 0; x < dw; ++x) {
                    memcpy(out + static_cast<ptrdiff_t>(x) * N, in, N);
                }
                break;
            }
            const int* knots = c_->pIndexX;
            int x = 0;
            for (int j = 1; j < sw; ++j) {
                const uint8_t* left = in + static_cast<ptrdiff_t>(j - 1) * N;
                const uint8_t* right = left + N;
                // x runs on from interval to interval, so each output is written once. The last
                // knot is dw - 1, which takes the walk to the end of the row.
                for (; x <= knots[j] && x < dw; ++x) {
                    for (int n = 0; n < N; ++n) {
                        // The difference right - left lies in -255 .. 255, and adding 255 makes it
                        // a row number. With left 200, right 100 and weight 512, row 155 holds -50
                        // and the result is 150.
                        out[x * N + n] =
                            left[n] == right[n]
                                ? left[n]
                                : static_cast<uint8_t>(left[n] + c_->ppInterpX[255 + right[n] - left[n]][x]);
                    }
                }
            }
            break;
        }
        case FilterRegime::Moderate: {
            const int* ends = c_->pIndexX;
            for (int k = 0; k < dw; ++k) {
                const FilterSpan span = GetFilterSpan(ends, c_->pCarryWeightX, k);
                for (int n = 0; n < N; ++n) {
                    int v = 0;
                    int i = span.first;
                    // Part of this input already went into the previous output. It enters with the
                    // carried share, looked up by output k, while the other inputs use their own
                    // weights, looked up by input i.
                    if (span.shared) {
                        v = c_->ppCarryX[in[i * N + n]][k];
                        ++i;
                    }
                    for (; i <= span.last; ++i) {
                        v += c_->ppWeightX[in[i * N + n]][i];
                    }
                    // Fits a byte: the weights of a span add up to at most 1024 and each product
                    // is truncated.
                    out[k * N + n] = static_cast<uint8_t>(v);
                }
            }
            break;
        }
        case FilterRegime::Strong: {
            const bool beforeInterpolation = y_ == FilterRegime::Interpolate;
            for (int k = 0; k < dw; ++k) {
                const FilterSpan span = GetFilterSpan(c_->pIndexX, nullptr, k);
                // At least 1, since GetFilterSpan never returns an empty span; the averages divide
                // by it.
                const int count = span.last - span.first + 1;
                for (int n = 0; n < N; ++n) {
                    long long sum = 0;
                    for (int i = span.first; i <= span.last; ++i) {
                        sum += in[i * N + n];
                    }
                    out[k * N + n] =
                        beforeInterpolation ? BoxAverage1024(sum, count) : BoxAverage(sum, count);
                }
            }
            break;
        }
        }
    }

    // Height enlarged: destination rows between each pair of processed source rows.
    void Interpolated(const uint8_t* pSrc, uint8_t* pDst) const
    {
        const int sh = c_->nSrcHeight;
        const int dh = c_->nDstHeight;
        const size_t rowBytes = static_cast<size_t>(c_->nDstWidth) * N;
        // The two buffers hold the processed rows on either side of the current outputs. Each
        // source row passes through Horizontal once, as the swap below turns the lower row into
        // the next upper one.
        uint8_t* upper = c_->pRowA;
        uint8_t* lower = c_->pRowB;
        Horizontal(pSrc, upper);
        if (sh == 1) {
            for (int r = 0; r < dh; ++r) {
                memcpy(RowAt(pDst, r, c_->nDstPitch), upper, rowBytes);
            }
            return;
        }
        const int* knots = c_->pIndexY;
        int r = 0;
        for (int j = 1; j < sh; ++j) {
            Horizontal(RowAt(pSrc, j, c_->nSrcPitch), lower);
            for (; r <= knots[j] && r < dh; ++r) {
                const int* const* table = c_->ppInterpY;
                uint8_t* out = RowAt(pDst, r, c_->nDstPitch);
                for (size_t s = 0; s < rowBytes; ++s) {
                    const int a = upper[s];
                    const int b = lower[s];
                    // The table holds the share of the upper row: a = 200, b = 100 and weight 256
                    // give 100 + 25 = 125. A weight of 1024 returns the upper row exactly.
                    out[s] =
                        a == b ? static_cast<uint8_t>(b) : static_cast<uint8_t>(b + table[255 + a - b][r]);
                }
            }
            std::swap(upper, lower);
        }
    }

    // Height reduced: each destination row from the processed rows of its span.
    void Reduced(const uint8_t* pSrc, uint8_t* pDst) const
    {
        const size_t rowBytes = static_cast<size_t>(c_->nDstWidth) * N;
        const bool moderate = y_ == FilterRegime::Moderate;
        const int* carried = moderate ? c_->pCarryWeightY : nullptr;
        for (int k = 0; k < c_->nDstHeight; ++k) {
            const FilterSpan span = GetFilterSpan(c_->pIndexY, carried, k);
            const int count = span.last - span.first + 1;
            for (int t = 0; t < count; ++t) {
                // The block holds the current span only, its rows packed rowBytes apart. A row
                // shared by two spans therefore passes through Horizontal twice.
                Horizontal(RowAt(pSrc, span.first + t, c_->nSrcPitch), c_->pSrcBlock + t * rowBytes);
            }
            uint8_t* out = RowAt(pDst, k, c_->nDstPitch);
            for (size_t s = 0; s < rowBytes; ++s) {
                const uint8_t* block = c_->pSrcBlock + s;
                if (moderate) {
                    int v = 0;
                    int t = 0;
                    if (span.shared) {
                        v = c_->ppCarryY[block[0]][k];
                        t = 1;
                    }
                    for (; t < count; ++t) {
                        // The block counts rows from the start of the span, but the weights are
                        // indexed by source row, hence span.first + t.
                        v += c_->ppWeightY[block[t * rowBytes]][span.first + t];
                    }
                    out[s] = static_cast<uint8_t>(v);
                } else {
                    long long sum = 0;
                    for (int t = 0; t < count; ++t) {
                        sum += block[t * rowBytes];
                    }
                    out[s] = BoxAverage(sum, count);
                }
            }
        }
    }

    // Both axes strongly reduced: one box over the span's columns and rows.
    void Box2D(const uint8_t* pSrc, uint8_t* pDst) const
    {
        for (int k = 0; k < c_->nDstHeight; ++k) {
            const FilterSpan rows = GetFilterSpan(c_->pIndexY, nullptr, k);
            uint8_t* out = RowAt(pDst, k, c_->nDstPitch);
            for (int m = 0; m < c_->nDstWidth; ++m) {
                const FilterSpan cols = GetFilterSpan(c_->pIndexX, nullptr, m);
                const long long count =
                    static_cast<long long>(rows.last - rows.first + 1) * (cols.last - cols.first + 1);
                for (int n = 0; n < N; ++n) {
                    long long sum = 0;
                    for (int r = rows.first; r <= rows.last; ++r) {
                        const uint8_t* in = RowAt(pSrc, r, c_->nSrcPitch);
                        for (int i = cols.first; i <= cols.last; ++i) {
                            sum += in[i * N + n];
                        }
                    }
                    out[m * N + n] = BoxAverage(sum, count);
                }
            }
        }
    }

    const RESAMPLE_CONTEXT* c_;
    FilterRegime x_;
    FilterRegime y_;
};

}  // namespace

// The sizes must already be in the context and agree with the arguments, because the regimes come
// from the former and the array sizes from the latter. After an error, whatever was allocated so
// far stays in the context.
int SetupFilter(RESAMPLE_CONTEXT* c, int dstWidth, int dstHeight, int bitsPerPixel, int srcWidth,
                int srcHeight)
{
    c->nBytesPerPixel = bitsPerPixel / 8;
    const FilterRegime x = RegimeX(c);
    const FilterRegime y = RegimeY(c);
    int result = BuildAxis({c->ppInterpX, c->ppWeightX, c->ppCarryX, &c->pIndexX, &c->pCarryWeightX}, x,
                           srcWidth, dstWidth, false);
    if (result != RESAMPLE_OK) {
        return result;
    }
    result = BuildAxis({c->ppInterpY, c->ppWeightY, c->ppCarryY, &c->pIndexY, &c->pCarryWeightY}, y,
                       srcHeight, dstHeight, true);
    if (result != RESAMPLE_OK) {
        return result;
    }
    const size_t rowBytes = static_cast<size_t>(dstWidth) * c->nBytesPerPixel;
    if (y == FilterRegime::Interpolate) {
        c->pRowA = Zeroed<uint8_t>(rowBytes);
        c->pRowB = Zeroed<uint8_t>(2 * rowBytes);
        return c->pRowA && c->pRowB ? RESAMPLE_OK : RESAMPLE_E_OUTOFMEMORY;
    }
    if (y == FilterRegime::Keep) {
        return RESAMPLE_OK;
    }
    // A block holds the horizontally processed rows of the longest vertical span.
    int longest = 1;
    // Needs the index array that BuildAxis has just filled. For 5 rows to 3 the spans are 0 .. 1,
    // 1 .. 3 and 3 .. 4, so the block takes three rows.
    for (int k = 0; k < dstHeight; ++k) {
        const FilterSpan span = GetFilterSpan(c->pIndexY, c->pCarryWeightY, k);
        longest = std::max(longest, span.last - span.first + 1);
    }
    c->pSrcBlock = Zeroed<uint8_t>(rowBytes * longest);
    return c->pSrcBlock ? RESAMPLE_OK : RESAMPLE_E_OUTOFMEMORY;
}

// The pixel size becomes a template argument, which gives the loops over the bytes of a pixel a
// constant length. Sizes 1 to 8 are expected, 8 being taken by the default.
void ResampleFilter(const uint8_t* pSrc, uint8_t* pDst, RESAMPLE_CONTEXT* c)
{
    switch (c->nBytesPerPixel) {
    case 1: FilterRows<1>(c).Run(pSrc, pDst); break;
    case 2: FilterRows<2>(c).Run(pSrc, pDst); break;
    case 3: FilterRows<3>(c).Run(pSrc, pDst); break;
    case 4: FilterRows<4>(c).Run(pSrc, pDst); break;
    case 5: FilterRows<5>(c).Run(pSrc, pDst); break;
    case 6: FilterRows<6>(c).Run(pSrc, pDst); break;
    case 7: FilterRows<7>(c).Run(pSrc, pDst); break;
    default: FilterRows<8>(c).Run(pSrc, pDst); break;
    }
}
