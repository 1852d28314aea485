// The only place that calls the operating system: files, the console, the
// keyboard, the clock, free memory and the end of the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file_identity.h"

namespace platform {

// Puts the platform's command words, word 0 the program's name, in place of
// the runtime's. On Linux they stay as they are: the bytes typed. On Windows
// the system's UTF-16 command line is split by the C runtime's own rules and
// each word converted to the ANSI code page with no look-alike: a character
// the code page lacks becomes '?' and makes the word inexact.
void take_command_words(int& count, char**& words);
// False for a name spelled as a command word that was not converted exactly:
// it is not what was typed, so no open or look-up below reaches a file by it.
bool exact_name(const char* name);

// -1 when the file cannot be opened for reading. The open of a FIFO waits for
// a writer, as any reader's does.
int open_for_reading(const char* name);
// The same, but a FIFO opens at once even with no writer (reads then block as
// usual).
int open_for_reading_at_once(const char* name);

enum class write_open : unsigned char {
    emptied,   // an existing file is emptied at once
    appended,  // writes go to the end; existing bytes stay
    kept,      // nothing is emptied yet: the caller looks at the handle first
};
// Creates with mode 0666 less the umask. -1 on failure. The open of a FIFO
// waits for a reader.
int open_for_writing(const char* name, write_open how);
// The same, but fails at once on a FIFO with no reader instead of waiting for
// one.
int open_for_writing_at_once(const char* name, write_open how);
// Cuts the file to length 0.
bool empty_file(int handle);
// Locks the disk file open at handle for the rest of the run, on a handle of
// its own that stays open until the process ends, so that closing handle (as
// tabrix closes its output between passes) keeps the lock. A later lock
// replaces it. False when another run holds the file's lock or no handle is
// free for it; where the file system has no locks, none is taken and true.
// On Linux a lock taken through an overlay is the overlay's own and one on
// the file beneath it another: a lock held on the file by another process of
// this user through another mount, seen by a mark put on the file through
// one handle and read through the other, is held too.
bool lock_until_exit(int handle);
// A second handle, for reading, on the disk file open at handle: the same
// file, not the one its name reaches now. -1 when it may not be read.
int open_again_for_reading(int handle);

// Bytes read at offset, 0 at the end of the file, -1 when the system refuses.
long read_at(int handle, unsigned char* into, std::size_t size, std::uint64_t offset);
// Bytes written: size, fewer on a full disk, -1 when the system refuses.
long write_all(int handle, const unsigned char* from, std::size_t size);
bool close_handle(int handle);

// A read-only mapping of the file's first bytes, at most up to, or null when
// the file is empty, not a regular file, or the address space has no room for
// it. length is what was mapped. One to be read at scattered places is filled
// in at once; one to be read in order takes its pages as they are first read,
// or is declined where the system's reads serve better.
const unsigned char* map_for_scattered_reads(int handle, std::uint64_t up_to, std::uint64_t& length);
const unsigned char* map_for_reads_in_order(int handle, std::uint64_t up_to, std::uint64_t& length);
void unmap(const unsigned char* bytes, std::uint64_t length);
// Runs pass(context). When pass reads a page of a mapping made by a map_ call
// that the system can no longer give (the file was cut, or the disk failed),
// pass is left at that read and on_lost_page runs in its place, outside any
// signal handler; it must end the program. pass must hold nothing half done
// at a read of a mapping, so that the end writes no byte twice. Any other
// fault, or the same signal sent by a program, ends the process as the other
// ending signals do.
void run_reading_mappings(void (*pass)(void*), void* context, void (*on_lost_page)());

// Kind, device, inode, size and times of an open file; of standard output for
// the console; of standard error.
file_identity identify(int handle);
file_identity identify_console();
file_identity identify_error_stream();
// The file a name reaches now, looked at without opening it for reading or
// writing: only a hint, for a file the program could not open.
file_identity identify_name(const char* name);
// True for a file of a pseudo file system (proc, sysfs, mqueue, devpts and
// their kin, one list), whose size says nothing of the bytes it gives.
// Windows has none.
bool on_pseudo_file_system(int handle);

// True for a file reached through an overlay, which shows the file of a
// layer beneath it under a device, and maybe an inode number and times, of
// its own. Windows has none.
bool on_overlay(int handle);
// True for the file behind a loop device in use, whose bytes are those of a
// file system the system may have mounted: emptied, it is lost. Windows has
// no such device: a mounted disk image is opened by the system for itself
// alone, and opening it for writing fails.
bool backs_a_loop_device(int handle);

// True when both names exist and are one file (device and inode).
bool same_existing_file(const char* first, const char* second);

// The folder of this program's own file, as the system names it (every link
// followed on Linux), put in into with a NUL. It never ends in a separator:
// a root is the empty path on Linux and the drive ("C:") on Windows. False
// when the system does not tell it, it does not fit in room bytes, or (on
// Windows) the code page lacks a character of it.
bool program_folder(char* into, std::size_t room);
// Parts the folders of a path: '/' on Linux, '\\' on Windows, defined by
// each system's files part.
extern const char folder_separator;
// True when name is a file that exists now and is no folder or device: a
// look at it, not a promise that it can be read.
bool is_regular_file(const char* name);

bool console_is_terminal();
// A terminal that shows UTF-8: on Linux, standard output is a terminal and the
// user's locale has the character set UTF-8. The Windows console takes the
// tools' Shift_JIS bytes as they are, so never there.
bool console_shows_utf8();
// True when the user reads Japanese: on Linux, the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty names the language ja; on
// Windows, the console's code page is 932.
bool reader_reads_japanese();
// The system's own word that asks a program for help, besides --help and -h:
// "/?" on Windows, none (null) on Linux.
const char* help_word();
void console_write(const char* bytes, std::size_t size);
// Bytes to standard error, with the console's line ends: only for what cannot
// go to standard output.
void error_write(const char* bytes, std::size_t size);
// The console text not yet written: *size bytes at bytes. A signal that ends
// the process writes them out before it ends it.
void hold_console_text(const char* bytes, const volatile std::size_t* size);

struct clock_time {
    int hour;
    int minute;
    int second;
};
clock_time time_of_day();

// What the process can still allocate: memory the system has available,
// bounded by the room its address-space and data limits leave.
std::uint64_t free_memory();

// A block of zeroed memory straight from the system, or null. The sort tool's
// two arrays come from here: an allocator would reserve more than it hands out,
// and that reserve does not fit under a tight address-space limit.
void* allocate_block(std::size_t size);

// The keyboard exists only when standard input is a terminal whose foreground
// process group is this run's, and whose settings no other run has already
// taken (echo and canonical mode both off): otherwise no key is answered and
// the terminal is left alone. keyboard_start puts the terminal in
// non-canonical mode without echo until keyboard_restore, which every end of
// the program runs, a signal included. A stop (Ctrl-Z, SIGTSTP, SIGTTIN,
// SIGTTOU) gives the terminal back first; a continue in the foreground takes
// it again, one in the background does not. No key is read, and no setting
// put, while the run is not in the foreground.
void keyboard_start();
bool key_waiting();
void read_key();
void keyboard_restore();

// Run first by every tool. From then on a signal that ends a process by
// default restores the terminal, writes out the held console text and ends the
// process by that signal; one that was ignored at the start stays ignored. A
// file-size limit is a full disk: its signal is ignored and the write fails.
// The stop signals are taken by keyboard_start, at a terminal only.
void take_ending_signals();

[[noreturn]] void exit_process(int status);

}  // namespace platform
