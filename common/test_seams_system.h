// What the test seams that every system shares (test_seams.cpp) ask of the
// ones of the system CMake builds for (test_seams_linux.cpp or
// test_seams_windows.cpp): that way only.
#pragma once

// Runs the command of a moment and returns once it has run; ends the process
// when it cannot be run or fails.
void run_seam_command(const char* command);
// The seams that only this system has, at the moment whose variable is named:
// on Linux the bus error of TABRIX_SEAM_BUS_ERROR; on Windows none.
void run_system_seams(const char* variable);
