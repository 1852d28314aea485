// The program around a tool's work: console messages, the refusals more than
// one place gives, and the one way out. On a terminal every message is
// written at once so that progress lines show as they happen; redirected, the
// console gathers its bytes and writes them out at the end, or when a signal
// ends the run.
#include "program.h"

#include <cstdarg>
#include <cstring>

#include "messages.h"
#include "platform.h"

namespace {

constexpr std::size_t console_buffer_size = 4096;
char console_buffer[console_buffer_size];
volatile std::size_t console_fill = 0;  // read by a signal handler
int console_terminal = -1;              // not yet asked
bool console_held_for_signals = false;

void hold_for_signals() {
    if (console_held_for_signals) return;
    console_held_for_signals = true;
    platform::hold_console_text(console_buffer, &console_fill);
}

// A console that is a disk file may be one of the run's own files: until
// console_checked, a signal that ends the run writes none of its text there.
void start_console() {
    if (console_terminal >= 0) return;
    console_terminal = platform::console_is_terminal() ? 1 : 0;
    if (platform::identify_console().kind != file_kind::disk_file) hold_for_signals();
}

void flush_console() {
    // Taken before the write: a signal during it finds nothing held, so no
    // byte is written twice.
    std::size_t size = console_fill;
    console_fill = 0;
    platform::console_write(console_buffer, size);
}

void console_put(const char* bytes, std::size_t size) {
    start_console();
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

using text_sink = void (*)(const char* bytes, std::size_t size);

// Decimal digits of value, at least width of them, zero-padded.
void put_number(text_sink put, long value, int width) {
    char digits[24];
    std::size_t at = sizeof digits;
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (sizeof digits - at < static_cast<std::size_t>(width) && at > 1) digits[--at] = '0';
    if (value < 0) digits[--at] = '-';
    put(digits + at, sizeof digits - at);
}

}  // namespace

command_words start_program(int argc, char** argv) {
    platform::take_ending_signals();
    platform::take_command_words(argc, argv);
    // argv[0] is the program's name, when there is one.
    if (argc < 1) return {0, argv};
    return {argc - 1, argv + 1};
}

namespace {

// The conversions the tools use, "%s", "%ld", "%d" and "%02d", filled in
// piece by piece: a text of any length is written without taking memory.
// values comes started from formatted_message, which the analyser cannot see.
// NOLINTBEGIN(clang-analyzer-valist.Uninitialized)
void put_formatted(text_sink put, const char* format, va_list values) {
    const char* plain = format;
    const char* at = format;
    while (*at != '\0') {
        if (*at != '%') {
            ++at;
            continue;
        }
        put(plain, static_cast<std::size_t>(at - plain));
        ++at;
        int width = 0;
        if (*at == '0') ++at;
        while (*at >= '0' && *at <= '9') width = width * 10 + (*at++ - '0');
        bool is_long = *at == 'l';
        if (is_long) ++at;
        if (*at == 's') {
            const char* text = va_arg(values, const char*);
            put(text, std::strlen(text));
        } else if (*at == 'd') {
            put_number(put, is_long ? va_arg(values, long) : va_arg(values, int), width);
        } else if (*at == '%') {
            put("%", 1);
        }
        if (*at != '\0') ++at;
        plain = at;
    }
    put(plain, static_cast<std::size_t>(at - plain));
}
// NOLINTEND(clang-analyzer-valist.Uninitialized)

[[gnu::format(printf, 1, 2)]] void error_message(const char* format, ...) {
    va_list values;
    va_start(values, format);
    put_formatted(platform::error_write, format, values);
    va_end(values);
}

}  // namespace

void formatted_message(const char* format, ...) {
    va_list values;
    va_start(values, format);
    put_formatted(console_put, format, values);
    va_end(values);
}

const char* as_console_shows(const char* shift_jis, const char* utf8) {
    return platform::console_shows_utf8() ? utf8 : shift_jis;
}

void stop_with(const char* format, ...) {
    va_list values;
    va_start(values, format);
    put_formatted(console_put, format, values);
    va_end(values);
    end_program(error_status);
}

text_stream* stream_or_stop(opened_stream opened) {
    if (opened.out_of_memory) stop_with(text::not_enough_memory);
    return opened.stream;
}

void stop_if_console_is(const file_identity& file, const char* format, const char* name) {
    start_console();
    file_identity console = platform::identify_console();
    if (console.kind != file_kind::disk_file || !same_file(console, file)) return;
    // Not a byte of it reaches the file, what is held for it included; the
    // reason goes to standard error, unless that is the same file too.
    console_fill = 0;
    if (!same_file(platform::identify_error_stream(), file)) error_message(format, name);
    end_program(error_status);
}

void console_checked() {
    start_console();
    hold_for_signals();
}

void end_program(int status) {
    close_all_streams();
    // Before the last console write-out, which a closed pipe can end by SIGPIPE.
    platform::keyboard_restore();
    flush_console();
    platform::exit_process(status);
}

// The refusals that more than one place gives: a file that cannot be opened
// or read, an output that stopped taking bytes, an input that changed or
// lost a mapped page under the reader.

void refuse_input(const char* name) { stop_with(text::input_not_found, name); }

void refuse_output(const char* name) { stop_with(text::output_cannot_open, name); }

void report_read_error(const char* name) { stop_with(text::input_read_error, name); }

void report_write_failure() {
    formatted_message("%s", as_console_shows(text::write_failure, text::write_failure_utf8));
    stop_with(text::write_failure_hint);
}

namespace {
const char* input_change_text = text::input_changed;
}  // namespace

void name_input_changes(const char* format) { input_change_text = format; }

void report_changed_input(const text_stream& input) {
    // A size of 0 that gives bytes is no file at all, such as a file that
    // makes up its bytes at every read on a file system not known as such.
    if (input.nothing_past_end && input.end == 0) stop_with(text::input_not_a_disk_file, input.name);
    stop_with(input_change_text, input.name);
}

void stop_if_changed(const text_stream& input) {
    if (!still_as_bounded(input)) report_changed_input(input);
}

namespace {

// A mapped input lost pages under the reader: the file has been cut, or, when
// it still holds every mapped byte, the system could not read them.
[[noreturn]] void report_lost_page() {
    if (const text_stream* stream = open_mapped_input()) {
        if (platform::identify(stream->handle).size >= stream->window_length) report_read_error(stream->name);
        report_changed_input(*stream);
    }
    // No mapped input is open: the page was not an input's.
    end_program(error_status);
}

}  // namespace

void run_reading_mapped_inputs_or_stop(void (*passes)(void*), void* context) {
    platform::run_reading_mappings(passes, context, report_lost_page);
}
