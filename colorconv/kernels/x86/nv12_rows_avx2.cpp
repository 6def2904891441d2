// AVX2 rows of the encoder's kernels to NV12. Built with KENC_AVX2_FLAGS and called only when the processor
// has AVX2; the tails go to the plain rows. Packing works within 128-bit lanes, so each packed result is
// put back in pixel order with one 64-bit permute.
#include <immintrin.h>

#include "colorconv/kernels/nv12_rows.h"

namespace {

NV12_ROWS g_Base;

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
    g_Base.interleave(u + i, v + i, uv + 2 * i, pairs - i);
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
    (kLuma == 0 ? g_Base.yuy2 : g_Base.uyvy)(s0 + 2 * i, s1 + 2 * i, y0 + i, y1 ? y1 + i : nullptr, uv + i,
                                             width - i);
}

struct Sums {
    __m256i y, u, v;
};

// The matrix sums of 8 pixels, shifted by 15, in pixel order.
inline Sums MatrixSums(__m256i pixels)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i cy = _mm256_setr_epi16(3736, 19235, 9798, 0, 3736, 19235, 9798, 0, 3736, 19235, 9798, 0,
                                         3736, 19235, 9798, 0);
    const __m256i cu = _mm256_setr_epi16(16384, -10846, -5538, 0, 16384, -10846, -5538, 0, 16384, -10846,
                                         -5538, 0, 16384, -10846, -5538, 0);
    const __m256i cv = _mm256_setr_epi16(-2654, -13730, 16384, 0, -2654, -13730, 16384, 0, -2654, -13730,
                                         16384, 0, -2654, -13730, 16384, 0);
    const __m256i lo = _mm256_unpacklo_epi8(pixels, zero);
    const __m256i hi = _mm256_unpackhi_epi8(pixels, zero);
    Sums s;
    s.y = _mm256_srai_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(lo, cy), _mm256_madd_epi16(hi, cy)), 15);
    s.u = _mm256_srai_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(lo, cu), _mm256_madd_epi16(hi, cu)), 15);
    s.v = _mm256_srai_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(lo, cv), _mm256_madd_epi16(hi, cv)), 15);
    return s;
}

inline __m256i LumaRange(__m256i v)
{
    return _mm256_add_epi16(
        _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(219)), _mm256_set1_epi16(128)), 8),
        _mm256_set1_epi16(16));
}

inline __m256i ChromaRange(__m256i v)
{
    return _mm256_add_epi16(
        _mm256_srai_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(224)), _mm256_set1_epi16(128)), 8),
        _mm256_set1_epi16(128));
}

// 16 words in pixel order from the 32-bit sums of pixels 0-7 and 8-15.
inline __m256i Words(__m256i a, __m256i b)
{
    return InOrder(_mm256_packs_epi32(a, b));
}

// The low byte of each of 16 words, in order.
inline __m128i Bytes(__m256i words)
{
    return _mm256_castsi256_si128(InOrder(_mm256_packus_epi16(words, words)));
}

void Rgb32RowPair(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv, int blocks)
{
    const __m256i order = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 0, 4, 1, 5, 2, 6, 3, 7, 0, 4, 1, 5, 2, 6,
                                           3, 7, 0, 4, 1, 5, 2, 6, 3, 7);
    int j = 0;
    // 16 pixels of each row, 8 blocks, per step.
    for (; j + 8 <= blocks; j += 8) {
        const Sums a0 = MatrixSums(Load(s0 + 8 * j)), a1 = MatrixSums(Load(s0 + 8 * j + 32));
        const Sums b0 = MatrixSums(Load(s1 + 8 * j)), b1 = MatrixSums(Load(s1 + 8 * j + 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + 2 * j), Bytes(LumaRange(Words(a0.y, a1.y))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + 2 * j), Bytes(LumaRange(Words(b0.y, b1.y))));
        const __m256i u = _mm256_add_epi16(ChromaRange(Words(a0.u, a1.u)), ChromaRange(Words(b0.u, b1.u)));
        const __m256i v = _mm256_add_epi16(ChromaRange(Words(a0.v, a1.v)), ChromaRange(Words(b0.v, b1.v)));
        // Per lane: U of 4 blocks, then V of the same 4.
        const __m256i sums = _mm256_srli_epi16(_mm256_hadd_epi16(u, v), 2);
        const __m256i pairs = _mm256_shuffle_epi8(_mm256_packus_epi16(sums, sums), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(uv + 2 * j),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(pairs, 0x08)));
    }
    g_Base.rgb32(s0 + 8 * j, s1 + 8 * j, y0 + 2 * j, y1 + 2 * j, uv + 2 * j, blocks - j);
}

}  // namespace

NV12_ROWS GetAvx2Nv12Rows(NV12_ROWS base)
{
    g_Base = base;
    return {InterleaveRow, PackedRowPair<0>, PackedRowPair<1>, Rgb32RowPair};
}
