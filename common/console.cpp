// Console messages and the end of the program. On a terminal every message is
// written at once so that progress lines show as they happen; redirected, the
// console gathers its bytes and writes them out at the end, or when a signal
// ends the run.
#include <cstdarg>
#include <cstring>

#include "platform.h"
#include "program.h"
#include "stream_internal.h"

namespace {

constexpr std::size_t console_buffer_size = 4096;
char console_buffer[console_buffer_size];
volatile std::size_t console_fill = 0;  // read by a signal handler
int console_terminal = -1;              // not yet asked

void flush_console() {
    // Taken before the write: a signal during it finds nothing held, so no
    // byte is written twice.
    std::size_t size = console_fill;
    console_fill = 0;
    platform::console_write(console_buffer, size);
}

void console_put(const char* bytes, std::size_t size) {
    if (console_terminal < 0) {
        console_terminal = platform::console_is_terminal() ? 1 : 0;
        platform::hold_console_text(console_buffer, &console_fill);
    }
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
    // Counted only once copied: a signal writes out whole bytes only.
    console_fill = console_fill + size;
}

// Decimal digits of value, at least width of them, zero-padded.
void put_number(long value, int width) {
    char digits[24];
    std::size_t at = sizeof digits;
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (sizeof digits - at < static_cast<std::size_t>(width) && at > 1) digits[--at] = '0';
    if (value < 0) digits[--at] = '-';
    console_put(digits + at, sizeof digits - at);
}

}  // namespace

void start_program(int& word_count, char**& words) {
    platform::take_ending_signals();
    platform::take_command_words(word_count, words);
}

namespace {

// The conversions the tools use, "%s", "%ld", "%d" and "%02d", filled in
// piece by piece: a text of any length is written without taking memory.
// values comes started from formatted_message, which the analyser cannot see.
// NOLINTBEGIN(clang-analyzer-valist.Uninitialized)
void put_formatted(const char* format, va_list values) {
    const char* plain = format;
    const char* at = format;
    while (*at != '\0') {
        if (*at != '%') {
            ++at;
            continue;
        }
        console_put(plain, static_cast<std::size_t>(at - plain));
        ++at;
        int width = 0;
        if (*at == '0') ++at;
        while (*at >= '0' && *at <= '9') width = width * 10 + (*at++ - '0');
        bool is_long = *at == 'l';
        if (is_long) ++at;
        if (*at == 's') {
            const char* text = va_arg(values, const char*);
            console_put(text, std::strlen(text));
        } else if (*at == 'd') {
            put_number(is_long ? va_arg(values, long) : va_arg(values, int), width);
        } else if (*at == '%') {
            console_put("%", 1);
        }
        if (*at != '\0') ++at;
        plain = at;
    }
    console_put(plain, static_cast<std::size_t>(at - plain));
}
// NOLINTEND(clang-analyzer-valist.Uninitialized)

}  // namespace

void formatted_message(const char* format, ...) {
    va_list values;
    va_start(values, format);
    put_formatted(format, values);
    va_end(values);
}

const char* as_console_shows(const char* shift_jis, const char* utf8) {
    return platform::console_shows_utf8() ? utf8 : shift_jis;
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
    // Before the last console write-out, which a closed pipe can end by SIGPIPE.
    platform::keyboard_restore();
    flush_console();
    platform::exit_process(status);
}
