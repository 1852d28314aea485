// tabrix's command line and start-up, run for real in a fresh folder: the
// console bytes, the exit status and every file afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "work_folder.h"

namespace {

using file_map = std::map<std::string, std::string>;

const std::string banner = "  Tabrix -- sorts the lines of a CSV file by one item\n\n";
const std::string usage =
    "  Tabrix \x82\xcc\x8e\x67\x82\xa2\x95\xfb\x82\xcd TABRIX.doc "
    "\x82\xc9\x8f\x91\x82\xa2\x82\xc4\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42\n";
const std::string store_line = "  store limit : 65000 (hh:mm:ss) \n";

std::string sorted_report(int records) {
    return "  record count : " + std::to_string(records) + " (hh:mm:ss) \n  " + std::to_string(records) +
           " records sorted (hh:mm:ss)\n";
}

struct start_case {
    const char* name;
    std::vector<std::string> words;
    file_map given;
    std::string console;
    int status;
    file_map after;
};

void expect_run(const work_folder& folder, const start_case& c) {
    run_result result = folder.run(tabrix_program, c.words);
    EXPECT_EQ(visible(mask_times(result.console)), visible(c.console)) << c.name << "\n  " << result.command;
    EXPECT_EQ(result.status, c.status) << c.name << "\n  " << result.command;
    EXPECT_EQ(result.errors, "") << c.name;
    for (const auto& [name, bytes] : c.after) {
        auto found = result.files.find(name);
        if (found == result.files.end()) {
            ADD_FAILURE() << c.name << ": " << name << " is missing\n  " << result.command;
            continue;
        }
        EXPECT_EQ(visible(found->second), visible(bytes)) << c.name << ": " << name;
    }
    for (const auto& [name, bytes] : result.files)
        EXPECT_TRUE(c.after.count(name) == 1) << c.name << ": " << name << " should not exist";
}

const std::string two_lines = "b,2\r\na,1\r\n";

}  // namespace

TEST(tabrix_start, refusals_and_their_file_effects) {
    const file_map in_only = {{"in.csv", two_lines}};
    const file_map in_and_old = {{"in.csv", two_lines}, {"out.csv", "old\r\n"}};
    const file_map in_and_empty = {{"in.csv", two_lines}, {"out.csv", ""}};
    const start_case cases[] = {
        {"no_words_prints_only_the_usage", {}, in_only, usage, 0, in_only},
        {"one_word_needs_key_words", {"in.csv"}, in_only, banner + "  need key pos/lng info\n", 255, in_only},
        {"two_words_need_key_words", {"in.csv", "out.csv"}, in_and_old, banner + "  need key pos/lng info\n", 255,
         in_and_old},
        {"three_words_need_key_words", {"in.csv", "out.csv", "1"}, in_and_old,
         banner + "  need key pos/lng info\n", 255, in_and_old},
        {"equal_names_are_refused", {"in.csv", "in.csv", "1", "1"}, in_only, banner + "  no good eql name\n", 255,
         in_only},
        {"equal_names_are_refused_before_key_words", {"in.csv", "in.csv", "x", "y"}, in_only,
         banner + "  no good eql name\n", 255, in_only},
        {"missing_input_creates_no_output", {"missing.csv", "out.csv", "1", "1"}, {},
         banner + "  I/F=>missing.csv not found ", 255, {}},
        {"missing_input_leaves_the_output_alone", {"missing.csv", "out.csv", "1", "1"}, {{"out.csv", "old\r\n"}},
         banner + "  I/F=>missing.csv not found ", 255, {{"out.csv", "old\r\n"}}},
        {"input_through_a_file_is_not_found", {"in.csv/x", "out.csv", "1", "1"}, in_only,
         banner + "  I/F=>in.csv/x not found ", 255, in_only},
        {"output_in_a_missing_folder", {"in.csv", "nowhere/out.csv", "1", "1"}, in_only,
         banner + "  O/F=>nowhere/out.csv can't open ", 255, in_only},
        {"names_with_percent_reach_the_message_as_typed", {"%s%d.csv", "out.csv", "1", "1"}, {},
         banner + "  I/F=>%s%d.csv not found ", 255, {}},
        {"key_position_with_a_sign", {"in.csv", "out.csv", "+5", "1"}, in_and_old, banner + "  inv key pos inf\n",
         255, in_and_empty},
        {"key_position_with_a_letter", {"in.csv", "out.csv", "5a", "1"}, in_only, banner + "  inv key pos inf\n",
         255, in_and_empty},
        {"key_position_negative", {"in.csv", "out.csv", "-1", "1"}, in_only, banner + "  inv key pos inf\n", 255,
         in_and_empty},
        {"key_position_zero", {"in.csv", "out.csv", "0", "1"}, in_only, banner + "  inv key nbr inf\n", 255,
         in_and_empty},
        {"key_position_1001", {"in.csv", "out.csv", "1001", "1"}, in_only, banner + "  inv key nbr inf\n", 255,
         in_and_empty},
        {"key_position_empty", {"in.csv", "out.csv", "", "1"}, in_only, banner + "  inv key nbr inf\n", 255,
         in_and_empty},
        {"key_position_of_many_digits", {"in.csv", "out.csv", "100000000000", "1"}, in_only,
         banner + "  inv key nbr inf\n", 255, in_and_empty},
        {"key_position_past_every_integer", {"in.csv", "out.csv", "99999999999999999999999999", "1"}, in_only,
         banner + "  inv key nbr inf\n", 255, in_and_empty},
        {"key_length_with_a_letter", {"in.csv", "out.csv", "1", "5x"}, in_only, banner + "  inv key lng inf\n", 255,
         in_and_empty},
        {"key_length_zero", {"in.csv", "out.csv", "1", "0"}, in_only, banner + "  too long key leng\n", 255,
         in_and_empty},
        {"key_length_double_zero", {"in.csv", "out.csv", "1", "00"}, in_only, banner + "  too long key leng\n", 255,
         in_and_empty},
        {"key_length_51", {"in.csv", "out.csv", "1", "51"}, in_only, banner + "  too long key leng\n", 255,
         in_and_empty},
        {"key_length_of_many_digits", {"in.csv", "out.csv", "1", "000000000000000000050000"}, in_only,
         banner + "  too long key leng\n", 255, in_and_empty},
        {"key_length_empty", {"in.csv", "out.csv", "1", ""}, in_only, banner + "  too long key leng\n", 255,
         in_and_empty},
        {"only_the_key_position_is_reported_when_both_are_bad", {"in.csv", "out.csv", "x", "y"}, in_only,
         banner + "  inv key pos inf\n", 255, in_and_empty},
    };
    for (const start_case& c : cases) {
        work_folder folder;
        for (const auto& [name, bytes] : c.given) folder.write(name, bytes);
        expect_run(folder, c);
    }
}

