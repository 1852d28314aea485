// The frame's opening sequence and the reading of the next line, which the
// line loop and the sort tool's input pass share.
#include "line_files.h"

#include <cstring>

#include "messages.h"
#include "platform.h"

line_files open_line_files_or_stop(const char* input_name, const char* output_name) {
    text_stream* input = stream_or_stop(open_input(input_name));
    if (input == nullptr) refuse_input(input_name);
    // A pipe or a device is read as it comes; a file of the kernel's own
    // gives bytes that its size does not tell, made anew at every read.
    if (platform::on_pseudo_file_system(input->handle)) stop_with(text::input_not_a_disk_file, input_name);
    file_identity at_open = stream_identity(*input);
    stop_if_console_is(at_open, text::input_is_standard_output, input_name);
    // Nothing past the size it had at the open is read: a disk file that ends
    // before it, or gives more, is not the file that was opened.
    if (at_open.kind == file_kind::disk_file) expect_end(*input, at_open.size);
    // Emptied only once the handle has been judged: the name may reach
    // another file now than at the name check, a link flipped to the input.
    text_stream* output = stream_or_stop(open_output_to_judge(output_name));
    // Held by the Windows shell's redirection, the console's file opens for
    // no other writer: its name tells it, and no refusal may land in it.
    if (output == nullptr) {
        stop_if_console_is(platform::identify_name(output_name), text::output_is_standard_output, output_name);
        refuse_output(output_name);
    }
    stop_if_console_is(stream_identity(*output), text::output_is_standard_output, output_name);
    console_checked();
    take_output_or_stop(*output, output_name, *input);
    return {input, output};
}

namespace {

enum class bytes_compared : unsigned char { different, same, unknown };

// Both files are read a block at a time from their starts, by offset, so the
// input's stream is left where it was.
constexpr std::size_t compared_block = std::size_t{64} * 1024;
unsigned char first_block[compared_block];
unsigned char second_block[compared_block];

// As many bytes at offset as the block holds, fewer only at the end of the
// file; -1 when the system refuses a read.
long read_block(int handle, unsigned char* into, std::uint64_t offset) {
    std::size_t filled = 0;
    while (filled < compared_block) {
        long got = platform::read_at(handle, into + filled, compared_block - filled, offset + filled);
        if (got < 0) return -1;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<long>(filled);
}

// Read to their ends, not to the sizes the files show: a size is a number
// like the others, and only the bytes read tell the file.
bytes_compared compare_bytes(int first, int second) {
    for (std::uint64_t offset = 0;; offset += compared_block) {
        long first_got = read_block(first, first_block, offset);
        long second_got = read_block(second, second_block, offset);
        if (first_got < 0 || second_got < 0) return bytes_compared::unknown;
        if (first_got != second_got || std::memcmp(first_block, second_block, static_cast<std::size_t>(first_got)) != 0)
            return bytes_compared::different;
        if (first_got < static_cast<long>(compared_block)) return bytes_compared::same;
    }
}

// Through an overlay, or from another device, one file may show another
// inode number, or the same number with other times (an overlay that copied
// up only the file's attributes): no number tells it, so what the two hold
// does. Different bytes are different files. The same bytes may be a copy of
// the input, refused as the input would be: a copy holds nothing the input
// does not, and telling it from the input would take a write to a file that
// may be the input.
void stop_if_output_holds_the_input(const text_stream& output, const char* output_name, const file_identity& found,
                                    const text_stream& input) {
    file_identity read = stream_identity(input);
    if (read.kind != file_kind::disk_file) return;
    if (found.device == read.device && !platform::on_overlay(output.handle) && !platform::on_overlay(input.handle))
        return;
    int again = platform::open_again_for_reading(output.handle);
    if (again < 0) refuse_output(output_name);
    bytes_compared compared = compare_bytes(input.handle, again);
    platform::close_handle(again);
    if (compared == bytes_compared::same) stop_with(text::eql_name);
    if (compared == bytes_compared::unknown) refuse_output(output_name);
}

}  // namespace

void take_output_or_stop(text_stream& output, const char* output_name, const text_stream& input) {
    file_identity found = stream_identity(output);
    // Emptying a device or a FIFO loses nothing, and many runs may write to
    // /dev/null at once.
    if (found.kind != file_kind::disk_file) return;
    if (same_file(found, stream_identity(input))) refuse_output(output_name);
    // A file system mounted from the output would be lost with its bytes.
    if (platform::backs_a_loop_device(output.handle)) refuse_output(output_name);
    // An empty output has nothing to lose, whatever file it is.
    if (found.size > 0) stop_if_output_holds_the_input(output, output_name, found, input);
    // Locked before it is emptied: a second run refuses it with its bytes.
    if (!lock_output(output)) refuse_output(output_name);
    // One already empty is left as it is: emptying it again would still set
    // its times, and an input that is that file through another mount would
    // then read as changed.
    if (stream_identity(output).size > 0 && !empty_output(output)) refuse_output(output_name);
}

bool next_line_text_or_stop(text_stream& input, line_buffer& line, long line_number,
                            std::span<const unsigned char>& text, std::uint32_t* checksum) {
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
        report_read_error(input.name);
    case read_status::changed:
        report_changed_input(input);
    }
    return false;
}
