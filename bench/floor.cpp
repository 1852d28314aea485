// The floor of the sort's design, for the benchmark only: a mapped gather.
//
//   floor order INPUT SORTED ORDER   the (offset, length) of each line of
//                                    SORTED within INPUT, into ORDER
//   floor INPUT ORDER OUTPUT         the timed run
//
// The design keeps no line in memory: each line is fetched from the input when
// its turn comes and written through a 128 KiB output buffer. Whatever a run
// of that design does besides, it cannot do less than map the input, copy
// every line once into the buffer in output order and write the buffer each
// time it fills: no read into memory of its own (a copy and freshly cleared
// pages the design does not need), no scan of the bytes, no key work. Finding
// the order is the sort's work, not the floor's, so it is done once beforehand
// and the timed run only maps, copies and writes. Built and linked as the
// tools are, against the C library alone: a C++ runtime loaded at start-up
// would be a cost the tools never pay.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t block_size = 128 * 1024;

[[noreturn]] void fail(const char* what, const char* name) {
    std::fprintf(stderr, "floor: %s %s\n", what, name);
    std::exit(1);
}

struct file_bytes {
    const char* bytes;
    std::size_t length;
    const char* data() const { return bytes; }
    std::size_t size() const { return length; }
};

// The whole file mapped. The lines are gathered in scattered order, so the
// pages are mapped at once rather than faulted in one by one.
file_bytes map_whole(const char* name) {
    int handle = ::open(name, O_RDONLY);
    struct stat status {};
    if (handle < 0 || ::fstat(handle, &status) != 0) fail("cannot read", name);
    std::size_t length = static_cast<std::size_t>(status.st_size);
    if (length == 0) fail("nothing in", name);
    void* bytes = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, handle, 0);
    if (bytes == MAP_FAILED) fail("cannot map", name);
    ::close(handle);
    return {static_cast<const char*>(bytes), length};
}

void write_all(int handle, const char* from, std::size_t size, const char* name) {
    while (size > 0) {
        ssize_t put = ::write(handle, from, size);
        if (put <= 0) fail("cannot write", name);
        from += put;
        size -= static_cast<std::size_t>(put);
    }
}

// A line of a file: where it starts, its length with its LF, and its place
// among the file's lines.
struct line_place {
    std::uint32_t start;
    std::uint32_t length;
    std::uint32_t place;
};

const char* sorted_bytes = nullptr;  // the file whose lines qsort orders

// By the bytes, then by place, so that equal lines keep their order.
int by_bytes_then_place(const void* a, const void* b) {
    const auto* x = static_cast<const line_place*>(a);
    const auto* y = static_cast<const line_place*>(b);
    std::uint32_t shorter = x->length < y->length ? x->length : y->length;
    int order = std::memcmp(sorted_bytes + x->start, sorted_bytes + y->start, shorter);
    if (order != 0) return order;
    if (x->length != y->length) return x->length < y->length ? -1 : 1;
    return x->place < y->place ? -1 : x->place > y->place ? 1 : 0;
}

// The file's lines, with their LF, ordered by their bytes.
line_place* ordered_lines(const file_bytes& file, std::size_t& count) {
    count = 0;
    for (std::size_t at = 0; at < file.size(); ++at) count += file.data()[at] == '\n';
    if (file.size() > 0 && file.data()[file.size() - 1] != '\n') ++count;
    auto* lines = static_cast<line_place*>(std::malloc((count + 1) * sizeof(line_place)));
    if (lines == nullptr) fail("no memory for the lines of", "a file");
    std::size_t number = 0;
    for (std::size_t at = 0; at < file.size();) {
        const char* lf = static_cast<const char*>(std::memchr(file.data() + at, '\n', file.size() - at));
        std::size_t end = lf != nullptr ? static_cast<std::size_t>(lf - file.data()) + 1 : file.size();
        lines[number] = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end - at),
                         static_cast<std::uint32_t>(number)};
        ++number;
        at = end;
    }
    sorted_bytes = file.data();
    std::qsort(lines, count, sizeof(line_place), by_bytes_then_place);
    return lines;
}

// Equal lines are matched in input order: both files' lines ordered by their
// bytes, then by place, pair up one for one.
int find_order(const char* input_name, const char* sorted_name, const char* order_name) {
    file_bytes input = map_whole(input_name);
    file_bytes sorted = map_whole(sorted_name);
    std::size_t input_count = 0;
    std::size_t sorted_count = 0;
    line_place* input_lines = ordered_lines(input, input_count);
    line_place* sorted_lines = ordered_lines(sorted, sorted_count);
    if (input_count != sorted_count) fail("not as many lines as the input:", sorted_name);
    auto* order = static_cast<std::uint32_t*>(std::malloc(2 * sorted_count * sizeof(std::uint32_t)));
    if (order == nullptr) fail("no memory for the order of", sorted_name);
    for (std::size_t i = 0; i < sorted_count; ++i) {
        const line_place& from = input_lines[i];
        const line_place& to = sorted_lines[i];
        if (from.length != to.length ||
            std::memcmp(input.data() + from.start, sorted.data() + to.start, from.length) != 0)
            fail("a line not in the input:", sorted_name);
        order[2 * to.place] = from.start;
        order[2 * to.place + 1] = from.length;
    }
    int handle = ::open(order_name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (handle < 0) fail("cannot create", order_name);
    write_all(handle, reinterpret_cast<const char*>(order), 2 * sorted_count * sizeof(std::uint32_t), order_name);
    ::close(handle);
    return 0;
}

int gather(const char* input_name, const char* order_name, const char* output_name) {
    file_bytes order_bytes = map_whole(order_name);
    std::size_t pairs = order_bytes.size() / (2 * sizeof(std::uint32_t));
    const auto* order = reinterpret_cast<const std::uint32_t*>(order_bytes.data());
    file_bytes input = map_whole(input_name);
    int handle = ::open(output_name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (handle < 0) fail("cannot create", output_name);
    static char buffer[block_size];
    std::size_t fill = 0;
    for (std::size_t pair = 0; pair < pairs; ++pair) {
        const char* from = input.data() + order[2 * pair];
        std::size_t size = order[2 * pair + 1];
        while (size > 0) {
            if (fill == block_size) {
                write_all(handle, buffer, fill, output_name);
                fill = 0;
            }
            std::size_t part = size < block_size - fill ? size : block_size - fill;
            std::memcpy(buffer + fill, from, part);
            fill += part;
            from += part;
            size -= part;
        }
    }
    write_all(handle, buffer, fill, output_name);
    ::close(handle);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "order") == 0) return find_order(argv[2], argv[3], argv[4]);
    if (argc == 4) return gather(argv[1], argv[2], argv[3]);
    std::fprintf(stderr, "usage: floor order INPUT SORTED ORDER | floor INPUT ORDER OUTPUT\n");
    return 2;
}
