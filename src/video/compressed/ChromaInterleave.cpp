/*
 * Zips two planes of bytes into one row of byte pairs, sixteen pairs per step where SSE2 or NEON
 * is compiled in, and one pair at a time for the rest.
 */
#include "video/compressed/ChromaInterleave.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace ov::video {

void interleaveChromaRow(const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* out, std::size_t count) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i blue = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i));
        const __m128i red = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(blue, red));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(blue, red));
    }
#elif defined(__ARM_NEON)
    for (; i + 16 <= count; i += 16) {
        vst2q_u8(out + 2 * i, uint8x16x2_t{{vld1q_u8(cb + i), vld1q_u8(cr + i)}});
    }
#endif
    // Carries on from the same `i`: with a count of 35 a vector loop stops at 32 and this writes
    // pairs 32 to 34. Without a vector unit it does the whole row.
    for (; i < count; ++i) {
        out[2 * i] = cb[i];
        out[2 * i + 1] = cr[i];
    }
}

} // namespace ov::video
