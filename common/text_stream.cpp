// Text streams with the DOS conventions: on input CR is dropped wherever it
// stands and Ctrl-Z ends the file; on output every LF becomes CR LF. The one
// owner of every stream's cursor and window, mapped or read: the readers
// elsewhere look at the window through a read-only view.
#include "text_stream.h"

#include <cstring>

#include "line_checksum.h"
#include "platform.h"

namespace {

// Few files are open at once, so streams and their buffers are a fixed table:
// close_all_streams can find every open stream. A slot's buffer is taken at
// its first open, before the file is opened: an open with too little memory
// for it says so to its caller, and an output it cannot have is neither
// created nor emptied.
// The buffer is kept for the slot's later opens, so the sort tool's second
// pass needs no memory beyond what its store left.
text_stream stream_table[max_open_streams];
unsigned char* stream_buffers[max_open_streams];
std::size_t buffer_size_taken = stream_buffer_size;

// The bound of a stream that may read to the file's end, wherever it lies.
constexpr std::uint64_t whole_file = UINT64_MAX;

// Positioned reads without a mapping fetch about one line at a time.
constexpr std::size_t positioned_refill_size = 4096;

// A free slot with its buffer, or max_open_streams when there is no memory
// for one.
std::size_t free_slot() {
    std::size_t slot = 0;
    while (slot < max_open_streams && stream_table[slot].in_use) ++slot;
    // The tools never open more at once.
    if (slot == max_open_streams) return max_open_streams;
    if (stream_buffers[slot] == nullptr)
        stream_buffers[slot] = static_cast<unsigned char*>(platform::allocate_block(buffer_size_taken));
    if (stream_buffers[slot] == nullptr) return max_open_streams;
    return slot;
}

constexpr opened_stream no_memory_for_stream{nullptr, true};
constexpr opened_stream file_not_opened{nullptr, false};

text_stream* take_stream(std::size_t slot, int handle, stream_mode mode, const char* name) {
    text_stream& stream = stream_table[slot];
    stream = {};
    stream.in_use = true;
    stream.mode = mode;
    stream.handle = handle;
    stream.name = name;
    stream.buffer = stream_buffers[slot];
    stream.buffer_size = buffer_size_taken;
    stream.refill_size = buffer_size_taken;
    stream.end = whole_file;
    return &stream;
}

// Whether an open waits for a FIFO's other end, as any open does, or fails at
// once.
enum class open_wait : unsigned char { waiting, at_once };

opened_stream open_writing_stream(const char* name, platform::write_open how, open_wait wait) {
    std::size_t slot = free_slot();
    if (slot == max_open_streams) return no_memory_for_stream;
    int handle = wait == open_wait::at_once ? platform::open_for_writing_at_once(name, how)
                                            : platform::open_for_writing(name, how);
    if (handle < 0) return file_not_opened;
    return {take_stream(slot, handle, how == platform::write_open::appended ? stream_mode::append : stream_mode::output,
                        name),
            false};
}

// At the bound: a stream that must end there asks for one byte more, which
// only an input that has grown, or gives its bytes anew, can have. Sets the
// end condition and returns false.
bool probe_past_end(text_stream& stream) {
    if (stream.nothing_past_end) {
        unsigned char extra = 0;
        long got = platform::read_at(stream.handle, &extra, 1, stream.end);
        if (got < 0) stream.failed = true;
        if (got > 0) stream.changed = true;
    }
    stream.at_end = true;
    return false;
}

// The mapping an input is read through in order, kept past its close: the
// positioned reads of the same file that follow find its pages mapped already,
// rather than mapping and filling in the file once more. It is the same file
// only while kind, device, inode, size and times are all as they were when it
// was mapped. Only the functions below make, hand out and unmap it.
struct kept_mapping {
    const unsigned char* bytes;
    std::uint64_t length;
    file_identity identity;
};
kept_mapping kept;

void read_through(text_stream& stream, const unsigned char* bytes, std::uint64_t length) {
    stream.window = bytes;
    stream.window_length = length;
    stream.mapped = true;
}

// A positioned input's window is a mapping where one can be had, taken over
// from the in-order pass over the same file when that one is still the file.
bool map_positioned_input(text_stream& stream) {
    std::uint64_t length = 0;
    const unsigned char* bytes = nullptr;
    if (kept.bytes != nullptr && platform::identify(stream.handle) == kept.identity) {
        bytes = kept.bytes;
        length = kept.length < stream.end ? kept.length : stream.end;
    } else {
        bytes = platform::map_for_scattered_reads(stream.handle, stream.end, length);
    }
    if (bytes == nullptr) return false;
    read_through(stream, bytes, length);
    return true;
}

// A mapped window holds every byte up to the bound: past it, only the bound
// is checked.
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

// A stream's mapping goes at its close unless it is the one kept.
void release_mapping(text_stream& stream) {
    if (stream.window != kept.bytes) platform::unmap(stream.window, stream.window_length);
}

// Sets the end or error condition when no more bytes come.
bool refill(text_stream& stream) {
    if (stream.mapped) return refill_mapped(stream);
    stream.window_offset += stream.window_length;
    stream.window_length = 0;
    stream.next = 0;
    if (stream.window_offset >= stream.end) return probe_past_end(stream);
    std::size_t size = stream.refill_size;
    if (stream.end - stream.window_offset < size) size = static_cast<std::size_t>(stream.end - stream.window_offset);
    long got = platform::read_at(stream.handle, stream.buffer, size, stream.window_offset);
    if (got < 0) {
        stream.failed = true;
        return false;
    }
    if (got == 0) {
        // Short of the size the input had: it has been cut since.
        if (stream.nothing_past_end) stream.changed = true;
        stream.at_end = true;
        return false;
    }
    stream.window = stream.buffer;
    stream.window_length = static_cast<std::size_t>(got);
    return true;
}

bool write_refused(const text_stream& stream) { return stream.failed || stream.disk_full; }

// A failed write-out leaves the stream failed for good: the error condition
// when the system refused, the disk-full condition when it took fewer bytes.
bool write_out(text_stream& stream) {
    if (stream.buffer_fill == 0) return true;
    long put = platform::write_all(stream.handle, stream.buffer, stream.buffer_fill);
    std::size_t asked = stream.buffer_fill;
    stream.buffer_fill = 0;
    if (put < 0) stream.failed = true;
    else stream.written += static_cast<std::uint64_t>(put);
    if (put >= 0 && static_cast<std::size_t>(put) < asked) stream.disk_full = true;
    return !write_refused(stream);
}

bool put_bytes(text_stream& stream, const unsigned char* from, std::size_t size) {
    while (size > 0) {
        if (stream.buffer_fill == stream.buffer_size && !write_out(stream)) return false;
        std::size_t room = stream.buffer_size - stream.buffer_fill;
        std::size_t part = size < room ? size : room;
        std::memcpy(stream.buffer + stream.buffer_fill, from, part);
        stream.buffer_fill += part;
        from += part;
        size -= part;
    }
    return true;
}

opened_stream open_reading_stream(const char* name, input_access access, std::uint64_t end, std::size_t read_size) {
    std::size_t slot = free_slot();
    if (slot == max_open_streams) return no_memory_for_stream;
    int handle = access == input_access::sequential ? platform::open_for_reading(name)
                                                    : platform::open_for_reading_at_once(name);
    if (handle < 0) return file_not_opened;
    // Read as a file, a directory gives only errors.
    if (access == input_access::sequential && platform::identify(handle).kind == file_kind::directory) {
        platform::close_handle(handle);
        return file_not_opened;
    }
    text_stream* stream = take_stream(slot, handle, stream_mode::input, name);
    stream->end = end;
    if (read_size != 0 && read_size < stream->buffer_size) stream->refill_size = read_size;
    if (access == input_access::positioned && !map_positioned_input(*stream) &&
        stream->refill_size > positioned_refill_size)
        stream->refill_size = positioned_refill_size;
    return {stream, false};
}

}  // namespace

