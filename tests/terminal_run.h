// Runs a built tool with a pseudo-terminal as its standard input and output,
// the way a user at a terminal runs it: keys can be typed before the run, and
// the terminal's settings can be read before and after it.
//
// The terminal starts in canonical mode with its echo and output processing
// off, so the console bytes are the tool's own and typed keys do not show.
// A run can be held at a point: while the test reads nothing, a tool that
// has more to print than the terminal buffers waits in its write.
//
// Under Wine the launcher draws the program's console on the terminal with
// control sequences of its own, and types no key to it: a Windows test
// compares the text drawn.
//
// The test never blocks on the terminal: its end is non-blocking, and a run
// that has not ended by its deadline is killed and fails the test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "work_folder.h"

struct terminal_result {
    std::string console;
    int status = -1;  // exit status, or 128 + the signal that ended the run
    termios before{};
    termios during{};  // as the cue found it
    termios after{};
};

struct terminal_ends {
    int master;
    int slave;
    pid_t run;  // the tool's process
};

// How the run meets its terminal, beyond the usual.
struct terminal_setup {
    bool already_raw = false;             // echo and canonical mode off, as another run leaves them
    bool in_background = false;           // the run is in a process group other than the terminal's foreground
    bool console_to_closed_pipe = false;  // standard output is a pipe with no reader
    const char* console_file = nullptr;   // standard output goes to this file of the folder
};

// Done once, as soon as the console holds text; until it returns nothing more
// is read from the terminal.
struct terminal_cue {
    std::string text;
    void (*act)(const work_folder& folder, const terminal_ends& ends);
};

inline bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::string(reinterpret_cast<const char*>(a.c_cc), NCCS) ==
               std::string(reinterpret_cast<const char*>(b.c_cc), NCCS);
}

// A run in the background that its terminal stops is killed, with this status.
constexpr int stopped_status = 201;

// Far beyond the fraction of a second a run takes, even on a loaded machine.
constexpr std::chrono::seconds terminal_run_deadline{60};

// An interrupt key flushes the output the master has not read yet, and Linux
// does not wake a tool that waits in its console write for that room: with
// nothing left to read, the tool would wait for ever. Stopping and restarting
// the output wakes it; it changes no setting.
inline void wake_a_waiting_writer(int slave) {
    ::tcflow(slave, TCOOFF);
    ::tcflow(slave, TCOON);
}

// Reads one block of what the master holds, without waiting, so that a cue is
// looked for as soon as it comes: the bytes read, 0 for none yet, or -1 once
// no slave is open.
inline ssize_t read_console(int master, std::string& console) {
    char block[65536];
    ssize_t got = 0;
    while ((got = ::read(master, block, sizeof block)) < 0 && errno == EINTR) {}
    if (got > 0) console.append(block, static_cast<size_t>(got));
    if (got < 0 && errno == EAGAIN) return 0;
    return got > 0 ? got : -1;
}

// What the console still holds once the last slave end is closed: the master
// reads it and then fails; a process still holding the terminal open is not
// waited for beyond the deadline.
inline void drain_console(int master, std::string& console, std::chrono::steady_clock::time_point deadline) {
    for (ssize_t got = 0; got >= 0 && std::chrono::steady_clock::now() <= deadline;) {
        got = read_console(master, console);
        pollfd ends{master, POLLIN, 0};
        if (got == 0) ::poll(&ends, 1, 50);
    }
}

