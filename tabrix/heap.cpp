// Heap ordering of the key entries, in place in the key area: whole entries
// move, with the single temp_slot behind the last record as scratch room.
// Output begins as soon as the heap is built; each extraction step then hands
// out the next entry in key order.

#include "tabrix.h"

namespace {

// What a sift reads at every level, held in registers: the entries' stores
// could alias the run itself, so its fields would be loaded again after
// each one.
struct sift_frame {
    unsigned char* area;
    std::size_t entry_size;
    std::size_t compared;  // the key bytes and the record number
};

// a comes after b in output order: a descending sort asks the same question
// of b and a, so the sign costs nothing per comparison. Where the key is one
// byte, the key and record number are three and the entry four, ending in the
// terminator that every entry in the key area holds alike: its four bytes
// loaded as one word then order as the three, without gathering them.
template <order_width width, bool descending>
[[gnu::always_inline]] inline bool comes_after(const sift_frame& frame, const unsigned char* a,
                                               const unsigned char* b) {
    if constexpr (width == order_width::bytes) {
        std::uint32_t x = scan_detail::half_word_high_first(a), y = scan_detail::half_word_high_first(b);
        if constexpr (descending) return y > x;
        return x > y;
    }
    if constexpr (descending) return byte_order_by<width>(b, a, frame.compared) > 0;
    return byte_order_by<width>(a, b, frame.compared) > 0;
}

// The sifted entry belongs on the path of the children that come first (the
// left one on a tie), above the first child it does not come after. It mostly
// came from the bottom and goes back there, so the hole it leaves is first
// moved down that path to its end, one comparison a level, each child moving
// up into it; the entry then climbs back from the end for as long as it does
// not come after the entry above the hole, which moves down again. The path's
// entries only grow downwards, so the place reached is the one a
// level-by-level descent stops at, ties included, and every slot ends with
// the same bytes. Each level of the descent copies one entry, and each level
// climbed back one more. Slots go by byte offset: a child's offset is twice
// its parent's, plus one entry for the right child. entry lies outside slots
// k to n.
template <order_width width, bool descending>
void sift_hole_by(const sort_run& run, std::uint32_t k, std::uint32_t n, const unsigned char* entry) {
    const sift_frame frame{run.key_area, run.entry_size, run.key.length + 2u};
    const std::size_t size = frame.entry_size;
    unsigned char* const area = frame.area;
    // The eight great-grandchildren of a slot lie side by side, in up to three
    // cache lines: fetched while the two levels above them compare.
    const std::size_t last_byte = 8 * size - 1;
    const std::size_t second_line = last_byte < 64 ? last_byte : 64;
    const std::size_t third_line = last_byte < 128 ? last_byte : 128;
    std::uint32_t i = k;
    std::size_t at = std::size_t{k} * size;
    // Where the great-grandchildren exist, both children do too.
    while (8 * i <= n) {
        const unsigned char* below = area + 8 * at;
        prefetch(below);
        prefetch(below + second_line);
        prefetch(below + third_line);
        std::size_t child = 2 * at;
        bool right = comes_after<width, descending>(frame, area + child, area + child + size);
        i = 2 * i + right;
        // Which child comes first is a coin toss, and a jump guessed wrong
        // costs more than waiting for the comparison, a word or two whose
        // entries the fetches ahead have brought near: chosen by a mask.
        child += size & (std::size_t{0} - static_cast<std::size_t>(right));
        copy_short(area + at, area + child, size);
        at = child;
    }
    while (2 * i <= n) {
        std::uint32_t c = 2 * i;
        std::size_t child = 2 * at;
        if (c + 1 <= n && comes_after<width, descending>(frame, area + child, area + child + size)) {
            ++c;
            child += size;
        }
        copy_short(area + at, area + child, size);
        i = c;
        at = child;
    }
    while (i > k) {
        std::uint32_t parent = i / 2;
        std::size_t above = std::size_t{parent} * size;
        if (comes_after<width, descending>(frame, entry, area + above)) break;
        copy_short(area + at, area + above, size);
        i = parent;
        at = above;
    }
    copy_short(area + at, entry, size);
}

template <bool descending>
void sift_hole_in(const sort_run& run, std::uint32_t k, std::uint32_t n, const unsigned char* entry) {
    switch (order_width_for(run.key.length + 2u)) {
    case order_width::bytes:
        return sift_hole_by<order_width::bytes, descending>(run, k, n, entry);
    case order_width::half_words:
        return sift_hole_by<order_width::half_words, descending>(run, k, n, entry);
    case order_width::two_words:
        return sift_hole_by<order_width::two_words, descending>(run, k, n, entry);
    case order_width::words:
        return sift_hole_by<order_width::words, descending>(run, k, n, entry);
    }
}

// The way to compare and the order are the same for every entry of a run:
// picked once a sift, so that each comparison is a few instructions inline.
void sift_hole(const sort_run& run, std::uint32_t k, std::uint32_t n, const unsigned char* entry) {
    if (run.key.order_sign < 0) return sift_hole_in<true>(run, k, n, entry);
    sift_hole_in<false>(run, k, n, entry);
}

}  // namespace

void sift_down(sort_run& run, std::uint32_t k, std::uint32_t n) {
    unsigned char* temp_slot = key_slot(run, run.record_count + 1);
    copy_short(temp_slot, key_slot(run, k), run.entry_size);
    sift_hole(run, k, n, temp_slot);
}

void build_heap(sort_run& run, std::uint32_t n) {
    for (std::uint32_t k = n / 2; k >= 1; --k) sift_down(run, k, n);
}

// Slot m is outside the heap of m - 1 slots: the entry is sifted from there,
// with no copy over slot 1 or into the temp_slot first.
void remove_root(sort_run& run, std::uint32_t m) { sift_hole(run, 1, m - 1, key_slot(run, m)); }

// The record number of each root goes into the slot that the heap frees by
// its step, as in an in-place heap sort: the batch needs no room of its own.
std::uint32_t hand_out_entries(sort_run& run, std::uint32_t& heap_size, std::uint32_t most) {
    std::uint32_t count = 0;
    for (; count < most && heap_size >= 1; ++count) {
        std::uint32_t record = slot_record(run, 1);
        if (heap_size > 1) remove_root(run, heap_size);
        unsigned char* freed = key_slot(run, heap_size);
        freed[run.key.length] = static_cast<unsigned char>(record >> 8);
        freed[run.key.length + 1] = static_cast<unsigned char>(record);
        --heap_size;
    }
    return count;
}
