// tabrix run as a shell runs a job at a terminal: stopped by Ctrl-Z or by a
// stop signal, continued in the foreground or the background, or moved to the
// background while it runs. A stopped run has given the terminal back; a run
// continued in the foreground answers keys again without Enter; a run in the
// background never reads the terminal and never puts its settings over the
// shell's.
//
// The test plays the user, typing at the terminal, and a process of the
// terminal's session plays the shell: it starts the run in a process group of
// its own, in the foreground, and moves the terminal between them on the
// test's word. The run is held between its passes, with the keyboard taken,
// by the test build's seam, until the test lets it go on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "fixtures.h"
#include "terminal_run.h"
#include "work_folder.h"

namespace {

enum class act : unsigned char {
    type,              // the user types keys
    send,              // a signal to the run's process
    wait_for_stop,     // the shell waits for the run to stop, then takes the terminal
    put_foreground,    // fg: the shell gives the run the terminal and continues it
    put_background,    // bg: the shell continues the run and keeps the terminal
    take_terminal,     // the shell takes the terminal while the run goes on
    shell_reads_line,  // the shell's prompt settings, as a line editor has them
    shell_runs_job,    // the shell's settings for running a command: as found
    release,           // the run goes on from between its passes
    let_a_tick_pass,   // the coarse clock moves on, so that the run's next key test asks the terminal
};

struct step {
    act what;
    std::string keys = "";
    int signal_number = 0;
};

struct job_result {
    std::string console;
    int status = -1;
    termios before{};   // the terminal's own settings
    termios holding{};  // while the run is held with the keyboard
    termios stopped{};  // once the run has stopped, before the shell changes anything
    termios after{};
    std::string keys_left;  // typed and never read
};

// A prompt's settings: no echo, not a line at a time, each read waiting for a key.
termios prompt_settings(const termios& own) {
    termios prompt = own;
    prompt.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    prompt.c_cc[VMIN] = 1;
    prompt.c_cc[VTIME] = 0;
    return prompt;
}

bool past(std::chrono::steady_clock::time_point deadline) { return std::chrono::steady_clock::now() > deadline; }

// The shell's side, in the terminal's session: it never returns.
[[noreturn]] void play_shell(const std::string& slave_name, const work_folder& folder,
                             const std::vector<std::string>& words, int commands, int reports, int ignored) {
    ::setsid();
    int terminal = ::open(slave_name.c_str(), O_RDWR);
    if (terminal < 0) ::_exit(126);
    ::ioctl(terminal, TIOCSCTTY, 0);
    ::dup2(terminal, STDIN_FILENO);
    ::dup2(terminal, STDOUT_FILENO);
    ::dup2(terminal, STDERR_FILENO);
    if (::chdir(folder.path().c_str()) != 0) ::_exit(127);
    // As a shell does, so that it can move the terminal from the background.
    for (int signal_number : {SIGTTOU, SIGTTIN, SIGTSTP}) ::signal(signal_number, SIG_IGN);
    pid_t run = ::fork();
    if (run < 0) ::_exit(126);
    if (run == 0) {
        ::setpgid(0, 0);
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        for (int signal_number : {SIGTTOU, SIGTTIN, SIGTSTP}) ::signal(signal_number, SIG_DFL);
        if (ignored != 0) ::signal(ignored, SIG_IGN);
        ::close(commands);
        ::close(reports);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(tabrix_with_seams_program));
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(tabrix_with_seams_program, argv.data());
        ::_exit(127);
    }
    ::setpgid(run, run);
    ::tcsetpgrp(STDIN_FILENO, run);
    if (::write(reports, &run, sizeof run) != sizeof run) ::_exit(126);
    char command = 0;
    int status = 0;
    while (::read(commands, &command, 1) == 1) {
        char report = 'k';
        if (command == 'z') {
            while (::waitpid(run, &status, WUNTRACED) < 0) {}
            report = WIFSTOPPED(status) ? 's' : 'x';
            ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        } else if (command == 'f') {
            ::tcsetpgrp(STDIN_FILENO, run);
            ::kill(-run, SIGCONT);
        } else if (command == 'b') {
            ::kill(-run, SIGCONT);
        } else if (command == 't') {
            ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        }
        if (::write(reports, &report, 1) != 1) ::_exit(126);
        if (report == 'x') break;
    }
    if (command != 'z' || WIFSTOPPED(status)) {
        while (::waitpid(run, &status, WUNTRACED) < 0) {}
    }
    if (WIFSTOPPED(status)) {
        ::kill(-run, SIGKILL);
        ::_exit(stopped_status);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// Reads what the terminal shows until text has come, or the deadline.
bool read_until(int master, std::string& console, const std::string& text,
                std::chrono::steady_clock::time_point deadline) {
    while (console.find(text) == std::string::npos) {
        if (past(deadline)) return false;
        pollfd ends{master, POLLIN, 0};
        if (::poll(&ends, 1, 50) > 0 && read_console(master, console) < 0) return false;
    }
    return true;
}

// ignored: a signal the run is started with ignored, or 0.
job_result run_as_a_job(const work_folder& folder, const std::vector<step>& steps, int ignored = 0) {
    job_result result;
    const auto deadline = std::chrono::steady_clock::now() + terminal_run_deadline;
    const test_terminal pty = open_test_terminal(false, result.before);
    const int master = pty.master, slave = pty.slave;
    const std::string& slave_name = pty.slave_name;

    // Held between the passes until the test writes to the FIFO.
    if (::mkfifo(folder.path_of("go").c_str(), 0600) != 0) std::abort();
    ::setenv("TABRIX_SEAM_BETWEEN_PASSES", "printf 'held\\n'; read word < go", 1);
    int commands[2], reports[2];
    if (::pipe(commands) != 0 || ::pipe(reports) != 0) std::abort();
    pid_t shell = ::fork();
    if (shell < 0) std::abort();
    if (shell == 0) {
        ::close(commands[1]);
        ::close(reports[0]);
        ::close(master);
        ::close(slave);
        play_shell(slave_name, folder, {"in.csv", "out.csv", "1", "5"}, commands[0], reports[1], ignored);
    }
    ::unsetenv("TABRIX_SEAM_BETWEEN_PASSES");
    ::close(commands[0]);
    ::close(reports[1]);
    pid_t run = 0;
    bool going = ::read(reports[0], &run, sizeof run) == sizeof run;
    EXPECT_TRUE(going) << "the shell did not start the run";

    going = going && read_until(master, result.console, "held\n", deadline);
    EXPECT_TRUE(going) << "the run was not held between its passes:\n" << visible(result.console);
    ::tcgetattr(slave, &result.holding);
    // One word to the shell, and its answer once it has done it.
    auto tell_shell = [&](char command) {
        char report = 0;
        if (::write(commands[1], &command, 1) != 1) return report;
        pollfd answer{reports[0], POLLIN, 0};
        bool answered = false;
        while (!(answered = ::poll(&answer, 1, 50) > 0) && !past(deadline)) {}
        // No answer by the deadline: nothing is read, so nothing waits.
        if (!answered || ::read(reports[0], &report, 1) != 1) report = 0;
        return report;
    };
    for (const step& s : steps) {
        if (!going) break;
        switch (s.what) {
        case act::type:
            going = ::write(master, s.keys.data(), s.keys.size()) == static_cast<ssize_t>(s.keys.size());
            break;
        case act::send:
            going = ::kill(run, s.signal_number) == 0;
            break;
        case act::wait_for_stop:
            going = tell_shell('z') == 's';
            ::tcgetattr(slave, &result.stopped);
            break;
        case act::put_foreground:
            going = tell_shell('f') == 'k';
            break;
        case act::put_background:
            going = tell_shell('b') == 'k';
            break;
        case act::take_terminal:
            going = tell_shell('t') == 'k';
            break;
        case act::shell_reads_line: {
            termios prompt = prompt_settings(result.before);
            going = ::tcsetattr(slave, TCSANOW, &prompt) == 0;
            break;
        }
        case act::shell_runs_job:
            going = ::tcsetattr(slave, TCSANOW, &result.before) == 0;
            break;
        case act::let_a_tick_pass: {
            timespec start{}, now{};
            ::clock_gettime(CLOCK_MONOTONIC_COARSE, &start);
            do {
                pollfd none{-1, 0, 0};
                ::poll(&none, 0, 1);
                ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
            } while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec && !past(deadline));
            break;
        }
        case act::release: {
            // The seam's shell waits to read: the FIFO opens at once.
            int go = -1;
            while ((go = ::open(folder.path_of("go").c_str(), O_WRONLY | O_NONBLOCK)) < 0 && !past(deadline)) {
                pollfd none{-1, 0, 0};
                ::poll(&none, 0, 10);
            }
            going = go >= 0 && ::write(go, "\n", 1) == 1;
            if (go >= 0) ::close(go);
            break;
        }
        }
        EXPECT_TRUE(going) << "step " << static_cast<int>(s.what) << " failed";
    }
    // No more words for the shell: it waits for the run's end.
    ::close(commands[1]);
    int status = 0;
    bool ended = false;
    while (!ended) {
        if (past(deadline)) {
            ADD_FAILURE() << "the job had not ended after " << terminal_run_deadline.count() << " s: killed";
            ::kill(-run, SIGKILL);
            ::kill(shell, SIGKILL);
            while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) {}
            break;
        }
        pollfd ends{master, POLLIN, 0};
        if (::poll(&ends, 1, 50) > 0) read_console(master, result.console);
        else wake_a_waiting_writer(slave);
        ended = ::waitpid(shell, &status, WNOHANG) == shell;
    }
    ::close(reports[0]);
    ::tcgetattr(slave, &result.after);
    // Keys still in the terminal, where the settings give them up without Enter.
    ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    char keys[256];
    ssize_t got = ::read(slave, keys, sizeof keys);
    if (got > 0) result.keys_left.assign(keys, static_cast<size_t>(got));
    ::close(slave);
    drain_console(master, result.console, deadline);
    ::close(master);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string output_answer(long count) { return shown(text::output_progress, {std::to_string(count)}); }

}  // namespace

