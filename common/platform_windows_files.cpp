// The platform layer for Windows, on the Win32 API alone, its files: the
// command words, the table of handles, opening, the lock, reading and
// writing, the views of mapped files and their lost pages, what a file is,
// names, the program's folder and memory. It calls nothing of the console
// part (platform_windows_console.cpp); that part asks it one thing, through
// platform_windows_files.h. File names are the program's words, taken from
// the system's UTF-16 command line and converted to the ANSI code page with
// no look-alike, and go to the A forms of the API unchanged: a name is opened
// with the very characters that were typed, and a word the code page cannot
// hold opens nothing.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstring>

#include "platform.h"
#include "platform_windows_files.h"
#include "test_seams.h"

// The runtime would otherwise expand * and ? in the command words.
extern "C" {
int _dowildcard = 0;

// The runtime's split of the UTF-16 command line, by the rules by which it
// split the ANSI one into argv; no public header declares it.
struct runtime_startup_info {
    int new_mode;
};
int __wgetmainargs(int* count, wchar_t*** words, wchar_t*** environment, int expand_wildcards,
                   runtime_startup_info* startup);
}

namespace platform {

const char folder_separator = '\\';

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

std::uint64_t joined(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// The command line holds at most 32767 UTF-16 units, each at most three bytes
// in the code page (UTF-8 included), and a word takes at least two of them
// with its blank: the converted words fit here, each with its NUL.
constexpr std::size_t command_line_units = 32768;
constexpr std::size_t max_words = command_line_units / 2 + 2;
char word_bytes[4 * command_line_units];
char* words_taken[max_words];
bool inexact[max_words];
int words_count = 0;
char unconverted[] = "?";

// Windows would hand over a look-alike for a character the code page lacks
// (e for an e with an accent, the backslash for the yen sign U+00A5): another
// file, or a path that was never typed. Such a character becomes '?' and the
// word is not exact.
int convert_word(const wchar_t* word, char* to, int room, bool& exact) {
    BOOL replaced = FALSE;
    int made = 0;
    if (GetACP() == CP_UTF8) {
        // UTF-8 holds every character; only a lone surrogate has no bytes.
        made = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, word, -1, to, room, nullptr, nullptr);
        if (made == 0) {
            replaced = TRUE;
            made = WideCharToMultiByte(CP_UTF8, 0, word, -1, to, room, nullptr, nullptr);
        }
    } else {
        made = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, word, -1, to, room, "?", &replaced);
    }
    exact = made > 0 && !replaced;
    return made;
}

