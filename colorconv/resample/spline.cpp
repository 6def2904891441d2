// Mode 4: cubic splines to enlarge, area averages to reduce, in single precision. Each source row is scaled
// across once into a row of 8-bit channels; the rows are then averaged in spans (height reduced) or combined
// by a spline over a sliding window of four rows (height enlarged or kept). The working rows belong to the
// run.
#include "colorconv/resample/resample_modes.h"
#include "colorconv/resample/rgb16.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

// Pixels of N bytes, each byte a channel.
template <int N>
struct ByteChannels {
    static constexpr int kChannels = N;
    static constexpr int kPixelBytes = N;
    static uint8_t Get(const uint8_t* row, int i, int ch) { return row[i * N + ch]; }
    static void Pack(const uint8_t* channels, uint8_t* out, int width)
    {
        memcpy(out, channels, size_t(width) * N);
    }
};

// RGB565 or RGB555: three components scaled to 8 bits.
template <bool k565>
struct Rgb16Channels {
    using Components = Rgb16Components<k565>;
    static constexpr int kChannels = 3;
    static constexpr int kPixelBytes = 2;
    static uint8_t Get(const uint8_t* row, int i, int ch)
    {
        return static_cast<uint8_t>(Components::Get(ReadPixel16(row, i), ch));
    }
    static void Pack(const uint8_t* channels, uint8_t* out, int width)
    {
        for (int x = 0; x < width; ++x, channels += 3) {
            WritePixel16(out, x, Components::Pack(channels[0], channels[1], channels[2]));
        }
    }
};

inline uint8_t ToByte(float v)
{
    return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
}

// Second derivatives of a natural spline with unit spacing through y[0 .. n - 1]; a straight stretch (no
// second difference) gets no curvature.
void SplineCoefficients(const float* y, int n, float* c, float* e, float* m)
{
    std::fill(m, m + n, 0.0f);
    if (n < 3) {
        return;
    }
    c[0] = e[0] = 0;
    for (int i = 1; i < n - 1; ++i) {
        const float t = 6 * (y[i - 1] - 2 * y[i] + y[i + 1]);
        if (t != 0) {
            c[i] = -1 / (c[i - 1] + 4);
            e[i] = (e[i - 1] - t) * c[i];
        } else {
            c[i] = e[i] = 0;
        }
    }
    for (int i = n - 2; i >= 1; --i) {
        m[i] = c[i] * m[i + 1] + e[i];
    }
}

inline float SplineValue(float a, float b, float ma, float mb, float r)
{
    const float w = 1 - r;
    return w * a + r * b + ((w * w * w - w) / 6) * ma + ((r * r * r - r) / 6) * mb + 0.5f;
}

template <class P>
class SplineRows {
public:
    static constexpr int C = P::kChannels;

    SplineRows(const uint8_t* pSrc, int sw, int sh, int sp, uint8_t* pDst, int dw, int dh, int dp)
        : src_(pSrc), sw_(sw), sh_(sh), sp_(sp), dst_(pDst), dw_(dw), dh_(dh), dp_(dp), row_(size_t(dw) * C)
    {}

    HRESULT Run()
    {
        const size_t rows = dh_ < sh_ ? 2 : 5;
        const size_t wide = std::max<size_t>(size_t(sw_), row_);
        bytes_.reset(new (std::nothrow) uint8_t[rows * row_]);
        floats_.reset(new (std::nothrow) float[4 * wide + 2 * row_]);
        sums_.reset(new (std::nothrow) unsigned[dh_ < sh_ ? row_ : 1]);
        if (!bytes_ || !floats_ || !sums_) {
            return E_OUTOFMEMORY;
        }
        y_ = floats_.get();
        c_ = y_ + wide;
        e_ = c_ + wide;
        m_ = e_ + wide;
        if (dh_ < sh_) {
            Reduce();
        } else {
            Enlarge();
        }
        return S_OK;
    }

private:
    // Source row `row` across into `out` (destination width, channels).
    void ScaleRow(int row, uint8_t* out)
    {
        const uint8_t* in = RowAt(src_, row, sp_);
        if (dw_ >= sw_) {
            const float q = static_cast<float>(sw_) / static_cast<float>(dw_);
            const int repeats = static_cast<int>(0.5f / q);
            for (int ch = 0; ch < C; ++ch) {
                for (int i = 0; i < sw_; ++i) {
                    y_[i] = P::Get(in, i, ch);
                }
                SplineCoefficients(y_, sw_, c_, e_, m_);
                for (int x = 0; x < dw_; ++x) {
                    const float position = x <= repeats ? 0.0f : static_cast<float>(x - repeats) * q;
                    int i = static_cast<int>(position);
                    float r = position - static_cast<float>(i);
                    if (i > sw_ - 1) {
                        i = sw_ - 1;
                        r = 0;
                    }
                    const int j = std::min(i + 1, sw_ - 1);
                    out[x * C + ch] = ToByte(SplineValue(y_[i], y_[j], m_[i], m_[j], r));
                }
            }
            return;
        }
        const int whole = sw_ / dw_;
        const int remainder = sw_ % dw_;
        int acc = 0;
        int first = 0;
        for (int x = 0; x < dw_; ++x) {
            acc += remainder;
            int span = whole;
            if (acc >= dw_) {
                acc -= dw_;
                ++span;
            }
            for (int ch = 0; ch < C; ++ch) {
                unsigned sum = 0;
                for (int i = first; i < first + span; ++i) {
                    sum += P::Get(in, i, ch);
                }
                out[x * C + ch] = static_cast<uint8_t>(sum / span);
            }
            first += span;
        }
    }

