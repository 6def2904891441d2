// AVX2 rows of the encoder's kernels to NV12. Built with KENC_AVX2_FLAGS and called only when the processor
// has AVX2; the tails go to the plain rows. Packing works within 128-bit lanes, so each packed result is
// put back in pixel order with one 64-bit permute.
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

inline __m256i Load(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(uint8_t* p, __m256i x)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
}
inline __m256i InOrder(__m256i x)
{
    return _mm256_permute4x64_epi64(x, 0xD8);
}

inline __m256i FloorAverage(__m256i a, __m256i b)
{
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b),
                           _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

void InterleaveRow(const uint8_t* u, const uint8_t* v, uint8_t* uv, int pairs)
{
    int i = 0;
    for (; i + 32 <= pairs; i += 32) {
        const __m256i a = Load(u + i), b = Load(v + i);
        const __m256i lo = _mm256_unpacklo_epi8(a, b), hi = _mm256_unpackhi_epi8(a, b);
        Store(uv + 2 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
        Store(uv + 2 * i + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    Plain().interleave(u + i, v + i, uv + 2 * i, pairs - i);
}

template <int kLuma>
void PackedRowPair(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv, int width)
{
    const __m256i low = _mm256_set1_epi16(0x00FF);
    auto even = [&](__m256i x) { return _mm256_and_si256(x, low); };
    auto odd = [&](__m256i x) { return _mm256_srli_epi16(x, 8); };
    auto luma = [&](__m256i x0, __m256i x1) {
        return InOrder(kLuma == 0 ? _mm256_packus_epi16(even(x0), even(x1))
                                  : _mm256_packus_epi16(odd(x0), odd(x1)));
    };
    auto chroma = [&](__m256i x0, __m256i x1) {
        return kLuma == 0 ? _mm256_packus_epi16(odd(x0), odd(x1)) : _mm256_packus_epi16(even(x0), even(x1));
    };
    int i = 0;
    for (; i + 32 <= width; i += 32) {
        const __m256i a0 = Load(s0 + 2 * i), a1 = Load(s0 + 2 * i + 32);
        const __m256i b0 = Load(s1 + 2 * i), b1 = Load(s1 + 2 * i + 32);
        Store(y0 + i, luma(a0, a1));
        if (y1) {
            Store(y1 + i, luma(b0, b1));
        }
        Store(uv + i, InOrder(FloorAverage(chroma(a0, a1), chroma(b0, b1))));
    }
    (kLuma == 0 ? Plain().yuy2 : Plain().uyvy)(s0 + 2 * i, s1 + 2 * i, y0 + i, y1 ? y1 + i : nullptr, uv + i,
                                               width - i);
}

// The matrix sums of 8 pixels, each shifted by 15, as 32-bit lanes in pixel order. The bytes are spread
// into (blue, green) and (red, 0) word pairs, so that each pixel's sum is two multiply-adds and one add.
struct Sums {
    __m256i y, u, v;
};

inline __m256i Pairs(short a, short b)
{
    return _mm256_set1_epi32(static_cast<uint16_t>(a) | static_cast<int>(b) << 16);
}

inline Sums MatrixSums(__m256i pixels)
{
    const __m256i blueGreen = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0,
                                               -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1);
    const __m256i red = _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2, -1,
                                         -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
    const __m256i bg = _mm256_shuffle_epi8(pixels, blueGreen);
    const __m256i r = _mm256_shuffle_epi8(pixels, red);
    auto sum = [&](short cb, short cg, short cr) {
        return _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(bg, Pairs(cb, cg)), _mm256_madd_epi16(r, Pairs(cr, 0))), 15);
    };
    // Blue, green and red terms of each row of the matrix.
    auto row = [&](int k) {
        return sum(static_cast<short>(kRgbToYuv[3 * k + 2]), static_cast<short>(kRgbToYuv[3 * k + 1]),
                   static_cast<short>(kRgbToYuv[3 * k]));
    };
    return {row(0), row(1), row(2)};
}

// (v x 219 + 128) >> 8 for v in 0..255; the 16 comes after packing.
inline __m256i LumaTerm(__m256i v)
{
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(219)), _mm256_set1_epi16(128)), 8);
}

// (v x 224 + 128) >> 8 for v in -128..127; the 128 comes after the block sum.
inline __m256i ChromaTerm(__m256i v)
{
    return _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(224)), _mm256_set1_epi16(128)), 8);
}

void Rgb32RowPair(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv, int blocks)
{
    // Packing leaves 4-pixel groups in the order 0, 2 | 1, 3 of each lane pair; one dword permute restores
    // it.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 0, 4, 1, 5, 2, 6, 3, 7, 0, 4, 1, 5, 2,
                                                6, 3, 7, 0, 4, 1, 5, 2, 6, 3, 7);
    int j = 0;
    // 16 pixels of each row, 8 blocks, per step.
    for (; j + 8 <= blocks; j += 8) {
        const Sums a0 = MatrixSums(Load(s0 + 8 * j)), a1 = MatrixSums(Load(s0 + 8 * j + 32));
        const Sums b0 = MatrixSums(Load(s1 + 8 * j)), b1 = MatrixSums(Load(s1 + 8 * j + 32));
        const __m256i ya = LumaTerm(_mm256_packs_epi32(a0.y, a1.y));
        const __m256i yb = LumaTerm(_mm256_packs_epi32(b0.y, b1.y));
        const __m256i luma = _mm256_add_epi8(_mm256_permutevar8x32_epi32(_mm256_packus_epi16(ya, yb), order),
                                             _mm256_set1_epi8(16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + 2 * j), _mm256_castsi256_si128(luma));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + 2 * j), _mm256_extracti128_si256(luma, 1));
        const __m256i u = _mm256_add_epi16(ChromaTerm(_mm256_packs_epi32(a0.u, a1.u)),
                                           ChromaTerm(_mm256_packs_epi32(b0.u, b1.u)));
        const __m256i v = _mm256_add_epi16(ChromaTerm(_mm256_packs_epi32(a0.v, a1.v)),
                                           ChromaTerm(_mm256_packs_epi32(b0.v, b1.v)));
        // Per lane: U of 4 blocks, then V of the same 4; the four pixels' 128s make 512.
        const __m256i sums =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_hadd_epi16(u, v), _mm256_set1_epi16(512)), 2);
        const __m256i pairs = _mm256_shuffle_epi8(_mm256_packus_epi16(sums, sums), interleave);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(uv + 2 * j),
                         _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(pairs, order)));
    }
    Plain().rgb32(s0 + 8 * j, s1 + 8 * j, y0 + 2 * j, y1 + 2 * j, uv + 2 * j, blocks - j);
}

}  // namespace

NV12_ROWS GetAvx2Nv12Rows()
{
    return {InterleaveRow, PackedRowPair<0>, PackedRowPair<1>, Rgb32RowPair};
}
