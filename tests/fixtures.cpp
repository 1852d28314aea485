/*
 * Builds the console text that a test expects and checks a real run against it. The expected text
 * comes from the program's own message formats, filled in here with times already masked, so a
 * real console must go through mask_times before the two are compared. A mismatch is recorded as a
 * non-fatal test failure, so the remaining checks still run and the result still reaches the
 * caller.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Values are taken strictly in order, as text, for both %ld and %s. Too few or too many fail the
// test.
std::string shown(const char* format, std::initializer_list<std::string> values) {
    std::string out;
    const std::string* next = values.begin();
    for (const char* at = format; *at != '\0'; ++at) {
        std::string rest = at;
        if (rest.rfind("%02d:%02d:%02d", 0) == 0) {
            out += "hh:mm:ss";
            // The time pattern is 14 characters: 13 are skipped here and the loop's own step takes
            // the last.
            at += 13;
        } else if (rest.rfind("%ld", 0) == 0 || rest.rfind("%s", 0) == 0) {
            EXPECT_NE(next, values.end()) << "a value for each of " << format;
            if (next != values.end()) out += *next++;
            at += rest[1] == 'l' ? 2 : 1;
        } else {
            out += *at;
        }
    }
    EXPECT_EQ(next, values.end()) << "no values left over for " << format;
    return out;
}

std::string store_line(long limit) { return shown(text::store_limit, {std::to_string(limit)}); }

std::string record_count_line(long records) { return shown(text::record_count, {std::to_string(records)}); }

std::string records_sorted_line(long records) { return shown(text::records_sorted, {std::to_string(records)}); }

std::string sorted_console(long records) {
    return banner + store_line() + record_count_line(records) + records_sorted_line(records);
}

std::string first_difference(const std::string& got, const std::string& expected) {
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    // Up to 40 bytes of context on each side: a difference at byte 100 shows bytes 60 to 139. If
    // one text is a prefix of the other, the difference is at the shorter one's end.
    std::size_t from = at > 40 ? at - 40 : 0;
    return std::to_string(got.size()) + " bytes where " + std::to_string(expected.size()) +
           " were expected, the first difference at byte " + std::to_string(at) + ":\n  got      ..." +
           visible(got.substr(from, at - from + 40)) + "\n  expected ..." +
           visible(expected.substr(from, at - from + 40));
}

// The after map must name every file left in the folder, unchanged inputs included.
run_result expect_run(const work_folder& folder, const std::string& program, const std::vector<std::string>& words,
                      const file_map& before, const std::string& console, int status, const file_map& after,
                      const std::string& name) {
    for (const auto& [file, bytes] : before) folder.write(file, bytes);
    run_result result = folder.run(program, words);
    std::string where = name + "\n  " + result.command;
    EXPECT_EQ(visible(mask_times(result.console)), visible(console)) << where;
    EXPECT_EQ(result.status, status) << where;
    EXPECT_EQ(result.errors, "") << where;
    for (const auto& [file, bytes] : after) {
        auto found = result.files.find(file);
        if (found == result.files.end()) {
            ADD_FAILURE() << where << "\n  " << file << " is missing";
            continue;
        }
        // Short contents are shown whole on a mismatch, while from 4096 bytes on only the
        // surroundings of the first difference are printed.
        if (found->second.size() < 4096 && bytes.size() < 4096)
            EXPECT_EQ(visible(found->second), visible(bytes)) << where << "\n  in " << file;
        else if (found->second != bytes)
            ADD_FAILURE() << where << "\n  in " << file << ": " << first_difference(found->second, bytes);
    }
    for (const auto& [file, bytes] : result.files)
        EXPECT_EQ(after.count(file), 1u) << where << "\n  " << file << " should not exist";
    return result;
}

std::vector<std::string> words_for(const tool& t, const std::string& input, const std::string& output) {
    std::vector<std::string> words = {input, output};
    words.insert(words.end(), t.numbers.begin(), t.numbers.end());
    return words;
}

std::string where(const tool& t, const std::string& name, const run_result& result) {
    return std::string(t.name) + ": " + name + "\n  " + result.command;
}

// The seam's variable is set in the test process itself, so it is removed after the run to keep
// later runs free of it.
run_result run_with_seam(const work_folder& folder, const char* seam, const std::string& command,
                         const std::vector<std::string>& words, const std::string& program) {
    ::setenv(seam, command.c_str(), 1);
    run_result result = folder.run(program, words);
    ::unsetenv(seam);
    return result;
}
