// The refusals that more than one place gives: a file that cannot be opened
// or read, and an output that stopped taking bytes.
#include "line_files.h"
#include "messages.h"

void refuse_input(const char* name) { stop_with(text::input_not_found, name); }

void refuse_output(const char* name) { stop_with(text::output_cannot_open, name); }

void input_read_error(const char* name) { stop_with(text::input_read_error, name); }

void report_write_failure() {
    formatted_message(text::write_failure);
    stop_with(text::write_failure_hint);
}
