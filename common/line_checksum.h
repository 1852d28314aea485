// The checksum of a line's text, by the processor's CRC-32C instruction where
// it has one and by a table where not, and the scans of the sort's two passes
// that sum a line in the pass that screens or copies it.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_scans.h"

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
