// The byte scans and copies of all three tools, in one place. Lines, items and
// key entries are short, so a library call for each costs more than the work:
// these go a block at a time and never read outside the bytes they are given.
// The processor-specific code lives here, in byte_order.h and in
// line_checksum.h, and nowhere else: the SIMD compares and prefetch here, the
// byte swaps of the word loads in byte_order.h, the CRC instruction in
// line_checksum.h. The heap, the output pass and the item tools fetch ahead
// only through prefetch.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dos_text.h"

// The bytes the scans take in one step, and the bits of their masks.
constexpr std::size_t scan_block = 16;

// Bit i set when at[i] equals value, for the scan_block bytes at at: one
// compare for sixteen bytes where the processor can.
[[gnu::always_inline]] inline unsigned equal_bits(const unsigned char* at, unsigned char value) {
#if defined(__SSE2__)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(value)))));
#else
    unsigned bits = 0;
    for (std::size_t i = 0; i < scan_block; ++i) bits |= static_cast<unsigned>(at[i] == value) << i;
    return bits;
#endif
}

// Bit i set when at[i] is at or below ceiling: two instructions screen sixteen
// bytes for the line-end specials, where three compares would be needed.
[[gnu::always_inline]] inline unsigned low_bits(const unsigned char* at, unsigned char ceiling) {
#if defined(__SSE2__)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(static_cast<char>(ceiling))), block);
    return static_cast<unsigned>(_mm_movemask_epi8(low));
#else
    unsigned bits = 0;
    for (std::size_t i = 0; i < scan_block; ++i) bits |= static_cast<unsigned>(at[i] <= ceiling) << i;
    return bits;
#endif
}

namespace scan_detail {
// The masks of four blocks of scan_block bytes side by side, as one mask of
// 64 bits: bit i stands for the i-th byte of the 64.
template <typename block_bits>
[[gnu::always_inline]] inline std::uint64_t bits_of_64(block_bits bits) {
    return static_cast<std::uint64_t>(bits(0)) | static_cast<std::uint64_t>(bits(scan_block)) << 16 |
           static_cast<std::uint64_t>(bits(2 * scan_block)) << 32 |
           static_cast<std::uint64_t>(bits(3 * scan_block)) << 48;
}
}  // namespace scan_detail

// equal_bits and low_bits for the 64 bytes at at.
[[gnu::always_inline]] inline std::uint64_t equal_bits_64(const unsigned char* at, unsigned char value) {
    return scan_detail::bits_of_64([&](std::size_t offset) { return equal_bits(at + offset, value); });
}
[[gnu::always_inline]] inline std::uint64_t low_bits_64(const unsigned char* at, unsigned char ceiling) {
    return scan_detail::bits_of_64([&](std::size_t offset) { return low_bits(at + offset, ceiling); });
}

// Only a hint, which changes nothing: the cache line at `at` is read (or, for
// writing, written) soon, and the processor starts to fetch it.
enum class fetch_for : unsigned char { reading, writing };
template <fetch_for use = fetch_for::reading>
[[gnu::always_inline]] inline void prefetch(const void* at) {
    __builtin_prefetch(at, use == fetch_for::writing ? 1 : 0);
}

// LF, CR and Ctrl-Z: the bytes at which the line reader stops copying.
[[gnu::always_inline]] inline bool is_special(unsigned char byte) {
    return byte == line_feed || byte == carriage_return || byte == end_of_file_mark;
}

// The low bytes of a block with those before its first special dropped, bit
// i standing for at[i]: 0 when it holds none. Text holds few low bytes
// besides the specials (a tab, a NUL): those are passed over one by one.
[[gnu::always_inline]] inline std::uint64_t from_first_special(const unsigned char* at, std::uint64_t low) {
    while (low != 0 && !is_special(at[std::countr_zero(low)])) low &= low - 1;
    return low;
}

namespace scan_detail {
// The first special among the low bytes of a block, bit i standing for at[i].
[[gnu::always_inline]] inline const unsigned char* special_among(const unsigned char* at, std::uint64_t low) {
    low = from_first_special(at, low);
    return low != 0 ? at + std::countr_zero(low) : nullptr;
}
}  // namespace scan_detail

