// The byte scans, copies and compares of all three tools, in one place. Lines,
// items and key entries are short, so a library call for each costs more than
// the work: these go a block at a time and never read outside the bytes they
// are given. The processor-specific code lives here and nowhere else.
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

namespace scan_detail {
// CRC-32C (the Castagnoli polynomial, reflected), a byte at a time: for
// processors without the instruction.
constexpr std::uint32_t castagnoli = 0x82F63B78u;
struct crc_table {
    std::uint32_t entry[256];
};
constexpr crc_table make_crc_table() {
    crc_table table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) != 0 ? castagnoli : 0u);
        table.entry[byte] = crc;
    }
    return table;
}
inline constexpr crc_table crc_bytes = make_crc_table();

struct crc_by_table {
    static std::uint32_t byte(std::uint32_t crc, unsigned char value) {
        return crc_bytes.entry[(crc ^ value) & 0xFFu] ^ (crc >> 8);
    }
    static std::uint32_t word(std::uint32_t crc, const unsigned char* at) {
        for (int i = 0; i < 8; ++i) crc = byte(crc, at[i]);
        return crc;
    }
};

#if defined(__x86_64__)
// The processor's own CRC-32C, eight bytes an instruction.
struct crc_by_instruction {
    [[gnu::target("sse4.2")]] static std::uint32_t byte(std::uint32_t crc, unsigned char value) {
        return __builtin_ia32_crc32qi(crc, value);
    }
    [[gnu::target("sse4.2")]] static std::uint32_t word(std::uint32_t crc, const unsigned char* at) {
        return static_cast<std::uint32_t>(__builtin_ia32_crc32di(crc, word_at(at)));
    }
};
#endif

constexpr std::uint32_t rotate(std::uint32_t value, int by) { return value << by | value >> (32 - by); }

// The lanes at the start of a sum.
struct crc_lane_state {
    std::uint32_t first = ~0u, second = 0x9E3779B9u, third = 0x7F4A7C15u;
};

// The lanes carried on from byte i, a multiple of 24, to size, and combined:
// a pass that has summed whole 24-byte rounds itself ends here.
template <typename crc>
[[gnu::always_inline]] inline std::uint32_t lanes_from(const unsigned char* at, std::size_t i, std::size_t size,
                                                       crc_lane_state lanes) {
    for (; i + 24 <= size; i += 24) {
        lanes.first = crc::word(lanes.first, at + i);
        lanes.second = crc::word(lanes.second, at + i + 8);
        lanes.third = crc::word(lanes.third, at + i + 16);
    }
    for (; i + 8 <= size; i += 8) lanes.first = crc::word(lanes.first, at + i);
    for (; i < size; ++i) lanes.first = crc::byte(lanes.first, at[i]);
    return ~lanes.first ^ rotate(lanes.second, 11) ^ rotate(lanes.third, 22);
}

// Three CRC-32C lanes over the words in turn, so that three steps are under
// way at once where one lane would wait on each step's result; the tail goes
// to the first lane.
template <typename crc>
[[gnu::always_inline]] inline std::uint32_t crc_lanes(const unsigned char* at, std::size_t size) {
    return lanes_from<crc>(at, 0, size, crc_lane_state{});
}

#if defined(__x86_64__)
[[gnu::target("sse4.2")]] inline std::uint32_t checksum_by_instruction(const unsigned char* at, std::size_t size) {
    return crc_lanes<crc_by_instruction>(at, size);
}
inline const bool crc_instruction = (__builtin_cpu_init(), __builtin_cpu_supports("sse4.2"));
#endif
}  // namespace scan_detail

// The checksum of a line's text that the sort keeps beside each line's offset,
// so that the output pass checks every line it copies against the line the
// input pass read: timestamps and sizes are only hints. Each lane is a CRC-32C,
// which finds every change of up to 32 bits in a row within it; any other
// change is missed with odds of 2^-32. The processor's instruction and the
// table give the same value.
inline std::uint32_t line_checksum(const unsigned char* at, std::size_t size) {
#if defined(__x86_64__)
    if (scan_detail::crc_instruction) return scan_detail::checksum_by_instruction(at, size);
#endif
    return scan_detail::crc_lanes<scan_detail::crc_by_table>(at, size);
}

