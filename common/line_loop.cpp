#include "line_files.h"

namespace {

bool line_read(read_status status, const text_stream& input, long line_number) {
    switch (status) {
    case read_status::line:
        return true;
    case read_status::end:
        return false;
    case read_status::too_long:
        // Handing on a piece of the line would split it in the output.
        formatted_message("  too long line:%ld \n", line_number);
        end_program(error_status);
    case read_status::failed:
        formatted_message("  I/F=>%s read error \n", input.name);
        end_program(error_status);
    }
    return false;
}

}  // namespace

bool next_line(text_stream& input, line_buffer& line, long line_number) {
    return line_read(read_line(input, line), input, line_number);
}

bool next_line_text(text_stream& input, line_buffer& line, long line_number, std::span<const unsigned char>& text) {
    return line_read(read_line_text(input, line, text), input, line_number);
}

void line_loop(text_stream& input, line_buffer& line, line_handler handle_line) {
    std::span<const unsigned char> text;
    for (long line_number = 1; next_line_text(input, line, line_number, text); ++line_number) handle_line(text);
}
