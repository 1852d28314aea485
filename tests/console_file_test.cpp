// The console of all three tools when the shell sends it to one of the run's
// own files: "tool in.csv out.csv ... >> in.csv" would add the tool's
// messages to its input. No byte of console text reaches such a file; the
// run is refused with status 255 and says why on standard error, the one
// message the tools write there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"

namespace {

const std::string two_lines = "b,2\r\na,1\r\n";

// A console or an error stream written to a file by the shell: under Wine
// with the Windows line ends, which run() turns into LF only for what it
// collects itself.
std::string as_on_linux(const std::string& bytes) {
    if (!testing_windows_programs()) return bytes;
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') continue;
        out += bytes[at];
    }
    return out;
}

}  // namespace

// Each row: the shell's redirection of the tool's standard output (and
// standard error) and the words it is given. The input keeps its bytes in
// every row; an output that is the console is not emptied.
TEST(console_file, a_console_that_is_the_input_or_the_output_gets_no_byte) {
    SKIP_FOR_WINDOWS(
        "Wine gives a standard output redirected by a Linux shell no drive, so its file never shows as one "
        "the program opens");
    const struct {
        const char* name;
        std::string setup;         // run by the shell first
        std::string input;         // word 1
        std::string output;        // word 2
        std::string redirection;   // of the tool's standard output and error
        std::string console_file;  // where the console goes, "" for the pipe run() reads
        bool refused;
        std::string refusal;                         // on standard error; "" when it would land in the file too
        bool tabrix_refused_on_its_console = false;  // tabrix's own refusal of an output that is its console
    } cases[] = {
        {"appended_to_the_input", "true", "in.csv", "out.csv", ">> in.csv", "in.csv", true,
         shown(text::input_is_standard_output, {"in.csv"})},
        // Opened without emptying and written from its first byte.
        {"written_over_the_input", "true", "in.csv", "out.csv", "1<> in.csv", "in.csv", true,
         shown(text::input_is_standard_output, {"in.csv"})},
        {"appended_to_the_input_under_another_name", "ln in.csv same.csv", "same.csv", "out.csv", ">> in.csv", "in.csv",
         true, shown(text::input_is_standard_output, {"same.csv"})},
        {"the_input_with_the_errors", "true", "in.csv", "out.csv", ">> in.csv 2>&1", "in.csv", true, ""},
        {"appended_to_the_output", "printf 'old\\r\\n' > out.csv", "in.csv", "out.csv", ">> out.csv", "out.csv", true,
         shown(text::output_is_standard_output, {"out.csv"}), true},
        {"dev_stdout_as_the_output", "true", "in.csv", "/dev/stdout", "> log.txt", "log.txt", true,
         shown(text::output_is_standard_output, {"/dev/stdout"}), true},
        {"another_file", "true", "in.csv", "out.csv", "> log.txt", "log.txt", false, ""},
        {"a_pipe", "true", "in.csv", "out.csv", "", "", false, ""},
    };
    const tool tools[] = {
        {"tabrix", tabrix_program, {"1", "1"}, banner},
        {"tabmix-swap", tabmix_swap_program, {"1", "2"}, ""},
        {"tabmix-move", tabmix_move_program, {"2", "1"}, ""},
    };
    for (const tool& t : tools) {
        bool sorts = std::string(t.name) == "tabrix";
        for (const auto& c : cases) {
            work_folder folder;
            folder.write("in.csv", two_lines);
            std::vector<std::string> words = {"-c", c.setup + " && exec \"$0\" \"$@\" " + c.redirection, t.program,
                                              c.input, c.output};
            for (const std::string& number : t.numbers) words.push_back(number);
            run_result result = folder.run("/bin/sh", words);
            std::string name = c.name;
            std::string seen = c.console_file.empty() ? result.console : as_on_linux(folder.read(c.console_file));
            if (sorts && c.tabrix_refused_on_its_console) {
                // Refused as before, on the console, which is the output: its
                // bytes stay and the refusal follows them.
                std::string kept = c.output == "out.csv" ? "old\r\n" : "";
                EXPECT_EQ(visible(seen), visible(kept + banner + shown(text::output_cannot_open, {c.output})))
                    << where(t, name, result);
                EXPECT_EQ(result.errors, "") << where(t, name, result);
                EXPECT_EQ(result.status, 255) << where(t, name, result);
            } else if (c.refused) {
                std::string kept = c.console_file == "in.csv" ? two_lines : c.output == "out.csv" ? "old\r\n" : "";
                EXPECT_EQ(visible(seen), visible(kept)) << where(t, name, result) << ": no byte of the console";
                EXPECT_EQ(visible(result.errors), visible(c.refusal)) << where(t, name, result);
                EXPECT_EQ(result.status, 255) << where(t, name, result);
            } else {
                EXPECT_EQ(visible(mask_times(seen)), visible(sorts ? sorted_console(2) : "")) << where(t, name, result);
                EXPECT_EQ(result.errors, "") << where(t, name, result);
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