// The first LF, CR or Ctrl-Z of the size bytes at from, or null. One pass
// looks for all three at once, 64 bytes a branch, where a search per byte
// value would pass over a line three times. The last bytes go as the block
// that ends at the end, its bytes already passed masked off.
inline const unsigned char* first_special(const unsigned char* from, std::size_t size) {
    std::size_t at = 0;
    for (; at + 4 * scan_block <= size; at += 4 * scan_block) {
        std::uint64_t low = low_bits_64(from + at, end_of_file_mark);
        // Most blocks of a line hold no low byte at all: one test for the 64.
        if (low == 0) continue;
        if (const unsigned char* special = scan_detail::special_among(from + at, low)) return special;
    }
    for (; at + scan_block <= size; at += scan_block) {
        if (const unsigned char* special = scan_detail::special_among(from + at, low_bits(from + at, end_of_file_mark)))
            return special;
    }
    if (at < size && size >= scan_block) {
        const unsigned char* last = from + size - scan_block;
        // Only the bits of the bytes from at on.
        unsigned low = low_bits(last, end_of_file_mark) >> (scan_block - (size - at)) << (scan_block - (size - at));
        return scan_detail::special_among(last, low);
    }
    for (; at < size; ++at) {
        if (is_special(from[at])) return from + at;
    }
    return nullptr;
}

// The marks of a block of 64 bytes, bit i standing for at[i]: the bytes that
// may be line-end specials (at or below Ctrl-Z; a tab or a NUL is passed over
// by the caller) and the commas. A reader of items takes both from one look
// at each byte, where a scan for the line end and a walk for the commas would
// each pass over it.
struct block_marks {
    std::uint64_t low;
    std::uint64_t commas;
};
[[gnu::always_inline]] inline block_marks marks_of_block(const unsigned char* at) {
    return {low_bits_64(at, end_of_file_mark), equal_bits_64(at, comma)};
}

// The first byte from `from` that is not a CR, or to: a long run of CRs, all
// dropped, costs what other bytes do rather than a step of the reader each.
inline const unsigned char* past_carriage_returns(const unsigned char* from, const unsigned char* to) {
    for (; to - from >= static_cast<std::ptrdiff_t>(scan_block); from += scan_block) {
        unsigned mask = equal_bits(from, carriage_return);
        if (mask != 0xFFFF) return from + std::countr_one(mask);
    }
    while (from < to && *from == carriage_return) ++from;
    return from;
}

// The first comma from at, or end, where a library call per item would cost
// more than the scan. Nothing before line or past end is read: the last bytes
// go as the block that ends at end, which may reach back into bytes passed.
inline const unsigned char* next_comma(const unsigned char* line, const unsigned char* at, const unsigned char* end) {
    for (; end - at >= static_cast<std::ptrdiff_t>(scan_block); at += scan_block) {
        if (unsigned mask = equal_bits(at, comma); mask != 0) return at + std::countr_zero(mask);
    }
    if (at < end && end - line >= static_cast<std::ptrdiff_t>(scan_block)) {
        unsigned mask = equal_bits(end - scan_block, comma);
        // Only the bits of the bytes from at on.
        mask >>= scan_block - static_cast<std::size_t>(end - at);
        return mask != 0 ? at + std::countr_zero(mask) : end;
    }
    while (at < end && *at != comma) ++at;
    return at;
}

namespace scan_detail {
template <std::size_t size>
[[gnu::always_inline]] inline void copy_fixed(unsigned char* to, const unsigned char* from) {
    unsigned char word[size];
    std::memcpy(word, from, size);
    std::memcpy(to, word, size);
}
}  // namespace scan_detail

// Copies size bytes that do not overlap: two fixed-size copies that overlap in
// the middle cover any size from one to twice theirs, the last step of a long
// copy overlaps the one before, and nothing outside the bytes is read or
// written. Items and key entries are a few words: a library call costs more.
[[gnu::always_inline]] inline void copy_short(unsigned char* to, const unsigned char* from, std::size_t size) {
    using scan_detail::copy_fixed;
    if (size >= 16) {
        if (size <= 32) {
            copy_fixed<16>(to, from);
            copy_fixed<16>(to + size - 16, from + size - 16);
        } else {
            for (std::size_t at = 0; at + 16 < size; at += 16) copy_fixed<16>(to + at, from + at);
            copy_fixed<16>(to + size - 16, from + size - 16);
        }
    } else if (size >= 8) {
        copy_fixed<8>(to, from);
        copy_fixed<8>(to + size - 8, from + size - 8);
    } else if (size >= 4) {
        copy_fixed<4>(to, from);
        copy_fixed<4>(to + size - 4, from + size - 4);
    } else {
        // An empty piece may lie at the null start of an empty text.
        for (std::size_t at = 0; at < size; ++at) to[at] = from[at];
    }
}

namespace scan_detail {
inline std::uint64_t word_at(const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}
}  // namespace scan_detail
