// Text streams: an open file with the DOS text conventions, its buffer and
// its end and error conditions; opening, reading a line, writing a line,
// positioning and closing. Lines never exceed line_buffer; nothing is
// allocated per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dos_text.h"
#include "file_identity.h"

// Large buffers: each refill or write-out is a system call, and those cost
// far more than the copying they save. This size unless the program asks for
// another with use_stream_buffers.
constexpr std::size_t stream_buffer_size = std::size_t{128} * 1024;
constexpr std::size_t max_open_streams = 4;

// The size of every stream buffer the program takes from here on; given
// before the first open, so that every stream has buffers of one size.
void use_stream_buffers(std::size_t size);

enum class stream_mode : unsigned char { input, output, append };

// An open file with the DOS text conventions. Input comes either from a
// read-only mapping of the file up to its bound or, where none can be made, from reads
// into buffer; in both cases window holds the file bytes that start at
// window_offset, and next is the index of the next byte to deliver.
struct text_stream {
    bool in_use;
    stream_mode mode;
    int handle;
    const char* name;
    bool at_end;     // input: the end of the file or a Ctrl-Z
    bool disk_full;  // output: the system took fewer bytes than asked
    bool failed;     // the system refused a read or a write
    bool changed;    // the input ended before its bound, or went on past it

    std::uint64_t end;             // no byte at or past it is read
    bool nothing_past_end;         // reaching end, the file must end there too
    file_identity bound_identity;  // the file as it was when end was set

    const unsigned char* window;
    std::size_t window_length;
    std::size_t next;
    std::uint64_t window_offset;
    bool mapped;
    std::size_t refill_size;

    unsigned char* buffer;
    std::size_t buffer_size;
    std::size_t buffer_fill;  // output bytes waiting to be written
    std::uint64_t written;    // output bytes the system has taken
};

// How an input is opened and read:
// - sequential: read in large blocks, opened as any reader opens (a FIFO waits
//   for its writer);
// - sequential_at_once: read the same way but opened without waiting, so that
//   the caller can refuse what is no disk file;
// - positioned: read line by line at scattered offsets, so mapped where it can
//   be, and opened without waiting too.
enum class input_access : unsigned char { sequential, sequential_at_once, positioned };

// What an open gives: the stream, or null. A null stream with out_of_memory
// set had no buffer (or no free slot) to take: its file was not opened, and
// the caller ends with "not enough memory"; any other null stream is a file
// that cannot be opened, which the caller reports. A directory opens only as
// an input opened at once, for the caller to refuse.
struct opened_stream {
    text_stream* stream;
    bool out_of_memory;
};
opened_stream open_input(const char* name, input_access access = input_access::sequential);
// open_input that reads or maps nothing at or past end.
opened_stream open_input_up_to(const char* name, input_access access, std::uint64_t end);
// A sequential open_input whose refills take at most read_size bytes, and at
// most the buffer's size: smaller only to try lines that cross the buffer's
// end.
opened_stream open_input_in_small_reads(const char* name, std::size_t read_size);
// From here on the stream reads nothing at or past end, and an input that ends
// before it or goes on past it reads as changed.
void expect_end(text_stream& stream, std::uint64_t end);
// False when the stream was bounded by expect_end and its file is no longer as
// it was then (its size, kind or times): a verdict on its lines would be one
// on a file that has changed.
bool still_as_bounded(const text_stream& stream);

// Creates the output, or empties it, waiting for a FIFO's reader as any
// writer does.
opened_stream open_output(const char* name);
// Waits for a FIFO's reader as open_output does, but empties nothing: the
// caller judges the handle first (take_output_or_stop, which then empties
// it).
opened_stream open_output_to_judge(const char* name);
// open_output_to_judge without waiting: a FIFO with no reader fails at once.
opened_stream open_output_to_judge_at_once(const char* name);
opened_stream open_append(const char* name);
// open_append without waiting, as open_output_to_judge_at_once.
opened_stream open_append_at_once(const char* name);
bool empty_output(text_stream& stream);
// The run's lock on a disk output, held until the program ends, through
// closes of the stream. False when another run holds it.
bool lock_output(text_stream& stream);

