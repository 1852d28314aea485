// tabrix opens both files again for the output pass: the input must still be
// the file that the input pass read, and either file may fail to open.
//
// The change is made while the run is held in its input pass: keys typed
// before the run give it more progress lines to print than the terminal
// holds, so it waits in a write until the test has made the change.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "terminal_run.h"

namespace {

constexpr long records = 4000;
constexpr long typed_keys = 3000;

std::string falling_lines() {
    std::string bytes;
    for (long r = records; r >= 1; --r) bytes += std::to_string(r) + "\r\n";
    return bytes;
}

std::string rising_lines() {
    std::vector<std::string> texts;
    for (long r = 1; r <= records; ++r) texts.push_back(std::to_string(r));
    std::sort(texts.begin(), texts.end());
    std::string bytes;
    for (const std::string& text : texts) bytes += text + "\r\n";
    return bytes;
}

// The console up to the record count of a run held in its input pass.
std::string input_pass_console(long counted) {
    std::string console = banner + store_line();
    for (long r = 1; r <= typed_keys; ++r) console += shown(text::input_progress, {std::to_string(r)});
    if (counted == 0) return console;
    return console + record_count_line(counted);
}

void append_a_line(const work_folder& folder) {
    FILE* file = std::fopen(folder.path_of("in.csv").c_str(), "ab");
    std::fputs("0\r\n", file);
    std::fclose(file);
}

// One byte more than the size the input had: the first byte past the bound.
void append_a_byte(const work_folder& folder) {
    FILE* file = std::fopen(folder.path_of("in.csv").c_str(), "ab");
    std::fputc('0', file);
    std::fclose(file);
}

// Same size, one byte changed, and a modification time that cannot be the old one.
void rewrite_in_place(const work_folder& folder) {
    int handle = ::open(folder.path_of("in.csv").c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(handle, "9", 1, 0), 1);
    ::close(handle);
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, folder.path_of("in.csv").c_str(), times, 0);
}

// Same size, one byte changed, and the modification time put back: only the
// change time shows it.
void rewrite_in_place_keeping_the_time(const work_folder& folder) {
    struct stat before {};
    ASSERT_EQ(::stat(folder.path_of("in.csv").c_str(), &before), 0);
    int handle = ::open(folder.path_of("in.csv").c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(handle, "9", 1, 0), 1);
    ::close(handle);
    timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, folder.path_of("in.csv").c_str(), times, 0);
}

void replace_by_a_copy(const work_folder& folder) {
    folder.write("copy.csv", folder.read("in.csv"));
    ASSERT_EQ(::rename(folder.path_of("copy.csv").c_str(), folder.path_of("in.csv").c_str()), 0);
}

void cut(const work_folder& folder, off_t size) { ASSERT_EQ(::truncate(folder.path_of("in.csv").c_str(), size), 0); }
void cut_by_three_bytes(const work_folder& folder) { cut(folder, static_cast<off_t>(falling_lines().size()) - 3); }
// Five whole pages: more than the lines the typed keys are answered on.
void cut_to_five_pages(const work_folder& folder) { cut(folder, off_t{5} * 4096); }

// Past the keyed lines, with more than a line's worth of the page left behind the cut.
void cut_inside_a_page(const work_folder& folder) { cut(folder, off_t{5} * 4096 + 100); }

void remove_the_input(const work_folder& folder) { ::unlink(folder.path_of("in.csv").c_str()); }

void replace_by_a_fifo(const work_folder& folder) {
    ::unlink(folder.path_of("in.csv").c_str());
    ASSERT_EQ(::mkfifo(folder.path_of("in.csv").c_str(), 0644), 0);
}

void remove_the_output_folder(const work_folder& folder) {
    ::unlink(folder.path_of("sub/out.csv").c_str());
    ASSERT_EQ(::rmdir(folder.path_of("sub").c_str()), 0);
}

void leave_alone(const work_folder&) {}

// Changes that leave every byte as it was: the run must not take them for one.
void link_it(const work_folder& folder) {
    ASSERT_EQ(::link(folder.path_of("in.csv").c_str(), folder.path_of("link.csv").c_str()), 0);
}
void change_its_mode(const work_folder& folder) { ASSERT_EQ(::chmod(folder.path_of("in.csv").c_str(), 0600), 0); }
void set_its_times(const work_folder& folder) {
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.path_of("in.csv").c_str(), times, 0), 0);
}

// The sorted lines before the line given: what a run that finds that line
// changed has written.
std::string rising_lines_before(const std::string& line) {
    const std::string all = rising_lines();
    return all.substr(0, all.find(line + "\r\n"));
}

}  // namespace

