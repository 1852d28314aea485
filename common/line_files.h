// The line-file frame shared by tabrix, tabmix-swap and tabmix-move: the
// command words and the eql-name check, the opening sequence and the line
// loop, over the text streams and the program's console and end.
#pragma once

#include <cstdint>
#include <span>

#include "program.h"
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
// name leaves the output file untouched.
line_files open_line_files(const char* input_name, const char* output_name);

// Judges an opened output by its handle before a byte of it is emptied, and
// ends the program on a refusal: a disk file must not be the input (whatever
// its name became since the name check), nor the input seen through another
// mount, nor locked by another run. One that passes is locked for the run and
// emptied. Any other kind (a device, a FIFO) takes lines as it is.
void take_output(text_stream& output, const char* output_name, const file_identity& input);

// Reads the next line through read_line_text and stops the program on a line
// too long for the buffer, a read error or a changed input. line_number names
// the line in the too-long message. text is the line without its LF, valid
// until the next read; checksum, when given, its line_checksum. False at the
// end of the input.
bool next_line_text(text_stream& input, line_buffer& line, long line_number, std::span<const unsigned char>& text,
                    std::uint32_t* checksum = nullptr);

// The text of a line, without its LF, valid only during the call, with the
// tool's own state.
template <typename context>
using line_handler = void (*)(context& state, std::span<const unsigned char> text);

// Hands every line of the input, in order, to handle_line.
template <typename context>
void line_loop(text_stream& input, line_buffer& line, line_handler<context> handle_line, context& state) {
    std::span<const unsigned char> text;
    for (long line_number = 1; next_line_text(input, line, line_number, text); ++line_number) handle_line(state, text);
}
