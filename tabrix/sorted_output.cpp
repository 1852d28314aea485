// The sorted output pass: the input is opened again, the key entries are
// handed out in key order and each record's line is copied from its offset to
// the output, which start-up left empty. Then the final report.
#include "line_files.h"
#include "messages.h"
#include "platform.h"
#include "tabrix.h"

namespace {

// The lines are read back by offset, so they must be the lines the input pass
// keyed: the same file, the same size, the same modification time.
text_stream* reopen_input(const char* input_name) {
    // A FIFO put in the file's place would hang the open.
    platform::name_kind kind = platform::kind_of_name(input_name);
    if (kind == platform::name_kind::other) stop_with(text::input_changed, input_name);
    text_stream* input =
        kind == platform::name_kind::disk_file ? open_input(input_name, input_access::positioned) : nullptr;
    if (input == nullptr) refuse_input(input_name);
    if (!(stream_identity(*input) == store.input_identity)) stop_with(text::input_changed, input_name);
    return input;
}

long slot_record(std::uint32_t slot) {
    const unsigned char* entry = key_slot(slot);
    return static_cast<long>(entry[store.key_length]) << 8 | entry[store.key_length + 1];
}
long root_record() { return slot_record(1); }

// Copies the record's line from its offset, written with CR LF.
void write_record(text_stream& input, text_stream& output, long record_number, const char* input_name) {
    set_position(input, store.offset_table[record_number]);
    // The file is the one that was read, so only a change while this pass runs
    // can leave the line missing.
    if (!next_line(input, record_line, record_number)) stop_with(text::input_changed, input_name);
    if (!write_line(output, record_line.text())) report_write_failure();
}

}  // namespace

void write_sorted_output(const sort_settings& settings) {
    text_stream* input = reopen_input(settings.input_name);
    // Opened only after the input has passed its check, so a changed input
    // leaves the output untouched.
    text_stream* output = open_append(settings.output_name);
    if (output == nullptr) refuse_output(settings.output_name);

    build_heap(store.record_count);
    long output_count = 0;
    for (std::uint32_t m = store.record_count; m > 1; --m) {
        // The next entry is found before this line is copied, so that its line
        // is on its way from memory while this one is written.
        long record_number = root_record();
        remove_root(m);
        hint_next_read(*input, store.offset_table[root_record()]);
        // The entry after that is one of the root's children: fetch their offsets.
        if (m > 3) {
            __builtin_prefetch(&store.offset_table[slot_record(2)]);
            __builtin_prefetch(&store.offset_table[slot_record(3)]);
        }
        write_record(*input, *output, record_number, settings.input_name);
        ++output_count;
        if (take_key_press()) {
            platform::clock_time now = platform::time_of_day();
            formatted_message(text::output_progress, now.hour, now.minute, now.second, output_count);
        }
    }
    write_record(*input, *output, root_record(), settings.input_name);
    close_stream(*input);
    // The close writes the last buffered lines; a full disk can show only here.
    if (!close_stream(*output)) report_write_failure();
    ++output_count;

    platform::clock_time now = platform::time_of_day();
    formatted_message(text::records_sorted, output_count, now.hour, now.minute, now.second);
}
