// Text streams with the DOS conventions: on input CR is dropped wherever it
// stands and Ctrl-Z ends the file; on output every LF becomes CR LF.
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame_internal.h"
#include "line_files.h"
#include "platform.h"

namespace {

// Few files are open at once, so streams and their buffers are a fixed table:
// end_program can find every open stream. A slot's buffer is taken at its
// first open, so that a program with too little memory for it reports that
// open's failure, and kept for the slot's later opens: the sort tool's second
// pass then needs no memory beyond what its store left.
text_stream stream_table[max_open_streams];
unsigned char* stream_buffers[max_open_streams];

// Positioned reads without a mapping fetch about one line at a time.
constexpr std::size_t positioned_refill_size = 4096;

// The mapping an input is read through in order, kept past its close: the
// positioned reads of the same file that follow find its pages mapped already,
// rather than mapping and filling in the file once more. It is the same file
// only while kind, device, inode, size and times are all as they were when it
// was mapped. A stream whose window is this mapping never unmaps it.
struct kept_mapping {
    const unsigned char* bytes;
    std::uint64_t length;
    file_identity identity;
};
kept_mapping kept;

text_stream* take_stream(int handle, stream_mode mode, const char* name) {
    for (std::size_t slot = 0; slot < max_open_streams; ++slot) {
        text_stream& stream = stream_table[slot];
        if (stream.in_use) continue;
        if (stream_buffers[slot] == nullptr)
            stream_buffers[slot] = static_cast<unsigned char*>(platform::allocate_block(stream_buffer_size));
        unsigned char* buffer = stream_buffers[slot];
        if (buffer == nullptr) break;
        stream = {};
        stream.in_use = true;
        stream.mode = mode;
        stream.handle = handle;
        stream.name = name;
        stream.buffer = buffer;
        stream.refill_size = stream_buffer_size;
        stream.end = whole_file;
        return &stream;
    }
    platform::close_handle(handle);
    return nullptr;
}

text_stream* open_for_writing(const char* name, stream_mode mode, bool without_waiting) {
    platform::write_open how = mode == stream_mode::append ? platform::write_open::appended
                               : without_waiting           ? platform::write_open::kept
                                                           : platform::write_open::emptied;
    int handle = platform::open_for_writing(name, how, without_waiting);
    if (handle < 0) return nullptr;
    return take_stream(handle, mode, name);
}

// At the bound: a stream that must end there asks for one byte more, which
// only an input that has grown, or gives its bytes anew, can have.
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

// Sets the end or error condition when no more bytes come.
bool refill(text_stream& stream) {
    if (stream.mapped) {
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

// The first LF, CR or Ctrl-Z: the bytes at which the line reader stops
// copying. Lines are short and specials rare, so one pass over the bytes looks
// for all three at once, sixteen at a time where the processor can.
[[gnu::always_inline]] inline bool is_special(unsigned char byte) {
    return byte == line_feed || byte == carriage_return || byte == end_of_file_mark;
}

#if defined(__SSE2__)
// The bytes of a block at or below Ctrl-Z, the highest of the three: two
// instructions screen sixteen bytes, and text holds few such bytes besides
// the specials (a tab, a NUL), which the caller passes over one by one.
[[gnu::always_inline]] inline unsigned low_bytes(const unsigned char* at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(static_cast<char>(end_of_file_mark))), block);
    return static_cast<unsigned>(_mm_movemask_epi8(low));
}

// The first special among the low bytes of a block, bit i standing for at[i].
[[gnu::always_inline]] inline const unsigned char* special_among(const unsigned char* at, std::uint64_t low) {
    for (; low != 0; low &= low - 1) {
        if (is_special(at[std::countr_zero(low)])) return at + std::countr_zero(low);
    }
    return nullptr;
}
#endif

const unsigned char* first_special(const unsigned char* from, std::size_t size) {
    std::size_t at = 0;
#if defined(__SSE2__)
    // 64 bytes a step: one branch where four would be taken.
    for (; at + 64 <= size; at += 64) {
        std::uint64_t low = static_cast<std::uint64_t>(low_bytes(from + at)) |
                            static_cast<std::uint64_t>(low_bytes(from + at + 16)) << 16 |
                            static_cast<std::uint64_t>(low_bytes(from + at + 32)) << 32 |
                            static_cast<std::uint64_t>(low_bytes(from + at + 48)) << 48;
        if (const unsigned char* special = special_among(from + at, low)) return special;
    }
    for (; at + 16 <= size; at += 16) {
        if (const unsigned char* special = special_among(from + at, low_bytes(from + at))) return special;
    }
#endif
    for (; at < size; ++at) {
        if (is_special(from[at])) return from + at;
    }
    return nullptr;
}

// The first byte that is not a CR, or to.
const unsigned char* past_carriage_returns(const unsigned char* from, const unsigned char* to) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(static_cast<char>(carriage_return));
    for (; to - from >= 16; from += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
        if (mask != 0xFFFF) return from + std::countr_one(mask);
    }
#endif
    while (from < to && *from == carriage_return) ++from;
    return from;
}

