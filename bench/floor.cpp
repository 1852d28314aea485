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
// and the timed run only maps, copies and writes.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Lines with their LF; equal lines are matched in input order.
int find_order(const char* input_name, const char* sorted_name, const char* order_name) {
    file_bytes input = map_whole(input_name);
    file_bytes sorted = map_whole(sorted_name);
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> starts;
    for (std::size_t at = 0; at < input.size();) {
        const char* lf = static_cast<const char*>(std::memchr(input.data() + at, '\n', input.size() - at));
        std::size_t end = lf != nullptr ? static_cast<std::size_t>(lf - input.data()) + 1 : input.size();
        starts[std::string_view(input.data() + at, end - at)].push_back(static_cast<std::uint32_t>(at));
        at = end;
    }
    std::unordered_map<std::string_view, std::size_t> used;
    std::vector<std::uint32_t> order;
    for (std::size_t at = 0; at < sorted.size();) {
        const char* lf = static_cast<const char*>(std::memchr(sorted.data() + at, '\n', sorted.size() - at));
        std::size_t end = lf != nullptr ? static_cast<std::size_t>(lf - sorted.data()) + 1 : sorted.size();
        std::string_view line(sorted.data() + at, end - at);
        auto found = starts.find(line);
        if (found == starts.end() || used[line] == found->second.size()) fail("a line not in the input:", sorted_name);
        order.push_back(found->second[used[line]++]);
        order.push_back(static_cast<std::uint32_t>(line.size()));
        at = end;
    }
    int handle = ::open(order_name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (handle < 0) fail("cannot create", order_name);
    write_all(handle, reinterpret_cast<const char*>(order.data()), order.size() * sizeof order[0], order_name);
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
