// The heap ordering and the key entries it moves, on runs built as the tool
// builds them over blocks of the test's own: the comparison of whole entries,
// the heap property and the order in which the entries are handed out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tabrix.h"

namespace {

// A run of the given keys, records 1 to n, each the whole of its line, keyed
// from item 1 as the input pass keys it. Every block the run takes, and a
// guard behind each, is first filled with a byte no entry holds.
class key_area_fixture {
public:
    key_area_fixture(const std::vector<std::string>& keys, std::uint16_t key_length, std::int16_t order_sign) {
        const sort_key key{1, key_length, order_sign};
        const bool built = build_sort_run(key, static_cast<std::uint32_t>(keys.size()), {}, {take_block, this}, run);
        EXPECT_TRUE(built);
        for (const std::string& text : keys) {
            std::span<const unsigned char> line(reinterpret_cast<const unsigned char*>(text.data()), text.size());
            EXPECT_NE(keep_record(run, line, 0, 0, 0), nullptr) << "a line without commas has item 1";
        }
    }

    std::string slot_bytes(std::uint32_t slot) const {
        return std::string(reinterpret_cast<const char*>(key_slot(run, slot)), run.entry_size);
    }

    bool guard_untouched() const {
        for (const std::vector<unsigned char>& block : blocks_)
            if (!std::all_of(block.end() - guard_size, block.end(), [](unsigned char byte) { return byte == 0xEE; }))
                return false;
        return true;
    }

    sort_run run;

private:
    static void* take_block(void* context, std::size_t size) {
        auto* self = static_cast<key_area_fixture*>(context);
        self->blocks_.emplace_back(size + guard_size, 0xEE);
        return self->blocks_.back().data();
    }

    static constexpr std::size_t guard_size = 256;
    // Each block's bytes stay where they are while the list grows.
    std::vector<std::vector<unsigned char>> blocks_;
};

long record_of(const sort_run& run, std::uint32_t slot) { return slot_record(run, slot); }

// Hands out every entry the way the output pass does.
std::vector<long> hand_out_all(sort_run& run) {
    std::vector<long> records;
    build_heap(run, run.record_count);
    for (std::uint32_t m = run.record_count; m > 1; --m) {
        records.push_back(record_of(run, 1));
        remove_root(run, m);
    }
    if (run.record_count >= 1) records.push_back(record_of(run, 1));
    return records;
}

// The record numbers in the order a stable sort of the keys gives, reversed
// whole for descending order.
std::vector<long> expected_order(const std::vector<std::string>& keys, std::uint16_t key_length,
                                 std::int16_t order_sign) {
    std::vector<long> records;
    for (std::size_t r = 1; r <= keys.size(); ++r) records.push_back(static_cast<long>(r));
    auto key_of = [&](long r) {
        std::string key = keys[static_cast<std::size_t>(r - 1)].substr(0, key_length);
        return key + std::string(key_length - key.size(), ' ');
    };
    std::stable_sort(records.begin(), records.end(), [&](long a, long b) { return key_of(a) < key_of(b); });
    if (order_sign < 0) std::reverse(records.begin(), records.end());
    return records;
}

bool is_heap(const sort_run& run, std::uint32_t n) {
    for (std::uint32_t c = 2; c <= n; ++c)
        if (compare_key_entries(run, key_slot(run, c / 2), key_slot(run, c)) > 0) return false;
    return true;
}

std::vector<std::string> random_keys(std::mt19937& random, std::size_t count, const std::string& alphabet,
                                     std::size_t longest) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
        std::string key;
        std::size_t length = random() % (longest + 1);
        for (std::size_t j = 0; j < length; ++j) key += alphabet[random() % alphabet.size()];
        keys.push_back(key);
    }
    return keys;
}

}  // namespace

