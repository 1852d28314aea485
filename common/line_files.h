// The line-file frame shared by tabrix, tabmix-swap and tabmix-move: the
// opening sequence of the two files and the checked read of a line, over the
// text streams and the program's console and end. Its chief header: it brings
// the command words too.
#pragma once

#include <cstdint>
#include <span>

#include "command_words.h"
#include "program.h"
#include "text_stream.h"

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
line_files open_line_files_or_stop(const char* input_name, const char* output_name);

// Judges an opened output by its handle before a byte of it is emptied, and
// ends the program on a refusal: a disk file must not be the input (whatever
// its name became since the name check), nor the file behind a loop device in
// use, nor locked by another run. One that is not empty and lies on another
// device than the input, or either on an overlay, is read and must not hold
// the input's bytes: it may be the input seen through another mount. One that
// passes is locked for the run and emptied. Any other kind (a device, a FIFO)
// takes lines as it is.
void take_output_or_stop(text_stream& output, const char* output_name, const text_stream& input);

// Reads the next line through read_line_text and stops the program on a line
// too long for the buffer, a read error or a changed input. line_number names
// the line in the too-long message. text is the line without its LF, valid
// until the next read; checksum, when given, its line_checksum. False at the
// end of the input.
bool next_line_text_or_stop(text_stream& input, line_buffer& line, long line_number,
                            std::span<const unsigned char>& text, std::uint32_t* checksum = nullptr);
