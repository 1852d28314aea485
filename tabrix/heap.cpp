// Heap ordering of the key entries, in place in the key area: whole entries
// move, with the single temp_slot behind the last record as scratch room.
// Output begins as soon as the heap is built; each extraction step then hands
// out the next entry in key order.
#include <cstring>

#include "tabrix.h"

namespace {

// Entries are a few words long and never overlap: copied in words, the last
// word overlapping the one before, rather than by a call per entry.
[[gnu::always_inline]] inline void copy_entry(unsigned char* to, const unsigned char* from) {
    std::size_t size = store.entry_size;  // at least 4
    if (size < 8) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
        return;
    }
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + at, 8);
        std::memcpy(to + at, &word, 8);
    }
    if (at < size) {
        std::uint64_t word;
        std::memcpy(&word, from + size - 8, 8);
        std::memcpy(to + size - 8, &word, 8);
    }
}

}  // namespace

// The sifted entry moves down the path of the children that come first (the
// left one on a tie) for as long as it comes after the child on the path.
// The entry moved to the root comes from the bottom and mostly goes back
// there, so the path is first followed to its end with one comparison a
// level, and the entry's place is then found climbing back. Path entries
// only grow downwards, so that place is the one the level-by-level descent
// stops at, ties included.
void sift_down(std::uint32_t k, std::uint32_t n) {
    unsigned char* temp_slot = key_slot(store.record_count + 1);
    copy_entry(temp_slot, key_slot(k));
    std::uint32_t i = k;
    while (i <= n / 2) {
        std::uint32_t c = 2 * i;
        // The descendants two levels down lie side by side; fetch them while
        // these compare.
        if (4 * c <= n) {
            __builtin_prefetch(key_slot(4 * c));
            __builtin_prefetch(key_slot(4 * c) + 64);
        }
        if (c + 1 <= n && compare_key_entries(key_slot(c), key_slot(c + 1)) > 0) ++c;
        i = c;
    }
    while (i > k && compare_key_entries(temp_slot, key_slot(i)) <= 0) i /= 2;
    // Each entry on the path from below k down to i moves up one level.
    int levels = std::bit_width(i) - std::bit_width(k);
    for (int level = levels - 1; level >= 0; --level) {
        std::uint32_t c = i >> level;
        copy_entry(key_slot(c / 2), key_slot(c));
    }
    copy_entry(key_slot(i), temp_slot);
}

void build_heap(std::uint32_t n) {
    for (std::uint32_t k = n / 2; k >= 1; --k) sift_down(k, n);
}

void remove_root(std::uint32_t m) {
    copy_entry(key_slot(1), key_slot(m));
    sift_down(1, m - 1);
}
