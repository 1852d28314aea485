// The test seams of the Linux build: a moment's command runs in /bin/sh, and
// a moment can make a real bus error.
#include "test_seams_system.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {
// A page of a file of this process's own, mapped, the file then cut under it.
void touch_a_cut_mapping() {
    int file = ::memfd_create("cut-under-its-mapping", MFD_CLOEXEC);
    if (file < 0 || ::ftruncate(file, 4096) != 0) std::abort();
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, file, 0);
    if (page == MAP_FAILED || ::ftruncate(file, 0) != 0) std::abort();
    volatile unsigned char byte = *static_cast<volatile unsigned char*>(page);
    (void)byte;
}
}  // namespace

void run_seam_command(const char* command) {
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

void run_system_seams(const char* variable) {
    const char* bus_error = std::getenv("TABRIX_SEAM_BUS_ERROR");
    if (bus_error != nullptr && std::strcmp(bus_error, variable) == 0) touch_a_cut_mapping();
}
