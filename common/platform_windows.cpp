// The platform layer for Windows, on the Win32 API alone. File names are the
// program's words in the system's ANSI code page and go to the A forms of the
// API unchanged, so a name is opened with the very bytes that were typed.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstring>

#include "platform.h"

// The runtime would otherwise expand * and ? in the command words.
extern "C" {
int _dowildcard = 0;
}

namespace platform {

namespace {

// The layer's handles are small numbers, as on Linux, standing for the
// system's handles in this table.
constexpr int max_handles = 16;
struct open_file {
    HANDLE handle;
    bool in_use;
    bool disk;  // a disk file reads at offsets; a pipe or a device in order
};
open_file open_files[max_handles];

int take_handle(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) return -1;
    for (int slot = 0; slot < max_handles; ++slot) {
        if (open_files[slot].in_use) continue;
        open_files[slot] = {handle, true, GetFileType(handle) == FILE_TYPE_DISK};
        return slot;
    }
    CloseHandle(handle);
    return -1;
}

open_file* file_of(int slot) {
    if (slot < 0 || slot >= max_handles || !open_files[slot].in_use) return nullptr;
    return &open_files[slot];
}

// Other programs may read and write a file while it is open here, as on Linux.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A standard handle that the starting program did not pass on holds no
// console: its number could later name a file of the user's, so it is looked
// at once, before anything is opened, and never used when it was not valid.
HANDLE valid_standard(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    SetLastError(NO_ERROR);
    if (GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return nullptr;
    return handle;
}

HANDLE console_output = nullptr;
HANDLE console_input = nullptr;

bool take_standard_handles() {
    // No dialog box for a drive without a medium or a crash: a console program
    // reports and ends.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    console_output = valid_standard(STD_OUTPUT_HANDLE);
    console_input = valid_standard(STD_INPUT_HANDLE);
    return true;
}
[[maybe_unused]] const bool standard_handles_taken = take_standard_handles();

#if defined(TABRIX_TEST_SEAMS)
// Test builds only, never a shipped program: at the two moments of the Linux
// test build (between tabrix's passes; right after a file has been opened
// for appending) the program stops until the test has changed a file. Under
// Wine a program cannot run the test's shell commands, so it hands over: it
// makes the file "reached" in the folder TABRIX_SEAM_HANDSHAKE names and
// waits for the test to make "done" there.
int first_input = -1;
bool first_input_closed = false;
bool between_passes_run = false;
bool append_opened_run = false;

void run_seam(const char* variable, bool& run) {
    if (run) return;
    run = true;
    char folder[MAX_PATH];
    if (GetEnvironmentVariableA(variable, folder, sizeof folder) == 0) return;
    DWORD length = GetEnvironmentVariableA("TABRIX_SEAM_HANDSHAKE", folder, MAX_PATH - 16);
    if (length == 0 || length >= MAX_PATH - 16) ExitProcess(3);
    char reached[MAX_PATH], done[MAX_PATH];
    std::memcpy(reached, folder, length);
    std::memcpy(reached + length, "\\reached", 9);
    std::memcpy(done, folder, length);
    std::memcpy(done + length, "\\done", 6);
    HANDLE mark = CreateFileA(reached, GENERIC_WRITE, share_all, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark == INVALID_HANDLE_VALUE) ExitProcess(3);
    CloseHandle(mark);
    while (GetFileAttributesA(done) == INVALID_FILE_ATTRIBUTES) Sleep(1);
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

std::uint64_t joined(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// Opened only to be looked at: no access asked, so a file that may not be read
// and a folder can still be identified.
HANDLE open_to_inspect(const char* name) {
    return CreateFileA(name, 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

int open_for_reading(const char* name) {
    seam_name_looked_at();
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE handle = CreateFileA(name, GENERIC_READ, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    int slot = take_handle(handle);
    if (slot >= 0) seam_input_opened(slot);
    return slot;
}

int open_for_writing(const char* name, bool append) {
    seam_name_looked_at();
    // Opened, then emptied: as on Linux an existing file keeps its attributes,
    // so a hidden one is emptied rather than refused as CREATE_ALWAYS would.
    HANDLE handle = CreateFileA(name, GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        LARGE_INTEGER nowhere{};
        bool placed = append ? SetFilePointerEx(handle, nowhere, nullptr, FILE_END) != 0 : SetEndOfFile(handle) != 0;
        if (!placed) {
            CloseHandle(handle);
            return -1;
        }
    }
    int slot = take_handle(handle);
    if (slot >= 0 && append) seam_append_opened();
    return slot;
}

long read_at(int handle, unsigned char* into, std::size_t size, std::uint64_t offset) {
    open_file* file = file_of(handle);
    if (file == nullptr) return -1;
    DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    BOOL done = FALSE;
    if (file->disk) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        done = ReadFile(file->handle, into, asked, &got, &at);
    } else {
        done = ReadFile(file->handle, into, asked, &got, nullptr);
    }
    if (done) return static_cast<long>(got);
    DWORD error = GetLastError();
    // Past the end of a file, or a pipe whose writer has gone: the end.
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    return -1;
}

long write_all(int handle, const unsigned char* from, std::size_t size) {
    open_file* file = file_of(handle);
    if (file == nullptr) return -1;
    std::size_t done = 0;
    while (done < size) {
        std::size_t left = size - done;
        DWORD asked = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!WriteFile(file->handle, from + done, asked, &put, nullptr)) {
            DWORD error = GetLastError();
            // A full disk is a short write, anything else a refusal.
            if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return static_cast<long>(done + put);
            return -1;
        }
        if (put == 0) break;
        done += put;
    }
    return static_cast<long>(done);
}

bool close_handle(int handle) {
    open_file* file = file_of(handle);
    if (file == nullptr) return false;
    seam_handle_closed(handle);
    file->in_use = false;
    return CloseHandle(file->handle) != 0;
}

namespace {
// The views that a lost page may fault in: only a fault inside one of them is
// the input's, any other stays a crash.
struct mapped_view {
    const unsigned char* bytes;
    std::uint64_t length;
};
mapped_view mapped_views[max_handles];

bool inside_a_view(const void* address) {
    auto* at = static_cast<const unsigned char*>(address);
    for (const mapped_view& view : mapped_views) {
        if (view.bytes != nullptr && at >= view.bytes && at < view.bytes + view.length) return true;
    }
    return false;
}
}  // namespace

const unsigned char* map_whole_file(int handle, std::uint64_t& length) {
    open_file* file = file_of(handle);
    if (file == nullptr || !file->disk) return nullptr;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file->handle, &size) || size.QuadPart <= 0) return nullptr;
    HANDLE mapping = CreateFileMappingA(file->handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return nullptr;
    void* bytes = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    // The view keeps the mapping alive.
    CloseHandle(mapping);
    if (bytes == nullptr) return nullptr;
    length = static_cast<std::uint64_t>(size.QuadPart);
    for (mapped_view& view : mapped_views) {
        if (view.bytes != nullptr) continue;
        view = {static_cast<const unsigned char*>(bytes), length};
        return view.bytes;
    }
    UnmapViewOfFile(bytes);
    return nullptr;
}

void unmap(const unsigned char* bytes, std::uint64_t) {
    for (mapped_view& view : mapped_views) {
        if (view.bytes == bytes) view = {};
    }
    UnmapViewOfFile(bytes);
}

namespace {
void (*lost_input_stop)() = nullptr;

LONG WINAPI on_exception(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    // Windows raises an in-page error for a page of a file that is gone, Wine
    // an access violation; the address read is the second parameter of both.
    bool lost_page =
        record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR || record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION;
    if (lost_page && record.NumberParameters >= 2 &&
        inside_a_view(reinterpret_cast<const void*>(record.ExceptionInformation[1])) && lost_input_stop != nullptr) {
        // The fault can only come from copying out of the mapping inside the
        // line reader, where no output buffer is half updated.
        lost_input_stop();
    }
    return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

void stop_on_lost_mapping(void (*on_lost_input)()) {
    if (lost_input_stop != nullptr) return;
    lost_input_stop = on_lost_input;
    AddVectoredExceptionHandler(1, on_exception);
}

file_identity identify(int handle) {
    open_file* file = file_of(handle);
    BY_HANDLE_FILE_INFORMATION information{};
    if (file == nullptr || !GetFileInformationByHandle(file->handle, &information)) return {};
    // Last-write time in 100 ns steps.
    auto written = static_cast<std::int64_t>(
        joined(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime));
    return {information.dwVolumeSerialNumber, joined(information.nFileIndexHigh, information.nFileIndexLow),
            joined(information.nFileSizeHigh, information.nFileSizeLow), written * 100};
}

name_kind kind_of_name(const char* name) {
    seam_name_looked_at();
    HANDLE handle = open_to_inspect(name);
    if (handle == INVALID_HANDLE_VALUE) return name_kind::missing;
    name_kind kind = name_kind::other;
    BY_HANDLE_FILE_INFORMATION information{};
    // A device (NUL, CON, COM1, with any extension or folder in front) or a
    // pipe is no disk file, and neither is a folder.
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        kind = name_kind::disk_file;
    CloseHandle(handle);
    return kind;
}

bool same_existing_file(const char* first, const char* second) {
    // Identity is the volume and the file index: case, short names, either
    // slash, . and .. and hard links all reach the same pair.
    seam_name_looked_at();
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    HANDLE one = open_to_inspect(first);
    if (one == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(one, &a) != 0;
    CloseHandle(one);
    if (!known) return false;
    HANDLE other = open_to_inspect(second);
    if (other == INVALID_HANDLE_VALUE) return false;
    known = GetFileInformationByHandle(other, &b) != 0;
    CloseHandle(other);
    return known && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool console_is_terminal() {
    DWORD mode = 0;
    return console_output != nullptr && GetConsoleMode(console_output, &mode) != 0;
}

namespace {
void console_put(const char* bytes, DWORD size) {
    while (size > 0) {
        DWORD put = 0;
        if (!WriteFile(console_output, bytes, size, &put, nullptr) || put == 0) return;
        bytes += put;
        size -= put;
    }
}
}  // namespace

void console_write(const char* bytes, std::size_t size) {
    if (console_output == nullptr) return;  // nowhere to tell the user anything
    // Bytes as they are, whatever the console's code page; each LF goes out
    // as CR LF, the line end of the Windows console.
    char block[1024];
    std::size_t fill = 0;
    for (std::size_t at = 0; at < size; ++at) {
        if (fill + 2 > sizeof block) {
            console_put(block, static_cast<DWORD>(fill));
            fill = 0;
        }
        if (bytes[at] == '\n') block[fill++] = '\r';
        block[fill++] = bytes[at];
    }
    console_put(block, static_cast<DWORD>(fill));
}

clock_time time_of_day() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond};
}

std::uint64_t free_memory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    std::uint64_t room = status.ullAvailPhys < status.ullAvailVirtual ? status.ullAvailPhys : status.ullAvailVirtual;
    // A job object can hold the process, or all the processes of its job, to
    // less: what this process has committed counts against either limit.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
    if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job, nullptr)) {
        PROCESS_MEMORY_COUNTERS_EX counters{};
        counters.cb = sizeof counters;
        std::uint64_t used = 0;
        if (K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                    sizeof counters))
            used = counters.PrivateUsage;
        DWORD flags = job.BasicLimitInformation.LimitFlags;
        auto bound = [&](bool applies, std::uint64_t limit) {
            if (!applies) return;
            std::uint64_t left = limit > used ? limit - used : 0;
            if (left < room) room = left;
        };
        bound((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0, job.ProcessMemoryLimit);
        bound((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0, job.JobMemoryLimit);
    }
    return room;
}

void* allocate_block(std::size_t size) {
    // Committed memory comes zeroed.
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

namespace {
bool keyboard_active = false;
DWORD console_mode_as_found = 0;

BOOL WINAPI on_interrupt(DWORD) {
    // Ctrl-C, Ctrl-Break or the console closing: the mode goes back, then the
    // default handler ends the process.
    keyboard_restore();
    return FALSE;
}

// Reading the console costs a call into the system. While keys keep coming
// every record is polled; otherwise at most once per tick of the system
// clock, which still answers a key within a few milliseconds.
bool key_seen_last_time = false;
ULONGLONG last_poll_tick = 0;

#if defined(TABRIX_TEST_SEAMS)
// Test builds only: no key reaches a program under Wine, so the keys typed
// before the run come from TABRIX_SEAM_KEYS, and the polling above the
// console calls is what is tested.
char seam_keys[4096];
DWORD seam_keys_left = 0;
DWORD seam_keys_next = 0;

bool take_seam_keys() {
    seam_keys_left = GetEnvironmentVariableA("TABRIX_SEAM_KEYS", seam_keys, sizeof seam_keys);
    if (seam_keys_left >= sizeof seam_keys) seam_keys_left = 0;
    return seam_keys_left > 0;
}
#endif

// A key is a key-down event with a character; everything else in the queue
// (releases, shifts alone, the mouse, resizing) is taken off unanswered.
bool key_at_front() {
#if defined(TABRIX_TEST_SEAMS)
    if (seam_keys_left > 0 || seam_keys_next > 0) return seam_keys_left > 0;
#endif
    for (;;) {
        INPUT_RECORD event{};
        DWORD count = 0;
        if (!PeekConsoleInputA(console_input, &event, 1, &count) || count == 0) return false;
        if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown && event.Event.KeyEvent.uChar.AsciiChar != 0)
            return true;
        if (!ReadConsoleInputA(console_input, &event, 1, &count) || count == 0) return false;
    }
}
}  // namespace

void keyboard_start() {
#if defined(TABRIX_TEST_SEAMS)
    if (!keyboard_active && take_seam_keys()) {
        keyboard_active = true;
        return;
    }
#endif
    if (keyboard_active || console_input == nullptr) return;
    if (!GetConsoleMode(console_input, &console_mode_as_found)) return;
    SetConsoleCtrlHandler(on_interrupt, TRUE);
    keyboard_active = true;
    // No line input and no echo; Ctrl-C still interrupts. Keys typed before
    // the run stay queued and are answered like any other.
    DWORD quiet = console_mode_as_found & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    SetConsoleMode(console_input, quiet | ENABLE_PROCESSED_INPUT);
}

bool key_waiting() {
    if (!keyboard_active) return false;
    if (!key_seen_last_time) {
        ULONGLONG tick = GetTickCount64();
        if (tick == last_poll_tick) return false;
        last_poll_tick = tick;
    }
    key_seen_last_time = key_at_front();
    return key_seen_last_time;
}

void read_key() {
#if defined(TABRIX_TEST_SEAMS)
    if (seam_keys_left > 0) {
        --seam_keys_left;
        ++seam_keys_next;
        return;
    }
#endif
    INPUT_RECORD event{};
    DWORD count = 0;
    if (!ReadConsoleInputA(console_input, &event, 1, &count) || count == 0) key_seen_last_time = false;
}

void keyboard_restore() {
    if (!keyboard_active) return;
    keyboard_active = false;
#if defined(TABRIX_TEST_SEAMS)
    if (seam_keys_next > 0 || seam_keys_left > 0) return;
#endif
    SetConsoleMode(console_input, console_mode_as_found);
}

void exit_process(int status) { ExitProcess(static_cast<UINT>(status & 0xFF)); }

}  // namespace platform
