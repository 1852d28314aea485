// tabrix sorting for real in a fresh folder: the bytes of the output file, the
// console transcript with its times masked, and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

const std::string already_sorted = banner + store_line() + shown(text::already_sorted, {"in.csv"});

// Each text becomes a line ending in CR LF, as the output holds them.
std::string dos_lines(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const std::string& text : texts) bytes += text + "\r\n";
    return bytes;
}

struct sort_case {
    const char* name;
    std::vector<std::string> words;  // after the two file names
    std::string input;
    std::string output;  // the bytes of out.csv afterwards
    std::string console;
    int status;
};

void expect_sort(const sort_case& c, const file_map& also_given = {}) {
    work_folder folder;
    file_map before = also_given;
    before["in.csv"] = c.input;
    std::vector<std::string> words = {"in.csv", "out.csv"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    expect_run(folder, tabrix_program, words, before, c.console, c.status, {{"in.csv", c.input}, {"out.csv", c.output}},
               c.name);
}

void expect_sorts(const std::vector<sort_case>& cases) {
    for (const sort_case& c : cases) expect_sort(c);
}

// The lines "key,number" for the keys in order, numbered from 1.
std::vector<std::string> numbered(const std::vector<std::string>& keys) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < keys.size(); ++i) lines.push_back(keys[i] + "," + std::to_string(i + 1));
    return lines;
}

std::vector<std::string> pick(const std::vector<std::string>& lines, const std::vector<int>& records) {
    std::vector<std::string> picked;
    for (int r : records) picked.push_back(lines[static_cast<std::size_t>(r - 1)]);
    return picked;
}

}  // namespace

TEST(tabrix_sort, equal_keys_keep_input_order_ascending_and_reverse_it_descending) {
    const std::vector<std::string> lines = numbered({"b", "a", "b", "c", "a"});
    // Records 255 and 256 store their numbers as 00 FF and 01 00.
    std::vector<std::string> tied;
    for (int r = 1; r <= 254; ++r) tied.push_back("b," + std::to_string(r));
    tied.push_back("a,255");
    tied.push_back("a,256");
    std::vector<std::string> tied_up = {"a,255", "a,256"};
    for (int r = 1; r <= 254; ++r) tied_up.push_back("b," + std::to_string(r));
    std::vector<std::string> tied_down;
    for (int r = 254; r >= 1; --r) tied_down.push_back("b," + std::to_string(r));
    tied_down.push_back("a,256");
    tied_down.push_back("a,255");
    // clang-format off
    expect_sorts({
        {"worked_example_ascending", {"1", "1"}, dos_lines(lines), dos_lines(pick(lines, {2, 5, 1, 3, 4})),
         sorted_console(5), 0},
        {"worked_example_descending", {"1", "1", "D"}, dos_lines(lines), dos_lines(pick(lines, {4, 3, 1, 5, 2})),
         sorted_console(5), 0},
        {"records_255_and_256_tied_ascending", {"1", "1"}, dos_lines(tied), dos_lines(tied_up), sorted_console(256),
         0},
        {"records_255_and_256_tied_descending", {"1", "1", "d"}, dos_lines(tied), dos_lines(tied_down),
         sorted_console(256), 0},
        {"two_records", {"1", "1"}, "b\r\na\r\n", "a\r\nb\r\n", sorted_console(2), 0},
    });
    // clang-format on
}