// Opened only to be looked at: no access asked, so a file that may not be read
// and a folder can still be identified.
HANDLE open_to_inspect(const char* name) {
    if (!exact_name(name)) return INVALID_HANDLE_VALUE;
    return CreateFileA(name, 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

void take_command_words(int& count, char**& words) {
    int wide_count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    runtime_startup_info startup{};
    if (__wgetmainargs(&wide_count, &wide, &environment, 0, &startup) < 0 || wide == nullptr) wide_count = 0;
    // Without the UTF-16 words no word is known to be what was typed.
    int taken = wide_count > 0 ? wide_count : count;
    if (taken > static_cast<int>(max_words) - 1) taken = static_cast<int>(max_words) - 1;
    std::size_t used = 0;
    for (int at = 0; at < taken; ++at) {
        bool exact = false;
        int made = 0;
        if (wide_count > 0)
            made = convert_word(wide[at], word_bytes + used, static_cast<int>(sizeof word_bytes - used), exact);
        words_taken[at] = made > 0 ? word_bytes + used : unconverted;
        inexact[at] = !exact;
        if (made > 0) used += static_cast<std::size_t>(made);
    }
    words_taken[taken] = nullptr;
    words_count = taken;
    count = taken;
    words = words_taken;
}

bool exact_name(const char* name) {
    for (int at = 1; at < words_count; ++at) {
        if (inexact[at] && std::strcmp(words_taken[at], name) == 0) return false;
    }
    return true;
}

int open_for_reading(const char* name) {
    // No open waits on Windows: a pipe's name opens an instance that exists or fails.
    // A folder opens too, as on Linux, and is known by its kind; reading it fails.
    if (!exact_name(name)) return -1;
    HANDLE handle =
        CreateFileA(name, GENERIC_READ, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return take_handle(handle);
}

int open_for_reading_at_once(const char* name) { return open_for_reading(name); }

int open_for_writing(const char* name, write_open how) {
    if (!exact_name(name)) return -1;
    // Appending asks for nothing but appending: every write then goes to the
    // file's end as it is at that moment, as O_APPEND does on Linux, so a
    // file emptied meanwhile shows by its size.
    DWORD access = how == write_open::appended ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE;
    // Opened, then emptied: as on Linux an existing file keeps its attributes,
    // so a hidden one is emptied rather than refused as CREATE_ALWAYS would.
    HANDLE handle = CreateFileA(name, access, share_all, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    // A device has no end to append at, and the console refuses every write
    // through a handle that may only append: a character device is opened
    // again for plain writing, and kept only if it is one still.
    if (how == write_open::appended && GetFileType(handle) == FILE_TYPE_CHAR) {
        CloseHandle(handle);
        handle = CreateFileA(name, GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return -1;
        if (GetFileType(handle) != FILE_TYPE_CHAR) {
            CloseHandle(handle);
            return -1;
        }
    }
    if (how == write_open::emptied && GetFileType(handle) == FILE_TYPE_DISK && !SetEndOfFile(handle)) {
        CloseHandle(handle);
        return -1;
    }
    return take_handle(handle);
}
int open_for_writing_at_once(const char* name, write_open how) { return open_for_writing(name, how); }

bool empty_file(int handle) {
    open_file* file = file_of(handle);
    LARGE_INTEGER start{};
    return file != nullptr && SetFilePointerEx(file->handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(file->handle);
}

namespace {
HANDLE held_lock = nullptr;
}  // namespace

bool lock_until_exit(int handle) {
    open_file* file = file_of(handle);
    if (file == nullptr) return false;
    // A handle of its own, so that tabrix's close of its output between the
    // passes keeps the lock; with write access, which a lock needs and an
    // appending handle lacks. Where the file cannot be opened anew, a copy of
    // the handle, whose open file the close leaves open too.
    HANDLE own = ReOpenFile(file->handle, GENERIC_WRITE, share_all, 0);
    if (own == INVALID_HANDLE_VALUE &&
        !DuplicateHandle(GetCurrentProcess(), file->handle, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    // A lock bars every other handle from its bytes: one byte far past any
    // data, which no read or write of the file ever reaches.
    OVERLAPPED far_past_the_data{};
    far_past_the_data.Offset = 0xFFFFFFFE;
    far_past_the_data.OffsetHigh = 0x7FFFFFFF;
    if (!LockFileEx(own, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &far_past_the_data)) {
        bool held_elsewhere = GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(own);
        return !held_elsewhere;
    }
    if (held_lock != nullptr) CloseHandle(held_lock);
    held_lock = own;
    return true;
}

int open_again_for_reading(int handle) {
    open_file* file = file_of(handle);
    if (file == nullptr) return -1;
    return take_handle(ReOpenFile(file->handle, GENERIC_READ, share_all, 0));
}

long read_at(int handle, unsigned char* into, std::size_t size, std::uint64_t offset) {
    open_file* file = file_of(handle);
    if (file == nullptr || reads_refused_by_seam()) return -1;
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

// Read in order, a file stays read by blocks: a view shows NUL bytes where a
// file that claims more bytes than it gives would read short.
const unsigned char* map_for_reads_in_order(int, std::uint64_t, std::uint64_t&) { return nullptr; }

const unsigned char* map_for_scattered_reads(int handle, std::uint64_t up_to, std::uint64_t& length) {
    open_file* file = file_of(handle);
    if (file == nullptr || !file->disk || up_to == 0) return nullptr;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file->handle, &size) || size.QuadPart <= 0) return nullptr;
    std::uint64_t wanted = static_cast<std::uint64_t>(size.QuadPart);
    if (wanted > up_to) wanted = up_to;
    if (wanted > SIZE_MAX) return nullptr;
    HANDLE mapping = CreateFileMappingA(file->handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return nullptr;
    void* bytes = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(wanted));
    // The view keeps the mapping alive.
    CloseHandle(mapping);
    if (bytes == nullptr) return nullptr;
    length = wanted;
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
void (*lost_page_stop)() = nullptr;
bool exception_handler_added = false;

// An exception is raised on the reading thread at the very read, not between
// any two steps of the program as a Unix signal can be: the normal end run
// from here finds the reading code at the same point as a landing would.
LONG WINAPI on_exception(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    // Windows raises an in-page error for a page of a file that is gone, Wine
    // an access violation; the address read is the second parameter of both.
    bool lost_page =
        record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR || record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION;
    if (lost_page && record.NumberParameters >= 2 &&
        inside_a_view(reinterpret_cast<const void*>(record.ExceptionInformation[1])) && lost_page_stop != nullptr)
        lost_page_stop();
    return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

void run_reading_mappings(void (*pass)(void*), void* context, void (*on_lost_page)()) {
    if (!exception_handler_added) AddVectoredExceptionHandler(1, on_exception);
    exception_handler_added = true;
    lost_page_stop = on_lost_page;
    pass(context);
    lost_page_stop = nullptr;
}

file_identity identify_handle(HANDLE handle) {
    if (handle == nullptr) return {};
    DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_CHAR) return {file_kind::character_device, 0, 0, 0, 0, 0};
    if (type == FILE_TYPE_PIPE) return {file_kind::other, 0, 0, 0, 0, 0};
    BY_HANDLE_FILE_INFORMATION information{};
    if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information)) return {};
    // Times in 100 ns steps; the change time, which no user can set back, from the basic information.
    FILE_BASIC_INFO basic{};
    std::int64_t changed = 0;
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        changed = basic.ChangeTime.QuadPart * 100;
    auto written = static_cast<std::int64_t>(
        joined(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime));
    bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return {folder ? file_kind::directory : file_kind::disk_file,
            information.dwVolumeSerialNumber,
            joined(information.nFileIndexHigh, information.nFileIndexLow),
            joined(information.nFileSizeHigh, information.nFileSizeLow),
            written * 100,
            changed};
}

file_identity identify(int handle) {
    open_file* file = file_of(handle);
    return file == nullptr ? file_identity{} : identify_handle(file->handle);
}

file_identity identify_name(const char* name) {
    // No access asked: a file that another program holds without sharing
    // its writing, such as the Windows shell's redirection, is still seen.
    HANDLE inspected = open_to_inspect(name);
    if (inspected == INVALID_HANDLE_VALUE) return {};
    file_identity found = identify_handle(inspected);
    CloseHandle(inspected);
    return found;
}

// A disk file on Windows holds the bytes its size says: the system's own
// places are devices or pipes, which their kind refuses.
bool on_pseudo_file_system(int) { return false; }

bool on_overlay(int) { return false; }
bool backs_a_loop_device(int) { return false; }

bool same_existing_file(const char* first, const char* second) {
    // Identity is the volume and the file index: case, short names, either
    // slash, . and .. and hard links all reach the same pair.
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

bool program_folder(char* into, std::size_t room) {
    // A path no longer than the caller's room in bytes, at least one byte a unit.
    wchar_t wide[4096 + 64];
    const DWORD units = static_cast<DWORD>(room < sizeof wide / sizeof wide[0] ? room : sizeof wide / sizeof wide[0]);
    DWORD length = GetModuleFileNameW(nullptr, wide, units);
    if (length == 0 || length >= units) return false;
    // Cut in UTF-16, where no byte of a character can pass for a backslash
    // as a Shift_JIS trail byte can.
    wchar_t* last = nullptr;
    for (wchar_t* at = wide; *at != L'\0'; ++at) {
        if (*at == L'\\' || *at == L'/') last = at;
    }
    if (last == nullptr) return false;
    *last = L'\0';
    bool exact = false;
    int made = convert_word(wide, into, static_cast<int>(room), exact);
    return made > 0 && exact;
}

bool is_regular_file(const char* name) {
    DWORD attributes = GetFileAttributesA(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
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

}  // namespace platform
