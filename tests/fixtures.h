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

// Runs program with words in folder, given files written into it first, and
// checks the console with its times masked, the status, that nothing went to
// standard error, and that the regular files afterwards are exactly after.
// name says which case failed.
run_result expect_run(const work_folder& folder, const std::string& program, const std::vector<std::string>& words,
                      const file_map& before, const std::string& console, int status, const file_map& after,
                      const std::string& name);
