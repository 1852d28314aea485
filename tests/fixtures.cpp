#include "fixtures.h"

#include <gtest/gtest.h>

std::string shown(const char* format, std::initializer_list<std::string> values) {
    std::string out;
    const std::string* next = values.begin();
    for (const char* at = format; *at != '\0'; ++at) {
        std::string rest = at;
        if (rest.rfind("%02d:%02d:%02d", 0) == 0) {
            out += "hh:mm:ss";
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
        EXPECT_EQ(visible(found->second), visible(bytes)) << where << "\n  in " << file;
    }
    for (const auto& [file, bytes] : result.files)
        EXPECT_EQ(after.count(file), 1u) << where << "\n  " << file << " should not exist";
    return result;
}
