#include "line_files.h"
#include "messages.h"

bool next_line(text_stream& input, line_buffer& line, long line_number) {
    switch (read_line(input, line)) {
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

void line_loop(text_stream& input, line_buffer& line, line_handler handle_line) {
    for (long line_number = 1; next_line(input, line, line_number); ++line_number) handle_line(line);
}

void report_changed_input(const text_stream& input) {
    // A size of 0 that gives bytes is no file at all, such as a /proc file
    // that makes up its bytes at every read.
    if (input.nothing_past_end && input.end == 0) stop_with(text::input_not_a_disk_file, input.name);
    stop_with(text::input_changed, input.name);
}