namespace scan_detail {
#if defined(__x86_64__) && defined(__SSE2__)
// Two 24-byte rounds of the lanes, as lanes_from takes them.
[[gnu::target("sse4.2")]] inline void sum_two_rounds(crc_lane_state& lanes, const unsigned char* at) {
    using crc = crc_by_instruction;
    lanes.first = crc::word(lanes.first, at);
    lanes.second = crc::word(lanes.second, at + 8);
    lanes.third = crc::word(lanes.third, at + 16);
    lanes.first = crc::word(lanes.first, at + 24);
    lanes.second = crc::word(lanes.second, at + 32);
    lanes.third = crc::word(lanes.third, at + 40);
}

// The first CR, LF or Ctrl-Z of the 48 bytes at `at`, or null. Most hold no
// low byte at all, and a tab or a NUL among them costs a closer look.
inline const unsigned char* special_in_48(const unsigned char* at) {
    const __m128i ceiling = _mm_set1_epi8(static_cast<char>(end_of_file_mark));
    auto low_in = [&](std::size_t offset) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset));
        return _mm_cmpeq_epi8(_mm_min_epu8(block, ceiling), block);
    };
    const __m128i low = _mm_or_si128(low_in(0), _mm_or_si128(low_in(16), low_in(32)));
    return _mm_movemask_epi8(low) != 0 ? first_special(at, 48) : nullptr;
}

// copy_plain_text with the processor's CRC: each 48 bytes are screened for
// the specials, stored and summed into the lanes as crc_lanes sums them, two
// 24-byte rounds at a time, while they are at hand; the rest goes the plain way.
[[gnu::target("sse4.2")]] inline bool copy_plain_by_instruction(const unsigned char* from, std::size_t size,
                                                                unsigned char* to, std::uint32_t& checksum) {
    crc_lane_state lanes;
    std::size_t i = 0;
    for (; i + 48 <= size; i += 48) {
        if (special_in_48(from + i) != nullptr) return false;
        copy_fixed<16>(to + i, from + i);
        copy_fixed<16>(to + i + 16, from + i + 16);
        copy_fixed<16>(to + i + 32, from + i + 32);
        sum_two_rounds(lanes, from + i);
    }
    if (first_special(from + i, size - i) != nullptr) return false;
    copy_short(to + i, from + i, size - i);
    checksum = lanes_from<crc_by_instruction>(from, i, size, lanes);
    return true;
}

// first_special_summed with the processor's CRC: the 48 bytes screened at a
// time are summed as crc_lanes sums them, two 24-byte rounds, while no
// special is among them.
[[gnu::target("sse4.2")]] inline const unsigned char* special_summed_by_instruction(const unsigned char* from,
                                                                                    std::size_t size,
                                                                                    std::uint32_t& checksum) {
    crc_lane_state lanes;
    std::size_t i = 0;
    for (; i + 48 <= size; i += 48) {
        if (const unsigned char* special = special_in_48(from + i)) {
            checksum = lanes_from<crc_by_instruction>(from, i, static_cast<std::size_t>(special - from), lanes);
            return special;
        }
        sum_two_rounds(lanes, from + i);
    }
    const unsigned char* special = first_special(from + i, size - i);
    if (special != nullptr)
        checksum = lanes_from<crc_by_instruction>(from, i, static_cast<std::size_t>(special - from), lanes);
    return special;
}
#endif
}  // namespace scan_detail

// Copies the size bytes at from to `to` and gives their line_checksum, true
// when none of them is a CR, LF or Ctrl-Z; false, with `to` and checksum
// holding anything, otherwise. Where the processor has the CRC instruction
// the bytes are read once for the screen, the copy and the sum together, as
// the sort's output pass needs all three for every line.
inline bool copy_plain_text(const unsigned char* from, std::size_t size, unsigned char* to, std::uint32_t& checksum) {
#if defined(__x86_64__) && defined(__SSE2__)
    if (scan_detail::crc_instruction) return scan_detail::copy_plain_by_instruction(from, size, to, checksum);
#endif
    if (first_special(from, size) != nullptr) return false;
    copy_short(to, from, size);
    checksum = line_checksum(from, size);
    return true;
}

// The first LF, CR or Ctrl-Z of the size bytes at from, or null, as
// first_special; when there is one, checksum is the line_checksum of the
// bytes before it, summed in the same pass where the processor has the CRC
// instruction: the sort's input pass needs both for every line.
inline const unsigned char* first_special_summed(const unsigned char* from, std::size_t size, std::uint32_t& checksum) {
#if defined(__x86_64__) && defined(__SSE2__)
    if (scan_detail::crc_instruction) return scan_detail::special_summed_by_instruction(from, size, checksum);
#endif
    const unsigned char* special = first_special(from, size);
    if (special != nullptr) checksum = line_checksum(from, static_cast<std::size_t>(special - from));
    return special;
}
