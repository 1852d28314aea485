// The platform layer for Linux, its console: the standard handles held at
// the start, the console and the user's language, the clock, the keyboard
// and job control, the ending signals with the landing of a lost page of a
// mapping, the held console text and the end of the process. Of the files
// part (platform_linux_files.cpp) it asks only whether an address lies in a
// mapping, through platform_linux_files.h.
#include "platform.h"
#include "platform_linux_files.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <setjmp.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
// A program started with standard input, output or error closed would be
// handed those numbers for the files it opens, and console messages, written
// to standard output, would land in a file of the user's. /dev/null holds any
// that are closed, before the program opens anything.
bool hold_standard_handles() {
    // One look at all three: a closed one answers POLLNVAL, and a timeout of
    // 0 never waits.
    struct pollfd handles[3] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
    if (::poll(handles, 3, 0) < 0) return true;
    for (int handle = STDIN_FILENO; handle <= STDERR_FILENO; ++handle) {
        if ((handles[handle].revents & POLLNVAL) == 0) continue;
        int held = ::open("/dev/null", handle == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != handle) {
            ::dup2(held, handle);
            ::close(held);
        }
    }
    return true;
}
[[maybe_unused]] const bool standard_handles_held = hold_standard_handles();

}  // namespace

bool console_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool console_shows_utf8() {
    if (::isatty(STDOUT_FILENO) != 1) return false;
    // Looked at, not made the program's own: the tools compare and copy bytes
    // whatever the language.
    locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return false;
    bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, user), "UTF-8") == 0;
    ::freelocale(user);
    return utf8;
}

bool reader_reads_japanese() {
    // The variables in the order in which they choose the language of messages.
    static const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') continue;
        // language[_territory][.codeset][@modifier]
        return value[0] == 'j' && value[1] == 'a' &&
               (value[2] == '\0' || value[2] == '_' || value[2] == '.' || value[2] == '@');
    }
    return false;
}

const char* help_word() { return nullptr; }

