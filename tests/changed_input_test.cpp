// All three tools while another program changes their input as they read
// it, at a moment held by the test build's seam: after the 100th line, with
// most of the file still to be read. A run that ends with status 0 has
// written what the file holds at its end; every other run says the input
// changed and ends with status 255, the output holding what was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

// Lines "NNNNN,TAG" falling from 20000 to 1, 11 bytes each: 220000 bytes,
// more than the 128 KiB a read takes at once.
constexpr long line_count = 20000;
constexpr std::size_t line_size = 11;
std::string version(const std::string& tag) {
    std::string bytes;
    for (long n = line_count; n >= 1; --n) {
        std::string digits = std::to_string(n);
        bytes += std::string(5 - digits.size(), '0') + digits + "," + tag + "\r\n";
    }
    return bytes;
}

std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find("\r\n", at);
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// What tabrix writes for the file: its lines in the order of their 5-byte keys.
std::string sorted(const std::string& bytes) {
    std::vector<std::string> lines = lines_of(bytes);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return a.substr(0, 5) < b.substr(0, 5); });
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

// What both item tools write for it: the two items of every line exchanged
// (tabmix-swap 1 2, tabmix-move 2 1).
std::string exchanged(const std::string& bytes) {
    std::string out;
    for (const std::string& line : lines_of(bytes)) {
        std::size_t comma = line.find(',');
        out += line.substr(comma + 1) + "," + line.substr(0, comma) + "\r\n";
    }
    return out;
}

}  // namespace

// Each change is one a user meets: a file still being exported or copied
// over, or rewritten by another program. The item tools read their input
// once, so any change to its size, its times or its place under its name
// since the open is a change; tabrix checks the lines it copies against those
// it keyed, so a change that leaves every line as the input pass read it
// (bytes not yet read, or times alone) is sorted as the file now is.
TEST(changed_input, no_tool_ends_with_status_0_over_an_input_changed_while_it_reads) {
    const std::string old_version = version("old");
    const std::string new_version = version("new");
    const std::size_t half = line_count / 2 * line_size;
    const std::size_t quarter = line_count / 4 * line_size;
    const std::string changed_while_sorting = shown(text::input_changed, {"in.csv"});
    const std::string before_count = banner + store_line();
    const std::string after_count = before_count + record_count_line(line_count);
    const struct {
        const char* name;
        std::string command;
        std::string input_after;     // what the command leaves in in.csv
        std::string tabrix_console;  // "" when tabrix sorts it
    } cases[] = {
        {"left_alone", "true", old_version, ""},
        // The bytes from the middle on become the new version's. tabrix reads
        // its input pass on Linux through a mapping, which shows them at once,
        // so it keys the file as it now is; on Windows through its buffer,
        // whose first 128 KiB hold some of them as they were, so lines it
        // keyed are not the file's.
        {"rewritten_in_place_in_its_second_half",
         "dd if=v2.csv of=in.csv bs=" + std::to_string(half) + " skip=1 seek=1 conv=notrunc 2>/dev/null",
         old_version.substr(0, half) + new_version.substr(half),
         testing_windows_programs() ? after_count + changed_while_sorting : ""},
        {"cut_to_a_quarter", "truncate -s " + std::to_string(quarter) + " in.csv", old_version.substr(0, quarter),
         before_count + changed_while_sorting},
        {"cut_and_rewritten_as_another_version", "cp v2.csv in.csv", new_version, after_count + changed_while_sorting},
        {"grown", "printf '00000,add\\r\\n' >> in.csv", old_version + "00000,add\r\n",
         before_count + changed_while_sorting},
        {"replaced_by_another_file_under_its_name", "mv v2.csv in.csv", new_version,
         after_count + changed_while_sorting},
        // The times alone: the item tools cannot tell a touch from a write.
        {"touched", "touch in.csv", old_version, ""},
    };
    const tool tools[] = {
        {"tabrix", tabrix_with_seams_program, {"1", "5"}, banner},
        {"tabmix-swap", tabmix_swap_with_seams_program, {"1", "2"}, ""},
        {"tabmix-move", tabmix_move_with_seams_program, {"2", "1"}, ""},
    };
    for (const tool& t : tools) {
        bool sorts = std::string(t.name) == "tabrix";
        for (const auto& c : cases) {
            work_folder folder;
            folder.write("in.csv", old_version);
            folder.write("v2.csv", new_version);
            run_result result = run_with_seam(folder, "TABRIX_SEAM_INPUT_LINE", "100 " + c.command,
                                              words_for(t, "in.csv", "out.csv"), t.program);
            bool unchanged = c.command == "true";
            bool works = sorts ? c.tabrix_console.empty() : unchanged;
            std::string console = sorts ? (works ? sorted_console(line_count) : c.tabrix_console)
                                        : (works ? "" : shown(text::input_changed_while_reading, {"in.csv"}));
            EXPECT_EQ(visible(mask_times(result.console)), visible(console)) << where(t, c.name, result);
            EXPECT_EQ(result.status, works ? 0 : 255) << where(t, c.name, result);
            EXPECT_EQ(result.errors, "") << where(t, c.name, result);
            std::string input = folder.read("in.csv");
            EXPECT_TRUE(input == c.input_after) << where(t, c.name, result) << ": the input is as the command left it, "
                                                << first_difference(input, c.input_after);
            if (works) {
                std::string output = folder.read("out.csv");
                std::string expected = sorts ? sorted(c.input_after) : exchanged(c.input_after);
                EXPECT_TRUE(output == expected)
                    << where(t, c.name, result) << ": " << first_difference(output, expected);
            }
        }
    }
}
