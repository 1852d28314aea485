// Text streams with the DOS conventions: on input CR is dropped wherever it
// stands and Ctrl-Z ends the file; on output every LF becomes CR LF.
#include <cstring>

#include "frame_internal.h"
#include "line_files.h"
#include "platform.h"

namespace {

// Few files are open at once, so streams and their buffers are a fixed table:
// nothing to allocate, and end_program can find every open stream.
text_stream stream_table[max_open_streams];
unsigned char stream_buffers[max_open_streams][stream_buffer_size];

// Positioned reads without a mapping fetch about one line at a time.
constexpr std::size_t positioned_refill_size = 4096;

text_stream* take_stream(int handle, stream_mode mode, const char* name) {
    for (std::size_t slot = 0; slot < max_open_streams; ++slot) {
        text_stream& stream = stream_table[slot];
        if (stream.in_use) continue;
        stream = {};
        stream.in_use = true;
        stream.mode = mode;
        stream.handle = handle;
        stream.name = name;
        stream.buffer = stream_buffers[slot];
        stream.refill_size = stream_buffer_size;
        return &stream;
    }
    platform::close_handle(handle);
    return nullptr;
}

text_stream* open_for_writing(const char* name, stream_mode mode) {
    int handle = platform::open_for_writing(name, mode == stream_mode::append);
    if (handle < 0) return nullptr;
    return take_stream(handle, mode, name);
}

// Sets the end or error condition when no more bytes come.
bool refill(text_stream& stream) {
    if (stream.mapped) {
        stream.at_end = true;
        return false;
    }
    stream.window_offset += stream.window_length;
    stream.window_length = 0;
    stream.next = 0;
    long got = platform::read_at(stream.handle, stream.buffer, stream.refill_size, stream.window_offset);
    if (got < 0) {
        stream.failed = true;
        return false;
    }
    if (got == 0) {
        stream.at_end = true;
        return false;
    }
    stream.window = stream.buffer;
    stream.window_length = static_cast<std::size_t>(got);
    return true;
}

const unsigned char* first_special(const unsigned char* from, std::size_t size) {
    auto* cr = static_cast<const unsigned char*>(std::memchr(from, carriage_return, size));
    if (cr != nullptr) size = static_cast<std::size_t>(cr - from);
    auto* mark = static_cast<const unsigned char*>(std::memchr(from, end_of_file_mark, size));
    return mark != nullptr ? mark : cr;
}

// A failed write-out leaves the stream failed for good: the error condition
// when the system refused, the end condition when the disk took fewer bytes.
bool write_out(text_stream& stream) {
    if (stream.buffer_fill == 0) return true;
    long put = platform::write_all(stream.handle, stream.buffer, stream.buffer_fill);
    std::size_t asked = stream.buffer_fill;
    stream.buffer_fill = 0;
    if (put < 0) stream.failed = true;
    else if (static_cast<std::size_t>(put) < asked) stream.at_end = true;
    return !stream.failed && !stream.at_end;
}

bool put_bytes(text_stream& stream, const unsigned char* from, std::size_t size) {
    while (size > 0) {
        if (stream.buffer_fill == stream_buffer_size && !write_out(stream)) return false;
        std::size_t room = stream_buffer_size - stream.buffer_fill;
        std::size_t part = size < room ? size : room;
        std::memcpy(stream.buffer + stream.buffer_fill, from, part);
        stream.buffer_fill += part;
        from += part;
        size -= part;
    }
    return true;
}

void on_lost_input() {
    for (const text_stream& stream : stream_table) {
        if (stream.in_use && stream.mapped) {
            formatted_message("  I/F=>%s read error \n", stream.name);
            end_program(error_status);
        }
    }
}

}  // namespace

text_stream* open_input(const char* name, input_access access) {
    int handle = platform::open_for_reading(name);
    if (handle < 0) return nullptr;
    text_stream* stream = take_stream(handle, stream_mode::input, name);
    if (stream == nullptr || access == input_access::sequential) return stream;
    std::uint64_t length = 0;
    const unsigned char* bytes = platform::map_whole_file(handle, length);
    if (bytes != nullptr) {
        platform::stop_on_lost_mapping(on_lost_input);
        stream->window = bytes;
        stream->window_length = length;
        stream->mapped = true;
    } else {
        stream->refill_size = positioned_refill_size;
    }
    return stream;
}

