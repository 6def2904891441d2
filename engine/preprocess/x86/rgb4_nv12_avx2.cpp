// AVX2 rows of the RGB4 to NV12 conversion: eight 2×2 blocks a step, the same bytes as the formula.
#include <immintrin.h>

#include "engine/preprocess/rgb4_nv12.h"

namespace {

// Eight pixels in; their luma as dwords in pixel order.
inline __m256i Luma8(__m256i px, __m256i coef, __m256i greenMask, __m256i bias, __m256i order)
{
    const __m256i lo = _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(px)), coef);
    const __m256i hi = _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(px, 1)), coef);
    __m256i sum = _mm256_permutevar8x32_epi32(_mm256_hadd_epi32(lo, hi), order);  // pixels 0..7
    sum = _mm256_add_epi32(sum, _mm256_slli_epi32(_mm256_and_si256(px, greenMask), 8));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, bias), 16);
}

// The block sums {B, G, R, A} of four 2×2 blocks (eight pixels of two rows), as words, blocks in order.
inline __m256i BlockSums(__m256i a, __m256i b)
{
    const __m256i lo = _mm256_add_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(a)),
                                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(b)));  // pixels 0-3
    const __m256i hi = _mm256_add_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(a, 1)),
                                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(b, 1)));  // pixels 4-7
    // lane 0 of lo holds pixels 0, 1 and lane 1 pixels 2, 3: the pairs of blocks 0 and 1; hi has 2 and 3.
    const __m256i even = _mm256_unpacklo_epi64(lo, hi);  // px0, px4 | px2, px6
    const __m256i odd = _mm256_unpackhi_epi64(lo, hi);   // px1, px5 | px3, px7
    return _mm256_add_epi16(even, odd);                  // block 0, 2 | 1, 3
}

}  // namespace

void ConvertRGB4ToNV12Row_AVX2(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv,
                               int blocks)
{
    const __m256i coefY = _mm256_setr_epi16(6423, 33030 - 65536, 16843, 0, 6423, 33030 - 65536, 16843, 0,
                                            6423, 33030 - 65536, 16843, 0, 6423, 33030 - 65536, 16843, 0);
    const __m256i coefU = _mm256_setr_epi16(28770, -19071, -9699, 0, 28770, -19071, -9699, 0, 28770, -19071,
                                            -9699, 0, 28770, -19071, -9699, 0);
    const __m256i coefV = _mm256_setr_epi16(-4653, -24117, 28770, 0, -4653, -24117, 28770, 0, -4653, -24117,
                                            28770, 0, -4653, -24117, 28770, 0);
    const __m256i greenMask = _mm256_set1_epi32(0xFF00);
    const __m256i biasY = _mm256_set1_epi32(0x108000);
    const __m256i biasC = _mm256_set1_epi32(0x2008000);
    // hadd of {0, 1 | 2, 3} and {4, 5 | 6, 7} gives 0 1 4 5 | 2 3 6 7.
    const __m256i lumaOrder = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    // hadd of U and V over blocks {0, 2 | 1, 3} gives U0 U2 V0 V2 | U1 U3 V1 V3; wanted U0 V0 U1 V1 U2 V2 U3
    // V3.
    const __m256i chromaOrder = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    for (int i = 0; i + 8 <= blocks; i += 8) {
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + 8 * i));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + 8 * i + 32));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + 8 * i));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + 8 * i + 32));

        // packs works per lane: {a0 0-3, a1 0-3 | a0 4-7, a1 4-7} as words; reorder the quadwords.
        const __m256i ya =
            _mm256_permute4x64_epi64(_mm256_packs_epi32(Luma8(a0, coefY, greenMask, biasY, lumaOrder),
                                                        Luma8(a1, coefY, greenMask, biasY, lumaOrder)),
                                     _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i yb =
            _mm256_permute4x64_epi64(_mm256_packs_epi32(Luma8(b0, coefY, greenMask, biasY, lumaOrder),
                                                        Luma8(b1, coefY, greenMask, biasY, lumaOrder)),
                                     _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i luma = _mm256_permute4x64_epi64(_mm256_packus_epi16(ya, yb), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + 2 * i), _mm256_castsi256_si128(luma));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + 2 * i), _mm256_extracti128_si256(luma, 1));

        const __m256i sums0 = BlockSums(a0, b0);  // blocks 0, 2 | 1, 3
        const __m256i sums1 = BlockSums(a1, b1);  // blocks 4, 6 | 5, 7
        const __m256i c0 = _mm256_permutevar8x32_epi32(
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(sums0, coefU),
                                                                 _mm256_madd_epi16(sums0, coefV)),
                                               biasC),
                              18),
            chromaOrder);
        const __m256i c1 = _mm256_permutevar8x32_epi32(
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(sums1, coefU),
                                                                 _mm256_madd_epi16(sums1, coefV)),
                                               biasC),
                              18),
            chromaOrder);
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(c0, c1), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i bytes =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(uv + 2 * i), _mm256_castsi256_si128(bytes));
    }
}
