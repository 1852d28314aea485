// The line-file frame shared by tabrix, tabmix-swap and tabmix-move: DOS text
// streams, the line reader and loop, the eql-name check, console messages and
// the program end. Lines never exceed line_buffer; nothing is allocated per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "file_identity.h"

// A line holds at most 1798 text bytes and its LF; with the NUL behind it that
// is the 1800-byte line_buffer.
constexpr std::size_t line_buffer_size = 1800;
constexpr std::size_t max_line_text = 1798;
constexpr std::size_t max_line_read = max_line_text + 1;

// Large buffers: each refill or write-out is a system call, and those cost
// far more than the copying they save.
constexpr std::size_t stream_buffer_size = std::size_t{128} * 1024;
constexpr std::size_t max_open_streams = 4;

constexpr int error_status = 255;

constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char end_of_file_mark = 0x1A;  // Ctrl-Z
constexpr unsigned char comma = 0x2C;

// The bytes of one line: text, then its LF, then a NUL. length counts the text
// and the LF, not the NUL; NUL bytes inside the text are ordinary bytes.
struct line_buffer {
    unsigned char bytes[line_buffer_size];
    std::size_t length;

    std::span<const unsigned char> line() const { return {bytes, length}; }
    // The line without its LF.
    std::span<const unsigned char> text() const { return {bytes, length - 1}; }
};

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
    bool at_end;   // end of file, a Ctrl-Z, or a short write
    bool failed;   // the system refused a read or a write
    bool changed;  // the input ended before its bound, or went on past it

    std::uint64_t end;      // no byte at or past it is read
    bool nothing_past_end;  // reaching end, the file must end there too

    const unsigned char* window;
    std::size_t window_length;
    std::size_t next;
    std::uint64_t window_offset;
    bool mapped;
    std::size_t refill_size;

    unsigned char* buffer;
    std::size_t buffer_fill;  // output bytes waiting to be written
    std::uint64_t written;    // output bytes the system has taken
};

// Sequential input is read in large blocks and opened as any reader opens
// (a FIFO waits for its writer). A disk input is read the same way but opened
// without waiting, so that the caller can refuse what is no disk file.
// Positioned input is read line by line at scattered offsets, so it is mapped
// where it can be, and opened without waiting too.
enum class input_access : unsigned char { sequential, disk, positioned };
constexpr std::uint64_t whole_file = UINT64_MAX;

// Null when the file cannot be opened or no stream buffer can be had; the
// caller reports it. A directory opens only as a disk or positioned input,
// for the caller to refuse. Nothing at or past end is read or mapped.
text_stream* open_input(const char* name, input_access access = input_access::sequential,
                        std::uint64_t end = whole_file);
// From here on the stream reads nothing at or past end, and an input that ends
// before it or goes on past it reads as changed.
void expect_end(text_stream& stream, std::uint64_t end);
// A disk input bounded by expect_end and not yet read is read from here on
// through a mapping up to its bound, where one can be made: no copy of its
// bytes. Reaching the bound it still asks the file for more, as reads do. The
// mapping outlives the stream, for the next positioned open of the same file
// (kind, device, inode, size and times as at the mapping), which then maps nothing.
void read_through_mapping(text_stream& stream);

// Without waiting, a FIFO with no reader fails at once, and the output is not
// emptied: the caller looks at it first and then calls empty_output.
text_stream* open_output(const char* name, bool without_waiting = false);
text_stream* open_append(const char* name, bool without_waiting = false);
bool empty_output(text_stream& stream);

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
// its LF.
read_status read_line_text(text_stream& stream, line_buffer& line, std::span<const unsigned char>& text);

// A line of a mapped input copied in place: when the bytes from start up to
// end are one line exactly as read_line would read it from start (ending in
// LF or CR LF, with no other CR, no other LF and no Ctrl-Z, and not too long),
// its text and CR LF are copied to `to`, which has room for end - start + 1
// bytes, and text_length is the text's length. False, with `to` holding
// anything, for every other case, which read_line must then judge.
bool copy_plain_line(const text_stream& stream, std::uint64_t start, std::uint64_t end, unsigned char* to,
                     std::size_t& text_length);

