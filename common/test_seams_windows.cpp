// The test seams of the Windows build, run under Wine: a moment's command is
// handed over to the test, and the keys of TABRIX_SEAM_KEYS stand in for the
// console's.
#include "stand_in_keys.h"
#include "test_seams_system.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {
// No key typed on a terminal reaches a program under Wine: the keys of
// TABRIX_SEAM_KEYS, typed before the run, stand in for the console's, asked
// and answered above the console calls as typed keys would be.
const char* keys_left = nullptr;
bool key_left() { return *keys_left != '\0'; }
void take_key() {
    if (key_left()) ++keys_left;
}
bool hand_over_the_keys() {
    keys_left = std::getenv("TABRIX_SEAM_KEYS");
    if (keys_left != nullptr && *keys_left != '\0') platform::use_stand_in_keys({key_left, take_key});
    return true;
}
[[maybe_unused]] const bool keys_handed_over = hand_over_the_keys();
}  // namespace

// Under Wine a program cannot start the test's Unix shell, so it hands over:
// it makes the file "reached" in the folder TABRIX_SEAM_HANDSHAKE names and
// waits until the test, which runs the command meanwhile, makes "done" there.
void run_seam_command(const char*) {
    const char* folder = std::getenv("TABRIX_SEAM_HANDSHAKE");
    if (folder == nullptr || std::strlen(folder) > MAX_PATH - 16) std::abort();
    char reached[MAX_PATH], done[MAX_PATH];
    std::strcpy(reached, folder);
    std::strcat(reached, "\\reached");
    std::strcpy(done, folder);
    std::strcat(done, "\\done");
    HANDLE mark = CreateFileA(reached, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark == INVALID_HANDLE_VALUE) std::abort();
    CloseHandle(mark);
    while (GetFileAttributesA(done) == INVALID_FILE_ATTRIBUTES) Sleep(1);
}

// Only Linux has a seam of its own, the bus error.
void run_system_seams(const char*) {}
