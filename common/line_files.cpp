// The frame's opening sequence and the reading of the next line, which the
// line loop and the sort tool's input pass share.
#include "line_files.h"

#include "messages.h"

line_files open_line_files(const char* input_name, const char* output_name) {
    text_stream* input = open_input(input_name);
    if (input == nullptr) refuse_input(input_name);
    text_stream* output = open_output(output_name);
    if (output == nullptr) refuse_output(output_name);
    return {input, output};
}

bool next_line_text(text_stream& input, line_buffer& line, long line_number, std::span<const unsigned char>& text) {
    switch (read_line_text(input, line, text)) {
    case read_status::line:
        return true;
    case read_status::end:
        return false;
    case read_status::too_long:
        // Handing on a piece of the line would split it in the output.
        stop_if_changed(input);
        stop_with(text::line_too_long, line_number);
    case read_status::failed:
        input_read_error(input.name);
    case read_status::changed:
        report_changed_input(input);
    }
    return false;
}
