// SSE4.1 rows of the RGB4 to NV12 conversion: four 2×2 blocks a step, the same bytes as the formula.
#include <immintrin.h>

#include "engine/preprocess/rgb4_nv12.h"

namespace {

// 33,030 does not fit a signed word: the green weight goes in as 33,030 − 65,536 and G × 65,536 is added.
inline __m128i Luma4(__m128i px, __m128i coef, __m128i greenMask, __m128i bias)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(px, zero), coef);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(px, zero), coef);
    __m128i sum = _mm_hadd_epi32(lo, hi);
    sum = _mm_add_epi32(sum, _mm_slli_epi32(_mm_and_si128(px, greenMask), 8));
    return _mm_srli_epi32(_mm_add_epi32(sum, bias), 16);
}

// Sums of the two 2×2 blocks of four pixels of two rows, as words {B, G, R, A} per block.
inline __m128i BlockSums(__m128i a, __m128i b)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    return _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
}

// {U0, V0, U1, V1} of two blocks.
inline __m128i Chroma2(__m128i sums, __m128i coefU, __m128i coefV, __m128i bias)
{
    const __m128i uv =
        _mm_hadd_epi32(_mm_madd_epi16(sums, coefU), _mm_madd_epi16(sums, coefV));  // U0 U1 V0 V1
    return _mm_shuffle_epi32(_mm_srai_epi32(_mm_add_epi32(uv, bias), 18), _MM_SHUFFLE(3, 1, 2, 0));
}

}  // namespace

void ConvertRGB4ToNV12Row_SSE41(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv,
                                int blocks)
{
    const __m128i coefY = _mm_setr_epi16(6423, 33030 - 65536, 16843, 0, 6423, 33030 - 65536, 16843, 0);
    const __m128i coefU = _mm_setr_epi16(28770, -19071, -9699, 0, 28770, -19071, -9699, 0);
    const __m128i coefV = _mm_setr_epi16(-4653, -24117, 28770, 0, -4653, -24117, 28770, 0);
    const __m128i greenMask = _mm_set1_epi32(0xFF00);
    const __m128i biasY = _mm_set1_epi32(0x108000);
    const __m128i biasC = _mm_set1_epi32(0x2008000);
    for (int i = 0; i + 4 <= blocks; i += 4) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 8 * i));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 8 * i + 16));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 8 * i));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 8 * i + 16));

        const __m128i ya =
            _mm_packs_epi32(Luma4(a0, coefY, greenMask, biasY), Luma4(a1, coefY, greenMask, biasY));
        const __m128i yb =
            _mm_packs_epi32(Luma4(b0, coefY, greenMask, biasY), Luma4(b1, coefY, greenMask, biasY));
        const __m128i luma = _mm_packus_epi16(ya, yb);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y0 + 2 * i), luma);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(y1 + 2 * i), _mm_unpackhi_epi64(luma, luma));

        const __m128i c0 = Chroma2(BlockSums(a0, b0), coefU, coefV, biasC);
        const __m128i c1 = Chroma2(BlockSums(a1, b1), coefU, coefV, biasC);
        const __m128i chroma = _mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(uv + 2 * i), chroma);
    }
}
