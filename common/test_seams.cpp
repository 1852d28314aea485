// The test build's seams. The command runs in a shell of its own that this
// process waits for, with no signal held back or ignored meanwhile, so that a
// command can send this process a signal. How a command is run, and the
// seams only one system has, are the system's own: test_seams_linux.cpp and
// test_seams_windows.cpp, one of which CMake picks.
#include "test_seams.h"
#include "test_seams_system.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* variables[] = {"TABRIX_SEAM_NAMES_CHECKED",  "TABRIX_SEAM_OUTPUT_CREATED",
                                     "TABRIX_SEAM_BETWEEN_PASSES", "TABRIX_SEAM_BEFORE_REOPEN",
                                     "TABRIX_SEAM_APPEND_OPENED",  "TABRIX_SEAM_OUTPUT_LINE",
                                     "TABRIX_SEAM_INPUT_LINE",     "TABRIX_SEAM_READ_AGAIN"};
bool run_already[sizeof variables / sizeof variables[0]];
bool reads_refused = false;

}  // namespace

void run_test_seam(seam_moment moment, long line_number) {
    auto which = static_cast<unsigned>(moment);
    run_system_seams(variables[which]);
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
    run_seam_command(command);
}

bool reads_refused_by_seam() { return reads_refused; }