// A failed write-out leaves the stream failed for good: the error condition
// when the system refused, the end condition when the disk took fewer bytes.
bool write_out(text_stream& stream) {
    if (stream.buffer_fill == 0) return true;
    long put = platform::write_all(stream.handle, stream.buffer, stream.buffer_fill);
    std::size_t asked = stream.buffer_fill;
    stream.buffer_fill = 0;
    if (put < 0) stream.failed = true;
    else stream.written += static_cast<std::uint64_t>(put);
    if (put >= 0 && static_cast<std::size_t>(put) < asked) stream.at_end = true;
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

// A mapped input lost pages under the reader: the file has been cut, or, when
// it still holds every mapped byte, the system could not read them.
void on_lost_input() {
    for (const text_stream& stream : stream_table) {
        if (!stream.in_use || !stream.mapped) continue;
        if (platform::identify(stream.handle).size >= stream.window_length) input_read_error(stream.name);
        report_changed_input(stream);
    }
}

}  // namespace

text_stream* open_input(const char* name, input_access access, std::uint64_t end) {
    int handle = platform::open_for_reading(name, access != input_access::sequential);
    if (handle < 0) return nullptr;
    // Read as a file, a directory gives only errors.
    if (access == input_access::sequential && platform::identify(handle).kind == file_kind::directory) {
        platform::close_handle(handle);
        return nullptr;
    }
    text_stream* stream = take_stream(handle, stream_mode::input, name);
    if (stream == nullptr) return nullptr;
    stream->end = end;
    if (access != input_access::positioned) return stream;
    std::uint64_t length = 0;
    const unsigned char* bytes = nullptr;
    if (kept.bytes != nullptr && platform::identify(handle) == kept.identity) {
        bytes = kept.bytes;
        length = kept.length < end ? kept.length : end;
    } else {
        bytes = platform::map_file(handle, end, length, true);
    }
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

void expect_end(text_stream& stream, std::uint64_t end) {
    stream.end = end;
    stream.nothing_past_end = true;
}

void read_through_mapping(text_stream& stream) {
    if (stream.mapped || stream_position(stream) != 0 || stream.window_length != 0 || stream.end == whole_file) return;
    std::uint64_t length = 0;
    const unsigned char* bytes = platform::map_file(stream.handle, stream.end, length, false);
    if (bytes == nullptr) return;
    if (kept.bytes != nullptr) platform::unmap(kept.bytes, kept.length);
    kept = {bytes, length, platform::identify(stream.handle)};
    platform::stop_on_lost_mapping(on_lost_input);
    stream.window = bytes;
    stream.window_length = length;
    stream.mapped = true;
}

text_stream* open_output(const char* name, bool without_waiting) {
    return open_for_writing(name, stream_mode::output, without_waiting);
}

text_stream* open_append(const char* name, bool without_waiting) {
    return open_for_writing(name, stream_mode::append, without_waiting);
}

bool empty_output(text_stream& stream) { return platform::empty_file(stream.handle); }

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
            // Any other CR is dropped, and the whole run of them with it, so that
            // a long run costs what other bytes do; the scan goes on behind it.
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

read_status read_line_text(text_stream& stream, line_buffer& line, std::span<const unsigned char>& text) {
    if (!stream.at_end && !stream.failed && !stream.changed && stream.next < stream.window_length) {
        const unsigned char* from = stream.window + stream.next;
        std::size_t size = stream.window_length - stream.next;
        // Within the limit, so a line read_line would refuse is never handed.
        if (size > max_line_read) size = max_line_read;
        const unsigned char* special = first_special(from, size);
        std::size_t part = special != nullptr ? static_cast<std::size_t>(special - from) : 0;
        std::size_t line_end = 0;  // the bytes of its line end; 0: not a line to view
        if (special != nullptr && *special == line_feed) line_end = 1;
        else if (special != nullptr && *special == carriage_return && special + 1 < from + size &&
                 special[1] == line_feed)
            line_end = 2;
        if (line_end != 0) {
            text = std::span<const unsigned char>(from, part);
            stream.next += part + line_end;
            return read_status::line;
        }
    }
    // Nothing taken yet: the reader starts where the view would have.
    read_status status = read_line(stream, line);
    if (status == read_status::line) text = line.text();
    return status;
}

bool copy_plain_line(const text_stream& stream, std::uint64_t start, std::uint64_t end, unsigned char* to,
                     std::size_t& text_length) {
    if (!stream.mapped || start >= end || end > stream.window_length) return false;
    const unsigned char* from = stream.window + start;
    std::size_t size = static_cast<std::size_t>(end - start);
    if (from[size - 1] != line_feed) return false;
    std::size_t length = size - 1;
    if (length > 0 && from[length - 1] == carriage_return) --length;
    if (length > max_line_text) return false;
    // Copied as it is checked: a line read_line would change or stop in
    // has a CR, LF or Ctrl-Z before its line end.
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8(static_cast<char>(line_feed));
    const __m128i cr = _mm_set1_epi8(static_cast<char>(carriage_return));
    const __m128i mark = _mm_set1_epi8(static_cast<char>(end_of_file_mark));
    __m128i hits = _mm_setzero_si128();
    for (; at + 16 <= length; at += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), block);
        hits = _mm_or_si128(hits, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)),
                                               _mm_cmpeq_epi8(block, mark)));
    }
    if (at < length && length >= 16) {
        // The last bytes as one block that overlaps the one before.
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + length - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + length - 16), block);
        hits = _mm_or_si128(hits, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)),
                                               _mm_cmpeq_epi8(block, mark)));
        at = length;
    }
    if (_mm_movemask_epi8(hits) != 0) return false;
