// The frame's opening sequence and the reading of the next line, which the
// line loop and the sort tool's input pass share.
#include "line_files.h"

#include "messages.h"
#include "platform.h"

line_files open_line_files(const char* input_name, const char* output_name) {
    text_stream* input = open_input(input_name);
    if (input == nullptr) refuse_input(input_name);
    // A pipe or a device is read as it comes; a file of the kernel's own
    // gives bytes that its size does not tell, made anew at every read.
    if (platform::on_pseudo_file_system(input->handle)) stop_with(text::input_not_a_disk_file, input_name);
    file_identity at_open = stream_identity(*input);
    refuse_console_file(at_open, text::input_is_standard_output, input_name);
    // Nothing past the size it had at the open is read: a disk file that ends
    // before it, or gives more, is not the file that was opened.
    if (at_open.kind == file_kind::disk_file) expect_end(*input, at_open.size);
    // Emptied only once the handle has been judged: the name may reach
    // another file now than at the name check, a link flipped to the input.
    text_stream* output = open_output_to_judge(output_name);
    // Held by the Windows shell's redirection, the console's file opens for
    // no other writer: its name tells it, and no refusal may land in it.
    if (output == nullptr) {
        refuse_console_file(platform::identify_name(output_name), text::output_is_standard_output, output_name);
        refuse_output(output_name);
    }
    refuse_console_file(stream_identity(*output), text::output_is_standard_output, output_name);
    console_checked();
    take_output(*output, output_name, at_open);
    return {input, output};
}

void take_output(text_stream& output, const char* output_name, const file_identity& input) {
    file_identity found = stream_identity(output);
    // Emptying a device or a FIFO loses nothing, and many runs may write to
    // /dev/null at once.
    if (found.kind != file_kind::disk_file) return;
    if (same_file(found, input)) refuse_output(output_name);
    // An empty output has nothing to lose, whatever file it is.
    if (found.size > 0 && same_file_through_another_mount(found, input)) stop_with(text::eql_name);
    // Locked before it is emptied: a second run refuses it with its bytes.
    if (!lock_output(output) || !empty_output(output)) refuse_output(output_name);
}

bool next_line_text(text_stream& input, line_buffer& line, long line_number, std::span<const unsigned char>& text,
                    std::uint32_t* checksum) {
    switch (read_line_text(input, line, text, checksum)) {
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
