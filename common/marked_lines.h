// The item tools' reader and the loop it drives: lines read where they lie in
// the stream's window, each with the offsets of its first commas, found by one
// look at each byte for both the line ends and the commas. A 64-byte block's
// marks serve every line that starts in it, so no byte is looked at twice.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_scans.h"
#include "line_files.h"
#include "test_seams.h"
#include "text_stream.h"

// Hands handle(text, marks) the lines from the stream's next byte on, in
// order, as long as each lies whole in the window in whole blocks of 64
// bytes, ends in LF or CR LF, and holds no other CR, no Ctrl-Z and at most
// max_line_text bytes: the lines read_line_text would view, text without its
// line end, valid during the call. marks holds the offsets of the first
// marks.wanted commas (1 to max_comma_marks) of the text, and how many it
// has, up to that. Returns the bytes of the lines handed, which the caller
// gives to take_viewed: it stops at the first line it cannot hand, with
// nothing of it taken, and read_line_text reads that one.
template <typename handler>
[[gnu::always_inline]] inline std::size_t view_lines_noting_commas(const text_stream& stream, comma_marks& marks,
                                                                   handler&& handle) {
    constexpr std::size_t block_size = 4 * scan_block;
    const window_view view = view_of_window(stream);
    const unsigned char* const window = view.bytes;
    const std::size_t length = view.length;
    const std::size_t wanted = marks.wanted;
    const std::size_t first = view.next;
    std::size_t start = first;
    std::size_t block = start & ~(block_size - 1);
    if (block + block_size > length) return 0;
    // The marks of the bytes from start on; bit i stands for window[block + i].
    block_marks found = marks_of_block(window + block);
    std::size_t passed = start - block;
    std::uint64_t low = found.low >> passed << passed;
    std::uint64_t commas = found.commas >> passed << passed;
    for (;;) {
        std::size_t count = 0;
        for (;;) {
            // A tab or a NUL is a low byte too, and is passed over.
            low = from_first_special(window + block, low);
            if (count < wanted) {
                // Only the commas before the special, if the block has one.
                std::uint64_t before = low != 0 ? commas & ((low & (~low + 1)) - 1) : commas;
                for (; before != 0 && count < wanted; before &= before - 1)
                    marks.at[count++] =
                        static_cast<std::uint16_t>(block + static_cast<std::size_t>(std::countr_zero(before)) - start);
            }
            if (low != 0) break;
            block += block_size;
            // Past the window's whole blocks, or a line read_line refuses as
            // too long: read_line_text takes it.
            if (block + block_size > length || block - start > max_line_text) return start - first;
            found = marks_of_block(window + block);
            low = found.low;
            commas = found.commas;
        }
        const std::size_t special = block + static_cast<std::size_t>(std::countr_zero(low));
        const std::size_t line_end = plain_line_end(window + start, window + special, window + length);
        if (line_end == 0) return start - first;
        const std::size_t after = special + line_end;  // where the next line starts
        marks.count = count;
        handle(std::span<const unsigned char>(window + start, special - start), static_cast<const comma_marks&>(marks));
        start = after;
        passed = after - block;
        if (passed >= block_size) {
            block += block_size;
            if (block + block_size > length) return start - first;
            found = marks_of_block(window + block);
            passed -= block_size;
            low = found.low >> passed << passed;
            commas = found.commas >> passed << passed;
        } else {
            low = low >> passed << passed;
            commas = commas >> passed << passed;
        }
    }
}

// The first marks.wanted commas of a text, noted after it was read: for the
// lines view_lines_noting_commas leaves to read_line_text.
inline void note_commas(std::span<const unsigned char> text, comma_marks& marks) {
    const unsigned char* line = text.data();
    const unsigned char* end = line + text.size();
    marks.count = 0;
    for (const unsigned char* at = line; marks.count < marks.wanted; ++at) {
        at = next_comma(line, at, end);
        if (at == end) break;
        marks.at[marks.count++] = static_cast<std::uint16_t>(at - line);
    }
}

// Hands every line of the input, in order, to handle_line(text, noted): the
// text without its LF and the offsets of its first marks.wanted commas, both
// valid only during the call. Most lines are read in place with their commas
// noted in the scan for their end; one that must be copied, or that lies in
// the last bytes of the stream's window, comes through next_line_text_or_stop
// and its commas are found after.
template <typename handler>
void line_loop_or_stop(text_stream& input, line_buffer& line, comma_marks& marks, handler&& handle_line) {
    long line_number = 0;
    for (;;) {
        std::size_t viewed = view_lines_noting_commas(
            input,
            marks, [&](std::span<const unsigned char> text, const comma_marks& noted) __attribute__((always_inline)) {
                ++line_number;
                handle_line(text, noted);
                run_test_seam(seam_moment::input_line, line_number);
            });
        take_viewed(input, viewed);
        std::span<const unsigned char> text;
        if (!next_line_text_or_stop(input, line, line_number + 1, text)) return;
        ++line_number;
        note_commas(text, marks);
        handle_line(text, static_cast<const comma_marks&>(marks));
        run_test_seam(seam_moment::input_line, line_number);
    }
}
