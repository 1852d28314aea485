// The text stream and the line reader on arbitrary files. The fuzz data is the
// file. It is read sequentially in large and in tiny refills, through the
// mapping that positioned input uses, and back by position in a shuffled
// order on both kinds of stream; line_loop_or_stop must hand the same lines.
// Every read is checked against a byte-at-a-time model of the conventions: CR
// dropped, Ctrl-Z ends the input, a last line without LF completed, a line of
// more than max_line_text text bytes refused. The same bytes then go out
// as lines through write_line, where each LF becomes CR LF.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "line_files.h"
#include "marked_lines.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

struct model_line {
    std::string bytes;    // as the reader must deliver it, with its LF
    std::uint64_t start;  // file offset where its read begins
    std::uint64_t end;    // stream_position after it
};

struct model_file {
    std::vector<model_line> lines;
    bool too_long = false;  // then the line after the last one holds too many bytes
    std::string piece;      // what the refused read stores
    std::uint64_t piece_start = 0;
    std::uint64_t piece_end = 0;
    std::uint64_t input_end = 0;  // the Ctrl-Z that ends the input, or the file's size
};

model_file model_of(const unsigned char* data, std::size_t size) {
    model_file file;
    std::string current;
    std::uint64_t start = 0;
    for (std::size_t at = 0; at < size; ++at) {
        unsigned char byte = data[at];
        if (byte == carriage_return) continue;
        if (byte == end_of_file_mark) {
            file.input_end = at;
            if (!current.empty()) file.lines.push_back({current + "\n", start, at + 1});
            return file;
        }
        current += static_cast<char>(byte);
        if (byte == line_feed) {
            file.lines.push_back({current, start, at + 1});
            current.clear();
            start = at + 1;
        } else if (current.size() > max_line_text) {
            file.too_long = true;
            file.piece = current;
            file.piece_start = start;
            file.piece_end = at + 1;
            return file;
        }
    }
    if (!current.empty()) file.lines.push_back({current + "\n", start, size});
    file.input_end = size;
    return file;
}

line_buffer line;

std::string bytes_of(const line_buffer& read) {
    require(read.length < line_buffer_size, "the stored bytes and their NUL fit the line buffer");
    require(read.bytes[read.length] == 0, "a NUL follows the stored bytes");
    return std::string(reinterpret_cast<const char*>(read.bytes), read.length);
}

// Reads the whole stream in order and compares every read with the model.
void check_sequential(text_stream& stream, const model_file& file) {
    for (const model_line& expected : file.lines) {
        require(read_line(stream, line) == read_status::line, "each line reads as a line");
        require(bytes_of(line) == expected.bytes, "each line holds the model's bytes");
        require(stream_position(stream) == expected.end, "the position after a line is the model's offset");
    }
    if (file.too_long) {
        require(read_line(stream, line) == read_status::too_long, "an over-long line is refused");
        require(bytes_of(line) == file.piece, "the refused read stores the line's first bytes");
        require(stream_position(stream) == file.piece_end, "the position after a refused read");
        return;
    }
    require(read_line(stream, line) == read_status::end, "the read after the last line meets the end");
    require(line.length == 0 && line.bytes[0] == 0, "a read at the end stores nothing");
    require(read_line(stream, line) == read_status::end, "the end stays");
}

// Reads lines back from their start offsets in a shuffled order, then a read
// past the end.
void check_positioned(text_stream& stream, const model_file& file, std::minstd_rand& random) {
    std::vector<std::size_t> order(file.lines.size() + (file.too_long ? 1 : 0));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    // Also a few lines twice in a row, so that a position inside the
    // buffered window is taken again.
    if (!order.empty()) order.push_back(order[random() % order.size()]);
    for (std::size_t index : order) {
        if (index == file.lines.size()) {
            set_position(stream, file.piece_start);
            require(read_line(stream, line) == read_status::too_long, "an over-long line is refused again");
            require(bytes_of(line) == file.piece, "the refused read stores the same bytes again");
            continue;
        }
        const model_line& expected = file.lines[index];
        set_position(stream, expected.start);
        require(read_line(stream, line) == read_status::line, "a line read by position is a line");
        require(bytes_of(line) == expected.bytes, "a line read by position holds the same bytes");
        require(stream_position(stream) == expected.end, "the position after a line read by position");
    }
    if (!file.too_long) {
        set_position(stream, file.input_end);
        require(read_line(stream, line) == read_status::end, "nothing follows the last line");
        set_position(stream, file.input_end + 1 + random() % 3);
        require(read_line(stream, line) != read_status::failed, "a position past the end is no failure");
    }
}