TEST(reopen, the_output_pass_reads_only_the_file_the_input_pass_read) {
    SKIP_FOR_WINDOWS("the run is held by keys typed on a pseudo-terminal, and none reaches a program under Wine");
    // clang-format off
    const struct {
        const char* name;
        void (*change)(const work_folder&);
        std::string output_name;
        long counted;        // 0: the input pass itself finds the change, and prints no count
        std::string ending;  // the console after the record count
        int status;
        std::string written = "";  // the output of a refused run
    } cases[] = {
        {"unchanged_input_is_sorted", leave_alone, "out.csv", records,
         records_sorted_line(records), 0},
        // The same bytes: no change, whatever the times and links say.
        {"linked", link_it, "out.csv", records, records_sorted_line(records), 0},
        {"its_mode_changed", change_its_mode, "out.csv", records, records_sorted_line(records), 0},
        {"its_times_set", set_its_times, "out.csv", records, records_sorted_line(records), 0},
        // Nothing past the size the input had at its open is read: more is a change.
        {"a_line_appended", append_a_line, "out.csv", 0, shown(text::input_changed, {"in.csv"}), 255},
        {"a_byte_appended", append_a_byte, "out.csv", 0, shown(text::input_changed, {"in.csv"}), 255},
        // Less than the size is a change too, whether the cut leaves the last
        // line ending in NUL bytes or takes whole pages.
        {"cut_by_three_bytes", cut_by_three_bytes, "out.csv", 0, shown(text::input_changed, {"in.csv"}), 255},
        {"cut_to_five_pages", cut_to_five_pages, "out.csv", 0, shown(text::input_changed, {"in.csv"}), 255},
        // The rest of the last page reads as NUL bytes, a line too long to
        // keep: the refusal is the cut's, so the change is what is reported.
        {"cut_inside_a_page", cut_inside_a_page, "out.csv", 0, shown(text::input_changed, {"in.csv"}), 255},
        // The first line, already keyed, rewritten: the lines before it are
        // written, and it is found changed when its turn comes.
        {"rewritten_in_place_with_its_time_put_back", rewrite_in_place_keeping_the_time, "out.csv", records,
         shown(text::input_changed, {"in.csv"}), 255, rising_lines_before("4000")},
        {"rewritten_in_place", rewrite_in_place, "out.csv", records, shown(text::input_changed, {"in.csv"}), 255,
         rising_lines_before("4000")},
        {"replaced_by_a_copy", replace_by_a_copy, "out.csv", records, shown(text::input_changed, {"in.csv"}),
         255},
        {"replaced_by_a_fifo", replace_by_a_fifo, "out.csv", records, shown(text::input_changed, {"in.csv"}),
         255},
        {"removed", remove_the_input, "out.csv", records, shown(text::input_not_found, {"in.csv"}), 255},
        {"output_folder_removed", remove_the_output_folder, "sub/out.csv", records,
         shown(text::output_cannot_open, {"sub/out.csv"}), 255},
    };
    // clang-format on
    for (const auto& c : cases) {
        work_folder folder;
        ::mkdir(folder.path_of("sub").c_str(), 0755);
        folder.write("in.csv", falling_lines());
        static void (*change)(const work_folder&);
        change = c.change;
        const terminal_cue cue = {"* answer * input.count  = 1 \n",
                                  [](const work_folder& f, const terminal_ends&) { change(f); }};
        terminal_result result = run_on_terminal(folder, tabrix_program, {"in.csv", c.output_name, "1", "5"},
                                                 std::string(typed_keys, 'k'), &cue);
        EXPECT_EQ(visible(mask_times(result.console)), visible(input_pass_console(c.counted) + c.ending)) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_TRUE(same_settings(result.before, result.after)) << c.name;
        std::map<std::string, std::string> files = folder.files();
        if (c.status == 0) {
            EXPECT_EQ(files[c.output_name], rising_lines()) << c.name;
        } else if (files.count(c.output_name) == 1) {
            EXPECT_TRUE(files[c.output_name] == c.written) << c.name << ": the lines before the change";
        }
        if (c.status == 0) {
            EXPECT_TRUE(files["in.csv"] == falling_lines()) << c.name << ": the input keeps its bytes";
        }
    }
}

// An input found in order is not copied, so it is read once more before it is
// reported sorted: one rewritten out of order once the pass had read its first
// line is changed, not sorted.
TEST(reopen, an_input_in_order_is_read_again_before_it_is_reported_sorted) {
    SKIP_FOR_WINDOWS("the run is held by keys typed on a pseudo-terminal, and none reaches a program under Wine");
    const std::string in_order = rising_lines();
    const struct {
        const char* name;
        void (*change)(const work_folder&);
        std::string ending;
    } cases[] = {
        {"left_alone", leave_alone, shown(text::already_sorted, {"in.csv"})},
        {"linked", link_it, shown(text::already_sorted, {"in.csv"})},
        {"first_line_rewritten", rewrite_in_place, shown(text::input_changed, {"in.csv"})},
        {"first_line_rewritten_with_its_time_put_back", rewrite_in_place_keeping_the_time,
         shown(text::input_changed, {"in.csv"})},
        // Read once more by its name: another file renamed into its place is no
        // longer the file that was found in order.
        {"replaced_by_a_copy", replace_by_a_copy, shown(text::input_changed, {"in.csv"})},
        {"removed", remove_the_input, shown(text::input_not_found, {"in.csv"})},
    };
    for (const auto& c : cases) {
        work_folder folder;
        folder.write("in.csv", in_order);
        folder.write("out.csv", "old\r\n");
        static void (*change)(const work_folder&);
        change = c.change;
        const terminal_cue cue = {"* answer * input.count  = 1 \n",
                                  [](const work_folder& f, const terminal_ends&) { change(f); }};
        terminal_result result = run_on_terminal(folder, tabrix_program, {"in.csv", "out.csv", "1", "5"},
                                                 std::string(typed_keys, 'k'), &cue);
        EXPECT_EQ(visible(mask_times(result.console)), visible(input_pass_console(0) + c.ending)) << c.name;
        EXPECT_EQ(result.status, 255) << c.name;
        EXPECT_EQ(folder.read("out.csv"), "") << c.name;
    }
}
