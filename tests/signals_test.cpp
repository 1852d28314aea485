// How a run ends when something outside it ends it: a file-size limit, a
// signal, a console that has gone, a terminal shared with another run or a
// shell that runs it in the background. The terminal is always left as it was
// found, and what the console held is written out before a signal ends the run.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"
#include "terminal_run.h"
#include "work_folder.h"

namespace {

std::string input_answer(long count) { return shown(text::input_progress, {std::to_string(count)}); }

std::string falling_lines(long records) {
    std::string bytes;
    for (long r = records; r >= 1; --r) bytes += std::to_string(100000 + r) + "," + std::string(40, 'x') + "\r\n";
    return bytes;
}
std::string rising_lines(long records) {
    std::string bytes;
    for (long r = 1; r <= records; ++r) bytes += std::to_string(100000 + r) + "," + std::string(40, 'x') + "\r\n";
    return bytes;
}

// The console of an input pass that answered every one of the keys.
std::string answered(long keys) {
    std::string console = banner + store_line();
    for (long r = 1; r <= keys; ++r) console += input_answer(r);
    return console;
}

int signal_to_send = 0;
void send_the_signal(const work_folder&, const terminal_ends& ends) { ::kill(ends.run, signal_to_send); }
void type_ctrl_c(const work_folder&, const terminal_ends& ends) {
    const char ctrl_c = 0x03;
    ASSERT_EQ(::write(ends.master, &ctrl_c, 1), 1);
}

}  // namespace

// Each signal that ends a process by default ends the run by that signal, with
// the terminal put back first; enough typed keys hold the run in its input
// pass, waiting to write, until the signal is sent.
TEST(signals, every_ending_signal_leaves_the_terminal_as_found) {
    SKIP_FOR_WINDOWS("Unix signals and terminals: none reaches a Windows program under Wine");
    const int signals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGHUP, SIGPIPE, SIGVTALRM, SIGRTMIN + 1};
    const terminal_cue cue = {"* answer * input.count  = 1 \n", send_the_signal};
    for (int signal_number : signals) {
        work_folder folder;
        const std::string input = falling_lines(4000);
        folder.write("in.csv", input);
        signal_to_send = signal_number;
        terminal_result result =
            run_on_terminal(folder, tabrix_program, {"in.csv", "out.csv", "1", "6"}, std::string(3000, 'k'), &cue);
        EXPECT_EQ(result.status, 128 + signal_number) << signal_number;
        EXPECT_EQ(result.during.c_lflag & (ICANON | ECHO), 0u) << signal_number << ": the run had the keyboard";
        EXPECT_TRUE(same_settings(result.before, result.after)) << signal_number;
        EXPECT_EQ(mask_times(result.console).rfind(banner + store_line() + input_answer(1), 0), 0u) << signal_number;
        EXPECT_EQ(folder.read("in.csv"), input) << signal_number;
    }
}

