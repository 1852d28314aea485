// The eql-name check and the opening sequence that every tool runs first.
#include "line_files.h"
#include "platform.h"

int compare_names(const char* first, const char* second) {
    auto* a = reinterpret_cast<const unsigned char*>(first);
    auto* b = reinterpret_cast<const unsigned char*>(second);
    for (;; ++a, ++b) {
        if (*a != *b) return *a > *b ? 1 : -1;
        if (*a == 0) return 0;
    }
}

void check_eql_names(const char* input_name, const char* output_name) {
    // Two spellings of one file would empty the input as surely as one name.
    if (compare_names(input_name, output_name) == 0 || platform::same_existing_file(input_name, output_name)) {
        message_line("  no good eql name");
        end_program(error_status);
    }
}

line_files open_line_files(const char* input_name, const char* output_name) {
    text_stream* input = open_input(input_name);
    if (input == nullptr) {
        formatted_message("  I/F=>%s not found ", input_name);
        end_program(error_status);
    }
    text_stream* output = open_output(output_name);
    if (output == nullptr) {
        formatted_message("  O/F=>%s can't open ", output_name);
        end_program(error_status);
    }
    return {input, output};
}