void use_stream_buffers(std::size_t size) { buffer_size_taken = size; }

opened_stream open_input(const char* name, input_access access) {
    return open_reading_stream(name, access, whole_file, 0);
}

opened_stream open_input_up_to(const char* name, input_access access, std::uint64_t end) {
    return open_reading_stream(name, access, end, 0);
}

opened_stream open_input_in_small_reads(const char* name, std::size_t read_size) {
    return open_reading_stream(name, input_access::sequential, whole_file, read_size);
}

void expect_end(text_stream& stream, std::uint64_t end) {
    stream.end = end;
    stream.nothing_past_end = true;
    stream.bound_identity = platform::identify(stream.handle);
}

bool still_as_bounded(const text_stream& stream) {
    return !stream.nothing_past_end || platform::identify(stream.handle) == stream.bound_identity;
}

opened_stream open_output(const char* name) {
    return open_writing_stream(name, platform::write_open::emptied, open_wait::waiting);
}

opened_stream open_output_to_judge(const char* name) {
    return open_writing_stream(name, platform::write_open::kept, open_wait::waiting);
}

opened_stream open_output_to_judge_at_once(const char* name) {
    return open_writing_stream(name, platform::write_open::kept, open_wait::at_once);
}

opened_stream open_append(const char* name) {
    return open_writing_stream(name, platform::write_open::appended, open_wait::waiting);
}

