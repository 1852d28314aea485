// The line-file frame shared by tabrix, tabmix-swap and tabmix-move: the
// command words and the eql-name check, the opening sequence and the line
// loop, over the text streams and the program's console and end.
#pragma once

#include <cstdint>
#include <span>

#include "marked_lines.h"
#include "program.h"
#include "test_seams.h"
#include "text_stream.h"

// Refuses an output that would replace the input: equal words, or two
// spellings of one existing file. Ends the program on refusal.
void check_eql_names(const char* input_name, const char* output_name);

enum class number_word : unsigned char { in_range, out_of_range, not_digits };
// The number a command word spells: digits only, leading zeros allowed, as
// many as are typed; an empty word spells 0. not_digits for any other byte,
// out_of_range for a value outside low to high (high below UINT32_MAX). The
// value stops growing once past high, so no digit string wraps into range.
number_word parse_number(const char* word, std::uint32_t low, std::uint32_t high, std::uint32_t& value);

struct line_files {
    text_stream* input;
    text_stream* output;
};
// Opens the input, then creates or empties the output, ending the program with
// the message of the one that fails. The input goes first so that a bad input
// name leaves the output file untouched. An input of a pseudo file system is
// not a disk file; a disk input is bounded by its size at the open
// (expect_end), so a check after its last line (stop_if_changed) tells whether
// it is still the file it was. Neither file may be the console's.
line_files open_line_files(const char* input_name, const char* output_name);

// Judges an opened output by its handle before a byte of it is emptied, and
// ends the program on a refusal: a disk file must not be the input (whatever
// its name became since the name check), nor the file behind a loop device in
// use, nor locked by another run. One that is not empty and lies on another
// device than the input, or either on an overlay, is read and must not hold
// the input's bytes: it may be the input seen through another mount. One that
// passes is locked for the run and emptied. Any other kind (a device, a FIFO)
// takes lines as it is.
void take_output(text_stream& output, const char* output_name, const text_stream& input);

// Reads the next line through read_line_text and stops the program on a line
// too long for the buffer, a read error or a changed input. line_number names
// the line in the too-long message. text is the line without its LF, valid
// until the next read; checksum, when given, its line_checksum. False at the
// end of the input.
bool next_line_text(text_stream& input, line_buffer& line, long line_number, std::span<const unsigned char>& text,
                    std::uint32_t* checksum = nullptr);

// Hands every line of the input, in order, to handle_line(text, noted): the
// text without its LF and the offsets of its first marks.wanted commas, both
// valid only during the call. Most lines are read in place with their commas
// noted in the scan for their end; one that must be copied, or that lies in
// the last bytes of the stream's window, comes through next_line_text and its
// commas are found after.
template <typename handler>
void line_loop(text_stream& input, line_buffer& line, comma_marks& marks, handler&& handle_line) {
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
        if (!next_line_text(input, line, line_number + 1, text)) return;
        ++line_number;
        note_commas(text, marks);
        handle_line(text, static_cast<const comma_marks&>(marks));
        run_test_seam(seam_moment::input_line, line_number);
    }
}
