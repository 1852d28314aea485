// The program around a tool's work: its start, its console messages, and its
// one way out, with the refusals that more than one place gives.
//
// Which functions may end the run, by their names: one whose name ends in
// _or_stop returns only when all went well, and otherwise ends the run itself
// (through stop_with or end_program), so its caller never sees the failure.
// One that always ends is [[noreturn]] and says so: stop_with, end_program,
// refuse_input, report_write_failure. One whose name begins with stop_if_
// (stop_if_changed, stop_if_console_is) ends it only on what it names.
// Every other function returns, whatever it finds.
#pragma once

#include "text_stream.h"

constexpr int error_status = 255;

// The words typed after the program's name, as the platform gives them (see
// platform::take_command_words), numbered as the user counts them: word(1)
// is the first word typed, word(count) the last. The program's own name is
// none of them. Made once, by start_program.
struct command_words {
    int count;
    char* const* after_name;  // after_name[0] is word 1
    const char* word(int number) const { return after_name[number - 1]; }
};

// Run first by every tool, with main's argc and argv: signals that end the
// process from here on restore the terminal and write out the console text
// first; a file-size limit is a full disk. Gives the words typed after the
// program's name, the platform's own (see platform::take_command_words).
command_words start_program(int argc, char** argv);

// Console messages go to standard output; on the console a line end is a LF.
// Every format is one of the texts of messages.h.
[[gnu::format(printf, 1, 2)]] void formatted_message(const char* format, ...);

// A console that is a disk file must not be one of the run's own files, as in
// "tabmix-swap in.csv out.csv 1 2 >> in.csv": its text would land among the
// file's bytes. Ends the program when the console is the file identified:
// nothing reaches the console, what it holds is dropped, and format (with
// name) goes to standard error, unless that is the same file too. Run before
// the file is emptied or read from.
void stop_if_console_is(const file_identity& file, const char* format, const char* name);
// The run's files have been checked against the console: from here on a
// signal that ends the run writes out the console text held, as it does from
// the start for a console that is no disk file.
void console_checked();
// A text that holds Japanese, as the console shows it: its UTF-8 twin on a
// terminal that shows UTF-8, its Shift_JIS bytes everywhere else (a file, a
// pipe, the Windows console).
const char* as_console_shows(const char* shift_jis, const char* utf8);

// The stream an open gave, null when its file cannot be opened (the caller
// refuses it). An open that had no memory for the stream's buffer ends the
// program with "not enough memory": its file was not opened.
text_stream* stream_or_stop(opened_stream opened);

// Writes out and closes every open stream (failures ignored), restores the
// terminal and ends the program with status modulo 256.
[[noreturn]] void end_program(int status);

// The one way a refusal ends the program: the message, then end_program with
// error_status.
[[noreturn, gnu::format(printf, 1, 2)]] void stop_with(const char* format, ...);

// The refusals that more than one place gives, each naming the file as typed.
[[noreturn]] void refuse_input(const char* name);       // cannot be opened for reading
[[noreturn]] void refuse_output(const char* name);      // cannot be created or opened
[[noreturn]] void report_read_error(const char* name);  // the system refused a read

// Tells the user that the output no longer takes bytes (a full disk) and ends
// the program with error_status; what was written so far stays in the file.
[[noreturn]] void report_write_failure();

// The input is no longer what was read: "changed while sorting" (or the text
// given to name_input_changes), or "not a disk file" for one whose size said 0
// yet gave bytes. Ends the program.
[[noreturn]] void report_changed_input(const text_stream& input);
// The message report_changed_input gives for a change: the item tools, which
// read their input once, say "changed while reading".
void name_input_changes(const char* format);
// Run before a refusal of a line: a bounded input whose file has changed since
// it was bounded ends the program as report_changed_input does, for the line
// refused may be the change's own.
void stop_if_changed(const text_stream& input);

// Runs the passes that read mapped inputs. A page of a mapping that the
// system can no longer give while they read it ends the run where it read:
// "read error" when the file still holds every mapped byte (a disk fault),
// else "changed while sorting" (the file was cut). Nothing a pass had half
// done at that read is written.
void run_reading_mapped_inputs_or_stop(void (*passes)(void*), void* context);
template <typename work>
void read_mapped_inputs_or_stop(work& passes) {
    run_reading_mapped_inputs_or_stop([](void* at) { (*static_cast<work*>(at))(); }, &passes);
}
