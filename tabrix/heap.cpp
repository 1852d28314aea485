// Heap ordering of the key entries, in place in the key area: whole entries
// move, with the single temp_slot behind the last record as scratch room.
// Output begins as soon as the heap is built; each extraction step then hands
// out the next entry in key order.

#include "tabrix.h"

namespace {

// What a sift reads at every level, held in registers: the entries' stores
// could alias the store itself, so its fields would be loaded again after
// each one.
struct sift_frame {
    unsigned char* area;
    std::size_t entry_size;
    std::size_t compared;  // the key bytes and the record number
};

// a comes after b in output order: a descending sort asks the same question
// of b and a, so the sign costs nothing per comparison.
template <order_width width, bool descending>
[[gnu::always_inline]] inline bool comes_after(const sift_frame& frame, const unsigned char* a,
                                               const unsigned char* b) {
    if constexpr (descending) return byte_order_by<width>(b, a, frame.compared) > 0;
    return byte_order_by<width>(a, b, frame.compared) > 0;
}

// The sifted entry moves down the path of the children that come first (the
// left one on a tie) for as long as it comes after the child on the path.
// The entry moved to the root comes from the bottom and mostly goes back
// there, so the path is first followed to its end with one comparison a
// level, and the entry's place is then found climbing back. Path entries
// only grow downwards, so that place is the one the level-by-level descent
// stops at, ties included. Slots go by byte offset: a child's offset is twice
// its parent's, plus one entry for the right child.
template <order_width width, bool descending>
void sift_down_by(std::uint32_t k, std::uint32_t n) {
    const sift_frame frame{store.key_area, store.entry_size, store.key_length + 2u};
    const std::size_t size = frame.entry_size;
    unsigned char* const area = frame.area;
    unsigned char* temp_slot = area + (std::size_t{store.record_count} + 1) * size;
    copy_short(temp_slot, area + std::size_t{k} * size, size);
    std::uint32_t i = k;
    std::size_t at = std::size_t{k} * size;
    // The offsets of the path's slots from k down, for the moves up at the end.
    std::size_t path[32];
    int depth = 0;
    path[0] = at;
    // Where the descendants two levels further down exist, they lie side by
    // side: fetched while these compare. Both children exist there too.
    while (8 * i <= n) {
        std::size_t child = 2 * at;
        __builtin_prefetch(area + 4 * child);
        __builtin_prefetch(area + 4 * child + 64);
        bool right = comes_after<width, descending>(frame, area + child, area + child + size);
        i = 2 * i + right;
        at = right ? child + size : child;
        path[++depth] = at;
    }
    while (i <= n / 2) {
        std::uint32_t c = 2 * i;
        std::size_t child = 2 * at;
        if (c + 1 <= n && comes_after<width, descending>(frame, area + child, area + child + size)) {
            ++c;
            child += size;
        }
        i = c;
        at = child;
        path[++depth] = at;
    }
    while (depth > 0 && !comes_after<width, descending>(frame, temp_slot, area + path[depth])) --depth;
    // Each entry on the path from below k down to the place moves up one level.
    for (int level = 1; level <= depth; ++level) copy_short(area + path[level - 1], area + path[level], size);
    copy_short(area + path[depth], temp_slot, size);
}

template <bool descending>
void sift_down_in(std::uint32_t k, std::uint32_t n) {
    switch (order_width_for(store.key_length + 2u)) {
    case order_width::bytes:
        return sift_down_by<order_width::bytes, descending>(k, n);
    case order_width::half_words:
        return sift_down_by<order_width::half_words, descending>(k, n);
    case order_width::two_words:
        return sift_down_by<order_width::two_words, descending>(k, n);
    case order_width::words:
        return sift_down_by<order_width::words, descending>(k, n);
    }
}

}  // namespace

// The way to compare and the order are the same for every entry of a run:
// picked once a sift, so that each comparison is a few instructions inline.
void sift_down(std::uint32_t k, std::uint32_t n) {
    if (store.order_sign < 0) return sift_down_in<true>(k, n);
    sift_down_in<false>(k, n);
}

void build_heap(std::uint32_t n) {
    for (std::uint32_t k = n / 2; k >= 1; --k) sift_down(k, n);
}

void remove_root(std::uint32_t m) {
    copy_short(key_slot(1), key_slot(m), store.entry_size);
    sift_down(1, m - 1);
}

// The record number of each root goes into the slot that the heap frees by
// its step, as in an in-place heap sort: the batch needs no room of its own.
std::uint32_t hand_out_entries(std::uint32_t& heap_size, std::uint32_t most) {
    std::uint32_t count = 0;
    for (; count < most && heap_size >= 1; ++count) {
        std::uint32_t record = slot_record(1);
        if (heap_size > 1) remove_root(heap_size);
        unsigned char* freed = key_slot(heap_size);
        freed[store.key_length] = static_cast<unsigned char>(record >> 8);
        freed[store.key_length + 1] = static_cast<unsigned char>(record);
        --heap_size;
    }
    return count;
}