TEST(signals, the_terminal_is_put_back_at_every_other_end) {
    SKIP_FOR_WINDOWS("Unix signals and terminals: none reaches a Windows program under Wine");
    // The stars of the write failure are Shift_JIS on a terminal whose locale
    // is not UTF-8; their UTF-8 form has a test of its own.
    const char* locale_before = std::getenv("LC_ALL");
    const std::string kept_locale = locale_before != nullptr ? locale_before : "";
    ::setenv("LC_ALL", "C", 1);
    const terminal_cue ctrl_c = {"* answer * input.count  = 1 \n", type_ctrl_c};
    const std::string large = falling_lines(30000);
    const struct {
        const char* name;
        std::string program;
        std::vector<std::string> words;
        std::string input;
        std::string typed;
        const terminal_cue* cue;
        terminal_setup setup;
        int status;
        std::string console;  // "" when the console is not the terminal
        std::string output;
    } cases[] = {
        // A file-size limit is a full disk.
        {"a_file_size_limit",
         "/bin/sh",
         {"-c", std::string("ulimit -f 1; exec \"") + tabrix_program + "\" in.csv out.csv 1 6"},
         large,
         "ab",
         nullptr,
         {},
         255,
         answered(2) + record_count_line(30000) + write_failure,
         rising_lines(30000).substr(0, 512)},
        // The write-out of the console at the end meets a pipe with no reader.
        {"an_error_end_to_a_closed_console",
         tabrix_program,
         {"in.csv", "out.csv", "1", "6"},
         rising_lines(3),
         "ab",
         nullptr,
         {false, false, true},
         128 + SIGPIPE,
         "",
         ""},
        {"a_normal_end_to_a_closed_console",
         tabrix_program,
         {"in.csv", "out.csv", "1", "6"},
         falling_lines(3),
         "ab",
         nullptr,
         {false, false, true},
         128 + SIGPIPE,
         "",
         rising_lines(3)},
        // Another run has the keyboard: this one answers no key and leaves the
        // terminal's settings as they are.
        {"a_terminal_another_run_made_raw",
         tabrix_program,
         {"in.csv", "out.csv", "1", "6"},
         falling_lines(3),
         "ab",
         nullptr,
         {true, false, false},
         0,
         banner + store_line() + record_count_line(3) + records_sorted_line(3),
         rising_lines(3)},
        // Started in the background, the run never takes the keyboard, so it is
        // never stopped for touching the terminal.
        {"a_run_in_the_background",
         tabrix_program,
         {"in.csv", "out.csv", "1", "6"},
         falling_lines(3),
         "ab",
         nullptr,
         {false, true, false},
         0,
         banner + store_line() + record_count_line(3) + records_sorted_line(3),
         rising_lines(3)},
        // Ignored by the caller, Ctrl-C stays ignored.
        {"an_ignored_interrupt",
         "/bin/sh",
         {"-c", std::string("trap '' INT HUP; exec \"") + tabrix_program + "\" in.csv out.csv 1 6"},
         falling_lines(4000),
         std::string(3000, 'k'),
         &ctrl_c,
         {},
         0,
         "",
         rising_lines(4000)},
    };
    for (const auto& c : cases) {
        work_folder folder;
        folder.write("in.csv", c.input);
        terminal_result result = run_on_terminal(folder, c.program, c.words, c.typed, c.cue, c.setup);
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << visible(result.console.substr(0, 300));
        EXPECT_TRUE(same_settings(result.before, result.after)) << c.name;
        if (!c.console.empty()) {
            EXPECT_EQ(visible(mask_times(result.console)), visible(c.console)) << c.name;
        }
        EXPECT_EQ(folder.read("in.csv"), c.input) << c.name;
        EXPECT_TRUE(folder.read("out.csv") == c.output) << c.name;
    }
    if (locale_before != nullptr) ::setenv("LC_ALL", kept_locale.c_str(), 1);
    else ::unsetenv("LC_ALL");
}

// A redirected console holds its text back; a signal that ends the run writes
// it out first, so the log shows how far the run got. A fault signal sent by a
// program is no fault of the run's own mapping: it ends the run like the rest,
// never as a read error.
TEST(signals, the_held_console_text_is_written_out_before_a_signal_ends_the_run) {
    SKIP_FOR_WINDOWS("Unix signals and terminals: none reaches a Windows program under Wine");
    const int signals[] = {SIGINT, SIGTERM, SIGUSR1, SIGALRM, SIGHUP, SIGQUIT, SIGBUS, SIGSEGV};
    for (int signal_number : signals) {
        work_folder folder;
        const std::string input = falling_lines(100);
        folder.write("in.csv", input);
        run_result result =
            run_with_seam(folder, "TABRIX_SEAM_OUTPUT_LINE", "3 kill -" + std::to_string(signal_number) + " $PPID",
                          {"in.csv", "out.csv", "1", "6"});
        EXPECT_EQ(mask_times(result.console), banner + store_line() + record_count_line(100)) << signal_number;
        EXPECT_EQ(result.status, 128 + signal_number) << signal_number;
        EXPECT_EQ(folder.read("in.csv"), input) << signal_number;
    }
}