TEST(tabrix_sort, keys_are_cut_or_filled_with_spaces_to_the_key_length) {
    // clang-format off
    expect_sorts({
        // ab is ab-space: after ab-tab, before ab!, tied with ab-space by record number.
        {"short_items_are_filled_with_spaces", {"1", "3"}, dos_lines({"ab!,1", "ab,2", "ab\t,3", "ab ,4", "ab,5"}),
         dos_lines({"ab\t,3", "ab,2", "ab ,4", "ab,5", "ab!,1"}), sorted_console(5), 0},
        {"bytes_past_the_key_length_are_ignored", {"1", "3"}, dos_lines({"abcz,1", "abca,2", "abb,3", "abc,4"}),
         dos_lines({"abb,3", "abcz,1", "abca,2", "abc,4"}), sorted_console(4), 0},
        {"key_length_50_takes_the_whole_item", {"1", "50"},
         dos_lines({std::string(49, 'x') + "b", std::string(49, 'x') + "a"}),
         dos_lines({std::string(49, 'x') + "a", std::string(49, 'x') + "b"}), sorted_console(2), 0},
        {"key_in_the_third_item", {"3", "2"}, dos_lines({"1,z,bb,a", "2,y,ab,b", "3,x,b,c"}),
         dos_lines({"2,y,ab,b", "3,x,b,c", "1,z,bb,a"}), sorted_console(3), 0},
        {"the_last_item_runs_to_the_line_end", {"2", "5"}, dos_lines({"1,delta", "2,alpha", "3,charlie"}),
         dos_lines({"2,alpha", "3,charlie", "1,delta"}), sorted_console(3), 0},
        // An empty item and a comma last before the line end both give a key of spaces.
        {"empty_items_are_keys_of_spaces", {"2", "2"}, dos_lines({"1,b", "2,", "3,,x", "4,a"}),
         dos_lines({"2,", "3,,x", "4,a", "1,b"}), sorted_console(4), 0},
        {"an_empty_line_is_a_key_of_spaces", {"1", "1"}, "b\r\n\r\na\r\n", "\r\na\r\nb\r\n", sorted_console(3), 0},
        {"a_line_without_commas_is_one_item", {"1", "4"}, dos_lines({"zz top", "abba"}), dos_lines({"abba", "zz top"}),
         sorted_console(2), 0},
    });
    // clang-format on
}

TEST(tabrix_sort, keys_compare_as_unsigned_bytes) {
    // Shift_JIS: 0x82 0xA0 and 0x82 0xA2 (hiragana), 0x93 0x8C (a kanji).
    const std::string hiragana_a = "\x82\xa0";
    const std::string hiragana_i = "\x82\xa2";
    const std::string kanji = "\x93\x8c";
    // clang-format off
    expect_sorts({
        {"high_bytes_sort_after_ascii", {"1", "1"}, dos_lines({"\x80,1", "z,2", "\x7f,3", "\xfe,4", "A,5"}),
         dos_lines({"A,5", "z,2", "\x7f,3", "\x80,1", "\xfe,4"}), sorted_console(5), 0},
        {"shift_jis_keys", {"2", "4"},
         dos_lines({"1," + kanji + hiragana_a, "2," + hiragana_i, "3," + hiragana_a + kanji, "4,abc"}),
         dos_lines({"4,abc", "3," + hiragana_a + kanji, "2," + hiragana_i, "1," + kanji + hiragana_a}),
         sorted_console(4), 0},
        // A double-byte character cut in two at the key's end still sorts by its bytes.
        {"a_character_cut_at_the_key_end_counts_by_its_first_byte", {"1", "3"},
         dos_lines({hiragana_a + hiragana_i + ",1", hiragana_a + hiragana_a + ",2", "b,3"}),
         dos_lines({"b,3", hiragana_a + hiragana_i + ",1", hiragana_a + hiragana_a + ",2"}), sorted_console(3), 0},
        {"nul_bytes_are_key_bytes", {"1", "2"}, dos_lines({std::string("a\x01", 2), std::string("a\0", 2), "a"}),
         dos_lines({std::string("a\0", 2), std::string("a\x01", 2), "a"}), sorted_console(3), 0},
    });
    // clang-format on
}

// A 0xFF key byte once ended the comparison as if it were the terminator; the
// bytes after it and the record number must still count.
TEST(tabrix_sort, keys_holding_0xff_sort_by_every_byte) {
    const std::vector<std::string> keys = {
        "\xff"
        "b",
        "\xff"
        "a",
        "\xff\xff",
        "\xff",
        "\xff"
        "a",
        "a\xff"};
    const std::vector<std::string> lines = numbered(keys);
    std::vector<std::string> lots;
    for (int r = 1; r <= 40; ++r) lots.push_back(std::string("\xff\xff") + static_cast<char>('a' + (r * 7) % 26));
    std::vector<std::string> lots_sorted = lots;
    std::stable_sort(lots_sorted.begin(), lots_sorted.end());
    // clang-format off
    expect_sorts({
        {"ascending", {"1", "2"}, dos_lines(lines), dos_lines(pick(lines, {6, 4, 2, 5, 1, 3})), sorted_console(6), 0},
        {"descending", {"1", "2", "D"}, dos_lines(lines), dos_lines(pick(lines, {3, 1, 5, 2, 4, 6})),
         sorted_console(6), 0},
        {"after_two_0xff_bytes", {"1", "3"}, dos_lines(lots), dos_lines(lots_sorted), sorted_console(40), 0},
        {"in_order_after_0xff_is_already_sorted", {"1", "2"}, dos_lines({"\xff" "a", "\xff" "b"}), "",
         already_sorted, 255},
    });
    // clang-format on
}

