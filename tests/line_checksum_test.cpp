// The line checksum: the processor's instruction and the table give the same
// value at every length, and a changed byte anywhere, or two words changed
// over, changes it.
#include <gtest/gtest.h>

#include <vector>

#include "byte_scans.h"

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