TEST(job_control, a_stopped_run_gives_the_terminal_back_and_takes_it_again_in_the_foreground) {
    SKIP_FOR_WINDOWS("Unix job control at a terminal: Windows has none");
    const step ctrl_z = {act::type, "\x1a"};
    const step stop = {act::wait_for_stop};
    const step fg = {act::put_foreground};
    const step bg = {act::put_background};
    const step keys = {act::type, "kk"};
    const step release = {act::release};
    const step prompt = {act::shell_reads_line};
    const step job = {act::shell_runs_job};
    const step tick = {act::let_a_tick_pass};
    const step sigtstp = {act::send, "", SIGTSTP};
    const struct {
        const char* name;
        std::vector<step> steps;
        bool given_back_at_stop;  // checked once the run has stopped
        long answered;            // the keys typed answered in the output pass
        bool shell_settings;      // the terminal ends with the prompt's settings, not its own
        int ignored = 0;          // a signal ignored from the start
        const char* left = "kk";  // the keys typed and never read, of a case that answers none
    } cases[] = {
        {"ctrl_z_then_fg", {ctrl_z, stop, fg, keys, release}, true, 2, false},
        {"sigtstp_then_fg", {{act::send, "", SIGTSTP}, stop, fg, keys, release}, true, 2, false},
        {"sigttin_then_fg", {{act::send, "", SIGTTIN}, stop, fg, keys, release}, true, 2, false},
        {"sigttou_then_fg", {{act::send, "", SIGTTOU}, stop, fg, keys, release}, true, 2, false},
        // The shell puts its own settings back at the stop, as most do.
        {"ctrl_z_then_fg_from_a_shell_that_restores", {ctrl_z, stop, job, fg, keys, release}, true, 2, false},
        // A stop that no program can see leaves the run's settings; the shell
        // puts its own back.
        {"sigstop_then_fg", {{act::send, "", SIGSTOP}, stop, job, fg, keys, release}, false, 2, false},
        // At the prompt the keys are the shell's: never read by the run, whose
        // end leaves the prompt's settings.
        {"ctrl_z_then_bg", {ctrl_z, stop, prompt, bg, keys, release}, true, 0, true},
        {"ctrl_z_then_bg_then_fg", {ctrl_z, stop, prompt, bg, job, fg, keys, release}, true, 2, false},
        // Continued in the background over the shell's own settings: the run
        // takes nothing, and the terminal stays canonical with its echo.
        {"ctrl_z_then_bg_from_a_shell_that_restores", {ctrl_z, stop, job, bg, release}, true, 0, false, 0, ""},
        // Each stop gives the terminal back, the second as the first.
        {"ctrl_z_then_fg_twice", {ctrl_z, stop, fg, ctrl_z, stop, fg, keys, release}, true, 2, false},
        // Ignored from the start, a stop signal stays ignored: the run goes on.
        // No continue makes it ask the terminal at once: a key is seen at the
        // clock's next tick.
        {"sigtstp_ignored_from_the_start", {sigtstp, keys, tick, release}, false, 2, false, SIGTSTP},
        {"moved_to_the_background_while_running", {{act::take_terminal}, prompt, keys, release}, false, 0, true},
    };
    for (const auto& c : cases) {
        work_folder folder;
        std::string input;
        for (int r = 5; r >= 1; --r) input += std::to_string(r) + "\r\n";
        folder.write("in.csv", input);
        job_result result = run_as_a_job(folder, c.steps, c.ignored);
        std::string expected = banner + store_line() + record_count_line(5) + "held\n";
        for (long n = 1; n <= c.answered; ++n) expected += output_answer(n);
        expected += records_sorted_line(5);
        EXPECT_EQ(visible(mask_times(result.console)), visible(expected)) << c.name;
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.holding.c_lflag & (ICANON | ECHO), 0u) << c.name << ": the run had the keyboard";
        if (c.given_back_at_stop) {
            EXPECT_TRUE(same_settings(result.stopped, result.before)) << c.name << ": given back at the stop";
        }
        EXPECT_TRUE(same_settings(result.after, c.shell_settings ? prompt_settings(result.before) : result.before))
            << c.name;
        EXPECT_EQ(result.keys_left, c.answered == 0 ? c.left : "") << c.name;
        EXPECT_EQ(folder.read("in.csv"), input) << c.name;
        EXPECT_EQ(folder.read("out.csv"), "1\r\n2\r\n3\r\n4\r\n5\r\n") << c.name;
    }
}
