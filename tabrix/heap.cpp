// Heap ordering of the key entries, in place in the key area: whole entries
// move, with the single temp_slot behind the last record as scratch room.
// Output begins as soon as the heap is built; each extraction step then hands
// out the next entry in key order.
#include <cstring>

#include "tabrix.h"

namespace {

void copy_entry(unsigned char* to, const unsigned char* from) { std::memcpy(to, from, store.entry_size); }

}  // namespace

void sift_down(std::uint32_t k, std::uint32_t n) {
    unsigned char* temp_slot = key_slot(store.record_count + 1);
    std::uint32_t i = k;
    copy_entry(temp_slot, key_slot(i));
    while (i <= n / 2) {
        std::uint32_t c = 2 * i;
        // On a tie the left child stays chosen, and the sifted entry stays above it.
        if (c + 1 <= n && compare_key_entries(key_slot(c), key_slot(c + 1)) > 0) ++c;
        if (compare_key_entries(temp_slot, key_slot(c)) <= 0) break;
        copy_entry(key_slot(i), key_slot(c));
        i = c;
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