namespace {
void write_standard(int handle, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t put = ::write(handle, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // nowhere left to tell the user anything
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}
}  // namespace

void console_write(const char* bytes, std::size_t size) { write_standard(STDOUT_FILENO, bytes, size); }

void error_write(const char* bytes, std::size_t size) { write_standard(STDERR_FILENO, bytes, size); }

clock_time time_of_day() {
    time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

// The keyboard, job control and the ending signals. What runs in a signal
// handler: on_stop_signal and on_continue, which give the terminal back and
// take it again (give_terminal_back, take_terminal, set_terminal,
// in_foreground), and on_ending_signal, which also writes out the held
// console text and leaves a lost page of a mapping for its landing (asking
// the files part's inside_a_mapping). A signal may come in the middle of
// anything, a write of the output or of the console among them: only
// async-signal-safe calls go in these functions, and the main code changes
// what they read with their signals held back (the keyboard's state) or in
// an order a handler may come between (the held text: its size, then its
// bytes).

namespace {
// The stop and continue handlers change these too: the main code changes them
// only with those signals held back.
volatile sig_atomic_t keyboard_wanted = 0;  // taken at the start, so taken again on a continue
volatile sig_atomic_t keyboard_active = 0;  // the terminal holds this run's settings
volatile sig_atomic_t poll_at_once = 0;     // the next key test asks, whatever the clock
struct termios terminal_as_found {};
pid_t own_group = 0;

// The terminal is the run's to touch only while its foreground process group
// is the run's: from the background a setting would be put over the shell's,
// and a read would stop the run.
bool in_foreground() { return ::tcgetpgrp(STDIN_FILENO) == own_group; }

// Settings put while SIGTTOU is held back, so that putting them never stops the run.
void set_terminal(const struct termios& settings) {
    sigset_t held, before;
    sigemptyset(&held);
    sigaddset(&held, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &held, &before);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The stops and the continue held back, so that the main code's look at the
// terminal and what it does upon it are one step to their handlers.
void hold_job_control(sigset_t& before) {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : stop_signals) sigaddset(&held, signal_number);
    sigaddset(&held, SIGCONT);
    ::sigprocmask(SIG_BLOCK, &held, &before);
}

// Non-canonical mode without echo over the terminal's own settings; none when
// another run has the keyboard, its settings then not the terminal's own
// (echo and canonical mode both off).
bool take_terminal() {
    struct termios found {};
    if (::tcgetattr(STDIN_FILENO, &found) != 0 || (found.c_lflag & (ICANON | ECHO)) == 0) return false;
    terminal_as_found = found;
    struct termios quiet = found;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // A read never waits: a key seen waiting can still be taken away, by the
    // flush of the input that an ignored Ctrl-C makes, before it is read.
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    keyboard_active = 1;
    // Keys typed while the run was stopped are answered at once.
    poll_at_once = 1;
    // TCSANOW keeps keys typed before: they are answered like any other.
    set_terminal(quiet);
    return true;
}

// From the background the settings are left as they are: the shell has put
// its own, which the run's saved ones would overwrite.
void give_terminal_back() {
    if (!keyboard_active || !in_foreground()) return;
    keyboard_active = 0;
    set_terminal(terminal_as_found);
}

// Continued in the foreground, a run that had the keyboard takes it again
// from whatever settings the terminal now has. Stopped without giving it back
// (SIGSTOP), the terminal may still hold the run's own settings: still taken.
void on_continue(int) {
    int saved_errno = errno;
    if (keyboard_wanted && in_foreground()) take_terminal();
    errno = saved_errno;
}

// Ctrl-Z, or a stop for touching the terminal from the background: the
// terminal given back, then the stop by the signal's default action. The
// continue handler runs once this one has returned.
void on_stop_signal(int signal_number) {
    int saved_errno = errno;
    give_terminal_back();
    struct sigaction stop {};
    struct sigaction ours {};
    stop.sa_handler = SIG_DFL;
    ::sigaction(signal_number, &stop, &ours);
    // Held back during the handler, the signal stops the process when let through.
    ::raise(signal_number);
    sigset_t this_one;
    sigemptyset(&this_one);
    sigaddset(&this_one, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &this_one, nullptr);
    ::sigaction(signal_number, &ours, nullptr);
    errno = saved_errno;
}

// A stop and continue is no failure of the call it interrupts, such as the
// open of a FIFO that waits for its writer. One ignored at the start stays
// ignored: put back at once, with the signals held back meanwhile (an ignored
// one that comes then is dropped as it is ignored again).
void take_job_control_signal(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    struct sigaction found {};
    if (::sigaction(signal_number, &action, &found) == 0 && found.sa_handler == SIG_IGN)
        ::sigaction(signal_number, &found, nullptr);
}
}  // namespace

void keyboard_start() {
    if (keyboard_wanted || ::isatty(STDIN_FILENO) != 1) return;
    sigset_t before;
    hold_job_control(before);
    // Only a run at a terminal has one to give back at a stop and to take
    // again at a continue; elsewhere the stops keep their default action.
    static bool job_control_taken = false;
    if (!job_control_taken) {
        for (int signal_number : stop_signals) take_job_control_signal(signal_number, on_stop_signal);
        take_job_control_signal(SIGCONT, on_continue);
        job_control_taken = true;
    }
    own_group = ::getpgrp();
    // Started in the background, the run leaves the terminal to the shell.
    if (in_foreground() && take_terminal()) keyboard_wanted = 1;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

namespace {
// A poll costs a system call. While keys keep coming every record is polled;
// otherwise at most once per tick of the coarse clock, which still answers a
// key within a few milliseconds.
bool key_seen_last_time = false;
bool keyboard_gone = false;
long long last_poll_tick = -1;

long long coarse_tick() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
}  // namespace

bool key_waiting() {
    if (!keyboard_active || keyboard_gone) return false;
    if (!key_seen_last_time && !poll_at_once) {
        long long tick = coarse_tick();
        if (tick == last_poll_tick) return false;
        last_poll_tick = tick;
    }
    // Moved to the background without a stop, the run leaves the keys to the
    // foreground.
    if (!in_foreground()) return false;
    poll_at_once = 0;
    struct pollfd keyboard = {STDIN_FILENO, POLLIN, 0};
    key_seen_last_time = ::poll(&keyboard, 1, 0) > 0 && (keyboard.revents & POLLIN) != 0;
    return key_seen_last_time;
}

void read_key() {
    // Held back, a stop cannot change the settings between the look and the
    // read, and a read from the background fails instead of stopping the run.
    sigset_t before;
    hold_job_control(before);
    unsigned char key = 0;
    ssize_t got = 0;
    bool reading = keyboard_active && in_foreground();
    if (reading) {
        while ((got = ::read(STDIN_FILENO, &key, 1)) < 0 && errno == EINTR) {}
    }
    if (got != 1) {
        key_seen_last_time = false;
        // Nothing read: the key was taken away, or the terminal has gone away
        // and stays readable, in which case it is not asked again.
        struct pollfd keyboard = {STDIN_FILENO, POLLIN, 0};
        if (reading && in_foreground() &&
            (got < 0 || (::poll(&keyboard, 1, 0) > 0 && (keyboard.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)))
            keyboard_gone = true;
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void keyboard_restore() {
    if (!keyboard_wanted) return;
    sigset_t before;
    hold_job_control(before);
    keyboard_wanted = 0;
    give_terminal_back();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

namespace {
const char* held_console = nullptr;
const volatile std::size_t* held_console_size = nullptr;

// Where a lost page of a mapping leaves the reading code: armed only while a
// pass that reads mappings runs.
sigjmp_buf lost_page_landing;
volatile sig_atomic_t landing_armed = 0;
bool bus_signal_ignored = false;  // as found at the start

// Every signal whose default action ends the process; the stops and SIGKILL
// aside.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
};

void on_ending_signal(int signal_number, siginfo_t* info, void*) {
    if (signal_number == SIGBUS) {
        // The system's own signal (a positive code) for a page of this run's
        // mappings: the reading code is left for its landing, where nothing is
        // half done, and the program ends from there as it normally does.
        bool lost_page = info != nullptr && info->si_code > 0 && inside_a_mapping(info->si_addr);
        if (lost_page && landing_armed != 0) {
            landing_armed = 0;
            siglongjmp(lost_page_landing, 1);
        }
        // Sent by a program while ignored at the start, it stays ignored.
        if (bus_signal_ignored && (info == nullptr || info->si_code <= 0)) return;
    }
    give_terminal_back();
    if (held_console != nullptr) {
        const char* bytes = held_console;
        std::size_t size = *held_console_size;
        while (size > 0) {
            ssize_t put = ::write(STDOUT_FILENO, bytes, size);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            bytes += put;
            size -= static_cast<std::size_t>(put);
        }
        held_console = nullptr;
    }
    ::signal(signal_number, SIG_DFL);
    sigset_t this_one;
    sigemptyset(&this_one);
    sigaddset(&this_one, signal_number);
    ::raise(signal_number);
    ::sigprocmask(SIG_UNBLOCK, &this_one, nullptr);
}

// One call a signal: the handler goes in and the action found comes back,
// and one that was ignored is put back, while take_ending_signals holds every
// signal back. A fault cannot be ignored: a lost page of a mapping is still
// taken, and only a SIGBUS sent by a program stays ignored.
void take_signal(int signal_number) {
    struct sigaction action {};
    action.sa_sigaction = on_ending_signal;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);
    struct sigaction found {};
    if (::sigaction(signal_number, &action, &found) != 0 || found.sa_handler != SIG_IGN) return;
    if (signal_number == SIGBUS) bus_signal_ignored = true;
    else ::sigaction(signal_number, &found, nullptr);
}

}  // namespace

void take_ending_signals() {
    // Held back while the handlers go in: a signal that the caller ignores,
    // come between the handler's going in and the ignoring's being put back,
    // is dropped then, as it would have been.
    sigset_t every, before;
    sigfillset(&every);
    ::sigprocmask(SIG_BLOCK, &every, &before);
    // A write past the file-size limit then fails like one to a full disk.
    ::signal(SIGXFSZ, SIG_IGN);
    for (int signal_number : ending_signals) take_signal(signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) take_signal(signal_number);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void run_reading_mappings(void (*pass)(void*), void* context, void (*on_lost_page)()) {
    if (sigsetjmp(lost_page_landing, 1) != 0) {
        on_lost_page();
        return;
    }
    landing_armed = 1;
    pass(context);
    landing_armed = 0;
}

void hold_console_text(const char* bytes, const volatile std::size_t* size) {
    held_console_size = size;
    held_console = bytes;
}

void exit_process(int status) { std::exit(status & 0xFF); }

}  // namespace platform