TEST(tabrix_start, accepted_key_words_and_order_letters) {
    const std::string ascending = "a,1\r\nb,2\r\n";
    const std::string descending = "b,2\r\na,1\r\n";
    const std::string wide = "a,b,c,d,e,f,g\r\ng,f,e,d,c,b,a\r\n";
    const std::string wide_sorted = "g,f,e,d,c,b,a\r\na,b,c,d,e,f,g\r\n";
    const std::string done = store_line + sorted_report(2);
    const start_case cases[] = {
        {"four_words_sort_ascending", {"in.csv", "out.csv", "1", "1"}, {{"in.csv", descending}}, banner + done, 0,
         {{"in.csv", descending}, {"out.csv", ascending}}},
        {"upper_d_sorts_descending", {"in.csv", "out.csv", "1", "1", "D"}, {{"in.csv", ascending}}, banner + done, 0,
         {{"in.csv", ascending}, {"out.csv", descending}}},
        {"lower_d_sorts_descending", {"in.csv", "out.csv", "1", "1", "d"}, {{"in.csv", ascending}}, banner + done, 0,
         {{"in.csv", ascending}, {"out.csv", descending}}},
        {"only_the_first_letter_counts", {"in.csv", "out.csv", "1", "1", "down"}, {{"in.csv", ascending}},
         banner + done, 0, {{"in.csv", ascending}, {"out.csv", descending}}},
        {"upper_a_sorts_ascending", {"in.csv", "out.csv", "1", "1", "A"}, {{"in.csv", descending}}, banner + done, 0,
         {{"in.csv", descending}, {"out.csv", ascending}}},
        {"lower_a_sorts_ascending", {"in.csv", "out.csv", "1", "1", "asc"}, {{"in.csv", descending}}, banner + done,
         0, {{"in.csv", descending}, {"out.csv", ascending}}},
        {"other_letter_warns_and_sorts_ascending", {"in.csv", "out.csv", "1", "1", "x"}, {{"in.csv", descending}},
         banner + "  ignore illegal option\n" + done, 0, {{"in.csv", descending}, {"out.csv", ascending}}},
        {"empty_letter_warns_and_sorts_ascending", {"in.csv", "out.csv", "1", "1", ""}, {{"in.csv", descending}},
         banner + "  ignore illegal option\n" + done, 0, {{"in.csv", descending}, {"out.csv", ascending}}},
        {"words_after_the_fifth_change_nothing", {"in.csv", "out.csv", "1", "1", "d", "x", "9"},
         {{"in.csv", ascending}}, banner + done, 0, {{"in.csv", ascending}, {"out.csv", descending}}},
        {"leading_zeros_are_accepted", {"in.csv", "out.csv", "007", "050"}, {{"in.csv", wide}}, banner + done, 0,
         {{"in.csv", wide}, {"out.csv", wide_sorted}}},
        {"key_position_1000_is_accepted", {"in.csv", "out.csv", "1000", "1"}, {{"in.csv", ascending}},
         banner + store_line + "  need more comma line:1 \n", 255, {{"in.csv", ascending}, {"out.csv", ""}}},
        {"existing_output_is_replaced", {"in.csv", "out.csv", "1", "1"},
         {{"in.csv", descending}, {"out.csv", "a much longer old file\r\nof two lines\r\n"}}, banner + done, 0,
         {{"in.csv", descending}, {"out.csv", ascending}}},
    };
    for (const start_case& c : cases) {
        work_folder folder;
        for (const auto& [name, bytes] : c.given) folder.write(name, bytes);
        expect_run(folder, c);
    }
}

