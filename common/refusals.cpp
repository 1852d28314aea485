// The refusals that more than one place gives: a file that cannot be opened
// or read, an output that stopped taking bytes, an input that changed or
// lost a mapped page under the reader.
#include "messages.h"
#include "platform.h"
#include "program.h"

void refuse_input(const char* name) { stop_with(text::input_not_found, name); }

void refuse_output(const char* name) { stop_with(text::output_cannot_open, name); }

void input_read_error(const char* name) { stop_with(text::input_read_error, name); }

void report_write_failure() {
    formatted_message("%s", as_console_shows(text::write_failure, text::write_failure_utf8));
    stop_with(text::write_failure_hint);
}

namespace {
const char* input_change_text = text::input_changed;
}  // namespace

void name_input_changes(const char* format) { input_change_text = format; }

void report_changed_input(const text_stream& input) {
    // A size of 0 that gives bytes is no file at all, such as a file that
    // makes up its bytes at every read on a file system not known as such.
    if (input.nothing_past_end && input.end == 0) stop_with(text::input_not_a_disk_file, input.name);
    stop_with(input_change_text, input.name);
}

void stop_if_changed(const text_stream& input) {
    if (!still_as_bounded(input)) report_changed_input(input);
}

namespace {

// A mapped input lost pages under the reader: the file has been cut, or, when
// it still holds every mapped byte, the system could not read them.
void on_lost_input() {
    if (const text_stream* stream = open_mapped_input()) {
        if (platform::identify(stream->handle).size >= stream->window_length) input_read_error(stream->name);
        report_changed_input(*stream);
    }
    // No mapped input is open: the page was not an input's.
    end_program(error_status);
}

}  // namespace

void run_reading_mapped_inputs(void (*passes)(void*), void* context) {
    platform::run_reading_mappings(passes, context, on_lost_input);
}