TEST(tabrix_sort, input_already_in_order_is_reported_and_not_written) {
    // clang-format off
    expect_sorts({
        {"empty_file", {"1", "1"}, "", "", already_sorted, 255},
        {"one_line", {"1", "1"}, "a\r\n", "", already_sorted, 255},
        {"one_line_without_lf", {"1", "1"}, "a", "", already_sorted, 255},
        {"one_line_descending", {"1", "1", "D"}, "a\r\n", "", already_sorted, 255},
        {"ascending_keys_with_ties", {"1", "1"}, dos_lines({"a,1", "a,2", "b,3", "c,4", "c,5"}), "",
         already_sorted, 255},
        {"strictly_descending_keys", {"1", "1", "D"}, dos_lines({"c,1", "b,2", "a,3"}), "", already_sorted, 255},
        {"ascending_up_to_a_last_line_without_lf", {"1", "1"}, "a\r\nb\r\nc", "", already_sorted, 255},
        {"all_keys_equal", {"1", "1"}, dos_lines({"a,1", "a,2", "a,3"}), "", already_sorted, 255},
    });
    // clang-format on
    expect_sort({"an_existing_output_is_left_empty", {"1", "1"}, "a\r\nb\r\n", "", already_sorted, 255},
                {{"out.csv", "old\r\n"}});
}

TEST(tabrix_sort, input_out_of_order_by_one_step_is_sorted) {
    // clang-format off
    expect_sorts({
        // Descending puts the later of two equal keys first, so a tie is a step out of order.
        {"descending_with_a_tie", {"1", "1", "D"}, dos_lines({"c,1", "b,2", "b,3"}), dos_lines({"c,1", "b,3", "b,2"}),
         sorted_console(3), 0},
        {"ascending_input_sorted_descending", {"1", "1", "D"}, dos_lines({"a", "b", "c"}), dos_lines({"c", "b", "a"}),
         sorted_console(3), 0},
        {"descending_input_sorted_ascending", {"1", "1"}, dos_lines({"c", "b", "a"}), dos_lines({"a", "b", "c"}),
         sorted_console(3), 0},
        {"only_the_last_pair_out_of_order", {"1", "1"}, dos_lines({"a", "b", "d", "c"}),
         dos_lines({"a", "b", "c", "d"}), sorted_console(4), 0},
        // The last line without LF is a record: stored, counted and written with CR LF.
        {"a_last_line_without_lf_is_a_record", {"1", "1"}, "b\r\nc\r\na", dos_lines({"a", "b", "c"}),
         sorted_console(3), 0},
        {"a_last_line_without_lf_can_land_anywhere", {"1", "1"}, "a\r\nc\r\nb", dos_lines({"a", "b", "c"}),
         sorted_console(3), 0},
    });
    // clang-format on
}

TEST(tabrix_sort, lines_are_written_with_the_text_conventions) {
    // clang-format off
    expect_sorts({
        {"crlf_input", {"1", "1"}, "b,1\r\na,2\r\n", "a,2\r\nb,1\r\n", sorted_console(2), 0},
        {"lf_input_is_written_with_crlf", {"1", "1"}, "b,1\na,2\n", "a,2\r\nb,1\r\n", sorted_console(2), 0},
        {"mixed_line_ends", {"1", "1"}, "c\nb\r\na\n", "a\r\nb\r\nc\r\n", sorted_console(3), 0},
        {"a_lone_cr_is_dropped", {"1", "2"}, "b\rb\r\na\ra\r\n", "aa\r\nbb\r\n", sorted_console(2), 0},
        {"ctrl_z_ends_the_input", {"1", "1"}, "c\r\nb\r\na\x1a" "0,never\r\n", dos_lines({"a", "b", "c"}),
         sorted_console(3), 0},
        {"ctrl_z_after_the_last_line_end", {"1", "1"}, "c\r\nb\r\n\x1a", dos_lines({"b", "c"}), sorted_console(2), 0},
        {"longest_line_that_fits", {"1", "1"}, "b" + std::string(1797, 'x') + "\r\na\r\n",
         "a\r\nb" + std::string(1797, 'x') + "\r\n", sorted_console(2), 0},
    });
    // clang-format on
}

