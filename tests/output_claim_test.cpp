// How each tool takes its output: the opened handle is judged before a byte of
// the file is emptied, so that the input is never emptied, whatever the name
// reaches by then or through whichever mount; and a run locks a disk output
// until it ends, so that a second run on the same output refuses it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

const std::string two_lines = "b,2\r\na,1\r\n";

// A tool's run on two_lines as a table row names it: the words after its two
// names, what it prints before the opening sequence, and what it writes.
struct tool_run {
    tool t;
    std::string output;   // two_lines through the tool
    std::string console;  // the console of a run that works
};

std::vector<tool_run> runs_of(const char* tabrix, const char* swap, const char* move) {
    return {
        {{"tabrix", tabrix, {"1", "1"}, banner}, "a,1\r\nb,2\r\n", sorted_console(2)},
        {{"tabmix-swap", swap, {"1", "2"}, ""}, "2,b\r\n1,a\r\n", ""},
        {{"tabmix-move", move, {"2", "1"}, ""}, "2,b\r\n1,a\r\n", ""},
    };
}

// A console written to a file by a shell command: under Wine with the Windows
// line ends, which run() turns into LF only for what it collects itself.
std::string console_file(const work_folder& folder, const std::string& name) {
    std::string bytes = folder.read(name);
    if (!testing_windows_programs()) return bytes;
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') continue;
        out += bytes[at];
    }
    return out;
}

}  // namespace

// Between the name check and the opening, the output's name is made to reach
// the input: the name check saw two files, the handle shows one, and the
// input keeps its bytes. Where the name reaches another file, the lines go there.
TEST(output_claim, an_output_name_turned_to_the_input_after_the_name_check_is_refused_before_emptying) {
    const struct {
        const char* name;
        std::string command;
        bool refused;
        std::string written_to;  // where a run that works writes
    } cases[] = {
        {"left_alone", "true", false, "out.csv"},
        {"a_link_to_the_input", "rm out.csv && ln -s in.csv out.csv", true, ""},
        {"a_hard_link_to_the_input", "rm out.csv && ln in.csv out.csv", true, ""},
        {"a_link_to_another_file", "rm out.csv && ln -s other.csv out.csv", false, "other.csv"},
    };
    for (const tool_run& r :
         runs_of(tabrix_with_seams_program, tabmix_swap_with_seams_program, tabmix_move_with_seams_program)) {
        for (const auto& c : cases) {
            work_folder folder;
            folder.write("in.csv", two_lines);
            folder.write("out.csv", "old\r\n");
            folder.write("other.csv", "other\r\n");
            run_result result = run_with_seam(folder, "TABRIX_SEAM_NAMES_CHECKED", c.command,
                                              words_for(r.t, "in.csv", "out.csv"), r.t.program);
            std::string console = c.refused ? r.t.before + shown(text::output_cannot_open, {"out.csv"}) : r.console;
            EXPECT_EQ(visible(mask_times(result.console)), visible(console)) << where(r.t, c.name, result);
            EXPECT_EQ(result.status, c.refused ? 255 : 0) << where(r.t, c.name, result);
            EXPECT_EQ(result.errors, "") << where(r.t, c.name, result);
            EXPECT_EQ(folder.read("in.csv"), two_lines) << where(r.t, c.name, result) << ": the input is untouched";
            if (c.refused) {
                EXPECT_EQ(folder.read("other.csv"), "other\r\n") << where(r.t, c.name, result);
            } else {
                EXPECT_EQ(folder.read(c.written_to), r.output) << where(r.t, c.name, result);
            }
        }
    }
}