#endif
    for (; at < length; ++at) {
        unsigned char byte = from[at];
        if (byte == line_feed || byte == carriage_return || byte == end_of_file_mark) return false;
        to[at] = byte;
    }
    to[length] = carriage_return;
    to[length + 1] = line_feed;
    text_length = length;
    return true;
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

bool write_line(text_stream& stream, std::span<const unsigned char> text) {
    if (stream.failed || stream.at_end) return false;
    // Most lines fit in what is left of the buffer: one copy and the line end.
    if (text.size() + 2 <= stream_buffer_size - stream.buffer_fill) {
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
           !stream.failed && !stream.at_end;
}

unsigned char* output_room(text_stream& stream, std::size_t size) {
    if (stream.failed || stream.at_end || size > stream_buffer_size - stream.buffer_fill) return nullptr;
    return stream.buffer + stream.buffer_fill;
}

void output_used(text_stream& stream, std::size_t size) { stream.buffer_fill += size; }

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

bool write_out_stream(text_stream& stream) { return write_out(stream) && !stream.failed && !stream.at_end; }

bool close_stream(text_stream& stream) {
    bool ok = true;
    if (stream.mode != stream_mode::input) ok = write_out(stream) && !stream.failed && !stream.at_end;
    if (stream.mapped && stream.window != kept.bytes) platform::unmap(stream.window, stream.window_length);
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
