// Runs a built tool with a pseudo-terminal as its standard input and output,
// the way a user at a terminal runs it: keys can be typed before the run, and
// the terminal's settings can be read before and after it.
//
// The terminal starts in canonical mode with its echo and output processing
// off, so the console bytes are the tool's own and typed keys do not show.
// A run can be held at a point: while the test reads nothing, a tool that
// has more to print than the terminal buffers waits in its write.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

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
    bool already_raw = false;        // echo and canonical mode off, as another run leaves them
    bool in_background = false;      // the run is in a process group other than the terminal's foreground
    bool console_to_closed_pipe = false;  // standard output is a pipe with no reader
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

inline terminal_result run_on_terminal(const work_folder& folder, const std::string& program,
                                       const std::vector<std::string>& words, const std::string& typed_before,
                                       const terminal_cue* cue = nullptr, const terminal_setup& setup = {}) {
    terminal_result result;
    // It would run the Linux program: a test of the Windows suite must skip.
    if (testing_windows_programs()) ADD_FAILURE() << "a pseudo-terminal run under Wine";
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::abort();
    std::string slave_name = ::ptsname(master);
    // Held open here so that the settings can still be read when the run is over.
    int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) std::abort();
    termios settings{};
    ::tcgetattr(slave, &settings);
    settings.c_lflag |= ICANON | ISIG;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (setup.already_raw) settings.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    ::tcsetattr(slave, TCSANOW, &settings);
    ::tcgetattr(slave, &result.before);
    if (!typed_before.empty() &&
        ::write(master, typed_before.data(), typed_before.size()) != static_cast<ssize_t>(typed_before.size()))
        std::abort();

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
        if (setup.in_background) {
            // This process stays in the foreground group and waits for the run,
            // which goes into a group of its own.
            pid_t run = ::fork();
            if (run < 0) ::_exit(126);
            if (run > 0) {
                ::setpgid(run, run);
                int run_status = 0;
                while (::waitpid(run, &run_status, WUNTRACED) < 0) {
                }
                if (WIFSTOPPED(run_status)) {
                    ::kill(run, SIGKILL);
                    ::_exit(stopped_status);
                }
                if (WIFEXITED(run_status)) ::_exit(WEXITSTATUS(run_status));
                ::_exit(128 + WTERMSIG(run_status));
            }
            ::setpgid(0, 0);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }

    bool cue_done = cue == nullptr;
    int status = 0;
    for (;;) {
        pollfd ends{master, POLLIN, 0};
        if (::poll(&ends, 1, 50) > 0) {
            char block[65536];
            ssize_t got = ::read(master, block, sizeof block);
            if (got > 0) result.console.append(block, static_cast<size_t>(got));
        }
        if (!cue_done && result.console.find(cue->text) != std::string::npos) {
            ::tcgetattr(slave, &result.during);
            cue->act(folder, {master, slave, child});
            cue_done = true;
        }
        if (::waitpid(child, &status, WNOHANG) == child) break;
    }
    ::tcgetattr(slave, &result.after);
    // With the last slave closed, the master reads what is left and then fails.
    ::close(slave);
    for (;;) {
        char block[65536];
        ssize_t got = ::read(master, block, sizeof block);
        if (got > 0) result.console.append(block, static_cast<size_t>(got));
        else if (got < 0 && errno == EINTR) continue;
        else break;
    }
    ::close(master);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