// One file through two mounts: an overlay over a folder shows the folder's
// files with their inode numbers on a device of its own, which no name check
// can see. Mounted in a mount namespace of the test's own, which ends with the run.
TEST(output_claim, one_file_through_two_mounts_is_refused_before_emptying) {
    SKIP_FOR_WINDOWS(
        "Wine opens files through its server, which does not see a mount made in the test's own mount "
        "namespace");
    const char* const unshare = "/usr/bin/unshare";
    if (::access(unshare, X_OK) != 0) GTEST_SKIP() << "no " << unshare << " to make a mount namespace with";
    const std::string mounts =
        "mkdir lower upper work merged bound && mv in.csv out.csv lower/ && "
        "mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged && "
        "mount --bind lower bound";
    {
        work_folder probe;
        probe.write("in.csv", "");
        probe.write("out.csv", "");
        run_result result = probe.run(unshare, {"--mount", "--propagation", "private", "/bin/sh", "-c", mounts});
        if (result.status != 0) GTEST_SKIP() << "mounting is not allowed here: " << result.errors;
    }
    const struct {
        const char* name;
        const char* input;
        const char* output;
        bool refused;
        const char* written_to;  // where a run that works leaves its lines, seen once the mounts are gone
        bool empty_input = false;
    } cases[] = {
        // Emptying the file beneath would empty the overlay's input.
        {"the_input_through_the_overlay_the_output_beneath_it", "merged/in.csv", "lower/in.csv", true, ""},
        // Opened for writing, the overlay's file is copied up: another file,
        // which may be emptied; the input beneath keeps its bytes.
        {"the_input_beneath_the_output_through_the_overlay", "lower/in.csv", "merged/in.csv", false, "upper/in.csv"},
        // A bind mount shows the same device: the name check sees it.
        {"the_input_and_the_output_through_a_bind_mount", "lower/in.csv", "bound/in.csv", true, ""},
        {"another_file_beneath_the_overlay", "merged/in.csv", "lower/out.csv", false, "lower/out.csv"},
        // Only a file with bytes to lose is judged: an empty one runs as any empty input.
        {"an_empty_input_through_the_overlay_the_output_beneath_it", "merged/in.csv", "lower/in.csv", false,
         "lower/in.csv", true},
    };
    for (const tool_run& r : runs_of(tabrix_program, tabmix_swap_program, tabmix_move_program)) {
        for (const auto& c : cases) {
            work_folder folder;
            const std::string input = c.empty_input ? "" : two_lines;
            folder.write("in.csv", input);
            folder.write("out.csv", "old\r\n");
            std::vector<std::string> words = {
                "--mount", "--propagation", "private", "/bin/sh", "-c", mounts + " && exec \"$0\" \"$@\"", r.t.program};
            for (const std::string& word : words_for(r.t, c.input, c.output)) words.push_back(word);
            run_result result = folder.run(unshare, words);
            // An empty input is already in order for tabrix, and gives the item tools no line.
            const bool tabrix = r.t.before == banner;
            std::string console = c.refused        ? r.t.before + text::eql_name
                                  : !c.empty_input ? r.console
                                  : tabrix         ? banner + store_line() + shown(text::already_sorted, {c.input})
                                                   : "";
            const int status = c.refused || (c.empty_input && tabrix) ? 255 : 0;
            EXPECT_EQ(visible(mask_times(result.console)), visible(console)) << where(r.t, c.name, result);
            EXPECT_EQ(result.status, status) << where(r.t, c.name, result);
            EXPECT_EQ(result.errors, "") << where(r.t, c.name, result);
            EXPECT_EQ(folder.read("lower/in.csv"), input) << where(r.t, c.name, result) << ": the input is untouched";
            if (c.refused) {
                EXPECT_EQ(folder.read("lower/out.csv"), "old\r\n") << where(r.t, c.name, result);
            } else {
                EXPECT_EQ(folder.read(c.written_to), c.empty_input ? "" : r.output) << where(r.t, c.name, result);
            }
        }
    }
}

// Run A holds its output from start-up to its end; run B, started at a moment
// inside A, refuses the same output before emptying it, and A's output is
// whole. tabrix holds its lock across its close and reopen of the output, and
// at line 20000 A's first lines are on disk already. A device is never locked.
TEST(output_claim, a_second_run_on_a_locked_output_refuses_it_before_emptying) {
    const long lines = 30000;
    std::string input, sorted;
    for (long n = lines; n >= 1; --n) input += std::to_string(100000 + n) + "," + std::string(40, 'x') + "\r\n";
    for (long n = 1; n <= lines; ++n) sorted += std::to_string(100000 + n) + "," + std::string(40, 'x') + "\r\n";
    const std::string device = testing_windows_programs() ? "NUL" : "/dev/null";
    const struct {
        const char* name;
        const char* program;  // run A, a test build
        std::vector<std::string> numbers;
        std::string console;  // A's
        std::string output;   // A's
        const char* seam;
        std::string moment;  // the seam's command begins with it
    } holders[] = {
        {"tabrix_after_start_up",
         tabrix_with_seams_program,
         {"1", "6"},
         sorted_console(lines),
         sorted,
         "TABRIX_SEAM_OUTPUT_CREATED",
         ""},
        {"tabrix_between_passes",
         tabrix_with_seams_program,
         {"1", "6"},
         sorted_console(lines),
         sorted,
         "TABRIX_SEAM_BETWEEN_PASSES",
         ""},
        {"tabrix_at_line_20000",
         tabrix_with_seams_program,
         {"1", "6"},
         sorted_console(lines),
         sorted,
         "TABRIX_SEAM_OUTPUT_LINE",
         "20000 "},
        {"tabmix_swap", tabmix_swap_with_seams_program, {"1", "1"}, "", input, "TABRIX_SEAM_OUTPUT_CREATED", ""},
        {"tabmix_move", tabmix_move_with_seams_program, {"1", "1"}, "", input, "TABRIX_SEAM_OUTPUT_CREATED", ""},
    };
    for (const auto& a : holders) {
        for (const tool_run& b : runs_of(tabrix_program, tabmix_swap_program, tabmix_move_program)) {
            for (const std::string& output : {std::string("out.csv"), device}) {
                work_folder folder;
                folder.write("in.csv", input);
                folder.write("b.csv", two_lines);
                std::string b_words;
                for (const std::string& word : words_for(b.t, "b.csv", output)) b_words += " '" + word + "'";
                std::string command = a.moment + shell_words(b.t.program) + b_words + " > b.log; echo $? > b.status";
                std::vector<std::string> a_words = {"in.csv", output};
                a_words.insert(a_words.end(), a.numbers.begin(), a.numbers.end());
                run_result result = run_with_seam(folder, a.seam, command, a_words, a.program);
                std::string name = std::string(a.name) + ", " + b.t.name + " on " + output;
                const bool locked = output == "out.csv";
                std::string b_console = locked ? b.t.before + shown(text::output_cannot_open, {output}) : b.console;
                EXPECT_EQ(visible(mask_times(console_file(folder, "b.log"))), visible(b_console))
                    << name << "\n  " << result.command;
                EXPECT_EQ(folder.read("b.status"), locked ? "255\n" : "0\n") << name;
                EXPECT_EQ(visible(mask_times(result.console)), visible(a.console)) << name << "\n  " << result.command;
                EXPECT_EQ(result.status, 0) << name;
                EXPECT_EQ(result.errors, "") << name;
                if (locked) {
                    EXPECT_TRUE(folder.read("out.csv") == a.output) << name << ": A's output is whole";
                }
                EXPECT_EQ(folder.read("in.csv"), input) << name;
                EXPECT_EQ(folder.read("b.csv"), two_lines) << name;
            }
        }
    }
}

