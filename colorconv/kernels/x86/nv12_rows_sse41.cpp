// SSE4.1 rows of the encoder's kernels to NV12. Built with KENC_SSE41_FLAGS and called only when the
// processor has SSE4.1; the tails go to the plain rows.
#include <immintrin.h>

#include "colorconv/kernels/nv12_rows.h"
#include "colorconv/kernels/rgb_to_yuv_matrices.h"

namespace {

// The plain rows, which finish every row's tail. Built on first use and only read after that, so that the
// rows may run on any number of threads.
const NV12_ROWS& Plain()
{
    static const NV12_ROWS plain = GetPlainNv12Rows();
    return plain;
}

// Floor mean of unsigned bytes: pavgb rounds up, so take back the carried low bit.
inline __m128i FloorAverage(__m128i a, __m128i b)
{
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

void InterleaveRow(const uint8_t* u, const uint8_t* v, uint8_t* uv, int pairs)
{
    int i = 0;
    for (; i + 16 <= pairs; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(uv + 2 * i), _mm_unpacklo_epi8(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(uv + 2 * i + 16), _mm_unpackhi_epi8(a, b));
    }
    Plain().interleave(u + i, v + i, uv + 2 * i, pairs - i);
}

template <int kLuma>
void PackedRowPair(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv, int width)
{
    const __m128i low = _mm_set1_epi16(0x00FF);
    int i = 0;
    for (; i + 16 <= width; i += 16) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * i));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * i + 16));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 2 * i));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 2 * i + 16));
        // Luma and chroma bytes as words: the even bytes by masking, the odd ones by shifting.
        auto even = [&](__m128i x) { return _mm_and_si128(x, low); };
        auto odd = [&](__m128i x) { return _mm_srli_epi16(x, 8); };
        __m128i ya, yb, ca, cb;
        if (kLuma == 0) {
            ya = _mm_packus_epi16(even(a0), even(a1));
            yb = _mm_packus_epi16(even(b0), even(b1));
            ca = _mm_packus_epi16(odd(a0), odd(a1));
            cb = _mm_packus_epi16(odd(b0), odd(b1));
        } else {
            ya = _mm_packus_epi16(odd(a0), odd(a1));
            yb = _mm_packus_epi16(odd(b0), odd(b1));
            ca = _mm_packus_epi16(even(a0), even(a1));
            cb = _mm_packus_epi16(even(b0), even(b1));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + i), ya);
        if (y1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + i), yb);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(uv + i), FloorAverage(ca, cb));
    }
    (kLuma == 0 ? Plain().yuy2 : Plain().uyvy)(s0 + 2 * i, s1 + 2 * i, y0 + i, y1 ? y1 + i : nullptr, uv + i,
                                               width - i);
}

// The matrix sums of 4 pixels (16 bytes), each shifted by 15, in pixel order. The bytes are spread into
// (blue, green) and (red, 0) word pairs, so that each pixel's sum is two multiply-adds and one add.
struct Sums {
    __m128i y, u, v;
};

inline __m128i Pairs(short a, short b)
{
    return _mm_set1_epi32(static_cast<uint16_t>(a) | static_cast<int>(b) << 16);
}

inline Sums MatrixSums(__m128i pixels)
{
    const __m128i bg =
        _mm_shuffle_epi8(pixels, _mm_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1));
    const __m128i r =
        _mm_shuffle_epi8(pixels, _mm_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1));
    auto sum = [&](short cb, short cg, short cr) {
        return _mm_srai_epi32(
            _mm_add_epi32(_mm_madd_epi16(bg, Pairs(cb, cg)), _mm_madd_epi16(r, Pairs(cr, 0))), 15);
    };
    // Blue, green and red terms of each row of the matrix.
    auto row = [&](int k) {
        return sum(static_cast<short>(kRgbToYuv[3 * k + 2]), static_cast<short>(kRgbToYuv[3 * k + 1]),
                   static_cast<short>(kRgbToYuv[3 * k]));
    };
    return {row(0), row(1), row(2)};
}

// 16 + ((v x 219 + 128) >> 8) for v in 0..255: no clamp is needed.
inline __m128i LumaRange(__m128i v)
{
    return _mm_add_epi16(
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(219)), _mm_set1_epi16(128)), 8),
        _mm_set1_epi16(16));
}

// 128 + ((v x 224 + 128) >> 8) for v in -128..127: no clamp is needed.
inline __m128i ChromaRange(__m128i v)
{
    return _mm_add_epi16(
        _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(224)), _mm_set1_epi16(128)), 8),
        _mm_set1_epi16(128));
}

void Rgb32RowPair(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv, int blocks)
{
    int j = 0;
    // 8 pixels of each row, 4 blocks, per step.
    for (; j + 4 <= blocks; j += 4) {
        const Sums a0 = MatrixSums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 8 * j)));
        const Sums a1 = MatrixSums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 8 * j + 16)));
        const Sums b0 = MatrixSums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 8 * j)));
        const Sums b1 = MatrixSums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 8 * j + 16)));
        const __m128i ya = LumaRange(_mm_packs_epi32(a0.y, a1.y));
        const __m128i yb = LumaRange(_mm_packs_epi32(b0.y, b1.y));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y0 + 2 * j), _mm_packus_epi16(ya, ya));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y1 + 2 * j), _mm_packus_epi16(yb, yb));
        // Range-mapped chroma of each pixel, then the sum of each 2x2 block.
        const __m128i u =
            _mm_add_epi16(ChromaRange(_mm_packs_epi32(a0.u, a1.u)), ChromaRange(_mm_packs_epi32(b0.u, b1.u)));
        const __m128i v =
            _mm_add_epi16(ChromaRange(_mm_packs_epi32(a0.v, a1.v)), ChromaRange(_mm_packs_epi32(b0.v, b1.v)));
        const __m128i sums = _mm_srli_epi16(_mm_hadd_epi16(u, v), 2);  // U0..U3, V0..V3
        const __m128i pairs = _mm_shuffle_epi8(_mm_packus_epi16(sums, sums),
                                               _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 0, 4, 1, 5, 2, 6, 3, 7));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(uv + 2 * j), pairs);
    }
    Plain().rgb32(s0 + 8 * j, s1 + 8 * j, y0 + 2 * j, y1 + 2 * j, uv + 2 * j, blocks - j);
}

}  // namespace

NV12_ROWS GetSse41Nv12Rows()
{
    return {InterleaveRow, PackedRowPair<0>, PackedRowPair<1>, Rgb32RowPair};
}
