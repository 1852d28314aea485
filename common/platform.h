// The only place that calls the operating system: files, the console, the
// keyboard, the clock, free memory and the end of the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file_identity.h"

namespace platform {

// -1 when the file cannot be opened for reading or is a directory.
int open_for_reading(const char* name);
// Creates with mode 0666 less the umask; empties an existing file unless
// appending. -1 on failure.
int open_for_writing(const char* name, bool append);

// Bytes read at offset, 0 at the end of the file, -1 when the system refuses.
long read_at(int handle, unsigned char* into, std::size_t size, std::uint64_t offset);
// Bytes written: size, fewer on a full disk, -1 when the system refuses.
long write_all(int handle, const unsigned char* from, std::size_t size);
bool close_handle(int handle);

// A read-only mapping of the whole file, or null when the file is empty, not
// a regular file, or the address space has no room for it.
const unsigned char* map_whole_file(int handle, std::uint64_t& length);
void unmap(const unsigned char* bytes, std::uint64_t length);
// A mapped file that shrinks turns a read of its lost pages into a signal;
// the signal calls on_lost_input, which must end the program.
void stop_on_lost_mapping(void (*on_lost_input)());

file_identity identify(int handle);

enum class name_kind : unsigned char { missing, disk_file, other };
name_kind kind_of_name(const char* name);
// True when both names exist and are one file (device and inode).
bool same_existing_file(const char* first, const char* second);

bool console_is_terminal();
void console_write(const char* bytes, std::size_t size);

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

// The keyboard exists only when standard input is a terminal. keyboard_start
// puts the terminal in non-canonical mode without echo until keyboard_restore,
// which every end of the program runs, an interrupt included.
void keyboard_start();
bool key_waiting();
void read_key();
void keyboard_restore();

[[noreturn]] void exit_process(int status);

}  // namespace platform
