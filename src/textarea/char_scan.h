// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the few characters that matter (LF, the control characters up to CR) in long texts,
// 16 characters at a time where the processor has SSE2: these scans run over every character a
// file, a paste or a set text brings, and most characters are none of them.
#pragma once

#include <bit>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUILLMARK_SCAN_SSE2 1
#endif

namespace quillmark::text {

// Calls found(i), in order, for each i in [0, n) with p[i] == limit when Exact, p[i] <= limit
// otherwise. A block of 16 characters without a match costs one test.
template <bool Exact, typename Found>
inline void forEachMatch(const char16_t* p, std::size_t n, char16_t limit, Found found) {
    std::size_t i = 0;
#ifdef QUILLMARK_SCAN_SSE2
    const __m128i wanted = _mm_set1_epi16(short(limit));
    const __m128i zero = _mm_setzero_si128();
    auto matches = [&](const __m128i block) {
        // c <= limit exactly when the unsigned saturating difference c - limit is 0.
        return Exact ? _mm_cmpeq_epi16(block, wanted) : _mm_cmpeq_epi16(_mm_subs_epu16(block, wanted), zero);
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
        // Two bytes of the mask per character; the packed form has one bit per character.
        const __m128i packed = _mm_packs_epi16(matches(low), matches(high));
        auto mask = unsigned(_mm_movemask_epi8(packed));
        while (mask != 0) {
            found(i + std::size_t(std::countr_zero(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i)
        if (Exact ? p[i] == limit : p[i] <= limit) found(i);
}

// Each place of the character c.
template <typename Found>
inline void forEachOf(const char16_t* p, std::size_t n, char16_t c, Found found) {
    forEachMatch<true>(p, n, c, found);
}

// Each place of a character at most `limit`.
template <typename Found>
inline void forEachAtMost(const char16_t* p, std::size_t n, char16_t limit, Found found) {
    forEachMatch<false>(p, n, limit, found);
}

}  // namespace quillmark::text
