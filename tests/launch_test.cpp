// The runs of the suite through a launcher that fails at random before the
// program runs, as Wine now and then does under load: status 1, a line on
// standard error, nothing on the console and no file touched. Such a launch is
// started again, and the run's result is the program's own; past the bound
// of retries the failed launch is the result, and shows as one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

// A launcher that fails as often as its count file says, then runs its words.
// The count lives outside the run's folder, which it never touches.
class flaky_launcher {
public:
    flaky_launcher() {
        state_.write("flaky",
                     "#!/bin/sh\n"
                     "left=$(cat \"$0.left\")\n"
                     "if [ \"$left\" -gt 0 ]; then\n"
                     "  echo $((left - 1)) > \"$0.left\"\n"
                     "  echo 'flaky launcher: no start this time' >&2\n"
                     "  exit 1\n"
                     "fi\n"
                     "exec \"$@\"\n");
        ::chmod(state_.path_of("flaky").c_str(), 0755);
        fail_next(0);
        // In front of the program, or of Wine in front of the .exe.
        std::string words = state_.path_of("flaky");
        if (testing_windows_programs()) {
            for (const std::string& word : windows_launcher()) words += " " + word;
            ::setenv("TABRIX_TEST_LAUNCHER", words.c_str(), 1);
        } else {
            ::setenv("TABRIX_TEST_RUN_UNDER", words.c_str(), 1);
        }
    }
    ~flaky_launcher() {
        ::unsetenv("TABRIX_TEST_LAUNCHER");
        ::unsetenv("TABRIX_TEST_RUN_UNDER");
    }
    flaky_launcher(const flaky_launcher&) = delete;
    flaky_launcher& operator=(const flaky_launcher&) = delete;

    void fail_next(int launches) const { state_.write("flaky.left", std::to_string(launches) + "\n"); }

private:
    work_folder state_;
};

struct launch_case {
    const char* name;
    const char* program;
    std::vector<std::string> words;
    std::string input;
    std::string console;
    int status;
    file_map after;
};

}  // namespace

TEST(launcher, a_launch_that_fails_before_the_program_runs_is_started_again) {
    const std::string input = "b,2\r\na,1\r\n";
    // clang-format off
    const launch_case cases[] = {
        {"a_sort", tabrix_program, {"in.csv", "out.csv", "1", "1"}, input, sorted_console(2), 0,
         {{"in.csv", input}, {"out.csv", "a,1\r\nb,2\r\n"}}},
        {"a_swap", tabmix_swap_program, {"in.csv", "out.csv", "1", "2"}, input, "", 0,
         {{"in.csv", input}, {"out.csv", "2,b\r\n1,a\r\n"}}},
        {"a_move", tabmix_move_program, {"in.csv", "out.csv", "2", "1"}, input, "", 0,
         {{"in.csv", input}, {"out.csv", "2,b\r\n1,a\r\n"}}},
        {"a_refusal", tabmix_swap_program, {"missing.csv", "out.csv", "1", "2"}, input,
         shown(text::input_not_found, {"missing.csv"}), 255, {{"in.csv", input}}},
        {"a_usage", tabmix_move_program, {}, input, text::move_usage, 0, {{"in.csv", input}}},
    };
    // clang-format on
    std::random_device seed_source;
    const unsigned seed = seed_source();
    std::mt19937 random(seed);
    flaky_launcher launcher;
    int retries = 0;
    for (int round = 0; round < 3; ++round) {
        for (const launch_case& c : cases) {
            const int failures = static_cast<int>(random() % (max_launch_retries + 1));
            launcher.fail_next(failures);
            work_folder folder;
            const std::string name = std::string(c.name) + " after " + std::to_string(failures) +
                                     " failed launches (seed " + std::to_string(seed) + ")";
            run_result result =
                expect_run(folder, c.program, c.words, {{"in.csv", c.input}}, c.console, c.status, c.after, name);
            EXPECT_EQ(result.launch_retries, failures) << name;
            retries += result.launch_retries;
        }
    }

    // Started by the test build at a seam: under Wine this side runs the
    // seam's command, once the launch that reaches it has run the program.
    for (int failures : {1, max_launch_retries}) {
        launcher.fail_next(failures);
        work_folder folder;
        folder.write("in.csv", input);
        run_result result = run_with_seam(folder, "TABRIX_SEAM_BETWEEN_PASSES", "cat in.csv > seen.csv",
                                          {"in.csv", "out.csv", "1", "1"});
        EXPECT_EQ(mask_times(result.console), sorted_console(2)) << failures;
        EXPECT_EQ(result.status, 0) << failures;
        EXPECT_EQ(result.launch_retries, failures);
        retries += result.launch_retries;
        EXPECT_EQ(folder.read("seen.csv"), input) << "the seam's command ran once";
        EXPECT_EQ(folder.read("out.csv"), "a,1\r\nb,2\r\n");
    }

    // One failure more than the bound: the failed launch is the result, and
    // what the launcher printed is there to see.
    launcher.fail_next(max_launch_retries + 1);
    work_folder folder;
    folder.write("in.csv", input);
    run_result result = folder.run(tabrix_program, {"in.csv", "out.csv", "1", "1"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.console, "");
    EXPECT_EQ(result.errors, "flaky launcher: no start this time\n");
    EXPECT_EQ(result.launch_retries, max_launch_retries);
    EXPECT_EQ(folder.files(), (file_map{{"in.csv", input}}));
    retries += result.launch_retries;
    std::printf("%d failed launches were started again\n", retries);
}

// A shell may end with any status: its runs are never started again.
TEST(launcher, a_shell_that_ends_with_another_status_is_not_started_again) {
    work_folder folder;
    run_result result = folder.run("/bin/sh", {"-c", "exit 1"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.launch_retries, 0);
}
