// The console of all three tools when the shell sends it to one of the run's
// own files: "tool in.csv out.csv ... >> in.csv" would add the tool's
// messages to its input. No byte of console text reaches such a file; the
// run is refused with status 255 and says why on standard error, the one
// message the tools write there.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

const std::string two_lines = "b,2\r\na,1\r\n";

// Console text as it lands in a file: under Wine with the Windows line ends,
// which run() turns into LF only for what it collects itself.
std::string as_written(const std::string& text) {
    if (!testing_windows_programs()) return text;
    std::string out;
    for (char at : text) {
        if (at == '\n') out += '\r';
        out += at;
    }
    return out;
}

}  // namespace

// Each row: the shell's redirection of the tool's standard output (and
// standard error) and the words it is given. The input keeps its bytes in
// every row; an output that is the console is not emptied. Under Wine the
// Windows shell redirects: a standard output that a Linux shell opened has no
// drive there, so it never shows as a file the program opens.
TEST(console_file, a_console_that_is_the_input_or_the_output_gets_no_byte) {
    const bool windows = testing_windows_programs();
    const struct {
        const char* name;
        std::string setup;         // run by a Linux shell first
        std::string input;         // word 1
        std::string output;        // word 2
        std::string redirection;   // of the tool's standard output and error
        bool on_windows;           // the Windows shell has the redirection and the name
        std::string console_file;  // where the console goes, "" for the pipe run() reads
        bool refused;
        std::string refusal;                         // on standard error; "" when it would land in the file too
        bool tabrix_refused_on_its_console = false;  // tabrix's own refusal of an output that is its console
    } cases[] = {
        {"appended_to_the_input", "true", "in.csv", "out.csv", ">> in.csv", true, "in.csv", true,
         shown(text::input_is_standard_output, {"in.csv"})},
        // Opened without emptying and written from its first byte.
        {"written_over_the_input", "true", "in.csv", "out.csv", "1<> in.csv", false, "in.csv", true,
         shown(text::input_is_standard_output, {"in.csv"})},
        {"appended_to_the_input_under_another_name", "ln in.csv same.csv", "same.csv", "out.csv", ">> in.csv", true,
         "in.csv", true, shown(text::input_is_standard_output, {"same.csv"})},
        {"the_input_with_the_errors", "true", "in.csv", "out.csv", ">> in.csv 2>&1", true, "in.csv", true, ""},
        {"appended_to_the_output", "printf 'old\\r\\n' > out.csv", "in.csv", "out.csv", ">> out.csv", true, "out.csv",
         true, shown(text::output_is_standard_output, {"out.csv"}), true},
        {"dev_stdout_as_the_output", "true", "in.csv", "/dev/stdout", "> log.txt", false, "log.txt", true,
         shown(text::output_is_standard_output, {"/dev/stdout"}), true},
        {"another_file", "true", "in.csv", "out.csv", "> log.txt", true, "log.txt", false, ""},
        {"a_pipe", "true", "in.csv", "out.csv", "", true, "", false, ""},
    };
    const tool tools[] = {
        {"tabrix", tabrix_program, {"1", "1"}, banner},
        {"tabmix-swap", tabmix_swap_program, {"1", "2"}, ""},
        {"tabmix-move", tabmix_move_program, {"2", "1"}, ""},
    };
    for (const tool& t : tools) {
        bool sorts = std::string(t.name) == "tabrix";
        for (const auto& c : cases) {
            if (windows && !c.on_windows) continue;
            work_folder folder;
            folder.write("in.csv", two_lines);
            run_result result;
            if (!windows) {
                std::vector<std::string> words = {"-c", c.setup + " && exec \"$0\" \"$@\" " + c.redirection, t.program,
                                                  c.input, c.output};
                words.insert(words.end(), t.numbers.begin(), t.numbers.end());
                result = folder.run("/bin/sh", words);
            } else {
                ASSERT_EQ(folder.run("/bin/sh", {"-c", c.setup}).status, 0) << c.setup;
                std::string line = windows_name_of(t.program) + " " + c.input + " " + c.output;
                for (const std::string& number : t.numbers) line += " " + number;
                std::vector<std::string> launcher = windows_launcher();
                std::vector<std::string> words(launcher.begin() + 1, launcher.end());
                for (const char* word : {"cmd", "/c"}) words.push_back(word);
                words.push_back(line + " " + c.redirection);
                result = folder.run(launcher[0], words);
            }
            std::string name = c.name;
            std::string seen = c.console_file.empty() ? result.console : folder.read(c.console_file);
            auto console_text = [&](const std::string& text) {
                return c.console_file.empty() ? text : as_written(text);
            };
            std::string errors = result.errors;
            if (sorts && c.tabrix_refused_on_its_console) {
                // Refused as before, on the console, which is the output: its
                // bytes stay and the refusal follows them.
                std::string kept = c.output == "out.csv" ? "old\r\n" : "";
                EXPECT_EQ(visible(seen),
                          visible(kept + console_text(banner + shown(text::output_cannot_open, {c.output}))))
                    << where(t, name, result);
                EXPECT_EQ(errors, "") << where(t, name, result);
                EXPECT_EQ(result.status, 255) << where(t, name, result);
            } else if (c.refused) {
                std::string kept = c.console_file == "in.csv" ? two_lines : c.output == "out.csv" ? "old\r\n" : "";
                EXPECT_EQ(visible(seen), visible(kept)) << where(t, name, result) << ": no byte of the console";
                EXPECT_EQ(visible(errors), visible(as_written(c.refusal))) << where(t, name, result);
                EXPECT_EQ(result.status, 255) << where(t, name, result);
            } else {
                EXPECT_EQ(visible(mask_times(seen)), visible(console_text(sorts ? sorted_console(2) : "")))
                    << where(t, name, result);
                EXPECT_EQ(errors, "") << where(t, name, result);
                EXPECT_EQ(result.status, 0) << where(t, name, result);
                EXPECT_EQ(folder.read("out.csv"), sorts ? "a,1\r\nb,2\r\n" : "2,b\r\n1,a\r\n")
                    << where(t, name, result);
            }
            EXPECT_EQ(folder.read("in.csv"), two_lines) << where(t, name, result) << ": the input keeps its bytes";
            // Refused at the input, no output is made.
            if (c.refused && c.console_file == "in.csv") {
                EXPECT_FALSE(folder.exists("out.csv")) << where(t, name, result);
            }
        }
    }
}

// tabrix prints its banner before it opens its input, and a signal that ends
// a run writes out the console text it holds: while the files are not yet
// judged, none of it goes to a console that is a disk file, which may be the
// input. The signal comes at the seam between the name check and the open.
TEST(console_file, a_signal_before_the_files_are_judged_writes_no_console_text) {
    SKIP_FOR_WINDOWS("the seam's command signals the program as its parent, which a program under Wine is not");
    work_folder folder;
    folder.write("in.csv", two_lines);
    run_result result =
        run_with_seam(folder, "TABRIX_SEAM_NAMES_CHECKED", "kill -TERM $PPID",
                      {"-c", "exec \"$0\" in.csv out.csv 1 1 >> in.csv", tabrix_with_seams_program}, "/bin/sh");
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.command;
    EXPECT_EQ(visible(folder.read("in.csv")), visible(two_lines)) << result.command << ": no banner in the input";
    EXPECT_FALSE(folder.exists("out.csv")) << result.command;
}