// The output would empty the input, whatever the spelling: refused before
// either file is touched.
TEST(tabrix_start, one_file_under_two_spellings_is_refused) {
    const struct {
        const char* name;
        const char* input;
        const char* output;
        void (*prepare)(const work_folder&);
    } cases[] = {
        {"dot_slash", "./in.csv", "in.csv", nullptr},
        {"through_a_folder", "sub/../in.csv", "in.csv", [](const work_folder& f) { ::mkdir(f.path_of("sub").c_str(), 0755); }},
        {"symbolic_link", "in.csv", "link.csv",
         [](const work_folder& f) { ASSERT_EQ(::symlink("in.csv", f.path_of("link.csv").c_str()), 0); }},
        {"hard_link", "hard.csv", "in.csv",
         [](const work_folder& f) { ASSERT_EQ(::link(f.path_of("in.csv").c_str(), f.path_of("hard.csv").c_str()), 0); }},
    };
    for (const auto& c : cases) {
        work_folder folder;
        folder.write("in.csv", two_lines);
        if (c.prepare != nullptr) c.prepare(folder);
        run_result result = folder.run(tabrix_program, {c.input, c.output, "1", "1"});
        EXPECT_EQ(result.console, banner + "  no good eql name\n") << c.name;
        EXPECT_EQ(result.status, 255) << c.name;
        EXPECT_EQ(folder.read("in.csv"), two_lines) << c.name;
    }
}

TEST(tabrix_start, an_input_that_is_not_a_disk_file_is_refused_before_the_output) {
    const struct {
        const char* name;
        void (*prepare)(const work_folder&);
    } cases[] = {
        {"fifo", [](const work_folder& f) { ASSERT_EQ(::mkfifo(f.path_of("in.csv").c_str(), 0644), 0); }},
        {"directory", [](const work_folder& f) { ASSERT_EQ(::mkdir(f.path_of("in.csv").c_str(), 0755), 0); }},
    };
    for (const auto& c : cases) {
        work_folder folder;
        c.prepare(folder);
        run_result result = folder.run(tabrix_program, {"in.csv", "out.csv", "1", "1"});
        EXPECT_EQ(result.console, banner + "  I/F=>in.csv not a disk file \n") << c.name;
        EXPECT_EQ(result.status, 255) << c.name;
        EXPECT_FALSE(folder.exists("out.csv")) << c.name;
    }
}

TEST(tabrix_start, an_output_that_is_a_folder_cannot_open) {
    work_folder folder;
    folder.write("in.csv", two_lines);
    ::mkdir(folder.path_of("out").c_str(), 0755);
    run_result result = folder.run(tabrix_program, {"in.csv", "out", "1", "1"});
    EXPECT_EQ(result.console, banner + "  O/F=>out can't open ");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(folder.read("in.csv"), two_lines);
}

TEST(tabrix_start, a_read_error_on_the_input_stops_the_run) {
    work_folder folder;
    // Reading a process's own memory at offset 0 is always refused.
    run_result result = folder.run(tabrix_program, {"/proc/self/mem", "out.csv", "1", "1"});
    EXPECT_EQ(mask_times(result.console), banner + store_line + "  I/F=>/proc/self/mem read error \n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(folder.read("out.csv"), "");
}
