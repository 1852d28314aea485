// What the tests of whole runs share: the expected console texts, built from
// the tools' own messages.h, and one check of a run's console, status and
// files.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "messages.h"
#include "work_folder.h"

using file_map = std::map<std::string, std::string>;

// A text of messages.h as a test sees it printed: each %s or %ld takes the
// next value, and every time of day shows as (hh:mm:ss), as mask_times
// leaves it.
std::string shown(const char* format, std::initializer_list<std::string> values = {});

// tabrix's first line, and the lines of its passes.
inline const std::string banner = text::sort_banner;
std::string store_line(long limit = 65000);
std::string record_count_line(long records);
std::string records_sorted_line(long records);
// The whole console of a run of tabrix that sorted, with the full store.
std::string sorted_console(long records);

// The two lines of a write that failed, from every tool.
inline const std::string write_failure = std::string(text::write_failure) + text::write_failure_hint;

// What --help prints from the build folder, where no guide was installed
// beside the programs.
inline std::string help_from_the_build(const char* synopsis) { return synopsis + std::string(text::guide_not_installed); }

// Where two long byte strings first differ, shown with the bytes around it.
std::string first_difference(const std::string& got, const std::string& expected);

// Runs program with words in folder, given files written into it first, and
// checks the console with its times masked, the status, that nothing went to
// standard error, and that the regular files afterwards are exactly after
// (a long file shown where it first differs). name says which case failed.
run_result expect_run(const work_folder& folder, const std::string& program, const std::vector<std::string>& words,
                      const file_map& before, const std::string& console, int status, const file_map& after,
                      const std::string& name);

// A tool as the tables of whole runs name it: what it prints before its
// opening sequence, and the words after its two file names.
struct tool {
    const char* name;
    const char* program;
    std::vector<std::string> numbers;  // the words after the two names
    std::string before;                // what it prints before the opening sequence
};
std::vector<std::string> words_for(const tool& t, const std::string& input, const std::string& output);
// Which tool and case failed, and the command to run it again by hand.
std::string where(const tool& t, const std::string& name, const run_result& result);

// Runs the test build of tabrix (or program) with command in the environment
// variable of one of its seams.
run_result run_with_seam(const work_folder& folder, const char* seam, const std::string& command,
                         const std::vector<std::string>& words, const std::string& program = tabrix_with_seams_program);