TEST(compare_key_entries, folds_the_order_sign_into_every_answer) {
    // clang-format off
    const struct {
        const char* name;
        std::string a, b;  // keys of records 1 and 2
        std::int16_t order_sign;
        int a_against_b;
    } cases[] = {
        {"greater_key_ascending", "b", "a", 1, 1},
        {"smaller_key_ascending", "a", "b", 1, -1},
        {"greater_key_descending", "b", "a", -1, -1},
        {"smaller_key_descending", "a", "b", -1, 1},
        {"equal_keys_go_by_record_number", "a", "a", 1, -1},
        {"equal_keys_descending", "a", "a", -1, 1},
        {"bytes_are_unsigned", "\x80", "\x7f", 1, 1},
        // 0xFF in a key is a key byte like any other, not the terminator.
        {"after_a_shared_0xff", "\xff" "b", "\xff" "a", 1, 1},
        {"after_two_shared_0xff", "\xff\xff" "a", "\xff\xff" "b", 1, -1},
        {"0xff_against_a_space", "\xff", "\xff\xff", 1, -1},
    };
    // clang-format on
    for (const auto& c : cases) {
        key_area_fixture area({c.a, c.b}, 3, c.order_sign);
        EXPECT_EQ(compare_key_entries(area.run, key_slot(area.run, 1), key_slot(area.run, 2)), c.a_against_b) << c.name;
        EXPECT_EQ(compare_key_entries(area.run, key_slot(area.run, 2), key_slot(area.run, 1)), -c.a_against_b)
            << c.name;
    }
}

TEST(compare_key_entries, an_entry_equals_itself_and_its_copy) {
    for (std::int16_t order_sign : {1, -1}) {
        key_area_fixture area({"\xff\xff", "ab"}, 2, order_sign);
        std::vector<unsigned char> copy(key_slot(area.run, 1), key_slot(area.run, 1) + area.run.entry_size);
        EXPECT_EQ(compare_key_entries(area.run, key_slot(area.run, 1), key_slot(area.run, 1)), 0);
        EXPECT_EQ(compare_key_entries(area.run, key_slot(area.run, 1), copy.data()), 0);
        EXPECT_EQ(compare_key_entries(area.run, copy.data(), key_slot(area.run, 1)), 0);
    }
}

// The entries as extract_key writes them: record 255's number is 00 FF, a
// byte like the terminator, and must still order before 256's 01 00.
TEST(compare_key_entries, record_255_comes_before_record_256) {
    key_area_fixture area({"x", "x"}, 1, 1);
    line_buffer line{};
    line.bytes[0] = 'k';
    line.bytes[1] = '\n';
    line.length = 2;
    extract_key(line.text(), 1, 1, 255, key_slot(area.run, 1));
    extract_key(line.text(), 1, 1, 256, key_slot(area.run, 2));
    EXPECT_EQ(area.slot_bytes(1), std::string("k\x00\xff\xff", 4));
    EXPECT_EQ(area.slot_bytes(2), std::string("k\x01\x00\xff", 4));
    EXPECT_EQ(compare_key_entries(area.run, key_slot(area.run, 1), key_slot(area.run, 2)), -1);
    EXPECT_EQ(compare_key_entries(area.run, key_slot(area.run, 2), key_slot(area.run, 1)), 1);
}

TEST(heap, build_heap_puts_every_parent_before_its_children) {
    std::mt19937 random(7);
    for (std::int16_t order_sign : {1, -1}) {
        for (std::size_t count : {1u, 2u, 3u, 4u, 5u, 16u, 17u, 100u, 1023u}) {
            key_area_fixture area(random_keys(random, count, "ab\xff", 3), 2, order_sign);
            build_heap(area.run, area.run.record_count);
            EXPECT_TRUE(is_heap(area.run, area.run.record_count)) << count << " entries, order " << order_sign;
        }
    }
}

