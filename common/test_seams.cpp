// The test build's seams. The command runs in a shell of its own that this
// process waits for, with no signal held back or ignored meanwhile, so that a
// command can send this process a signal.
#include "test_seams.h"

#include "platform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* variables[] = {"TABRIX_SEAM_NAMES_CHECKED",  "TABRIX_SEAM_OUTPUT_CREATED",
                                     "TABRIX_SEAM_BETWEEN_PASSES", "TABRIX_SEAM_BEFORE_REOPEN",
                                     "TABRIX_SEAM_APPEND_OPENED",  "TABRIX_SEAM_OUTPUT_LINE",
                                     "TABRIX_SEAM_INPUT_LINE",     "TABRIX_SEAM_READ_AGAIN"};
bool run_already[sizeof variables / sizeof variables[0]];
bool reads_refused = false;

#if defined(_WIN32)
// Under Wine a program cannot start the test's Unix shell, so it hands over:
// it makes the file "reached" in the folder TABRIX_SEAM_HANDSHAKE names and
// waits until the test, which runs the command meanwhile, makes "done" there.
void run_command(const char*) {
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
#else
void run_command(const char* command) {
    pid_t child = ::fork();
    if (child < 0) std::abort();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

// A page of a file of this process's own, mapped, the file then cut under it.
void touch_a_cut_mapping() {
    int file = ::memfd_create("cut-under-its-mapping", MFD_CLOEXEC);
    if (file < 0 || ::ftruncate(file, 4096) != 0) std::abort();
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, file, 0);
    if (page == MAP_FAILED || ::ftruncate(file, 0) != 0) std::abort();
    volatile unsigned char byte = *static_cast<volatile unsigned char*>(page);
    (void)byte;
}
#endif

#if defined(_WIN32)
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
#endif

}  // namespace

void run_test_seam(seam_moment moment, long line_number) {
    auto which = static_cast<unsigned>(moment);
#if !defined(_WIN32)
    const char* bus_error = std::getenv("TABRIX_SEAM_BUS_ERROR");
    if (bus_error != nullptr && std::strcmp(bus_error, variables[which]) == 0) touch_a_cut_mapping();
#endif
    const char* reads_fail = std::getenv("TABRIX_SEAM_READS_FAIL");
    if (reads_fail != nullptr && std::strcmp(reads_fail, variables[which]) == 0) reads_refused = true;
    if (run_already[which]) return;
    const char* command = std::getenv(variables[which]);
    if (command == nullptr) return;
    if (moment == seam_moment::output_line || moment == seam_moment::input_line) {
        char* after = nullptr;
        long wanted = std::strtol(command, &after, 10);
        if (wanted != line_number) return;
        command = after;
    }
    run_already[which] = true;
    run_command(command);
}

bool reads_refused_by_seam() { return reads_refused; }
