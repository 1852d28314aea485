// Moments at which a test can act on the files of a running tool, which no
// test could time from outside. Only the test builds of the tools have them:
// they run the shell command of the moment's environment variable, once. In
// every other build they are empty and read no environment.
#pragma once

enum class seam_moment : unsigned char {
    names_checked,         // TABRIX_SEAM_NAMES_CHECKED: the eql-name check passed; no file is open
    output_created,        // TABRIX_SEAM_OUTPUT_CREATED: start-up made the output empty (tabrix closed it)
    between_passes,        // TABRIX_SEAM_BETWEEN_PASSES: the input pass closed its input
    before_output_reopen,  // TABRIX_SEAM_BEFORE_REOPEN: the input is open again and checked
    output_reopened,       // TABRIX_SEAM_APPEND_OPENED: the output is open for appending
    output_line,           // TABRIX_SEAM_OUTPUT_LINE, "N command": after the Nth line copied
    input_line,            // TABRIX_SEAM_INPUT_LINE, "N command": the Nth line read (tabrix's not yet keyed, an item tool's written)
    read_again,            // TABRIX_SEAM_READ_AGAIN: an input found in order is open again and checked
};
// TABRIX_SEAM_BUS_ERROR names the variable of a moment (TABRIX_SEAM_NAMES_CHECKED...):
// there, on Linux, the process touches a mapping of a file of its own that has
// been cut, a real bus error at an address outside every input's mapping.

// TABRIX_SEAM_READS_FAIL names the variable of a moment likewise: from there on
// the system refuses every read of a file, as a failing disk would (the pages
// of a mapping aside), which no test can make a disk file do.

#if defined(TABRIX_TEST_SEAMS)
void run_test_seam(seam_moment moment, long line_number = 0);
bool reads_refused_by_seam();
#else
inline void run_test_seam(seam_moment, long = 0) {}
inline bool reads_refused_by_seam() { return false; }
#endif
