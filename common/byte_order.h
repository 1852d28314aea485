// The unsigned byte order of two short strings, the key compare of the sort's
// heap: eight bytes at a time, high byte first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_scans.h"

namespace scan_detail {
// A word loaded high byte first orders like its bytes.
inline std::uint64_t word_high_first(const unsigned char* at) {
    std::uint64_t word = word_at(at);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}
inline std::uint32_t half_word_high_first(const unsigned char* at) {
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
    return word;
}
}  // namespace scan_detail

// The ways of byte_order, each for one range of sizes, for a caller that
// compares many pairs of one size and so picks its way once: one to three
// bytes, four to seven, eight to sixteen, and any size from eight on.
enum class order_width : unsigned char { bytes, half_words, two_words, words };

template <order_width width>
[[gnu::always_inline]] inline int byte_order_by(const unsigned char* a, const unsigned char* b, std::size_t size) {
    using scan_detail::half_word_high_first;
    using scan_detail::word_high_first;
    if constexpr (width == order_width::bytes) {
        // The first, middle and last byte, high to low: each byte of one to
        // three comes in order, the repeats of a shorter string changing
        // nothing. No library call for a compare this short.
        std::uint32_t x =
            static_cast<std::uint32_t>(a[0]) << 16 | static_cast<std::uint32_t>(a[size / 2]) << 8 | a[size - 1];
        std::uint32_t y =
            static_cast<std::uint32_t>(b[0]) << 16 | static_cast<std::uint32_t>(b[size / 2]) << 8 | b[size - 1];
        return (x > y) - (x < y);
    } else if constexpr (width == order_width::half_words) {
        std::uint32_t x = half_word_high_first(a), y = half_word_high_first(b);
        if (x != y) return x < y ? -1 : 1;
        x = half_word_high_first(a + size - 4);
        y = half_word_high_first(b + size - 4);
        return (x > y) - (x < y);
    } else if constexpr (width == order_width::two_words) {
        std::uint64_t x = word_high_first(a), y = word_high_first(b);
        if (x != y) return x < y ? -1 : 1;
        x = word_high_first(a + size - 8);
        y = word_high_first(b + size - 8);
        return (x > y) - (x < y);
    } else {
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            std::uint64_t x = word_high_first(a + at), y = word_high_first(b + at);
            if (x != y) return x < y ? -1 : 1;
        }
        if (at == size) return 0;
        std::uint64_t x = word_high_first(a + size - 8), y = word_high_first(b + size - 8);
        return (x > y) - (x < y);
    }
}

constexpr order_width order_width_for(std::size_t size) {
    return size < 4     ? order_width::bytes
           : size < 8   ? order_width::half_words
           : size <= 16 ? order_width::two_words
                        : order_width::words;
}

// Unsigned byte order of the first size bytes (at least 1), -1, 0 or +1. The
// heap compares a million pairs on a full store, so the bytes go eight at a
// time, high byte first, the last word overlapping bytes already found equal.
[[gnu::always_inline]] inline int byte_order(const unsigned char* a, const unsigned char* b, std::size_t size) {
    switch (order_width_for(size)) {
    case order_width::bytes:
        return byte_order_by<order_width::bytes>(a, b, size);
    case order_width::half_words:
        return byte_order_by<order_width::half_words>(a, b, size);
    case order_width::two_words:
        return byte_order_by<order_width::two_words>(a, b, size);
    case order_width::words:
        break;
    }
    return byte_order_by<order_width::words>(a, b, size);
}
