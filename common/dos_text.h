// The DOS text conventions' bytes and the one line a tool holds at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// A line holds at most 1798 text bytes and its LF; with the NUL behind it that
// is the 1800-byte line_buffer.
constexpr std::size_t line_buffer_size = 1800;
constexpr std::size_t max_line_text = 1798;
constexpr std::size_t max_line_read = max_line_text + 1;

constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char end_of_file_mark = 0x1A;  // Ctrl-Z
constexpr unsigned char comma = 0x2C;

// The one rule of a plain line, the line that a reader may take where it lies
// rather than through read_line: its text runs from start up to special, its
// first LF, CR or Ctrl-Z, and holds at most max_line_text bytes, and its line
// end is the LF at special or the CR LF there, before limit. The line end's
// bytes (1 or 2), or 0 for any other line, which read_line must judge.
inline std::size_t plain_line_end(const unsigned char* start, const unsigned char* special,
                                  const unsigned char* limit) {
    std::size_t end = 0;
    if (*special == line_feed) end = 1;
    else if (*special == carriage_return && special + 1 < limit && special[1] == line_feed) end = 2;
    return static_cast<std::size_t>(special - start) <= max_line_text ? end : 0;
}

// The bytes of one line: text, then its LF, then a NUL. length counts the text
// and the LF, not the NUL; NUL bytes inside the text are ordinary bytes.
struct line_buffer {
    unsigned char bytes[line_buffer_size];
    std::size_t length;

    std::span<const unsigned char> line() const { return {bytes, length}; }
    // The line without its LF.
    std::span<const unsigned char> text() const { return {bytes, length - 1}; }
};

// Where the first commas of a line stand, as offsets from its start: the scan
// for its end notes them on the way, so that an item tool looks at each byte
// once.
constexpr std::size_t max_comma_marks = 50;
struct comma_marks {
    std::size_t wanted;  // how many to note, at most max_comma_marks
    std::size_t count;   // how many were noted: every one before the special, up to wanted
    std::uint16_t at[max_comma_marks];
};