std::vector<std::string> looped;
// The text handed, with the LF that the model's lines keep.
void keep_line(std::vector<std::string>& lines, std::span<const unsigned char> text) {
    lines.push_back(std::string(reinterpret_cast<const char*>(text.data()), text.size()) + "\n");
}

struct scratch_file {
    int handle = -1;
    char name[64] = {};
};

scratch_file make_scratch(const char* label) {
    scratch_file file;
    file.handle = ::memfd_create(label, MFD_CLOEXEC);
    if (file.handle < 0) std::abort();
    std::snprintf(file.name, sizeof file.name, "/proc/self/fd/%d", file.handle);
    return file;
}

void fill(const scratch_file& file, const unsigned char* data, std::size_t size) {
    if (::ftruncate(file.handle, 0) != 0) std::abort();
    if (size > 0 && ::pwrite(file.handle, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
}

std::string contents(const scratch_file& file) {
    std::string bytes;
    char block[65536];
    for (off_t at = 0;;) {
        ssize_t got = ::pread(file.handle, block, sizeof block, at);
        if (got <= 0) break;
        bytes.append(block, static_cast<std::size_t>(got));
        at += got;
    }
    return bytes;
}

std::uint32_t hash_of(const unsigned char* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

void check_output(const scratch_file& file, const unsigned char* data, std::size_t size) {
    // write_line takes a line's text, which holds no LF, and ends it.
    text_stream* output = open_output(file.name).stream;
    require(output != nullptr, "the output opens");
    std::string expected;
    for (std::size_t at = 0; at < size;) {
        const unsigned char* lf = static_cast<const unsigned char*>(std::memchr(data + at, line_feed, size - at));
        std::size_t part = lf != nullptr ? static_cast<std::size_t>(lf - (data + at)) : size - at;
        require(write_line(*output, std::span<const unsigned char>(data + at, part)), "a line write succeeds");
        expected.append(reinterpret_cast<const char*>(data + at), part);
        expected += "\r\n";
        at += part + 1;
    }
    require(close_stream(*output), "the close succeeds");
    require(contents(file) == expected, "write_line writes the text and CR LF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static scratch_file input = make_scratch("fuzz-input");
    static scratch_file output = make_scratch("fuzz-output");
    fill(input, data, size);
    const model_file file = model_of(data, size);
    std::minstd_rand random(hash_of(data, size));

    // Sequential input as the item tools read it, in large blocks.
    text_stream* stream = open_input(input.name).stream;
    require(stream != nullptr, "the input opens");
    check_sequential(*stream, file);
    require(close_stream(*stream), "closing an input succeeds");

    // The same through refills of a few bytes, so that CR, LF, Ctrl-Z and the
    // line limit fall on every side of a refill; then read back by position,
    // which is how positioned input is read when no mapping can be made.
    stream = open_input_in_small_reads(input.name, 1 + random() % 61).stream;
    require(stream != nullptr, "the input opens");
    check_sequential(*stream, file);
    check_positioned(*stream, file, random);
    close_stream(*stream);

    // Positioned input, read through a mapping where the file has bytes.
    stream = open_input(input.name, input_access::positioned).stream;
    require(stream != nullptr, "the input opens for positioned reads");
    check_sequential(*stream, file);
    check_positioned(*stream, file, random);
    close_stream(*stream);

    // line_loop_or_stop hands exactly the model's lines; an over-long line
    // would end the program, which the reads above have shown is refused in
    // time.
    if (!file.too_long) {
        // Small refills put line ends at the buffer's end and lines across it.
        stream = open_input_in_small_reads(input.name, 1 + random() % 61).stream;
        require(stream != nullptr, "the input opens");
        looped.clear();
        comma_marks marks;
        marks.wanted = max_comma_marks;
        line_loop_or_stop(*stream, line, marks,
                          [](std::span<const unsigned char> text, const comma_marks&) { keep_line(looped, text); });
        require(looped.size() == file.lines.size(), "line_loop_or_stop hands every line");
        for (std::size_t i = 0; i < looped.size(); ++i)
            require(looped[i] == file.lines[i].bytes, "line_loop_or_stop hands each line as read");
        close_stream(*stream);
    }

    check_output(output, data, size);
    return 0;
}
