#include "line_files.h"
#include "messages.h"

namespace {

bool line_read(read_status status, const text_stream& input, long line_number) {
    switch (status) {
    case read_status::line:
        return true;
    case read_status::end:
        return false;
    case read_status::too_long:
        // Handing on a piece of the line would split it in the output.
        stop_with(text::line_too_long, line_number);
    case read_status::failed:
        input_read_error(input.name);
    case read_status::changed:
        report_changed_input(input);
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

void report_changed_input(const text_stream& input) {
    // A size of 0 that gives bytes is no file at all, such as a /proc file
    // that makes up its bytes at every read.
    if (input.nothing_past_end && input.end == 0) stop_with(text::input_not_a_disk_file, input.name);
    stop_with(text::input_changed, input.name);
}