TEST(heap, hands_out_every_record_once_in_key_order) {
    std::mt19937 random(11);
    // clang-format off
    const struct {
        const char* name;
        std::size_t count;
        std::string alphabet;
        std::size_t longest;
        std::uint16_t key_length;
    } cases[] = {
        {"two_records", 2, "ab", 1, 1},
        {"three_records", 3, "ab", 1, 1},
        {"many_ties", 300, "ab", 1, 1},
        {"short_and_long_keys", 500, "ab !\t", 5, 3},
        {"keys_of_0xff", 500, "\xff\xfe" "a", 4, 4},
        {"high_bytes", 1000, std::string("\x00\x7f\x80\x82\xa0\xff", 6), 3, 2},
    };
    // clang-format on
    for (const auto& c : cases) {
        for (std::int16_t order_sign : {1, -1}) {
            std::vector<std::string> keys = random_keys(random, c.count, c.alphabet, c.longest);
            key_area_fixture area(keys, c.key_length, order_sign);
            EXPECT_EQ(hand_out_all(area.run), expected_order(keys, c.key_length, order_sign))
                << c.name << ", order " << order_sign;
        }
    }
}

// Every key length has its own comparison and copy in the heap, up to 16
// bytes of key; longer keys share one. Keys differ late as well as early.
TEST(heap, hands_out_in_key_order_at_every_key_length) {
    std::mt19937 random(13);
    for (std::uint16_t key_length = 1; key_length <= max_key_length; ++key_length) {
        for (std::int16_t order_sign : {1, -1}) {
            std::vector<std::string> keys = random_keys(random, 200, std::string("a\x00\xff", 3), 2);
            for (std::string& key : keys) key = std::string(key_length > 2 ? key_length - 2 : 0, 'k') + key;
            key_area_fixture area(keys, key_length, order_sign);
            EXPECT_EQ(hand_out_all(area.run), expected_order(keys, key_length, order_sign))
                << key_length << "-byte key, order " << order_sign;
        }
    }
}

// The output pass takes the entries a batch at a time into the slots the heap
// gives up: any batch size hands them out in the order of one at a time, 0xFF
// ties included, and what is left stays a heap of the size left.
TEST(heap, batches_hand_out_the_order_of_one_at_a_time) {
    std::mt19937 random(17);
    for (std::int16_t order_sign : {1, -1}) {
        for (std::size_t count : {1u, 2u, 3u, 33u, 500u}) {
            std::vector<std::string> keys = random_keys(random, count, "a\xff", 3);
            key_area_fixture one_by_one(keys, 2, order_sign);
            std::vector<long> expected = hand_out_all(one_by_one.run);
            for (std::uint32_t batch : {1u, 2u, 3u, 16u, 32u, 64u, 600u}) {
                key_area_fixture area(keys, 2, order_sign);
                build_heap(area.run, area.run.record_count);
                std::vector<long> records;
                std::uint32_t heap_size = area.run.record_count;
                while (heap_size != 0) {
                    std::uint32_t first = heap_size;
                    std::uint32_t handed = hand_out_entries(area.run, heap_size, batch);
                    ASSERT_EQ(handed, std::min(batch, first)) << count << " entries, batches of " << batch;
                    ASSERT_EQ(heap_size, first - handed);
                    EXPECT_TRUE(is_heap(area.run, heap_size));
                    for (std::uint32_t j = 0; j < handed; ++j) records.push_back(slot_record(area.run, first - j));
                }
                EXPECT_EQ(hand_out_entries(area.run, heap_size, batch), 0u);
                EXPECT_EQ(records, expected) << count << " entries, batches of " << batch << ", order " << order_sign;
                EXPECT_EQ(area.slot_bytes(0), std::string(area.run.entry_size, '\xee')) << "slot 0 is never touched";
                EXPECT_TRUE(area.guard_untouched()) << count << " entries, batches of " << batch;
            }
        }
    }
}

TEST(heap, worked_example_in_both_orders) {
    const std::vector<std::string> keys = {"b", "a", "b", "c", "a"};
    {
        key_area_fixture area(keys, 1, 1);
        EXPECT_EQ(hand_out_all(area.run), (std::vector<long>{2, 5, 1, 3, 4}));
    }
    {
        key_area_fixture area(keys, 1, -1);
        EXPECT_EQ(hand_out_all(area.run), (std::vector<long>{4, 3, 1, 5, 2}));
    }
}