    void Reduce()
    {
        uint8_t* scaled = bytes_.get();
        uint8_t* result = scaled + row_;
        const int whole = dh_ == 1 ? sh_ : (sh_ - 1) / (dh_ - 1);
        const int remainder = dh_ == 1 ? 0 : (sh_ - 1) % (dh_ - 1);
        int acc = 0;
        int next = 0;  // the first source row not yet taken
        for (int y = 0; y < dh_; ++y) {
            acc += remainder;
            int span = whole;
            if (acc >= dh_) {
                acc -= dh_;
                ++span;
            }
            std::fill(sums_.get(), sums_.get() + row_, 0u);
            for (int t = 0; t < span; ++t) {
                if (next < sh_) {  // once the rows are used up, the last one counts again
                    ScaleRow(next++, scaled);
                }
                for (size_t s = 0; s < row_; ++s) {
                    sums_[s] += scaled[s];
                }
            }
            for (size_t s = 0; s < row_; ++s) {
                result[s] = static_cast<uint8_t>(sums_[s] / unsigned(span));
            }
            P::Pack(result, RowAt(dst_, y, dp_), dw_);
        }
    }

    // Second derivatives at rows k and k + 1 of the window P (k - 1), A (k), B (k + 1), Z (k + 2).
    static void SplineWindowCoefficients(size_t count, const uint8_t* p, const uint8_t* a, const uint8_t* b,
                                         const uint8_t* z, float* ma, float* mb)
    {
        for (size_t s = 0; s < count; ++s) {
            const float d1 = float(p[s]) - 2 * float(a[s]) + float(b[s]);
            const float d2 = float(a[s]) - 2 * float(b[s]) + float(z[s]);
            mb[s] = (6 * d2 - 1.5f * d1) * 0.266667f;
            if (ma) {
                ma[s] = 1.5f * d1 - 0.25f * mb[s];
            }
        }
    }

    void Enlarge()
    {
        uint8_t* p = bytes_.get();
        uint8_t* a = p + row_;
        uint8_t* b = a + row_;
        uint8_t* z = b + row_;
        uint8_t* out = z + row_;
        float* ma = m_ + std::max<size_t>(size_t(sw_), row_);
        float* mb = ma + row_;
        ScaleRow(0, a);
        memcpy(p, a, row_);
        ScaleRow(std::min(1, sh_ - 1), b);
        ScaleRow(std::min(2, sh_ - 1), z);
        int next = 3;
        SplineWindowCoefficients(row_, p, a, b, z, ma, mb);

        const float q = static_cast<float>(sh_) / static_cast<float>(dh_);
        float s = 0;
        for (int y = 0; y < dh_;) {
            if (s == 0) {
                P::Pack(a, RowAt(dst_, y, dp_), dw_);
            } else {
                for (size_t k = 0; k < row_; ++k) {
                    out[k] = ToByte(SplineValue(a[k], b[k], ma[k], mb[k], s));
                }
                P::Pack(out, RowAt(dst_, y, dp_), dw_);
            }
            if (y == 0) {  // the first row stands for the half step before the first source row
                for (int copies = static_cast<int>(0.5f / q); copies > 0 && y + 1 < dh_; --copies) {
                    ++y;
                    memcpy(RowAt(dst_, y, dp_), RowAt(dst_, 0, dp_), size_t(dw_) * P::kPixelBytes);
                }
            }
            ++y;
            s += q;
            if (s >= 1) {
                s -= 1;
                uint8_t* fetched = p;  // the row that leaves the window takes the next one
                ScaleRow(std::min(next++, sh_ - 1), fetched);
                p = a, a = b, b = z, z = fetched;
                std::swap(ma, mb);  // the new row k's second derivatives are the old row k + 1's
                SplineWindowCoefficients(row_, p, a, b, z, nullptr, mb);
            }
        }
    }

    const uint8_t* src_;
    int sw_, sh_, sp_;
    uint8_t* dst_;
    int dw_, dh_, dp_;
    size_t row_;  // one row of channels
    std::unique_ptr<uint8_t[]> bytes_;
    std::unique_ptr<float[]> floats_;
    std::unique_ptr<unsigned[]> sums_;
    float* y_ = nullptr;
    float* c_ = nullptr;
    float* e_ = nullptr;
    float* m_ = nullptr;
};

}  // namespace

HRESULT ResampleSpline(const uint8_t* pSrc, int srcWidth, int srcHeight, int bitsPerPixel, int srcPitch,
                       uint8_t* pDst, int dstWidth, int dstHeight, int dstPitch, eVIDEOFORMAT format)
{
    auto run = [&](auto rows) { return rows.Run(); };
    switch (bitsPerPixel) {
    case 8:
        return run(SplineRows<ByteChannels<1>>(pSrc, srcWidth, srcHeight, srcPitch, pDst, dstWidth, dstHeight,
                                               dstPitch));
    case 16:
        if (format == VIDEOFORMAT_RGB565) {
            return run(SplineRows<Rgb16Channels<true>>(pSrc, srcWidth, srcHeight, srcPitch, pDst, dstWidth,
                                                       dstHeight, dstPitch));
        }
        return run(SplineRows<Rgb16Channels<false>>(pSrc, srcWidth, srcHeight, srcPitch, pDst, dstWidth,
                                                    dstHeight, dstPitch));
    case 32:
        return run(SplineRows<ByteChannels<4>>(pSrc, srcWidth, srcHeight, srcPitch, pDst, dstWidth, dstHeight,
                                               dstPitch));
    default:  // every other depth works as 24 bits
        return run(SplineRows<ByteChannels<3>>(pSrc, srcWidth, srcHeight, srcPitch, pDst, dstWidth, dstHeight,
                                               dstPitch));
    }
}