// A pseudo-terminal for a run: its master end, non-blocking, and its slave
// end, held open here so that the settings can still be read when the run is
// over. Set as a shell leaves it (canonical, signals on) but without echo and
// output processing, so that the console reads back as written.
struct test_terminal {
    int master;
    int slave;
    std::string slave_name;
};
inline test_terminal open_test_terminal(bool already_raw, termios& before) {
    test_terminal ends{};
    ends.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (ends.master < 0 || ::grantpt(ends.master) != 0 || ::unlockpt(ends.master) != 0) std::abort();
    ends.slave_name = ::ptsname(ends.master);
    ends.slave = ::open(ends.slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (ends.slave < 0) std::abort();
    termios settings{};
    ::tcgetattr(ends.slave, &settings);
    settings.c_lflag |= ICANON | ISIG;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (already_raw) settings.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    ::tcsetattr(ends.slave, TCSANOW, &settings);
    ::tcgetattr(ends.slave, &before);
    return ends;
}

inline terminal_result run_on_terminal(const work_folder& folder, const std::string& program,
                                       const std::vector<std::string>& words, const std::string& typed_before,
                                       const terminal_cue* cue = nullptr, const terminal_setup& setup = {}) {
    terminal_result result;
    const auto deadline = std::chrono::steady_clock::now() + terminal_run_deadline;
    const test_terminal pty = open_test_terminal(setup.already_raw, result.before);
    const int master = pty.master, slave = pty.slave;
    const std::string& slave_name = pty.slave_name;
    // Nothing reads the keys yet: the terminal must take them all at once.
    if (!typed_before.empty() &&
        ::write(master, typed_before.data(), typed_before.size()) != static_cast<ssize_t>(typed_before.size())) {
        ADD_FAILURE() << "the terminal did not take the " << typed_before.size() << " keys typed before the run";
        ::close(slave);
        ::close(master);
        return result;
    }

    pid_t child = ::fork();
    if (child < 0) std::abort();
    if (child == 0) {
        ::setsid();
        int terminal = ::open(slave_name.c_str(), O_RDWR);
        if (terminal < 0) ::_exit(126);
        ::ioctl(terminal, TIOCSCTTY, 0);
        ::dup2(terminal, STDIN_FILENO);
        ::dup2(terminal, STDOUT_FILENO);
        ::dup2(terminal, STDERR_FILENO);
        if (setup.console_to_closed_pipe) {
            int ends[2];
            if (::pipe(ends) != 0) ::_exit(126);
            ::dup2(ends[1], STDOUT_FILENO);
            ::close(ends[0]);
            ::close(ends[1]);
        }
        if (::chdir(folder.path().c_str()) != 0) ::_exit(127);
        if (setup.console_file != nullptr) {
            int file = ::open(setup.console_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0) ::_exit(126);
            ::dup2(file, STDOUT_FILENO);
            ::close(file);
        }
        if (setup.in_background) {
            // This process stays in the foreground group and waits for the run,
            // which goes into a group of its own.
            pid_t run = ::fork();
            if (run < 0) ::_exit(126);
            if (run > 0) {
                ::setpgid(run, run);
                int run_status = 0;
                while (::waitpid(run, &run_status, WUNTRACED) < 0) {}
                if (WIFSTOPPED(run_status)) {
                    ::kill(run, SIGKILL);
                    ::_exit(stopped_status);
                }
                if (WIFEXITED(run_status)) ::_exit(WEXITSTATUS(run_status));
                ::_exit(128 + WTERMSIG(run_status));
            }
            ::setpgid(0, 0);
            // Killed at the deadline with the process that waits for it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        }
        // Under Wine the .exe runs through its launcher, which draws the
        // program's console on the terminal with control sequences of its own.
        std::string launch = "exec " + shell_words(program) + " \"$@\"";
        std::vector<char*> argv;
        if (testing_windows_programs()) {
            for (const char* word : {"/bin/sh", "-c", launch.c_str(), "sh"}) argv.push_back(const_cast<char*>(word));
        } else {
            argv.push_back(const_cast<char*>(program.c_str()));
        }
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    bool cue_done = cue == nullptr;
    bool ended = false;
    int status = 0;
    while (!ended) {
        if (std::chrono::steady_clock::now() > deadline) {
            const size_t tail = result.console.size() > 300 ? result.console.size() - 300 : 0;
            char waiting_in[128] = {};
            int wchan = ::open(("/proc/" + std::to_string(child) + "/wchan").c_str(), O_RDONLY);
            if (wchan >= 0 && ::read(wchan, waiting_in, sizeof waiting_in - 1) < 0) waiting_in[0] = '\0';
            if (wchan >= 0) ::close(wchan);
            ADD_FAILURE() << "the run on the terminal had not ended after " << terminal_run_deadline.count()
                          << " s: killed, waiting in the kernel's " << waiting_in << "; its console ended with:\n"
                          << visible(result.console.substr(tail));
            ::kill(-child, SIGKILL);
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
            break;
        }
        pollfd ends{master, POLLIN, 0};
        if (::poll(&ends, 1, 50) > 0) read_console(master, result.console);
        else wake_a_waiting_writer(slave);
        if (!cue_done && result.console.find(cue->text) != std::string::npos) {
            ::tcgetattr(slave, &result.during);
            cue->act(folder, {master, slave, child});
            cue_done = true;
        }
        ended = ::waitpid(child, &status, WNOHANG) == child;
    }
    ::tcgetattr(slave, &result.after);
    // With the last slave closed, the master reads what is left and then fails;
    // a process of the run still holding the terminal open is not waited for
    // beyond the deadline.
    ::close(slave);
    drain_console(master, result.console, deadline);
    ::close(master);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The console as Wine draws it on a terminal, in plain text: a move to the
// right is the blanks it passes over, every other control sequence and each
// CR goes, and so do the blanks at a line's end, which the drawing leaves out.
inline std::string drawn_text(const std::string& drawn) {
    std::string text;
    for (std::size_t at = 0; at < drawn.size(); ++at) {
        if (drawn[at] == '\r') continue;
        if (drawn[at] != '\x1b' || at + 1 >= drawn.size() || drawn[at + 1] != '[') {
            if (drawn[at] == '\n')
                while (!text.empty() && text.back() == ' ') text.pop_back();
            text += drawn[at];
            continue;
        }
        std::size_t end = drawn.find_first_not_of("0123456789;?", at + 2);
        if (end == std::string::npos) break;
        if (drawn[end] == 'C') text.append(std::stoul("0" + drawn.substr(at + 2, end - at - 2)), ' ');
        at = end;
    }
    return text;
}
