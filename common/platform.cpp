#include "platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
#if defined(TABRIX_TEST_SEAMS)
// Test builds only, never a shipped program: shell commands taken from the
// environment run at two moments that no test could time from outside, so
// that a test can change a file there. TABRIX_SEAM_BETWEEN_PASSES runs once,
// after the first file opened for reading has been closed, before any file
// name is looked at again: for tabrix, between its input and output passes.
// TABRIX_SEAM_APPEND_OPENED runs once, right after a file has been opened for
// appending: for tabrix, after its output pass has checked and opened its
// input and before it reads a line.
int first_input = -1;
bool first_input_closed = false;
bool between_passes_run = false;
bool append_opened_run = false;

void run_seam(const char* variable, bool& run) {
    if (run) return;
    run = true;
    const char* command = std::getenv(variable);
    if (command != nullptr && std::system(command) != 0) std::abort();
}

void seam_input_opened(int handle) {
    if (first_input < 0) first_input = handle;
}
void seam_handle_closed(int handle) {
    if (handle == first_input) first_input_closed = true;
}
void seam_name_looked_at() {
    if (first_input_closed) run_seam("TABRIX_SEAM_BETWEEN_PASSES", between_passes_run);
}
void seam_append_opened() { run_seam("TABRIX_SEAM_APPEND_OPENED", append_opened_run); }
#else
void seam_input_opened(int) {}
void seam_handle_closed(int) {}
void seam_name_looked_at() {}
void seam_append_opened() {}
#endif

