// The sorted output pass: the input is opened again, the key entries are
// handed out in key order and each record's line is copied from its offset to
// the output, which start-up left empty. Then the final report.
//
// Every line copied must be the line the input pass keyed: it must end where
// the input pass found it ending and have the checksum its text had then, so
// that an accidental change of a line shows (a forged one, made to keep its
// checksum, cannot); and the input must still be the file the input pass
// opened, as large.
#include "line_checksum.h"
#include "line_files.h"
#include "messages.h"
#include "platform.h"
#include "tabrix.h"
#include "test_seams.h"

namespace {

// The lines are read back by offset, so they must come from the file the
// input pass keyed: another file renamed into its place since is refused
// here. Only the bytes up to the end of the last keyed line are mapped or
// read: whatever follows a Ctrl-Z stays untouched.
text_stream* reopen_input_or_stop(const char* input_name, const sort_run& run) {
    text_stream* input =
        stream_or_stop(open_input_up_to(input_name, input_access::positioned, run.offset_table[run.record_count + 1]));
    if (input == nullptr) refuse_input(input_name);
    if (!same_file_and_size(stream_identity(*input), run.input_identity)) report_changed_input(*input);
    return input;
}

// Judged by the handle that the open gave: a link or another run's file put in
// the output's place since start-up is refused before a line goes to it. The
// file locked at start-up is still locked; a new one in its place (the first
// was removed) takes the lock in its turn.
text_stream* reopen_output_or_stop(const char* output_name, const file_identity& created, const file_identity& input) {
    text_stream* output = stream_or_stop(open_append_at_once(output_name));
    if (output == nullptr || !reopened_output_may_take_lines(stream_identity(*output), created, input))
        refuse_output(output_name);
    file_identity reopened = stream_identity(*output);
    if (reopened.kind == file_kind::disk_file && !same_file(reopened, created) && !lock_output(*output))
        refuse_output(output_name);
    return output;
}

// Entries are handed out a batch at a time into the slots the heap gives up,
// ahead of the copying: the heap steps of a batch run back to back, and the
// copying goes down a list known in advance, each record's offset and
// checksum fetched offset_look_ahead records before its line is copied and
// its line line_look_ahead records before, so that a copy seldom waits on
// memory. Batches of 32 to 1024 entries copy alike; 64 keeps the output close
// behind the heap.
constexpr std::uint32_t hand_out_batch = 64;
constexpr std::uint32_t offset_look_ahead = 16;
constexpr std::uint32_t line_look_ahead = 4;

// Only a hint, which changes nothing: a read of the mapped bytes from offset
// up to end is coming, and they start to be fetched, so that lines read in a
// random order do not each wait for memory in turn.
void hint_next_read(std::span<const unsigned char> mapped, std::uint64_t offset, std::uint64_t end) {
    if (offset >= mapped.size()) return;
    if (end > mapped.size()) end = mapped.size();
    // Every cache line of it: the fetches then overlap, rather than each
    // waiting for the page walk of the one before.
    // The mapping starts on a page, so offsets of 64 start cache lines.
    const unsigned char* at = mapped.data() + (offset & ~std::uint64_t{63});
    const unsigned char* last = mapped.data() + end;
    for (; at < last; at += 64) prefetch(at);
}

// Copies the record's line from its offset, written with CR LF, once it has
// proved to be the line the input pass read.
void write_record_or_stop(sort_run& run, text_stream& input, std::span<const unsigned char> mapped, text_stream& output,
                          std::uint32_t record_number) {
    std::uint64_t start = run.offset_table[record_number];
    std::uint64_t end = run.offset_table[record_number + 1];
    // Most lines need no change: copied straight into the output buffer, and
    // counted as written once checked.
    unsigned char* to =
        end - start <= line_buffer_size ? output_room(output, static_cast<std::size_t>(end - start) + 1) : nullptr;
    if (to != nullptr) {
        if (auto copied = copy_plain_line(mapped, start, end, to)) {
            if (copied->checksum != run.line_checksums[record_number]) report_changed_input(input);
            output_used(output, copied->length + 2);
            return;
        }
    }
    set_position(input, start);
    read_status status = read_line(input, run.line);
    if (status == read_status::failed) report_read_error(input.name);
    if (status != read_status::line || stream_position(input) != end ||
        line_checksum(run.line.bytes, run.line.length - 1) != run.line_checksums[record_number])
        report_changed_input(input);
    if (!write_line(output, run.line.text())) report_write_failure();
}

}  // namespace