opened_stream open_append_at_once(const char* name) {
    return open_writing_stream(name, platform::write_open::appended, open_wait::at_once);
}

bool empty_output(text_stream& stream) { return platform::empty_file(stream.handle); }

bool lock_output(text_stream& stream) { return platform::lock_until_exit(stream.handle); }

read_status read_line(text_stream& stream, line_buffer& line) {
    std::size_t stored = 0;
    bool complete = false;
    while (stored < max_line_read && !stream.at_end && !stream.failed && !stream.changed) {
        if (stream.next >= stream.window_length && !refill(stream)) break;
        const unsigned char* from = stream.window + stream.next;
        std::size_t size = stream.window_length - stream.next;
        // The LF counts among the bytes stored, so it must fall inside the limit.
        if (size > max_line_read - stored) size = max_line_read - stored;
        const unsigned char* special = first_special(from, size);
        std::size_t part = special != nullptr ? static_cast<std::size_t>(special - from) : size;
        // A window always has bytes behind it here: refill has just given it
        // some, or the mapping holds the file.
        std::memcpy(line.bytes + stored, from, part);  // NOLINT(clang-analyzer-core.NonNullParamChecker)
        stored += part;
        stream.next += part;
        if (special == nullptr) continue;
        ++stream.next;
        if (*special == end_of_file_mark) {
            stream.at_end = true;
        } else if (*special == carriage_return && special + 1 < from + size && special[1] == line_feed) {
            // The usual DOS line end, taken in one step: the CR dropped, the LF kept.
            ++stream.next;
            line.bytes[stored++] = line_feed;
            complete = true;
            break;
        } else if (*special == line_feed) {
            line.bytes[stored++] = line_feed;
            complete = true;
            break;
        } else {
            // Any other CR is dropped, and the whole run of them with it; the
            // scan goes on behind it.
            const unsigned char* after = past_carriage_returns(special + 1, stream.window + stream.window_length);
            stream.next = static_cast<std::size_t>(after - stream.window);
        }
    }
    line.length = stored;
    line.bytes[stored] = 0;
    if (stream.failed) return read_status::failed;
    if (stream.changed) return read_status::changed;
    if (complete) return read_status::line;
    if (stored == max_line_read) return read_status::too_long;
    if (stored == 0) return read_status::end;
    // A last line that the end cut off before its LF is still a line.
    line.bytes[stored] = line_feed;
    line.length = stored + 1;
    line.bytes[stored + 1] = 0;
    return read_status::line;
}