// A program started with standard input, output or error closed would be
// handed those numbers for the files it opens, and console messages, written
// to standard output, would land in a file of the user's. /dev/null holds any
// that are closed, before the program opens anything.
bool hold_standard_handles() {
    for (int handle = STDIN_FILENO; handle <= STDERR_FILENO; ++handle) {
        if (::fcntl(handle, F_GETFD) >= 0 || errno != EBADF) continue;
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

int open_for_reading(const char* name) {
    seam_name_looked_at();
    int handle = ::open(name, O_RDONLY | O_CLOEXEC);
    if (handle < 0) return -1;
    struct stat status {};
    if (::fstat(handle, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(handle);
        return -1;
    }
    seam_input_opened(handle);
    return handle;
}

int open_for_writing(const char* name, bool append) {
    seam_name_looked_at();
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    int handle = ::open(name, flags, 0666);
    if (handle >= 0 && append) seam_append_opened();
    return handle;
}

long read_at(int handle, unsigned char* into, std::size_t size, std::uint64_t offset) {
    for (;;) {
        ssize_t got = ::pread(handle, into, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        // A pipe or terminal cannot be read at an offset; read it in order.
        if (errno == ESPIPE) {
            got = ::read(handle, into, size);
            if (got >= 0) return static_cast<long>(got);
            if (errno == EINTR) continue;
        }
        return -1;
    }
}

long write_all(int handle, const unsigned char* from, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t put = ::write(handle, from + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            // A full disk is a short write, anything else a refusal.
            return errno == ENOSPC || errno == EDQUOT ? static_cast<long>(done) : -1;
        }
        if (put == 0) break;
        done += static_cast<std::size_t>(put);
    }
    return static_cast<long>(done);
}

bool close_handle(int handle) {
    seam_handle_closed(handle);
    return ::close(handle) == 0;
}

const unsigned char* map_whole_file(int handle, std::uint64_t& length) {
    struct stat status {};
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return nullptr;
    length = static_cast<std::uint64_t>(status.st_size);
    // Populated at once: one batch of page-table work instead of a fault per page.
    void* bytes = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, handle, 0);
    if (bytes == MAP_FAILED) return nullptr;
    return static_cast<const unsigned char*>(bytes);
}

void unmap(const unsigned char* bytes, std::uint64_t length) {
    ::munmap(const_cast<unsigned char*>(bytes), length);
}

namespace {
void (*lost_input_stop)() = nullptr;

void on_bus_error(int) {
    // The fault can only come from copying out of the mapping inside the line
    // reader, where no output buffer is half updated, so the normal stop is safe.
    if (lost_input_stop != nullptr) lost_input_stop();
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
}
}  // namespace

void stop_on_lost_mapping(void (*on_lost_input)()) {
    if (lost_input_stop != nullptr) return;
    lost_input_stop = on_lost_input;
    struct sigaction action {};
    action.sa_handler = on_bus_error;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;
    ::sigaction(SIGBUS, &action, nullptr);
}

file_identity identify(int handle) {
    struct stat status {};
    if (::fstat(handle, &status) != 0) return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

name_kind kind_of_name(const char* name) {
    seam_name_looked_at();
    struct stat status {};
    if (::stat(name, &status) != 0) return name_kind::missing;
    return S_ISREG(status.st_mode) ? name_kind::disk_file : name_kind::other;
}

bool same_existing_file(const char* first, const char* second) {
    seam_name_looked_at();
    struct stat a {}, b {};
    if (::stat(first, &a) != 0 || ::stat(second, &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool console_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

void console_write(const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t put = ::write(STDOUT_FILENO, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // nowhere left to tell the user anything
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

clock_time time_of_day() {
    time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

namespace {
// The value of a "Name:   N kB" line of /proc/meminfo, in bytes.
bool meminfo_value(const char* key, std::uint64_t& bytes) {
    int handle = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (handle < 0) return false;
    char text[8192];
    ssize_t got = ::read(handle, text, sizeof text - 1);
    ::close(handle);
    if (got <= 0) return false;
    text[got] = '\0';
    const char* at = std::strstr(text, key);
    if (at == nullptr) return false;
    bytes = std::strtoull(at + std::strlen(key), nullptr, 10) * 1024;
    return true;
}

// Total and data sizes of this process, from /proc/self/statm.
bool process_sizes(std::uint64_t& total, std::uint64_t& data) {
    int handle = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (handle < 0) return false;
    char text[256];
    ssize_t got = ::read(handle, text, sizeof text - 1);
    ::close(handle);
    if (got <= 0) return false;
    text[got] = '\0';
    unsigned long long fields[7] = {};
    char* at = text;
    for (auto& field : fields) field = std::strtoull(at, &at, 10);
    auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    total = fields[0] * page;
    data = fields[5] * page;
    return true;
}

std::uint64_t room_under(int resource, std::uint64_t used) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}
}  // namespace

std::uint64_t free_memory() {
    // The clock's first reading loads the time zone, which allocates: done
    // first, it no longer takes from the room measured here.
    ::tzset();
    std::uint64_t room = UINT64_MAX;
    std::uint64_t available = 0;
    if (meminfo_value("MemAvailable:", available)) room = available;
    std::uint64_t total = 0, data = 0;
    if (process_sizes(total, data)) {
        std::uint64_t under_as = room_under(RLIMIT_AS, total);
        std::uint64_t under_data = room_under(RLIMIT_DATA, data);
        if (under_as < room) room = under_as;
        if (under_data < room) room = under_data;
    }
    return room;
}

void* allocate_block(std::size_t size) {
    // Not populated: a store sized for 65000 records would be resident from
    // the start, a cost a short file never repays. The pages come as the
    // records fill them; the address space is taken whole, so a limit on it
    // still refuses the block here rather than later.
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

namespace {
bool keyboard_active = false;
struct termios terminal_as_found {};
constexpr int interrupt_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void on_interrupt(int signal_number) {
    keyboard_restore();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}
}  // namespace

void keyboard_start() {
    if (keyboard_active || ::isatty(STDIN_FILENO) != 1) return;
    if (::tcgetattr(STDIN_FILENO, &terminal_as_found) != 0) return;
    struct termios quiet = terminal_as_found;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (int signal_number : interrupt_signals) ::sigaction(signal_number, &action, nullptr);
    keyboard_active = true;
    // TCSANOW keeps keys typed before the run: they are answered like any other.
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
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
    if (!key_seen_last_time) {
        long long tick = coarse_tick();
        if (tick == last_poll_tick) return false;
        last_poll_tick = tick;
    }
    struct pollfd keyboard {STDIN_FILENO, POLLIN, 0};
    key_seen_last_time = ::poll(&keyboard, 1, 0) > 0 && (keyboard.revents & POLLIN) != 0;
    return key_seen_last_time;
}

void read_key() {
    unsigned char key = 0;
    ssize_t got = 0;
    while ((got = ::read(STDIN_FILENO, &key, 1)) < 0 && errno == EINTR) {
    }
    // A terminal that has gone away stays readable; stop asking it.
    if (got <= 0) {
        key_seen_last_time = false;
        keyboard_gone = true;
    }
}

void keyboard_restore() {
    if (!keyboard_active) return;
    keyboard_active = false;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal_as_found);
}

void exit_process(int status) { std::exit(status & 0xFF); }

}  // namespace platform
