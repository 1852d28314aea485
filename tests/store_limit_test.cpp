// The store limit as a function of the free memory and the key length: the
// formula (pool - 16000) / (key length + 7) at most 65000, on the pool that a
// store of 4-byte offsets would have in the same room.
#include <gtest/gtest.h>

#include <cstdint>

#include "tabrix.h"

TEST(store_limit, follows_the_formula_on_the_scaled_pool) {
    // With key length 1 a record is counted as 8 bytes and takes 16.
    const std::uint64_t four_gib = 1ull << 32;
    // clang-format off
    const struct {
        const char* name;
        std::uint64_t free_memory;
        std::uint16_t key_length;
        bool enough;
        std::uint32_t limit;
    } cases[] = {
        {"nothing_free", 0, 1, false, 0},
        {"less_than_held_back", 15999, 1, false, 0},
        {"exactly_held_back", 16000, 1, false, 0},
        {"less_than_one_record_past_it_rounds_to_it", 16000 + 15, 1, false, 0},
        {"one_record", 16000 + 16, 1, true, 1},
        {"one_record_of_the_longest_key", 16000 + 65, 50, true, 1},
        {"a_byte_short_of_two_records", 16000 + 31, 1, true, 1},
        {"hundred_records", 16000 + 1600, 1, true, 100},
        {"hundred_records_of_10_byte_keys", 16000 + 2500, 10, true, 100},
        {"a_byte_short_of_hundred", 16000 + 2499, 10, true, 99},
        {"just_under_the_cap", 16000 + 64999ull * 65, 50, true, 64999},
        {"at_the_cap", 16000 + 65000ull * 65, 50, true, 65000},
        {"past_the_cap", 16000 + 65001ull * 65, 50, true, 65000},
        // Past 2^32 - 1 the pool is held there instead of wrapping to a few bytes.
        {"a_pool_just_past_32_bits", four_gib / 8 * 16 + 16000, 1, true, 65000},
        {"a_pool_of_two_to_the_32_plus_held_back", (four_gib + 16000) / 8 * 16 + 16000, 1, true, 65000},
        {"more_than_any_machine", UINT64_MAX, 50, true, 65000},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::uint32_t limit = 12345;
        EXPECT_EQ(store_limit_for(c.free_memory, c.key_length, limit), c.enough) << c.name;
        if (c.enough) {
            EXPECT_EQ(limit, c.limit) << c.name;
        }
    }
}

// Each limit leaves room for the store as it is held, 8-byte offsets, 4-byte
// line checksums and the two slots beside the records, in the memory it was
// worked out from.
TEST(store_limit, every_limit_fits_in_the_memory_it_came_from) {
    for (std::uint16_t key_length : {1, 7, 10, 50}) {
        for (std::uint64_t free_memory = 16000; free_memory < 16000 + 70000ull * 65; free_memory += 997) {
            std::uint32_t limit = 0;
            if (!store_limit_for(free_memory, key_length, limit)) continue;
            std::uint64_t held =
                std::uint64_t{limit} * (entry_size_of(key_length) + sizeof(std::uint64_t) + sizeof(std::uint32_t));
            EXPECT_LE(held + held_back_memory, free_memory) << key_length << " " << free_memory;
        }
    }
}
