// Heap ordering of the key entries, in place in the key area: whole entries
// move, with the single temp_slot behind the last record as scratch room.
// Output begins as soon as the heap is built; each extraction step then hands
// out the next entry in key order.
#include <bit>

#include "tabrix.h"

namespace {

// compare_key_entries for the store's entries, its way picked by the caller.
template <order_width width>
[[gnu::always_inline]] inline int compare_by(const unsigned char* a, const unsigned char* b) {
    return byte_order_by<width>(a, b, store.key_length + 2u) * store.order_sign;
}

// The sifted entry moves down the path of the children that come first (the
// left one on a tie) for as long as it comes after the child on the path.
// The entry moved to the root comes from the bottom and mostly goes back
// there, so the path is first followed to its end with one comparison a
// level, and the entry's place is then found climbing back. Path entries
// only grow downwards, so that place is the one the level-by-level descent
// stops at, ties included.
template <order_width width>
void sift_down_by(std::uint32_t k, std::uint32_t n) {
    unsigned char* temp_slot = key_slot(store.record_count + 1);
    copy_short(temp_slot, key_slot(k), store.entry_size);
    std::uint32_t i = k;
    while (i <= n / 2) {
        std::uint32_t c = 2 * i;
        // The descendants two levels down lie side by side; fetch them while
        // these compare.
        if (4 * c <= n) {
            __builtin_prefetch(key_slot(4 * c));
            __builtin_prefetch(key_slot(4 * c) + 64);
        }
        if (c + 1 <= n && compare_by<width>(key_slot(c), key_slot(c + 1)) > 0) ++c;
        i = c;
    }
    while (i > k && compare_by<width>(temp_slot, key_slot(i)) <= 0) i /= 2;
    // Each entry on the path from below k down to i moves up one level.
    int levels = std::bit_width(i) - std::bit_width(k);
    for (int level = levels - 1; level >= 0; --level) {
        std::uint32_t c = i >> level;
        copy_short(key_slot(c / 2), key_slot(c), store.entry_size);
    }
    copy_short(key_slot(i), temp_slot, store.entry_size);
}

}  // namespace

// The way to compare is the same for every entry of a run: picked once a
// sift, so that each comparison is a few instructions inline.
void sift_down(std::uint32_t k, std::uint32_t n) {
    switch (order_width_for(store.key_length + 2u)) {
    case order_width::bytes:
        return sift_down_by<order_width::bytes>(k, n);
    case order_width::half_words:
        return sift_down_by<order_width::half_words>(k, n);
    case order_width::two_words:
        return sift_down_by<order_width::two_words>(k, n);
    case order_width::words:
        return sift_down_by<order_width::words>(k, n);
    }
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
