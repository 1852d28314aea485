// The item walk and item numbers on their own: which items a line has, where
// the walk stops and what it leaves for the rebuilt line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items.h"

namespace {

std::string bytes_of(item_text text) { return std::string(reinterpret_cast<const char*>(text.data()), text.size()); }

item_text text_of(const std::string& line) {
    return item_text(reinterpret_cast<const unsigned char*>(line.data()), line.size());
}

}  // namespace

TEST(item_walk, records_the_first_items_and_keeps_the_rest_whole) {
    // clang-format off
    const struct {
        std::string text;
        std::size_t wanted;
        std::vector<std::string> items;
        bool more;
        std::string rest;
    } cases[] = {
        {"", 3, {}, false, ""},                     // an empty line has no items
        {"a", 3, {"a"}, false, ""},
        {"a,b,c", 3, {"a", "b", "c"}, false, ""},
        {"a,b,c", 1, {"a"}, true, "b,c"},
        {"a,b,c,", 2, {"a", "b"}, true, "c"},       // comma_last_before_lf_is_dropped
        {"a,b,", 3, {"a", "b"}, false, ""},         // no item begins at the LF
        {",", 3, {""}, false, ""},                  // a first comma stands for an empty item
        {",,", 3, {"", ""}, false, ""},
        {"a,,", 1, {"a"}, true, ""},                // the empty item after a is kept, the last comma is not
        {"a,,c", 3, {"a", "", "c"}, false, ""},
        {",a", 1, {""}, true, "a"},
        {"a,b,c,d,e", 5, {"a", "b", "c", "d", "e"}, false, ""},
        {" a , b ", 2, {" a ", " b "}, false, ""},  // blanks are item text
        {std::string("a\0,\0,b", 6), 2, {std::string("a\0", 2), std::string("\0", 1)}, true, "b"},
    };
    // clang-format on
    for (const auto& c : cases) {
        line_items items{};
        walk_items(text_of(c.text), c.wanted, items);
        std::vector<std::string> found;
        for (std::size_t number = 0; number < items.count; ++number) found.push_back(bytes_of(items.item[number]));
        std::string name = "'" + c.text + "' up to " + std::to_string(c.wanted);
        EXPECT_EQ(found, c.items) << name;
        EXPECT_EQ(items.more, c.more) << name;
        EXPECT_EQ(bytes_of(items.rest), c.rest) << name;
    }
}

TEST(item_walk, finishing_a_line_drops_the_comma_after_the_last_item) {
    // clang-format off
    const struct {
        std::string text;
        std::size_t wanted;
        std::string rebuilt;  // the recorded items put back in order
    } cases[] = {
        {"", 2, ""},   {"a,b", 2, "a,b"}, {"a,b,", 2, "a,b"}, {"a,b,c,", 1, "a,b,c"},
        {",", 1, ""},  {",,", 2, ","},    {"a,,", 1, "a,"},   {"a,b,c", 5, "a,b,c"},
    };
    // clang-format on
    for (const auto& c : cases) {
        line_items items{};
        walk_items(text_of(c.text), c.wanted, items);
        output_buffer out{};
        for (std::size_t number = 0; number < items.count; ++number) append_item(out, items.item[number]);
        finish_line(out, items);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.bytes), out.length), c.rebuilt)
            << "'" << c.text << "' up to " << c.wanted;
    }
}

TEST(item_numbers, digits_from_1_to_50_give_the_number_from_0) {
    // clang-format off
    const struct {
        const char* word;
        bool accepted;
        std::uint16_t item;
    } cases[] = {
        {"1", true, 0},     {"50", true, 49},   {"007", true, 6},  {"0000000000000000000000000000000000000001", true, 0},
        {"0", false, 0},    {"00", false, 0},   {"51", false, 0},  {"", false, 0},
        {"5a", false, 0},   {"+3", false, 0},   {"-1", false, 0},  {" 3", false, 0},
        {"3 ", false, 0},   {"\x82\x52", false, 0},               {"4294967297", false, 0},
        {"99999999999999999999999999999", false, 0},               {"500000000000000000000005x", false, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::uint16_t item = 999;
        EXPECT_EQ(parse_item_number(c.word, item), c.accepted) << "'" << c.word << "'";
        if (c.accepted) {
            EXPECT_EQ(item, c.item) << "'" << c.word << "'";
        }
    }
}
