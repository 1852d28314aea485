// The floor of the sort's own design, for the benchmark only: what any run
// of it must do, done with the project's byte scans, key cut and heap.
//
//   design_floor INPUT OUTPUT KEY_POSITION KEY_LENGTH   ascending
//
// It maps the input once; scans each line once for its end, its checksum and
// its key, keeping a key entry, an offset and a checksum a line; sorts the
// entries in place with the tool's heap, handing out 64 at a time; and copies
// each line in key order into a 128 KiB output buffer in one screened
// copy-and-sum that proves the checksum, fetching offsets and lines a few
// records ahead as the tool does. It leaves out all the tool does besides:
// the console and its messages, the key presses, the check for input already
// in order, the store's sizing from the free memory, the checks of the names
// and of the files' identities, sizes and locks, the second open of both
// files, the lines that need more than a plain copy (a lone CR, a Ctrl-Z),
// and every report of a fault but a one-line one.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "line_checksum.h"
#include "tabrix.h"

namespace {

constexpr std::size_t block_size = 128 * 1024;
constexpr std::uint32_t hand_out_batch = 64;
constexpr std::uint32_t offset_look_ahead = 16;
constexpr std::uint32_t line_look_ahead = 4;

[[noreturn]] void fail(const char* what, const char* name) {
    std::fprintf(stderr, "design_floor: %s %s\n", what, name);
    std::exit(1);
}

void* block_of(void*, std::size_t size) {
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) fail("no memory for", "the store");
    return block;
}

void write_all(int handle, const unsigned char* from, std::size_t size, const char* name) {
    while (size > 0) {
        ssize_t put = ::write(handle, from, size);
        if (put <= 0) fail("cannot write", name);
        from += put;
        size -= static_cast<std::size_t>(put);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: design_floor INPUT OUTPUT KEY_POSITION KEY_LENGTH\n");
        return 2;
    }
    const char* input_name = argv[1];
    const char* output_name = argv[2];
    int handle = ::open(input_name, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (handle < 0 || ::fstat(handle, &status) != 0 || status.st_size == 0) fail("cannot read", input_name);
    const std::size_t size = static_cast<std::size_t>(status.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, handle, 0);
    if (mapped == MAP_FAILED) fail("cannot map", input_name);
    const auto* bytes = static_cast<const unsigned char*>(mapped);

    const sort_key key{static_cast<std::uint16_t>(std::atoi(argv[3])), static_cast<std::uint16_t>(std::atoi(argv[4])),
                       1};
    static sort_run run;
    build_sort_run(key, max_records, {}, {block_of, nullptr}, run);

    // One scan a line: its end, its checksum and, from the text, its key.
    std::uint32_t record = 0;
    for (std::size_t at = 0; at < size;) {
        if (++record > max_records) fail("too many lines in", input_name);
        const unsigned char* from = bytes + at;
        std::size_t left = size - at < max_line_read + 1 ? size - at : max_line_read + 1;
        std::uint32_t checksum = 0;
        const unsigned char* special = first_special_summed(from, left, checksum);
        if (special == nullptr || *special == end_of_file_mark) fail("a line it does not take in", input_name);
        std::size_t line_end = *special == line_feed ? 1 : 0;
        if (*special == carriage_return && special + 1 < from + left && special[1] == line_feed) line_end = 2;
        if (line_end == 0) fail("a lone CR in", input_name);
        std::size_t length = static_cast<std::size_t>(special - from);
        if (!keep_record(run, std::span<const unsigned char>(from, length), checksum, at, at + length + line_end))
            fail("a line with too few items in", input_name);
        at += length + line_end;
    }

    int output = ::open(output_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output < 0) fail("cannot create", output_name);
    static unsigned char buffer[block_size];
    std::size_t fill = 0;
    build_heap(run, run.record_count);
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
            const unsigned char* line = bytes + (run.offset_table[later] & ~std::uint64_t{63});
            for (; line < bytes + run.offset_table[later + 1]; line += 64) prefetch(line);
        }
        std::uint32_t number = slot_record(run, slot);
        std::uint64_t start = run.offset_table[number];
        std::size_t length = static_cast<std::size_t>(run.offset_table[number + 1] - start) - 1;
        if (length > 0 && bytes[start + length - 1] == carriage_return) --length;
        if (block_size - fill < length + 2) {
            write_all(output, buffer, fill, output_name);
            fill = 0;
        }
        std::uint32_t checksum = 0;
        if (!copy_plain_text(bytes + start, length, buffer + fill, checksum) || checksum != run.line_checksums[number])
            fail("a changed line in", input_name);
        buffer[fill + length] = carriage_return;
        buffer[fill + length + 1] = line_feed;
        fill += length + 2;
    }
    write_all(output, buffer, fill, output_name);
    if (::close(output) != 0) fail("cannot close", output_name);
    return 0;
}