// A 0xFF in a key is a key byte like any other: keys that agree up to a
// shared 0xFF go by the bytes after it, and keys equal to the end by record
// number, in input order ascending and the reverse descending.
TEST(heap, keys_holding_0xff_are_handed_out_by_every_byte_then_by_record) {
    // clang-format off
    const struct {
        const char* name;
        std::vector<std::string> keys;  // of records 1, 2, ...
        std::uint16_t key_length;
        std::vector<long> ascending;
    } cases[] = {
        {"bytes_after_a_shared_0xff_decide", {"\xff" "c", "\xff" "a", "\xff" "b"}, 2, {2, 3, 1}},
        {"equal_keys_of_0xff_go_by_record", {"\xff\xff", "\xff\xff", "\xff\xff", "\xff\xff"}, 2, {1, 2, 3, 4}},
        {"a_space_after_0xff_comes_first", {"\xff\xff", "\xff", "\xff" "a"}, 2, {2, 3, 1}},
        {"0xff_after_equal_bytes", {"a\xff" "b", "a\xff" "a", "a\xff" "b", "a"}, 3, {4, 2, 1, 3}},
        {"0xff_and_nul_late_in_a_long_key", {std::string("kkkkkkkkk\xff\x00", 11), std::string("kkkkkkkkk\xff\xff", 11),
                                             std::string("kkkkkkkkk\xff\x00", 11)}, 11, {1, 3, 2}},
    };
    // clang-format on
    for (const auto& c : cases) {
        {
            key_area_fixture area(c.keys, c.key_length, 1);
            EXPECT_EQ(hand_out_all(area.run), c.ascending) << c.name << ", ascending";
        }
        key_area_fixture area(c.keys, c.key_length, -1);
        EXPECT_EQ(hand_out_all(area.run), std::vector<long>(c.ascending.rbegin(), c.ascending.rend()))
            << c.name << ", descending";
    }
}

// A full store holds its records in slots 1 to record_count with one slot on
// either side: handing every record out writes nothing outside them.
TEST(heap, handing_out_writes_nothing_past_the_slots_of_the_store) {
    std::mt19937 random(17);
    for (std::size_t count : {2u, 3u, 7u, 64u, 513u}) {
        for (std::int16_t order_sign : {1, -1}) {
            std::vector<std::string> keys = random_keys(random, count, "ab\xff", 3);
            key_area_fixture area(keys, 3, order_sign);
            EXPECT_EQ(hand_out_all(area.run), expected_order(keys, 3, order_sign)) << count;
            EXPECT_TRUE(area.guard_untouched()) << count << " records, order " << order_sign;
        }
    }
}

// A heap of n slots is slots 1 to n, whatever lies behind them: in a store of
// more records, slot n + 1 holds another record's entry, here the one that
// comes first of all, and no sift may look at it or take it in.
TEST(heap, a_heap_smaller_than_the_store_looks_at_no_slot_behind_it) {
    std::mt19937 random(29);
    for (std::uint32_t n = 1; n <= 600; n += n < 70 ? 1 : 97) {
        for (std::int16_t order_sign : {1, -1}) {
            std::vector<std::string> keys = random_keys(random, n + 3, "abc", 3);
            keys[n] = order_sign > 0 ? "" : "\xff\xff\xff";
            key_area_fixture area(keys, 3, order_sign);
            const std::string behind = area.slot_bytes(n + 1);
            std::vector<std::string> entries, after;
            for (std::uint32_t slot = 1; slot <= n; ++slot) entries.push_back(area.slot_bytes(slot));
            build_heap(area.run, n);
            for (std::uint32_t slot = 1; slot <= n; ++slot) after.push_back(area.slot_bytes(slot));
            std::sort(entries.begin(), entries.end());
            std::sort(after.begin(), after.end());
            EXPECT_TRUE(is_heap(area.run, n)) << n << " slots, order " << order_sign;
            EXPECT_EQ(after, entries) << n << " slots, order " << order_sign << ": the heap's own entries";
            EXPECT_EQ(area.slot_bytes(n + 1), behind) << n << " slots, order " << order_sign;
        }
    }
}

