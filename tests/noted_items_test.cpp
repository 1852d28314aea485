// The items of a line as the tools find them, from the commas note_commas
// notes, and the item numbers: which items a line has and where the noting
// stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items.h"

namespace {

std::string bytes_of(item_text text) { return std::string(reinterpret_cast<const char*>(text.data()), text.size()); }

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

item_text text_of(const std::string& line) {
    return item_text(reinterpret_cast<const unsigned char*>(line.data()), line.size());
}

}  // namespace

TEST(noted_items, give_the_first_items) {
    // clang-format off
    const struct {
        std::string text;
        std::size_t wanted;
        std::vector<std::string> items;
    } cases[] = {
        {"", 3, {}},                     // an empty line has no items
        {"a", 3, {"a"}},
        {"a,b,c", 3, {"a", "b", "c"}},
        {"a,b,c", 1, {"a"}},
        {"a,b,c,", 2, {"a", "b"}},
        {"a,b,", 3, {"a", "b"}},         // no item begins at the LF
        {",", 3, {""}},                  // a first comma stands for an empty item
        {",,", 3, {"", ""}},
        {"a,,", 1, {"a"}},
        {"a,,c", 3, {"a", "", "c"}},
        {",a", 1, {""}},
        {"a,b,c,d,e", 5, {"a", "b", "c", "d", "e"}},
        {" a , b ", 2, {" a ", " b "}},  // blanks are item text
        {std::string("a\0,\0,b", 6), 2, {std::string("a\0", 2), std::string("\0", 1)}},
        // Commas past a block of sixteen bytes, and the noting stopping inside one.
        {"0123456789abcdef,ghij,k", 3, {"0123456789abcdef", "ghij", "k"}},
        {"a,b,c,d,e,f,g,h,i,j,k,l", 3, {"a", "b", "c"}},
        // Past a block of 64, and in the last bytes of the text.
        {std::string(70, 'x') + ",a,b", 3, {std::string(70, 'x'), "a", "b"}},
        {std::string(63, 'x') + ",a", 3, {std::string(63, 'x'), "a"}},
        {std::string(64, 'x') + ",", 3, {std::string(64, 'x')}},
        {"a," + std::string(17, 'y') + ",b,", 4, {"a", std::string(17, 'y'), "b"}},
        {std::string(20, ',') + "z", 22, std::vector<std::string>(20, "") + std::vector<std::string>{"z"}},
        {std::string(130, ','), 50, std::vector<std::string>(50, "")},
    };
    // clang-format on
    for (const auto& c : cases) {
        // As the tools ask: a comma noted for every item wanted.
        comma_marks marks{};
        marks.wanted = c.wanted;
        item_text text = text_of(c.text);
        note_commas(text, marks);
        const noted_items items{text.data(), text.size(), marks};
        std::vector<std::string> found;
        for (std::size_t number = 0; number < c.wanted && items.has(number); ++number)
            found.push_back(bytes_of(item_text(items.begin(number), items.end(number))));
        EXPECT_EQ(found, c.items) << "'" << c.text << "' up to " << c.wanted;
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
