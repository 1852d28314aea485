// The test build's seams. The command runs in a shell of its own that this
// process waits for, with no signal held back or ignored meanwhile, so that a
// command can send this process a signal.
#include "test_seams.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr const char* variables[] = {"TABRIX_SEAM_OUTPUT_CREATED", "TABRIX_SEAM_BETWEEN_PASSES",
                                     "TABRIX_SEAM_BEFORE_REOPEN", "TABRIX_SEAM_APPEND_OPENED",
                                     "TABRIX_SEAM_OUTPUT_LINE"};
bool run_already[sizeof variables / sizeof variables[0]];

void run_command(const char* command) {
    pid_t child = ::fork();
    if (child < 0) std::abort();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

}  // namespace

void run_test_seam(seam_moment moment, long line_number) {
    auto which = static_cast<unsigned>(moment);
    if (run_already[which]) return;
    const char* command = std::getenv(variables[which]);
    if (command == nullptr) return;
    if (moment == seam_moment::output_line) {
        char* after = nullptr;
        long wanted = std::strtol(command, &after, 10);
        if (wanted != line_number) return;
        command = after;
    }
    run_already[which] = true;
    run_command(command);
}