text_stream* open_output(const char* name) { return open_for_writing(name, stream_mode::output); }

text_stream* open_append(const char* name) { return open_for_writing(name, stream_mode::append); }

read_status read_line(text_stream& stream, line_buffer& line) {
    std::size_t stored = 0;
    bool complete = false;
    while (stored < max_line_read && !stream.at_end && !stream.failed) {
        if (stream.next >= stream.window_length && !refill(stream)) break;
        const unsigned char* from = stream.window + stream.next;
        std::size_t size = stream.window_length - stream.next;
        if (size > max_line_read - stored) size = max_line_read - stored;
        auto* lf = static_cast<const unsigned char*>(std::memchr(from, line_feed, size));
        if (lf != nullptr) size = static_cast<std::size_t>(lf - from) + 1;
        const unsigned char* special = first_special(from, size);
        if (special != nullptr) size = static_cast<std::size_t>(special - from);
        std::memcpy(line.bytes + stored, from, size);
        stored += size;
        stream.next += size;
        if (special != nullptr) {
            ++stream.next;  // a CR is dropped and the scan goes on
            if (*special == end_of_file_mark) stream.at_end = true;
        } else if (lf != nullptr) {
            complete = true;
            break;
        }
    }
    line.length = stored;
    line.bytes[stored] = 0;
    if (stream.failed) return read_status::failed;
    if (complete) return read_status::line;
    if (stored == max_line_read) return read_status::too_long;
    if (stored == 0) return read_status::end;
    // A last line that the end cut off before its LF is still a line.
    line.bytes[stored] = line_feed;
    line.length = stored + 1;
    line.bytes[stored + 1] = 0;
    return read_status::line;
}

bool write_text(text_stream& stream, std::span<const unsigned char> text) {
    if (stream.failed || stream.at_end) return false;
    static constexpr unsigned char line_end[] = {carriage_return, line_feed};
    const unsigned char* from = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        auto* lf = static_cast<const unsigned char*>(std::memchr(from, line_feed, size));
        std::size_t part = lf != nullptr ? static_cast<std::size_t>(lf - from) : size;
        if (!put_bytes(stream, from, part)) return false;
        if (lf == nullptr) break;
        if (!put_bytes(stream, line_end, sizeof line_end)) return false;
        from += part + 1;
        size -= part + 1;
    }
    return !stream.failed && !stream.at_end;
}

bool write_text(text_stream& stream, std::string_view text) {
    return write_text(stream, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

std::uint64_t stream_position(const text_stream& stream) { return stream.window_offset + stream.next; }

bool set_position(text_stream& stream, std::uint64_t offset) {
    stream.at_end = false;
    stream.failed = false;
    if (stream.mapped) {
        stream.next = offset < stream.window_length ? static_cast<std::size_t>(offset) : stream.window_length;
    } else if (offset >= stream.window_offset && offset < stream.window_offset + stream.window_length) {
        // The bytes are already here and a file that is only read holds them still.
        stream.next = static_cast<std::size_t>(offset - stream.window_offset);
    } else {
        stream.window_offset = offset;
        stream.window_length = 0;
        stream.next = 0;
    }
    return true;
}

bool close_stream(text_stream& stream) {
    bool ok = true;
    if (stream.mode != stream_mode::input) ok = write_out(stream) && !stream.failed && !stream.at_end;
    if (stream.mapped) platform::unmap(stream.window, stream.window_length);
    if (!platform::close_handle(stream.handle)) ok = false;
    stream.in_use = false;
    return ok;
}

file_identity stream_identity(const text_stream& stream) { return platform::identify(stream.handle); }

void close_all_streams() {
    for (text_stream& stream : stream_table) {
        if (stream.in_use) close_stream(stream);
    }
}