std::optional<copied_line> copy_plain_line(std::span<const unsigned char> mapped, std::uint64_t start,
                                           std::uint64_t end, unsigned char* to) {
    if (start >= end || end > mapped.size()) return std::nullopt;
    const unsigned char* from = mapped.data() + start;
    std::size_t size = static_cast<std::size_t>(end - start);
    // The line end the bytes end in, if they are a plain line: then the text
    // before it holds no CR, LF or Ctrl-Z, which the copy checks.
    std::size_t length = size >= 2 && from[size - 2] == carriage_return ? size - 2 : size - 1;
    if (plain_line_end(from, from + length, from + size) != size - length) return std::nullopt;
    std::uint32_t checksum = 0;
    if (!copy_plain_text(from, length, to, checksum)) return std::nullopt;
    to[length] = carriage_return;
    to[length + 1] = line_feed;
    return copied_line{length, checksum};
}

void write_sorted_output_or_stop(const sort_settings& settings, sort_run& run) {
    run_test_seam(seam_moment::between_passes);
    text_stream* input = reopen_input_or_stop(settings.input_name, run);
    run_test_seam(seam_moment::before_output_reopen);
    // Opened only after the input has passed its check, so a changed input
    // leaves the output untouched.
    text_stream* output = reopen_output_or_stop(settings.output_name, settings.output_identity, run.input_identity);
    run_test_seam(seam_moment::output_reopened);
    // The input's mapping stays as it is for the whole pass: read once.
    const std::span<const unsigned char> mapped = mapped_bytes(*input);

    build_heap(run, run.record_count);
    long output_count = 0;
    // The n-th entry handed out lies in slot record_count - n + 1, so the
    // copying goes down the slots behind the hand-out. Slots from heap_size + 1
    // up to slot are handed out and not yet written: the hand-out runs a batch
    // ahead whenever fewer than the look-ahead are left.
    std::uint32_t heap_size = run.record_count;
    for (std::uint32_t slot = run.record_count; slot >= 1; --slot) {
        if (slot - heap_size <= offset_look_ahead) hand_out_entries(run, heap_size, hand_out_batch);
        if (slot - heap_size > offset_look_ahead) {
            std::uint32_t later = slot_record(run, slot - offset_look_ahead);
            prefetch(&run.offset_table[later]);
            prefetch(&run.line_checksums[later]);
        }
        if (slot - heap_size > line_look_ahead) {
            std::uint32_t later = slot_record(run, slot - line_look_ahead);
            hint_next_read(mapped, run.offset_table[later], run.offset_table[later + 1]);
        }
        write_record_or_stop(run, *input, mapped, *output, slot_record(run, slot));
        ++output_count;
        run_test_seam(seam_moment::output_line, output_count);
        // A key pressed while the last record is written is left unanswered.
        if (slot > 1 && take_key_press()) {
            platform::clock_time now = platform::time_of_day();
            formatted_message(text::output_progress, now.hour, now.minute, now.second, output_count);
        }
    }
    // Cut or grown while its lines were copied: not the file that was sorted.
    if (!same_file_and_size(stream_identity(*input), run.input_identity)) report_changed_input(*input);
    close_stream(*input);
    // The last buffered lines; a full disk can show only here.
    if (!write_out_stream(*output)) report_write_failure();
    // Another run that empties the same name mid-way leaves a file that lacks
    // lines this run wrote: it is no longer this run's output.
    file_identity written = stream_identity(*output);
    if (written.kind == file_kind::disk_file && written.size != output->written) refuse_output(settings.output_name);
    if (!close_stream(*output)) report_write_failure();

    platform::clock_time now = platform::time_of_day();
    formatted_message(text::records_sorted, output_count, now.hour, now.minute, now.second);
}
