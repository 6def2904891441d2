/*
 * Splits each row of U and V pairs with SSE2 where the build has it, sixteen pairs at a time, and
 * finishes with a plain loop that gives the same result.
 */
#include "platform/mfx/x265/chroma_split.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace x265plugin {
namespace {

void SplitRow(const uint8_t* uv, uint8_t* u, uint8_t* v, int width)
{
    int x = 0;
#if defined(__SSE2__)
    // Sixteen pairs a step: the low byte of each 16-bit pair is U, the high byte V.
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; x + 16 <= width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(uv + 2 * x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(uv + 2 * x + 16));
        // Masking and shifting leave at most 255 in each 16-bit lane, so the saturating pack
        // changes no sample.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x),
                         _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x),
                         _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    }
#endif
    // Takes what is left: at width 20, the last 4 pairs.
    for (; x < width; ++x) {
        u[x] = uv[2 * x];
        v[x] = uv[2 * x + 1];
    }
}

}  // namespace

void SplitChroma(const uint8_t* uv, ptrdiff_t pitch, uint8_t* u, uint8_t* v, int width, int height)
{
    for (int y = 0; y < height; ++y, uv += pitch, u += width, v += width)
        SplitRow(uv, u, v, width);
}

}  // namespace x265plugin
