// The platform layer for Windows, its console: the standard handles taken at
// the start, the console and the user's language, the clock, the keyboard
// (and the keys that stand in for it in a test build), the Ctrl-C handler,
// the held console text and the end of the process. Of the files part
// (platform_windows_files.cpp) it asks only what a handle is, through
// platform_windows_files.h.
#include <windows.h>

#include "platform.h"
#include "platform_windows_files.h"
#include "stand_in_keys.h"

namespace platform {

namespace {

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
HANDLE error_output = nullptr;

bool take_standard_handles() {
    // No dialog box for a drive without a medium or a crash: a console program
    // reports and ends.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    console_output = valid_standard(STD_OUTPUT_HANDLE);
    console_input = valid_standard(STD_INPUT_HANDLE);
    error_output = valid_standard(STD_ERROR_HANDLE);
    return true;
}
[[maybe_unused]] const bool standard_handles_taken = take_standard_handles();

}  // namespace

file_identity identify_console() { return identify_handle(console_output); }
file_identity identify_error_stream() { return identify_handle(error_output); }

bool console_is_terminal() {
    DWORD mode = 0;
    return console_output != nullptr && GetConsoleMode(console_output, &mode) != 0;
}

// The console shows the bytes in its code page: 932 for the Japanese texts.
bool console_shows_utf8() { return false; }

// The code page the console shows, not the system's: a console set to 932
// shows the Shift_JIS text, whatever the language of Windows.
bool reader_reads_japanese() { return GetConsoleOutputCP() == 932; }

const char* help_word() { return "/?"; }

namespace {
void put_all(HANDLE to, const char* bytes, DWORD size) {
    while (size > 0) {
        DWORD put = 0;
        if (!WriteFile(to, bytes, size, &put, nullptr) || put == 0) return;
        bytes += put;
        size -= put;
    }
}

// Bytes as they are, whatever the console's code page; each LF goes out as
// CR LF, the line end of the Windows console.
void write_standard(HANDLE to, const char* bytes, std::size_t size) {
    if (to == nullptr) return;  // nowhere to tell the user anything
    char block[1024];
    std::size_t fill = 0;
    for (std::size_t at = 0; at < size; ++at) {
        if (fill + 2 > sizeof block) {
            put_all(to, block, static_cast<DWORD>(fill));
            fill = 0;
        }
        if (bytes[at] == '\n') block[fill++] = '\r';
        block[fill++] = bytes[at];
    }
    put_all(to, block, static_cast<DWORD>(fill));
}
}  // namespace

void console_write(const char* bytes, std::size_t size) { write_standard(console_output, bytes, size); }

void error_write(const char* bytes, std::size_t size) { write_standard(error_output, bytes, size); }

clock_time time_of_day() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond};
}
namespace {
bool keyboard_active = false;
stand_in_keys stand_in{};
bool keys_from_the_stand_in = false;
DWORD console_mode_as_found = 0;

// Reading the console costs a call into the system. While keys keep coming
// every record is polled; otherwise at most once per tick of the system
// clock, which still answers a key within a few milliseconds.
bool key_seen_last_time = false;
ULONGLONG last_poll_tick = 0;

// A key is a key-down event with a character; everything else in the queue
// (releases, shifts alone, the mouse, resizing) is taken off unanswered.
bool key_at_front() {
    if (keys_from_the_stand_in) return stand_in.waiting();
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

void use_stand_in_keys(stand_in_keys keys) { stand_in = keys; }

void keyboard_start() {
    if (keyboard_active) return;
    if (stand_in.waiting != nullptr) {
        keyboard_active = keys_from_the_stand_in = true;
        return;
    }
    if (console_input == nullptr || !GetConsoleMode(console_input, &console_mode_as_found)) return;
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
    if (keys_from_the_stand_in) {
        stand_in.take();
        return;
    }
    // Read only what is there, so a read never waits: a key seen waiting can
    // still be taken away, by the flush of the input that Ctrl-C makes.
    INPUT_RECORD event{};
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(console_input, &count) || count == 0 ||
        !ReadConsoleInputA(console_input, &event, 1, &count) || count == 0)
        key_seen_last_time = false;
}

void keyboard_restore() {
    if (!keyboard_active) return;
    keyboard_active = false;
    if (!keys_from_the_stand_in) SetConsoleMode(console_input, console_mode_as_found);
}

namespace {
const char* held_text = nullptr;
const volatile std::size_t* held_size = nullptr;
BOOL WINAPI on_interrupt(DWORD) {
    // Ctrl-C, Ctrl-Break or the console closing: the mode goes back and the
    // console text still held is written, then the default handler ends the process.
    keyboard_restore();
    if (held_text != nullptr && held_size != nullptr) console_write(held_text, *held_size);
    return FALSE;
}
}  // namespace
void hold_console_text(const char* bytes, const volatile std::size_t* size) {
    held_text = bytes;
    held_size = size;
}
// Ctrl-C ignored by the starting program stays ignored: the system then calls no handler for it.
void take_ending_signals() { SetConsoleCtrlHandler(on_interrupt, TRUE); }

void exit_process(int status) { ExitProcess(static_cast<UINT>(status & 0xFF)); }

}  // namespace platform