// The output buffer holds 128 KiB. A line is copied into it whole with its
// CR LF, one byte more than a line that ends in LF alone takes in the input:
// here 1284 lines of 102 bytes and one of 96 leave 8 bytes, too few for the
// next line, 8 bytes in the input and 9 in the output.
TEST(tabrix_sort, a_line_ending_in_lf_alone_that_only_just_misses_the_output_buffer) {
    std::vector<std::string> texts;
    for (int n = 1; n <= 4000; ++n) {
        char key[8];
        std::snprintf(key, sizeof key, "%05d,", n);
        texts.push_back(key + std::string(n == 1285 ? 88 : 94, 'a'));
    }
    texts[1285] = "01286,y";
    std::string input;
    for (int n = 4000; n >= 1; --n) input += texts[static_cast<std::size_t>(n - 1)] + (n == 1286 ? "\n" : "\r\n");
    ASSERT_EQ(dos_lines(std::vector<std::string>(texts.begin(), texts.begin() + 1285)).size(), 128u * 1024 - 8);
    expect_sort(
        {"the_next_line_goes_to_the_next_buffer", {"1", "5"}, input, dos_lines(texts), sorted_console(4000), 0});
}

TEST(tabrix_sort, refused_lines_stop_the_input_pass_with_nothing_written) {
    const std::string refused = banner + store_line();
    // clang-format off
    expect_sorts({
        {"too_few_items_for_the_key", {"3", "1"}, dos_lines({"a,b,c", "a,b", "a,b,c"}), "",
         refused + shown(text::too_few_items, {"2"}), 255},
        {"an_empty_line_has_no_second_item", {"2", "1"}, "a,1\r\n\r\nb,2\r\n", "",
         refused + shown(text::too_few_items, {"2"}), 255},
        {"a_comma_last_before_the_line_end_starts_an_item", {"3", "1"}, dos_lines({"a,b,", "c,d"}), "",
         refused + shown(text::too_few_items, {"2"}), 255},
        {"a_line_too_long_for_the_buffer", {"1", "1"}, "b\r\n" + std::string(1799, 'x') + "\r\na\r\n", "",
         refused + shown(text::line_too_long, {"2"}), 255},
        {"a_last_line_too_long_without_lf", {"1", "1"}, "b\r\na\r\n" + std::string(1800, 'x'), "",
         refused + shown(text::line_too_long, {"3"}), 255},
    });
    // clang-format on
}

TEST(tabrix_sort, the_store_holds_65000_records_and_refuses_one_more) {
    std::string full;
    for (long r = 65000; r >= 1; --r) full += std::to_string(r) + "\r\n";
    std::string full_sorted;
    std::vector<std::string> texts;
    for (long r = 1; r <= 65000; ++r) texts.push_back(std::to_string(r));
    std::sort(texts.begin(), texts.end());
    for (const std::string& text : texts) full_sorted += text + "\r\n";
    expect_sort({"exactly_65000", {"1", "5"}, full, full_sorted, sorted_console(65000), 0});
    expect_sort(
        {"one_more_is_refused", {"1", "5"}, full + "0\r\n", "", banner + store_line() + text::over_store_limit, 255});
    expect_sort({"one_more_without_lf_is_refused",
                 {"1", "5"},
                 full + "0",
                 "",
                 banner + store_line() + text::over_store_limit,
                 255});
}

TEST(tabrix_sort, an_existing_output_holds_only_the_sorted_lines) {
    const sort_case c = {"existing_output", {"1", "1"}, "b\r\na\r\n", "a\r\nb\r\n", sorted_console(2), 0};
    expect_sort(c, {{"out.csv", std::string(200000, 'o') + "\r\nold\r\n"}});
}

// A limit on the address space gives a smaller store, and a file that fits is
// still sorted. The limit is found by halving the range between one too small
// to start and one that leaves the full store.
TEST(tabrix_sort, an_address_space_limit_gives_a_smaller_store) {
    if (programs_have_address_sanitizer) GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer";
    SKIP_FOR_WINDOWS("an address-space limit stops Wine from starting");
    work_folder folder;
    const std::string input = "c,3\r\na,1\r\nb,2\r\n";
    folder.write("in.csv", input);
    unsigned long long low = 1ull << 20, high = 256ull << 20;
    run_result found;
    long limit_shown = -1;
    for (int tries = 0; tries < 40 && limit_shown < 0; ++tries) {
        unsigned long long middle = (low + high) / 2;
        run_result result = folder.run(tabrix_program, {"in.csv", "out.csv", "1", "50"}, {middle});
        std::size_t at = result.console.find("  store limit : ");
        if (at == std::string::npos) {
            low = middle;  // too small to size any store
            continue;
        }
        long limit = std::stol(result.console.substr(at + 16));
        // Every limit printed must be one that can be allocated.
        EXPECT_EQ(result.console.find(text::not_enough_memory), std::string::npos)
            << "the store limit " << limit << " was shown, then not allocated\n  " << result.command;
        if (limit < 65000 && result.status == 0) {
            found = result;
            limit_shown = limit;
        } else if (result.console.find(text::over_store_limit) != std::string::npos) {
            low = middle;  // a store smaller than the file
        } else {
            high = middle;  // the full store
        }
    }
    ASSERT_GT(limit_shown, 0) << "no limit between the bounds sorted with a smaller store";
    EXPECT_LT(limit_shown, 65000);
    EXPECT_EQ(mask_times(found.console),
              banner + store_line(limit_shown) + record_count_line(3) + records_sorted_line(3));
    EXPECT_EQ(found.files["out.csv"], "a,1\r\nb,2\r\nc,3\r\n");
}

