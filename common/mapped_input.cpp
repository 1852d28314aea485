// The mapped input: a disk input read in order through a read-only mapping,
// the mapping kept for the positioned reads of the same file that follow, and
// what a lost page of a mapping means.
#include "mapped_input.h"

#include "byte_scans.h"
#include "platform.h"
#include "program.h"
#include "stream_internal.h"

namespace {

// The mapping an input is read through in order, kept past its close: the
// positioned reads of the same file that follow find its pages mapped already,
// rather than mapping and filling in the file once more. It is the same file
// only while kind, device, inode, size and times are all as they were when it
// was mapped. This file alone makes, hands out and unmaps it.
struct kept_mapping {
    const unsigned char* bytes;
    std::uint64_t length;
    file_identity identity;
};
kept_mapping kept;

// A mapped input lost pages under the reader: the file has been cut, or, when
// it still holds every mapped byte, the system could not read them.
void on_lost_input() {
    for (const text_stream& stream : stream_slots()) {
        if (!stream.in_use || !stream.mapped) continue;
        if (platform::identify(stream.handle).size >= stream.window_length) input_read_error(stream.name);
        report_changed_input(stream);
    }
    // No mapped input is open: the page was not an input's.
    end_program(error_status);
}

void read_through(text_stream& stream, const unsigned char* bytes, std::uint64_t length) {
    stream.window = bytes;
    stream.window_length = length;
    stream.mapped = true;
}

}  // namespace

void run_reading_mapped_inputs(void (*passes)(void*), void* context) {
    platform::run_reading_mappings(passes, context, on_lost_input);
}

void read_through_mapping(text_stream& stream) {
    if (stream.mapped || stream_position(stream) != 0 || stream.window_length != 0 || stream.end == whole_file) return;
    std::uint64_t length = 0;
    const unsigned char* bytes = platform::map_file(stream.handle, stream.end, length, false);
    if (bytes == nullptr) return;
    if (kept.bytes != nullptr) platform::unmap(kept.bytes, kept.length);
    kept = {bytes, length, platform::identify(stream.handle)};
    read_through(stream, bytes, length);
}

bool map_positioned_input(text_stream& stream) {
    std::uint64_t length = 0;
    const unsigned char* bytes = nullptr;
    if (kept.bytes != nullptr && platform::identify(stream.handle) == kept.identity) {
        bytes = kept.bytes;
        length = kept.length < stream.end ? kept.length : stream.end;
    } else {
        bytes = platform::map_file(stream.handle, stream.end, length, true);
    }
    if (bytes == nullptr) return false;
    read_through(stream, bytes, length);
    return true;
}

bool refill_mapped(text_stream& stream) {
    if (!stream.nothing_past_end) {
        stream.at_end = true;
        return false;
    }
    // A file cut since its size was taken: the mapping was made short of the
    // bound, or the cut left it reading NUL bytes where the file's end was.
    if (stream.window_length < stream.end || platform::identify(stream.handle).size < stream.end) {
        stream.changed = true;
        stream.at_end = true;
        return false;
    }
    return probe_past_end(stream);
}

void release_mapping(text_stream& stream) {
    if (stream.window != kept.bytes) platform::unmap(stream.window, stream.window_length);
}

std::optional<copied_line> copy_plain_line(const text_stream& stream, std::uint64_t start, std::uint64_t end,
                                           unsigned char* to) {
    if (!stream.mapped || start >= end || end > stream.window_length) return std::nullopt;
    const unsigned char* from = stream.window + start;
    std::size_t size = static_cast<std::size_t>(end - start);
    if (from[size - 1] != line_feed) return std::nullopt;
    std::size_t length = size - 1;
    if (length > 0 && from[length - 1] == carriage_return) --length;
    // A line read_line would change or stop in has a CR, LF or Ctrl-Z before
    // its line end.
    std::uint32_t checksum = 0;
    if (length > max_line_text || !copy_plain_text(from, length, to, checksum)) return std::nullopt;
    to[length] = carriage_return;
    to[length + 1] = line_feed;
    return copied_line{length, checksum};
}

void hint_next_read(const text_stream& stream, std::uint64_t offset, std::uint64_t end) {
    if (!stream.mapped || offset >= stream.window_length) return;
    if (end > stream.window_length) end = stream.window_length;
    // Every cache line of it: the fetches then overlap, rather than each
    // waiting for the page walk of the one before.
    // The mapping starts on a page, so offsets of 64 start cache lines.
    const unsigned char* at = stream.window + (offset & ~std::uint64_t{63});
    const unsigned char* last = stream.window + end;
    for (; at < last; at += 64) __builtin_prefetch(at);
}
