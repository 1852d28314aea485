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
    input_line,            // TABRIX_SEAM_INPUT_LINE, "N command": after the Nth line read (and written)
};

#if defined(TABRIX_TEST_SEAMS)
void run_test_seam(seam_moment moment, long line_number = 0);
#else
inline void run_test_seam(seam_moment, long = 0) {}
#endif