enum class read_status : unsigned char {
    line,      // a line is in the buffer and ends with its LF
    end,       // the input is over: no byte was left before the end or a Ctrl-Z
    too_long,  // max_line_read bytes were stored and none was the LF
    failed,    // the system refused a read
    changed,   // the input is not the size it had (expect_end)
};

// Reads one line with the text conventions: CR dropped wherever it stands,
// Ctrl-Z ends the input. A last line that the end of the file or a Ctrl-Z cuts
// off before its LF is completed with a LF, so no line is ever lost.
read_status read_line(text_stream& stream, line_buffer& line);
// read_line for a reader that needs only the text: a line that lies whole in
// the stream's buffer, ends in LF or CR LF and holds no other CR and no Ctrl-Z
// is handed as a view of the buffer, valid until the next read, without a
// copy; any other goes through read_line into line. text is the line without
// its LF. Given a checksum, a line read also leaves there the line_checksum of
// its text, summed in the scan that finds the line's end where it can be.
read_status read_line_text(text_stream& stream, line_buffer& line, std::span<const unsigned char>& text,
                           std::uint32_t* checksum = nullptr);

// Writes the text of a line, which holds no LF, and its line end CR LF. False
// once the stream has met a refused or short write, at this call or an
// earlier one.
bool write_line(text_stream& stream, std::span<const unsigned char> text);
// Room for size bytes at the end of the output buffer, so that a line can be
// built where it will be written, saving a copy; null when less is left or the
// stream has failed, and the line then goes through write_line, which writes
// the buffer out exactly full. output_used counts the bytes put there.
unsigned char* output_room(text_stream& stream, std::size_t size);
void output_used(text_stream& stream, std::size_t size);

// The true file offset of the next byte the stream would deliver; dropped CRs
// count.
std::uint64_t stream_position(const text_stream& stream);
// The next read starts at offset: buffered input is discarded and the end and
// error conditions are cleared.
void set_position(text_stream& stream, std::uint64_t offset);

// Writes out what the buffer holds. False when any write of the stream failed.
bool write_out_stream(text_stream& stream);

// Writes out what the buffer holds and closes the file. False when any write
// of the stream failed or the close itself did.
bool close_stream(text_stream& stream);

file_identity stream_identity(const text_stream& stream);

// A disk input bounded by expect_end and not yet read is read from here on
// through a mapping up to its bound, where one can be made. Reaching the
// bound it still asks the file for more, as reads do. The mapping outlives the
// stream, for the next positioned open of the same file (kind, device, inode,
// size and times as at the mapping), which then maps nothing.
void read_through_mapping(text_stream& stream);

// The bytes of a mapped input, offset 0 the file's first, read-only: for a
// reader that looks at lines where they lie. Empty for a stream read into its
// buffer.
std::span<const unsigned char> mapped_bytes(const text_stream& stream);

// What a reader of the window may look at without moving the stream: the
// window's bytes and the index of the next byte to deliver; nothing (length 0)
// once the stream has met its end or a fault. The reader then says how many
// bytes it took, and only the stream moves its cursor.
struct window_view {
    const unsigned char* bytes;
    std::size_t length;
    std::size_t next;
};
inline window_view view_of_window(const text_stream& stream) {
    if (stream.at_end || stream.failed || stream.changed) return {stream.window, 0, 0};
    return {stream.window, stream.window_length, stream.next};
}
void take_viewed(text_stream& stream, std::size_t size);

// An open input read through a mapping, or null: the one whose page the
// system lost when a read of mapped bytes failed.
const text_stream* open_mapped_input();

// Closes every stream still open, writing out what the outputs hold.
void close_all_streams();