TEST(tabrix_sort, too_little_memory_is_refused_before_any_record) {
    if (programs_have_address_sanitizer) GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer";
    SKIP_FOR_WINDOWS("an address-space limit stops Wine from starting");
    work_folder folder;
    folder.write("in.csv", "b\r\na\r\n");
    // Just enough room for data to start, too little to hold back what the
    // program needs beside the store of a 50-byte key.
    unsigned long long low = 256ull << 10, high = 8ull << 20;
    run_result refused;
    bool seen = false;
    for (int tries = 0; tries < 40 && !seen; ++tries) {
        unsigned long long middle = (low + high) / 2;
        run_result result = folder.run(tabrix_program, {"in.csv", "out.csv", "1", "50"}, {0, middle});
        if (result.console.find(text::not_enough_memory) != std::string::npos) {
            refused = result;
            seen = true;
        } else if (result.console.find("  store limit : ") == std::string::npos) {
            low = middle;
        } else {
            high = middle;
        }
    }
    ASSERT_TRUE(seen) << "no limit between the bounds was refused as too little memory";
    std::string console = mask_times(refused.console);
    std::size_t at = console.find("  store limit : ");
    // The store-limit line is printed before the arrays are allocated.
    EXPECT_TRUE(console == banner + text::not_enough_memory ||
                (at == banner.size() && console.size() > at &&
                 console.substr(console.find(" \n", at) + 2) == text::not_enough_memory))
        << visible(console);
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.files["out.csv"], "");
}

// Every message's time is the clock's hour, minute and second at the moment
// of printing, each in two digits. The time zone puts the clock at 05:07:01
// when the run starts, so that each field has a leading zero and no two
// fields are alike, and the run's times must lie between the readings of the
// clock taken before and after it.
TEST(tabrix_sort, every_time_printed_is_the_time_of_day_in_two_digits_each) {
    const long day = 24 * 60 * 60;
    const long target = (5 * 60 + 7) * 60 + 1;
    const long started = static_cast<long>(std::time(nullptr));
    // Local time is UTC less the offset; kept within half a day either way.
    long offset = ((started % day - target) % day + day) % day;
    if (offset > day / 2) offset -= day;
    const long magnitude = offset < 0 ? -offset : offset;
    char zone[32];
    std::snprintf(zone, sizeof zone, "XXX%c%ld:%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600,
                  magnitude / 60 % 60, magnitude % 60);
    work_folder folder;
    folder.write("in.csv", "b,2\r\na,1\r\n");
    ::setenv("TZ", zone, 1);
    run_result result = folder.run(tabrix_program, {"in.csv", "out.csv", "1", "1"});
    ::unsetenv("TZ");
    const long ended = static_cast<long>(std::time(nullptr));
    EXPECT_EQ(visible(mask_times(result.console)), visible(sorted_console(2))) << zone;
    EXPECT_EQ(result.status, 0);
    auto local = [&](long utc) { return ((utc - offset) % day + day) % day; };
    int times = 0;
    for (std::size_t at = result.console.find('('); at != std::string::npos; at = result.console.find('(', at + 1)) {
        int hour = 0, minute = 0, second = 0;
        if (std::sscanf(result.console.c_str() + at, "(%2d:%2d:%2d)", &hour, &minute, &second) != 3) continue;
        ++times;
        const long printed = (hour * 60L + minute) * 60 + second;
        EXPECT_TRUE(printed >= local(started) && printed <= local(ended))
            << result.console.substr(at, 10) << " is not between the clock's readings " << local(started) << " and "
            << local(ended) << " seconds into the day (" << zone << ")";
    }
    EXPECT_EQ(times, 3) << visible(result.console);
}
