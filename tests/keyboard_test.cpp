// tabrix at a terminal: keys typed during a pass are answered with progress
// lines, and the terminal is left as it was found at every end of the run.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "fixtures.h"
#include "terminal_run.h"

namespace {

std::string input_answer(long count) { return shown(text::input_progress, {std::to_string(count)}); }
std::string output_answer(long count) { return shown(text::output_progress, {std::to_string(count)}); }

// Lines "number" from records down to 1: out of order for an ascending sort.
std::string falling_lines(long records) {
    std::string bytes;
    for (long r = records; r >= 1; --r) bytes += std::to_string(r) + "\r\n";
    return bytes;
}

}  // namespace

TEST(keyboard, typed_keys_are_answered_one_per_record_in_each_pass) {
    // clang-format off
    const struct {
        const char* name;
        long records;
        std::string typed;
        long input_answers;   // at records 1, 2, ...
        long output_answers;  // at output counts 1, 2, ...
    } cases[] = {
        {"no_key_no_progress_line", 5, "", 0, 0},
        {"three_keys_at_records_1_2_3", 5, "abc", 3, 0},
        {"keys_left_after_the_input_pass_go_to_the_output_pass", 5, "abcdefg", 5, 2},
        // No key test follows the last line written, so one key stays unread.
        {"the_last_line_written_is_not_answered", 3, "abcdef", 3, 2},
        // The output pass hands out entries in batches ahead of the lines it
        // writes: still one answer a line written, across the batches.
        {"answers_count_lines_written_across_the_output_batches", 150, std::string(290, 'k'), 150, 140},
    };
    // clang-format on
    for (const auto& c : cases) {
        work_folder folder;
        folder.write("in.csv", falling_lines(c.records));
        const std::vector<std::string> words = {"in.csv", "out.csv", "1", "5"};
        terminal_result result;
        if (testing_windows_programs()) {
            // No key typed on a pseudo-terminal reaches a program under Wine:
            // the test build takes the keys typed before the run from the
            // environment, and the polling and answering above the console
            // calls run as they would.
            ::setenv("TABRIX_SEAM_KEYS", c.typed.c_str(), 1);
            run_result run = folder.run(tabrix_with_seams_program, words);
            ::unsetenv("TABRIX_SEAM_KEYS");
            result.console = run.console;
            result.status = run.status;
        } else {
            result = run_on_terminal(folder, tabrix_program, words, c.typed);
        }
        std::string expected = banner + store_line();
        for (long r = 1; r <= c.input_answers; ++r) expected += input_answer(r);
        expected += record_count_line(c.records);
        for (long r = 1; r <= c.output_answers; ++r) expected += output_answer(r);
        expected += records_sorted_line(c.records);
        EXPECT_EQ(visible(mask_times(result.console)), visible(expected)) << c.name;
        EXPECT_EQ(result.status, 0) << c.name;
        if (!testing_windows_programs()) {
            EXPECT_TRUE(same_settings(result.before, result.after)) << c.name;
        }
    }
}

TEST(keyboard, the_terminal_is_left_as_it_was_found_at_every_end) {
    SKIP_FOR_WINDOWS("no key typed on a pseudo-terminal reaches a program under Wine");
    // Enough typed keys that the input pass has more progress to print than
    // the terminal holds: it waits in its write until the test reads on.
    const std::string many_keys(3000, 'k');
    const terminal_cue interrupt = {"* answer * input.count  = 1 \n",
                                    [](const work_folder&, const terminal_ends& ends) {
                                        const char ctrl_c = 0x03;
                                        ASSERT_EQ(::write(ends.master, &ctrl_c, 1), 1);
                                    }};
    // clang-format off
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> words;
        std::string typed;
        const terminal_cue* cue;
        int status;
    } cases[] = {
        {"normal_end", falling_lines(5), {"in.csv", "out.csv", "1", "5"}, "ab", nullptr, 0},
        {"already_sorted", "1\r\n2\r\n", {"in.csv", "out.csv", "1", "5"}, "ab", nullptr, 255},
        {"refused_line", "b,1\r\na\r\n", {"in.csv", "out.csv", "2", "5"}, "ab", nullptr, 255},
        {"ctrl_c_ends_by_the_interrupt", falling_lines(4000), {"in.csv", "out.csv", "1", "5"}, many_keys, &interrupt,
         128 + SIGINT},
    };
    // clang-format on
    for (const auto& c : cases) {
        work_folder folder;
        folder.write("in.csv", c.input);
        terminal_result result = run_on_terminal(folder, tabrix_program, c.words, c.typed, c.cue);
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << visible(result.console.substr(0, 400));
        EXPECT_TRUE(same_settings(result.before, result.after)) << c.name;
        if (c.cue != nullptr) {
            EXPECT_EQ(result.during.c_lflag & (ICANON | ECHO), 0u) << c.name << ": keys are read one at a time";
            EXPECT_EQ(mask_times(result.console).rfind(banner + store_line() + input_answer(1), 0), 0u) << c.name;
        }
    }
}

// Redirected, the console gathers its text in a buffer of its own and writes
// it out when the next message would not fit: answered keys fill it many
// times over, and the run must still leave the terminal as it found it.
TEST(keyboard, answers_to_a_file_fill_the_console_buffer_with_the_terminal_left_alone) {
    SKIP_FOR_WINDOWS("no key typed on a pseudo-terminal reaches a program under Wine");
    for (long records : {95l, 94l, 96l, 190l}) {
        work_folder folder;
        folder.write("in.csv", falling_lines(records));
        terminal_setup setup;
        setup.console_file = "console.txt";
        terminal_result result =
            run_on_terminal(folder, tabrix_program, {"in.csv", "out.csv", "1", "5"},
                            std::string(2 * static_cast<std::size_t>(records), 'k'), nullptr, setup);
        std::string expected = banner + store_line();
        for (long r = 1; r <= records; ++r) expected += input_answer(r);
        expected += record_count_line(records);
        // No key test follows the last line written.
        for (long r = 1; r < records; ++r) expected += output_answer(r);
        expected += records_sorted_line(records);
        EXPECT_EQ(result.status, 0) << records;
        EXPECT_EQ(result.console, "") << records;
        EXPECT_EQ(visible(mask_times(folder.read("console.txt"))), visible(expected)) << records;
        EXPECT_TRUE(same_settings(result.before, result.after)) << records;
    }
}