// An output removed between tabrix's passes, or removed and made again empty
// by another program, is a new file: the run locks it in its turn, so that
// another program's lock on it fails while the lines go to it.
TEST(output_claim, an_output_replaced_between_the_passes_is_locked_in_its_turn) {
    SKIP_FOR_WINDOWS("flock(1) takes a Linux lock, which a Windows program under Wine does not see");
    const char* const flock = "/usr/bin/flock";
    if (::access(flock, X_OK) != 0) GTEST_SKIP() << "no " << flock << " to try the lock with";
    const char* const replacements[] = {"rm out.csv", "rm out.csv && : > out.csv"};
    for (const char* replacement : replacements) {
        work_folder folder;
        folder.write("in.csv", two_lines);
        ::setenv("TABRIX_SEAM_OUTPUT_LINE",
                 "1 if flock -n out.csv true; then echo unlocked; else echo locked; fi > lock.log", 1);
        run_result result = run_with_seam(folder, "TABRIX_SEAM_BEFORE_REOPEN", replacement,
                                          {"in.csv", "out.csv", "1", "1"}, tabrix_with_seams_program);
        ::unsetenv("TABRIX_SEAM_OUTPUT_LINE");
        EXPECT_EQ(mask_times(result.console), sorted_console(2)) << replacement << "\n  " << result.command;
        EXPECT_EQ(result.status, 0) << replacement;
        EXPECT_EQ(folder.read("lock.log"), "locked\n") << replacement;
        EXPECT_EQ(folder.read("out.csv"), "a,1\r\nb,2\r\n") << replacement;
    }
}

// A lock held by another program: every tool leaves the file and its bytes
// alone. flock(1) takes the lock the tools take on Linux.
TEST(output_claim, an_output_locked_by_another_program_keeps_its_bytes) {
    SKIP_FOR_WINDOWS("flock(1) takes a Linux lock, which a Windows program under Wine does not see");
    const char* const flock = "/usr/bin/flock";
    if (::access(flock, X_OK) != 0) GTEST_SKIP() << "no " << flock << " to hold a lock with";
    for (const tool_run& r : runs_of(tabrix_program, tabmix_swap_program, tabmix_move_program)) {
        work_folder folder;
        folder.write("in.csv", two_lines);
        folder.write("out.csv", "old\r\n");
        std::vector<std::string> words = {"out.csv", r.t.program};
        for (const std::string& word : words_for(r.t, "in.csv", "out.csv")) words.push_back(word);
        run_result result = folder.run(flock, words);
        EXPECT_EQ(result.console, r.t.before + shown(text::output_cannot_open, {"out.csv"})) << r.t.name;
        EXPECT_EQ(result.status, 255) << r.t.name;
        EXPECT_EQ(folder.read("out.csv"), "old\r\n") << r.t.name;
        EXPECT_EQ(folder.read("in.csv"), two_lines) << r.t.name;
    }
}