// Writes the bytes, each LF as CR LF. False once the stream has met a refused
// or short write, at this call or an earlier one.
bool write_text(text_stream& stream, std::span<const unsigned char> text);
bool write_text(text_stream& stream, std::string_view text);
// Writes the text of a line, which holds no LF, and its line end CR LF: what
// write_text does for the text and "\n", without looking for LFs.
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
// Discards buffered input and clears the end and error conditions.
bool set_position(text_stream& stream, std::uint64_t offset);
// Only a hint, which changes nothing about the stream: a read of the bytes
// from offset up to end is coming, and a mapped input starts fetching them,
// so that lines read in a random order do not each wait for memory in turn.
void hint_next_read(const text_stream& stream, std::uint64_t offset, std::uint64_t end);

// Writes out what the buffer holds. False when any write of the stream failed.
bool write_out_stream(text_stream& stream);

// Writes out what the buffer holds and closes the file. False when any write
// of the stream failed or the close itself did.
bool close_stream(text_stream& stream);

file_identity stream_identity(const text_stream& stream);

// Run first by every tool: signals that end the process from here on restore
// the terminal and write out the console text first; a file-size limit is a
// full disk.
void start_program();

// Console messages go to standard output; on the console a line end is a LF.
// Every format is one of the texts of messages.h.
[[gnu::format(printf, 1, 2)]] void formatted_message(const char* format, ...);

// Writes out and closes every open stream (failures ignored), restores the
// terminal and ends the program with status modulo 256.
[[noreturn]] void end_program(int status);

// The one way a refusal ends the program: the message, then end_program with
// error_status.
[[noreturn, gnu::format(printf, 1, 2)]] void stop_with(const char* format, ...);

// The refusals that more than one place gives, each naming the file as typed.
[[noreturn]] void refuse_input(const char* name);      // cannot be opened for reading
[[noreturn]] void refuse_output(const char* name);     // cannot be created or opened
[[noreturn]] void input_read_error(const char* name);  // the system refused a read

// Tells the user that the output no longer takes bytes (a full disk) and ends
// the program with error_status; what was written so far stays in the file.
[[noreturn]] void report_write_failure();

// The input is no longer what was read: "changed while sorting", or "not a
// disk file" for one whose size said 0 yet gave bytes. Ends the program.
[[noreturn]] void report_changed_input(const text_stream& input);

// Byte order of two names as unsigned bytes: -1, 0 or +1.
int compare_names(const char* first, const char* second);

// Refuses an output that would replace the input: equal words, or two
// spellings of one existing file. Ends the program on refusal.
void check_eql_names(const char* input_name, const char* output_name);

enum class number_word : unsigned char { in_range, out_of_range, not_digits };
// The number a command word spells: digits only, leading zeros allowed, as
// many as are typed; an empty word spells 0. not_digits for any other byte,
// out_of_range for a value outside low to high (high below UINT32_MAX). The
// value stops growing once past high, so no digit string wraps into range.
number_word parse_number(const char* word, std::uint32_t low, std::uint32_t high, std::uint32_t& value);

struct line_files {
    text_stream* input;
    text_stream* output;
};
// Opens the input, then creates or empties the output, ending the program with
// the message of the one that fails. The input goes first so that a bad input
// name leaves the output file untouched.
line_files open_line_files(const char* input_name, const char* output_name);

// Reads the next line and stops the program on a line too long for the buffer,
// a read error or a changed input. line_number names the line in the too-long
// message.
// False at the end of the input.
bool next_line(text_stream& input, line_buffer& line, long line_number);

// next_line through read_line_text: text is the line without its LF, valid
// until the next read.
bool next_line_text(text_stream& input, line_buffer& line, long line_number, std::span<const unsigned char>& text);

// The text of a line, without its LF, valid only during the call.
using line_handler = void (*)(std::span<const unsigned char> text);
// Hands every line of the input, in order, to handle_line.
void line_loop(text_stream& input, line_buffer& line, line_handler handle_line);
