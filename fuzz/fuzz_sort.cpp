// tabrix's key extraction, key comparison and heap over a whole input. The
// first three bytes choose the key position, the key length and the order;
// the rest is the input file. Its lines are read with the frame's reader,
// kept in a run built as the tool builds it, ordered with build_heap and
// remove_root as the output pass does, and read back by their offsets. The records must come out as a
// permutation of the input's lines, in key order, equal keys in input order;
// descending is the exact reverse of ascending.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "line_files.h"
#include "tabrix.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

struct record {
    std::string line;  // as read, with its LF
    std::uint64_t offset;
    std::string key;  // the key as the plain model takes it
};

// The item after key_position - 1 commas, cut or filled with spaces.
bool model_key(const std::string& line, std::uint16_t key_position, std::uint16_t key_length, std::string& key) {
    std::string text = line.substr(0, line.size() - 1);
    std::size_t at = 0;
    for (std::uint32_t passed = 1; passed < key_position; ++passed) {
        std::size_t comma_at = text.find(',', at);
        if (comma_at == std::string::npos) return false;
        at = comma_at + 1;
    }
    std::size_t item_end = text.find(',', at);
    key = text.substr(at, item_end == std::string::npos ? std::string::npos : item_end - at);
    key.resize(key_length, ' ');
    return true;
}

std::string entry_bytes(const sort_run& run, std::uint32_t slot) {
    return std::string(reinterpret_cast<const char*>(key_slot(run, slot)), run.entry_size);
}

void check_heap(const sort_run& run, std::uint32_t n) {
    for (std::uint32_t child = 2; child <= n; ++child)
        require(compare_key_entries(run, key_slot(run, child / 2), key_slot(run, child)) <= 0,
                "no parent comes after its child");
}

// The store's blocks, given back after each input.
std::vector<void*> blocks;
void* take_block(void*, std::size_t size) {
    blocks.push_back(std::malloc(size));
    return blocks.back();
}

int fd = -1;
char name[64];
line_buffer line;
sort_run run;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    if (fd < 0) {
        fd = ::memfd_create("fuzz-sort-input", MFD_CLOEXEC);
        if (fd < 0) std::abort();
        std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    }
    auto key_position = static_cast<std::uint16_t>(1 + data[0] % 6);
    auto key_length = static_cast<std::uint16_t>(1 + data[1] % max_key_length);
    std::int16_t order_sign = (data[2] & 1) != 0 ? -1 : 1;
    if (::ftruncate(fd, 0) != 0) std::abort();
    if (size > 3 && ::pwrite(fd, data + 3, size - 3, 0) != static_cast<ssize_t>(size - 3)) std::abort();

    text_stream* input = open_input(name, input_access::positioned).stream;
    require(input != nullptr, "the input opens");
    // Lines that the tool would refuse (too few items) end the program there;
    // here they are left out, and an over-long line ends the input.
    std::vector<record> records;
    for (;;) {
        std::uint64_t offset = stream_position(*input);
        if (read_line(*input, line) != read_status::line) break;
        record kept{std::string(reinterpret_cast<const char*>(line.bytes), line.length), offset, {}};
        if (model_key(kept.line, key_position, key_length, kept.key)) records.push_back(kept);
    }
    auto n = static_cast<std::uint32_t>(records.size());
    if (n == 0) {
        close_stream(*input);
        return 0;
    }

    const sort_key key{key_position, key_length, order_sign};
    require(build_sort_run(key, n, {}, {take_block, nullptr}, run), "the store allocates");

    for (std::uint32_t r = 1; r <= n; ++r) {
        const record& kept = records[r - 1];
        std::memcpy(line.bytes, kept.line.data(), kept.line.size());
        line.length = kept.line.size();
        line.bytes[line.length] = 0;
        require(keep_record(run, line.text(), 0, kept.offset, kept.offset + kept.line.size()) != nullptr,
                "a line with the key item is kept");
        std::string expected = kept.key;
        expected += static_cast<char>(r >> 8);
        expected += static_cast<char>(r & 0xFF);
        expected += static_cast<char>(0xFF);
        require(entry_bytes(run, r) == expected, "a key entry is the key, the record number high byte first, 0xFF");
        require(compare_key_entries(run, key_slot(run, r), key_slot(run, r)) == 0, "an entry equals itself");
        if (r >= 2) {
            int forward = compare_key_entries(run, key_slot(run, r - 1), key_slot(run, r));
            require(forward != 0 && forward == -compare_key_entries(run, key_slot(run, r), key_slot(run, r - 1)),
                    "two records never compare equal, and the comparison is antisymmetric");
        }
    }

    // Handed out as the output pass does: slot 1, then the last slot over it.
    build_heap(run, n);
    check_heap(run, n);
    std::vector<std::uint32_t> handed_out;
    for (std::uint32_t m = n; m > 1; --m) {
        handed_out.push_back(slot_record(run, 1));
        remove_root(run, m);
        // A whole check at every step would cost n squared on large inputs.
        if ((m & (m - 1)) == 0 || m < 64) check_heap(run, m - 1);
    }
    handed_out.push_back(slot_record(run, 1));
    std::vector<std::uint32_t> each = handed_out;
    std::sort(each.begin(), each.end());
    for (std::uint32_t r = 1; r <= n; ++r) require(each[r - 1] == r, "every record is handed out exactly once");

    // The expected order: stable by key bytes as unsigned values; descending
    // is the exact reverse.
    std::vector<std::uint32_t> expected(n);
    for (std::uint32_t r = 1; r <= n; ++r) expected[r - 1] = r;
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::memcmp(records[a - 1].key.data(), records[b - 1].key.data(), key_length) < 0;
    });
    if (order_sign < 0) std::reverse(expected.begin(), expected.end());
    require(handed_out == expected, "records come out in key order, ties in input order, descending reversed");

    // Each record's line read back from its offset is the line the pass read.
    for (std::uint32_t r : handed_out) {
        set_position(*input, run.offset_table[r]);
        require(read_line(*input, line) == read_status::line, "a record reads back as a line");
        require(std::string(reinterpret_cast<const char*>(line.bytes), line.length) == records[r - 1].line,
                "a record reads back with the bytes that were keyed");
    }

    close_stream(*input);
    for (void* block : blocks) std::free(block);
    blocks.clear();
    return 0;
}
