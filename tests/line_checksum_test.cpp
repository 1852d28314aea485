// The line checksum: the processor's instruction and the table give the same
// value at every length, and a changed byte anywhere, or two words changed
// over, changes it.
#include <gtest/gtest.h>

#include <vector>

#include "line_checksum.h"

TEST(line_checksum, is_the_same_by_instruction_and_by_table_and_sees_every_changed_byte) {
    std::vector<unsigned char> text(2000);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<unsigned char>(i * 7 + 3);
    for (std::size_t size = 0; size <= 100; ++size) {
        const std::uint32_t sum = line_checksum(text.data(), size);
        EXPECT_EQ(sum, scan_detail::crc_lanes<scan_detail::crc_by_table>(text.data(), size)) << size;
        for (std::size_t at = 0; at < size; ++at) {
            text[at] ^= 0x20;
            EXPECT_NE(line_checksum(text.data(), size), sum) << size << " bytes, changed at " << at;
            text[at] ^= 0x20;
        }
        if (size > 0) {
            EXPECT_NE(line_checksum(text.data(), size - 1), sum) << size << " bytes against one fewer";
        }
    }
    // Each word in its place: words changed over are another text.
    for (std::size_t first = 0; first + 16 <= 72; first += 8) {
        std::vector<unsigned char> swapped(text.begin(), text.begin() + 72);
        for (std::size_t i = 0; i < 8; ++i) std::swap(swapped[first + i], swapped[first + 8 + i]);
        EXPECT_NE(line_checksum(swapped.data(), 72), line_checksum(text.data(), 72)) << "words at " << first;
    }
    EXPECT_EQ(line_checksum(text.data(), 1999), scan_detail::crc_lanes<scan_detail::crc_by_table>(text.data(), 1999));
}

// The output pass screens, copies and sums a line in one pass: it must give
// line_checksum's value and an exact copy, refuse a line holding any of the
// specials wherever it lies (inside a block of the pass or in the rest), take
// the other low bytes as text, and write nothing past the bytes it is given.
TEST(plain_text_copy, gives_the_checksum_and_the_copy_or_refuses_a_special) {
    std::string text;
    for (std::size_t at = 0; at < 200; ++at) text += static_cast<char>('A' + at * 7 % 50);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t size = 0; size <= text.size(); ++size) {
        std::string to(size + 16, '\xEE');
        auto* copy = reinterpret_cast<unsigned char*>(to.data());
        std::uint32_t sum = 0;
        ASSERT_TRUE(copy_plain_text(bytes, size, copy, sum)) << size;
        EXPECT_EQ(sum, line_checksum(bytes, size)) << size;
        EXPECT_EQ(to, text.substr(0, size) + std::string(16, '\xEE')) << size;
        for (std::size_t at = 0; at < size; ++at) {
            for (char low : {'\r', '\n', '\x1a', '\t', '\0'}) {
                std::string changed = text.substr(0, size);
                changed[at] = low;
                const auto* from = reinterpret_cast<const unsigned char*>(changed.data());
                bool special = low == '\r' || low == '\n' || low == '\x1a';
                EXPECT_EQ(copy_plain_text(from, size, copy, sum), !special) << size << " at " << at;
                if (!special) {
                    EXPECT_EQ(sum, line_checksum(from, size)) << size << " at " << at;
                    EXPECT_EQ(to.substr(0, size), changed) << size << " at " << at;
                }
                EXPECT_EQ(to.substr(size), std::string(16, '\xEE')) << size << " at " << at;
            }
        }
    }
}
