// Console messages and the end of the program. On a terminal every message is
// written at once so that progress lines show as they happen; redirected, the
// console gathers its bytes and writes them out at the end.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame_internal.h"
#include "line_files.h"
#include "platform.h"

namespace {

constexpr std::size_t console_buffer_size = 4096;
char console_buffer[console_buffer_size];
std::size_t console_fill = 0;
int console_terminal = -1;  // not yet asked

void flush_console() {
    platform::console_write(console_buffer, console_fill);
    console_fill = 0;
}

void console_put(const char* bytes, std::size_t size) {
    if (console_terminal < 0) console_terminal = platform::console_is_terminal() ? 1 : 0;
    if (console_terminal == 1) {
        platform::console_write(bytes, size);
        return;
    }
    if (console_fill + size > console_buffer_size) flush_console();
    if (size > console_buffer_size) {
        platform::console_write(bytes, size);
        return;
    }
    std::memcpy(console_buffer + console_fill, bytes, size);
    console_fill += size;
}

}  // namespace

namespace {

void put_formatted(const char* format, va_list values) {
    char small[512];
    va_list again;
    va_copy(again, values);
    // The callers start the list; the analyser cannot see that across the call.
    int size = std::vsnprintf(small, sizeof small, format, values);  // NOLINT(clang-analyzer-valist.Uninitialized)
    if (size >= 0 && static_cast<std::size_t>(size) < sizeof small) {
        console_put(small, static_cast<std::size_t>(size));
    } else if (size >= 0) {
        // A long file name: the message is still written whole.
        auto* large = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1));
        if (large != nullptr) {
            std::vsnprintf(large, static_cast<std::size_t>(size) + 1, format, again);
            console_put(large, static_cast<std::size_t>(size));
            std::free(large);
        }
    }
    va_end(again);
}

}  // namespace

void formatted_message(const char* format, ...) {
    va_list values;
    va_start(values, format);
    put_formatted(format, values);
    va_end(values);
}

void stop_with(const char* format, ...) {
    va_list values;
    va_start(values, format);
    put_formatted(format, values);
    va_end(values);
    end_program(error_status);
}

void end_program(int status) {
    close_all_streams();
    flush_console();
    platform::keyboard_restore();
    platform::exit_process(status);
}