read_status read_line_text(text_stream& stream, line_buffer& line, std::span<const unsigned char>& text,
                           std::uint32_t* checksum) {
    if (!stream.at_end && !stream.failed && !stream.changed && stream.next < stream.window_length) {
        const unsigned char* from = stream.window + stream.next;
        std::size_t size = stream.window_length - stream.next;
        // The longest text with its CR LF: one byte past what read_line stores,
        // so that a line of max_line_text bytes ending in CR LF is viewed too.
        if (size > max_line_read + 1) size = max_line_read + 1;
        const unsigned char* special =
            checksum != nullptr ? first_special_summed(from, size, *checksum) : first_special(from, size);
        // Longer text is a line read_line refuses, with either line end.
        std::size_t line_end = special != nullptr ? plain_line_end(from, special, from + size) : 0;
        if (line_end != 0) {
            std::size_t part = static_cast<std::size_t>(special - from);
            text = std::span<const unsigned char>(from, part);
            stream.next += part + line_end;
            return read_status::line;
        }
    }
    // Nothing taken yet: the reader starts where the view would have.
    read_status status = read_line(stream, line);
    if (status == read_status::line) text = line.text();
    if (status == read_status::line && checksum != nullptr) *checksum = line_checksum(text.data(), text.size());
    return status;
}

bool write_line(text_stream& stream, std::span<const unsigned char> text) {
    if (write_refused(stream)) return false;
    // Most lines fit in what is left of the buffer: one copy and the line end.
    if (text.size() + 2 <= stream.buffer_size - stream.buffer_fill) {
        unsigned char* to = stream.buffer + stream.buffer_fill;
        // An empty text may have no bytes behind it at all: no memcpy from null.
        if (!text.empty()) std::memcpy(to, text.data(), text.size());
        to[text.size()] = carriage_return;
        to[text.size() + 1] = line_feed;
        stream.buffer_fill += text.size() + 2;
        return true;
    }
    static constexpr unsigned char line_end[] = {carriage_return, line_feed};
    return put_bytes(stream, text.data(), text.size()) && put_bytes(stream, line_end, sizeof line_end) &&
           !write_refused(stream);
}

unsigned char* output_room(text_stream& stream, std::size_t size) {
    if (write_refused(stream) || size > stream.buffer_size - stream.buffer_fill) return nullptr;
    return stream.buffer + stream.buffer_fill;
}

void output_used(text_stream& stream, std::size_t size) { stream.buffer_fill += size; }

std::uint64_t stream_position(const text_stream& stream) { return stream.window_offset + stream.next; }

void set_position(text_stream& stream, std::uint64_t offset) {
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
}

bool write_out_stream(text_stream& stream) { return write_out(stream) && !write_refused(stream); }

bool close_stream(text_stream& stream) {
    bool ok = true;
    if (stream.mode != stream_mode::input) ok = write_out(stream) && !write_refused(stream);
    if (stream.mapped) release_mapping(stream);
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

void read_through_mapping(text_stream& stream) {
    if (stream.mapped || stream_position(stream) != 0 || stream.window_length != 0 || stream.end == whole_file) return;
    std::uint64_t length = 0;
    const unsigned char* bytes = platform::map_for_reads_in_order(stream.handle, stream.end, length);
    if (bytes == nullptr) return;
    if (kept.bytes != nullptr) platform::unmap(kept.bytes, kept.length);
    kept = {bytes, length, platform::identify(stream.handle)};
    read_through(stream, bytes, length);
}

std::span<const unsigned char> mapped_bytes(const text_stream& stream) {
    if (!stream.mapped) return {};
    return {stream.window, stream.window_length};
}

void take_viewed(text_stream& stream, std::size_t size) { stream.next += size; }

const text_stream* open_mapped_input() {
    for (const text_stream& stream : stream_table) {
        if (stream.in_use && stream.mapped) return &stream;
    }
    return nullptr;
}