// Ctrl-C likewise, on both platforms: Wine hands an interrupt of the
// Windows program to its console handler, on a thread of its own while the
// program waits at its seam, so the seam's command waits for the end of the
// process, whose handler writes out the held text first.
TEST(signals, an_interrupt_writes_out_the_held_console_text_before_the_run_ends) {
    work_folder folder;
    const std::string input = falling_lines(100);
    folder.write("in.csv", input);
    // Under Wine this side runs the command and names the program's process;
    // on Linux the program runs it, as its child.
    const std::string interrupt =
        "3 pid=${program_pid:-$PPID}; kill -INT $pid && if [ -n \"$program_pid\" ]; then "
        "while [ -e /proc/$pid ] && ! grep -q '^State:[[:space:]]*Z' /proc/$pid/status 2>/dev/null; do sleep 0.01; "
        "done; fi";
    run_result result = run_with_seam(folder, "TABRIX_SEAM_OUTPUT_LINE", interrupt, {"in.csv", "out.csv", "1", "6"});
    EXPECT_EQ(visible(mask_times(result.console)), visible(banner + store_line() + record_count_line(100)))
        << result.command;
    // Wine's default handler then ends the process with status 0, where
    // Windows gives 0xC000013A.
    if (!testing_windows_programs()) {
        EXPECT_EQ(result.status, 128 + SIGINT);
    }
    EXPECT_EQ(folder.read("in.csv"), input);
    EXPECT_NE(folder.read("out.csv"), rising_lines(100)) << "the run ended before its last line";
}

TEST(signals, signals_ignored_at_the_start_stay_ignored) {
    SKIP_FOR_WINDOWS("Unix signals and terminals: none reaches a Windows program under Wine");
    work_folder folder;
    const std::string input = falling_lines(100);
    folder.write("in.csv", input);
    // AddressSanitizer takes SIGBUS for itself whatever the shell left, so
    // that one is sent only to programs built without it.
    const std::string bus = programs_have_address_sanitizer ? "" : " BUS";
    const std::string kills = "3 kill -INT $PPID; kill -HUP $PPID; kill -TERM $PPID; kill -USR1 $PPID" +
                              (bus.empty() ? std::string() : "; kill -BUS $PPID");
    run_result result = run_with_seam(folder, "TABRIX_SEAM_OUTPUT_LINE", kills,
                                      {"-c", "trap '' INT HUP TERM USR1" + bus + "; exec \"" +
                                                 std::string(tabrix_with_seams_program) + "\" in.csv out.csv 1 6"},
                                      "/bin/sh");
    EXPECT_EQ(mask_times(result.console), banner + store_line() + record_count_line(100) + records_sorted_line(100))
        << result.command;
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(folder.read("out.csv") == rising_lines(100));
    EXPECT_EQ(folder.read("in.csv"), input);
}

// A real bus error of the run's own, at an address outside every input's
// mapping, is a crash like any other, during a pass as outside them: it ends
// the run by SIGBUS, never as a lost page of the input, and, with SIGBUS
// ignored from the start, never comes back for ever. The test build touches a
// cut mapping of a file of its own at the moment named.
TEST(signals, a_bus_error_outside_the_input_s_mappings_ends_the_run_by_sigbus) {
    SKIP_FOR_WINDOWS("Unix signals: a bus error is Linux's");
    if (programs_have_address_sanitizer) GTEST_SKIP() << "AddressSanitizer takes SIGBUS for itself";
    const struct {
        const char* name;
        const char* moment;
        bool ignored;  // SIGBUS ignored from the start
        std::string console;
    } cases[] = {
        {"outside_the_passes", "TABRIX_SEAM_NAMES_CHECKED", false, banner},
        {"outside_the_passes_with_sigbus_ignored", "TABRIX_SEAM_NAMES_CHECKED", true, banner},
        {"during_the_output_pass", "TABRIX_SEAM_APPEND_OPENED", false, banner + store_line() + record_count_line(100)},
    };
    for (const auto& c : cases) {
        work_folder folder;
        const std::string input = falling_lines(100);
        folder.write("in.csv", input);
        const std::string run = std::string(c.ignored ? "trap '' BUS; " : "") + "exec \"" + tabrix_with_seams_program +
                                "\" in.csv out.csv 1 6";
        run_result result = run_with_seam(folder, "TABRIX_SEAM_BUS_ERROR", c.moment, {"-c", run}, "/bin/sh");
        EXPECT_EQ(visible(mask_times(result.console)), visible(c.console)) << c.name << "\n  " << result.command;
        EXPECT_EQ(result.status, 128 + SIGBUS) << c.name;
        EXPECT_EQ(folder.read("in.csv"), input) << c.name;
    }
}
