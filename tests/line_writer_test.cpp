// write_line: a line's text and its CR LF, byte for byte, across write-outs of
// the buffer and on a full disk.
#include <gtest/gtest.h>

#include <string>

#include "line_files.h"
#include "work_folder.h"

namespace {

std::span<const unsigned char> bytes_of(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace

TEST(line_writer, writes_the_text_and_cr_lf) {
    work_folder folder;
    text_stream* by_line = open_output(folder.path_of("line.csv").c_str()).stream;
    ASSERT_NE(by_line, nullptr);
    // Lines of every length up to the longest, some empty, some with NUL, CR
    // and high bytes, well past the buffer so that lines fall across write-outs.
    // A span of no bytes at all, as an item the line lacks would be.
    EXPECT_TRUE(write_line(*by_line, std::span<const unsigned char>()));
    std::string expected = "\r\n";
    for (std::size_t number = 0; expected.size() < 3 * stream_buffer_size; ++number) {
        std::string text((number * 37) % (max_line_text + 1), 'a' + static_cast<char>(number % 26));
        if (!text.empty() && number % 5 == 0) text[text.size() / 2] = '\0';
        if (!text.empty() && number % 7 == 0) text[0] = '\r';
        if (number % 11 == 0) text += "\x81\x9a";
        EXPECT_TRUE(write_line(*by_line, bytes_of(text)));
        expected += text + "\r\n";
    }
    EXPECT_TRUE(close_stream(*by_line));
    EXPECT_TRUE(folder.read("line.csv") == expected);
}

TEST(line_writer, a_full_disk_fails_every_later_line_and_the_close) {
    text_stream* small = open_output("/dev/full").stream;
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(write_line(*small, bytes_of("fits in the buffer")));
    EXPECT_FALSE(close_stream(*small)) << "the write-out at the close fails";

    text_stream* large = open_output("/dev/full").stream;
    ASSERT_NE(large, nullptr);
    const std::string line(1000, 'x');
    bool failed = false;
    for (int i = 0; i < 1000 && !failed; ++i) failed = !write_line(*large, bytes_of(line));
    EXPECT_TRUE(failed) << "a full buffer that cannot be written fails its call";
    EXPECT_FALSE(write_line(*large, bytes_of("more")));
    EXPECT_FALSE(close_stream(*large));
}