TEST(heap, remove_root_moves_the_last_entry_up_and_shrinks_the_heap) {
    key_area_fixture area({"a", "c", "b", "d"}, 1, 1);
    build_heap(area.run, 4);
    ASSERT_EQ(record_of(area.run, 1), 1);
    remove_root(area.run, 4);
    EXPECT_TRUE(is_heap(area.run, 3));
    EXPECT_EQ(record_of(area.run, 1), 3);
    remove_root(area.run, 3);
    EXPECT_TRUE(is_heap(area.run, 2));
    EXPECT_EQ(record_of(area.run, 1), 2);
}

TEST(extract_key, writes_the_key_the_record_number_and_the_terminator) {
    // clang-format off
    const struct {
        const char* name;
        std::string line;  // with its LF
        std::uint16_t key_position, key_length;
        long record_number;
        std::string entry;
    } cases[] = {
        {"first_item", "ab,cd\n", 1, 2, 1, std::string("ab\x00\x01\xff", 5)},
        {"short_item_filled_with_spaces", "ab,cd\n", 1, 4, 2, std::string("ab  \x00\x02\xff", 7)},
        {"long_item_cut", "abcdef,g\n", 1, 3, 3, std::string("abc\x00\x03\xff", 6)},
        {"middle_item", "a,bc,d\n", 2, 3, 256, std::string("bc \x01\x00\xff", 6)},
        {"last_item_runs_to_the_lf", "a,b,cde\n", 3, 5, 65000, std::string("cde  \xfd\xe8\xff", 8)},
        {"comma_before_the_lf_gives_spaces", "a,b,\n", 3, 2, 4, std::string("  \x00\x04\xff", 5)},
        {"empty_line_gives_spaces", "\n", 1, 2, 5, std::string("  \x00\x05\xff", 5)},
        {"line_without_commas", "whole line\n", 1, 50, 6,
         "whole line" + std::string(40, ' ') + std::string("\x00\x06\xff", 3)},
        {"items_past_sixteen_bytes", "an item of over sixteen bytes,another item longer than sixteen,key\n", 3, 3, 8,
         std::string("key\x00\x08\xff", 6)},
        {"comma_past_sixteen_bytes_ends_the_key", "x,twenty bytes of key,y\n", 2, 30, 9,
         "twenty bytes of key" + std::string(11, ' ') + std::string("\x00\x09\xff", 3)},
        {"0xff_and_nul_kept", std::string("\xff\x00,x\n", 5), 1, 3, 7, std::string("\xff\x00 \x00\x07\xff", 6)},
    };
    // clang-format on
    for (const auto& c : cases) {
        line_buffer line{};
        std::memcpy(line.bytes, c.line.data(), c.line.size());
        line.length = c.line.size();
        std::vector<unsigned char> entry(entry_size_of(c.key_length), 0xEE);
        extract_key(line.text(), c.key_position, c.key_length, c.record_number, entry.data());
        EXPECT_EQ(std::string(entry.begin(), entry.end()), c.entry) << c.name;
    }
}

// The word-wise comparison must order like memcmp for every entry size, with
// the first difference at any byte, the overlapping last word included.
TEST(compare_key_entries, words_order_like_bytes_at_every_size_and_position) {
    std::mt19937 random(5);
    for (std::size_t size = 1; size <= max_key_length + 2; ++size) {
        for (std::size_t differ = 0; differ < size; ++differ) {
            for (int round = 0; round < 8; ++round) {
                std::vector<unsigned char> a(size), b(size);
                for (std::size_t i = 0; i < size; ++i) a[i] = b[i] = static_cast<unsigned char>(random());
                b[differ] = static_cast<unsigned char>(random());
                // Bytes behind the first difference must not count.
                for (std::size_t i = differ + 1; i < size; ++i) b[i] = static_cast<unsigned char>(random());
                int bytes = std::memcmp(a.data(), b.data(), size);
                int expected = (bytes > 0) - (bytes < 0);
                EXPECT_EQ(byte_order(a.data(), b.data(), size), expected) << size << " bytes, differ at " << differ;
            }
        }
    }
}
