// How each tool takes its output: the opened handle is judged before a byte of
// the file is emptied, so that the input is never emptied, whatever the name
// reaches by then or through whichever mount; and a run locks a disk output
// until it ends, so that a second run on the same output refuses it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

const std::string two_lines = "b,2\r\na,1\r\n";

// A tool's run on two_lines as a table row names it: the words after its two
// names, what it prints before the opening sequence, and what it writes.
struct tool_run {
    tool t;
    std::string output;   // two_lines through the tool
    std::string console;  // the console of a run that works
};

std::vector<tool_run> runs_of(const char* tabrix, const char* swap, const char* move) {
    return {
        {{"tabrix", tabrix, {"1", "1"}, banner}, "a,1\r\nb,2\r\n", sorted_console(2)},
        {{"tabmix-swap", swap, {"1", "2"}, ""}, "2,b\r\n1,a\r\n", ""},
        {{"tabmix-move", move, {"2", "1"}, ""}, "2,b\r\n1,a\r\n", ""},
    };
}

// A console written to a file by a shell command: under Wine with the Windows
// line ends, which run() turns into LF only for what it collects itself.
std::string console_file(const work_folder& folder, const std::string& name) {
    std::string bytes = folder.read(name);
    if (!testing_windows_programs()) return bytes;
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') continue;
        out += bytes[at];
    }
    return out;
}

const char* const unshare_program = "/usr/bin/unshare";

// The words that run program with words in a mount namespace of the test's
// own, which ends with the run: the shell makes mounts first, and after the
// program has ended runs after, which keeps the program's status. after may
// copy out what the mounts alone show.
std::vector<std::string> in_mounts(const std::string& mounts, const std::string& after, const std::string& program,
                                   const std::vector<std::string>& words) {
    std::vector<std::string> all = {
        "--mount",
        "--propagation",
        "private",
        "/bin/sh",
        "-c",
        "export PATH=\"$PATH:/usr/sbin:/sbin\"; " + mounts + " && { \"$0\" \"$@\"; s=$?; " + after + "; exit $s; }",
        program};
    all.insert(all.end(), words.begin(), words.end());
    return all;
}

// Why mounts cannot be made here, or "" when they can: tried once in a folder
// of their own, with files written first.
std::string mounting_refused(const std::string& mounts, const file_map& files) {
    if (::access(unshare_program, X_OK) != 0)
        return std::string("no ") + unshare_program + " to make a mount namespace with";
    work_folder probe;
    for (const auto& [name, bytes] : files) probe.write(name, bytes);
    run_result result = probe.run(unshare_program, in_mounts(mounts, "true", "/bin/true", {}));
    return result.status == 0 ? "" : "mounting is not allowed here: " + result.errors;
}

// Lines of two items, as a file, exchanged, and sorted as tabrix sorts them
// by a key of 5 bytes of item 1.
std::string as_file(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}
std::string exchanged(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::size_t comma = line.find(',');
        out.push_back(line.substr(comma + 1) + "," + line.substr(0, comma));
    }
    return as_file(out);
}
std::string sorted_file(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return as_file(lines);
}

// The three tools on lines of two items: what each writes and prints.
struct lines_tool {
    tool t;
    bool sorts;
    std::string output(const std::vector<std::string>& lines) const {
        return sorts ? sorted_file(lines) : exchanged(lines);
    }
    std::string console(const std::vector<std::string>& lines) const {
        return sorts ? sorted_console(static_cast<long>(lines.size())) : "";
    }
};
std::vector<lines_tool> lines_tools() {
    return {{{"tabrix", tabrix_program, {"1", "5"}, banner}, true},
            {{"tabmix-swap", tabmix_swap_program, {"1", "2"}, ""}, false},
            {{"tabmix-move", tabmix_move_program, {"2", "1"}, ""}, false}};
}

const std::vector<std::string> short_lines = {"b,2", "a,1"};
// More than one block of the byte comparison, in reverse order.
std::vector<std::string> long_lines() {
    std::vector<std::string> lines;
    char line[32];
    for (int n = 5999; n >= 0; --n) {
        std::snprintf(line, sizeof line, "k%04d,v%04d", n, n);
        lines.push_back(line);
    }
    return lines;
}

// Run A of the lock tests, which holds its output while run B starts at a
// moment inside it: 30000 lines in reverse order, so that tabrix has lines on
// disk at line 20000.
struct lock_holder {
    const char* name;
    const char* program;  // a test build
    std::vector<std::string> numbers;
    std::string console;  // A's
    std::string output;   // A's
    const char* seam;
    std::string moment;  // the seam's command begins with it
};
constexpr long holder_lines = 30000;
std::string holder_line(long n) { return std::to_string(100000 + n) + "," + std::string(40, 'x') + "\r\n"; }
std::string holder_input() {
    std::string input;
    for (long n = holder_lines; n >= 1; --n) input += holder_line(n);
    return input;
}
std::vector<lock_holder> lock_holders() {
    std::string input = holder_input(), sorted;
    for (long n = 1; n <= holder_lines; ++n) sorted += holder_line(n);
    const std::string console = sorted_console(holder_lines);
    return {
        {"tabrix_after_start_up",
         tabrix_with_seams_program,
         {"1", "6"},
         console,
         sorted,
         "TABRIX_SEAM_OUTPUT_CREATED",
         ""},
        {"tabrix_between_passes",
         tabrix_with_seams_program,
         {"1", "6"},
         console,
         sorted,
         "TABRIX_SEAM_BETWEEN_PASSES",
         ""},
        {"tabrix_at_line_20000",
         tabrix_with_seams_program,
         {"1", "6"},
         console,
         sorted,
         "TABRIX_SEAM_OUTPUT_LINE",
         "20000 "},
        {"tabmix_swap", tabmix_swap_with_seams_program, {"1", "1"}, "", input, "TABRIX_SEAM_OUTPUT_CREATED", ""},
        {"tabmix_move", tabmix_move_with_seams_program, {"1", "1"}, "", input, "TABRIX_SEAM_OUTPUT_CREATED", ""},
    };
}
// Run B's shell command, given at A's moment: its console and status in files.
std::string run_b_command(const lock_holder& a, const tool_run& b, const std::string& output) {
    std::string words;
    for (const std::string& word : words_for(b.t, "b.csv", output)) words += " '" + word + "'";
    return a.moment + shell_words(b.t.program) + words + " > b.log; echo $? > b.status";
}
// A's words: the input, its output and its numbers.
std::vector<std::string> run_a_words(const lock_holder& a, const std::string& output) {
    std::vector<std::string> words = {"in.csv", output};
    words.insert(words.end(), a.numbers.begin(), a.numbers.end());
    return words;
}

}  // namespace

// Between the name check and the opening, the output's name is made to reach
// the input: the name check saw two files, the handle shows one, and the
// input keeps its bytes. Where the name reaches another file, the lines go there.
TEST(output_claim, an_output_name_turned_to_the_input_after_the_name_check_is_refused_before_emptying) {
    const struct {
        const char* name;
        std::string command;
        bool refused;
        std::string written_to;  // where a run that works writes
    } cases[] = {
        {"left_alone", "true", false, "out.csv"},
        {"a_link_to_the_input", "rm out.csv && ln -s in.csv out.csv", true, ""},
        {"a_hard_link_to_the_input", "rm out.csv && ln in.csv out.csv", true, ""},
        {"a_link_to_another_file", "rm out.csv && ln -s other.csv out.csv", false, "other.csv"},
    };
    for (const tool_run& r :
         runs_of(tabrix_with_seams_program, tabmix_swap_with_seams_program, tabmix_move_with_seams_program)) {
        for (const auto& c : cases) {
            work_folder folder;
            folder.write("in.csv", two_lines);
            folder.write("out.csv", "old\r\n");
            folder.write("other.csv", "other\r\n");
            run_result result = run_with_seam(folder, "TABRIX_SEAM_NAMES_CHECKED", c.command,
                                              words_for(r.t, "in.csv", "out.csv"), r.t.program);
            std::string console = c.refused ? r.t.before + shown(text::output_cannot_open, {"out.csv"}) : r.console;
            EXPECT_EQ(visible(mask_times(result.console)), visible(console)) << where(r.t, c.name, result);
            EXPECT_EQ(result.status, c.refused ? 255 : 0) << where(r.t, c.name, result);
            EXPECT_EQ(result.errors, "") << where(r.t, c.name, result);
            EXPECT_EQ(folder.read("in.csv"), two_lines) << where(r.t, c.name, result) << ": the input is untouched";
            if (c.refused) {
                EXPECT_EQ(folder.read("other.csv"), "other\r\n") << where(r.t, c.name, result);
            } else {
                EXPECT_EQ(folder.read(c.written_to), r.output) << where(r.t, c.name, result);
            }
        }
    }
}

// One file through two mounts: an overlay over a folder shows the folder's
// files with their inode numbers on a device of its own, which no name check
// can see. Mounted in a mount namespace of the test's own, which ends with the run.
TEST(output_claim, one_file_through_two_mounts_is_refused_before_emptying) {
    SKIP_FOR_WINDOWS(
        "Wine opens files through its server, which does not see a mount made in the test's own mount "
        "namespace");
    if (::access(unshare_program, X_OK) != 0)
        GTEST_SKIP() << "no " << unshare_program << " to make a mount namespace with";
    const std::string mounts =
        "mkdir lower upper work merged bound && mv in.csv out.csv lower/ && "
        "mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged && "
        "mount --bind lower bound";
    {
        work_folder probe;
        probe.write("in.csv", "");
        probe.write("out.csv", "");
        run_result result =
            probe.run(unshare_program, {"--mount", "--propagation", "private", "/bin/sh", "-c", mounts});
        if (result.status != 0) GTEST_SKIP() << "mounting is not allowed here: " << result.errors;
    }
    const struct {
        const char* name;
        const char* input;
        const char* output;
        bool refused;
        const char* written_to;  // where a run that works leaves its lines, seen once the mounts are gone
        bool empty_input = false;
        const char* also = "";  // run after the mounts
    } cases[] = {
        // Emptying the file beneath would empty the overlay's input.
        {"the_input_through_the_overlay_the_output_beneath_it", "merged/in.csv", "lower/in.csv", true, ""},
        // Opened for writing, the overlay's file is copied up: another file,
        // but one that holds the input's bytes, which no number tells from
        // the input seen through another mount.
        {"the_input_beneath_the_output_through_the_overlay", "lower/in.csv", "merged/in.csv", true, ""},
        // A bind mount shows the same device: the name check sees it.
        {"the_input_and_the_output_through_a_bind_mount", "lower/in.csv", "bound/in.csv", true, ""},
        {"another_file_beneath_the_overlay", "merged/in.csv", "lower/out.csv", false, "lower/out.csv"},
        // Only a file with bytes to lose is judged: an empty one runs as any empty input.
        {"an_empty_input_through_the_overlay_the_output_beneath_it", "merged/in.csv", "lower/in.csv", false,
         "lower/in.csv", true},
        // Another program's lock on another file of an overlay is no reason
        // to mark the output, which would set its change time, the input's.
        {"the_same_while_another_program_locks_another_file_of_the_overlay", "merged/in.csv", "lower/in.csv", false,
         "lower/in.csv", true,
         " && : > merged/held.csv && (flock merged/held.csv sleep 2 > /dev/null 2>&1 &) && n=0 && "
         "while flock -n merged/held.csv true && [ $n -lt 500 ]; do sleep 0.01; n=$((n + 1)); done"},
    };
    for (const tool_run& r : runs_of(tabrix_program, tabmix_swap_program, tabmix_move_program)) {
        for (const auto& c : cases) {
            work_folder folder;
            const std::string input = c.empty_input ? "" : two_lines;
            folder.write("in.csv", input);
            folder.write("out.csv", "old\r\n");
            std::vector<std::string> words = {
                "--mount",  "--propagation", "private", "/bin/sh", "-c", mounts + c.also + " && exec \"$0\" \"$@\"",
                r.t.program};
            for (const std::string& word : words_for(r.t, c.input, c.output)) words.push_back(word);
            run_result result = folder.run(unshare_program, words);
            // An empty input is already in order for tabrix, and gives the item tools no line.
            const bool tabrix = r.t.before == banner;
            std::string console = c.refused        ? r.t.before + text::eql_name
                                  : !c.empty_input ? r.console
                                  : tabrix         ? banner + store_line() + shown(text::already_sorted, {c.input})
                                                   : "";
            const int status = c.refused || (c.empty_input && tabrix) ? 255 : 0;
            EXPECT_EQ(visible(mask_times(result.console)), visible(console)) << where(r.t, c.name, result);
            EXPECT_EQ(result.status, status) << where(r.t, c.name, result);
            EXPECT_EQ(result.errors, "") << where(r.t, c.name, result);
            EXPECT_EQ(folder.read("lower/in.csv"), input) << where(r.t, c.name, result) << ": the input is untouched";
            if (c.refused) {
                EXPECT_EQ(folder.read("lower/out.csv"), "old\r\n") << where(r.t, c.name, result);
            } else {
                EXPECT_EQ(folder.read(c.written_to), c.empty_input ? "" : r.output) << where(r.t, c.name, result);
            }
        }
    }
}

// One file through an overlay under another inode number (xino renumbers the
// files of a lower layer on another file system) or with other times (with
// metacopy a change of mode copies up only the attributes): the numbers no
// longer tell, and the bytes do. An output that holds the input's bytes is
// refused, a byte-identical copy among them; one that differs anywhere,
// however far in, is written. The lower layer is a file system of its own,
// whose files are copied out once the run has ended.
TEST(output_claim, one_file_under_other_numbers_is_told_by_its_bytes) {
    SKIP_FOR_WINDOWS(
        "Wine opens files through its server, which does not see a mount made in the test's own mount "
        "namespace");
    const std::string lower = "mkdir lower upper work merged seen && mount -t tmpfs tmpfs lower && cp *.csv lower/";
    const std::string overlay = " && mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work,";
    const std::string renumbered = lower + overlay + "xino=on merged";
    const std::string attributes_copied_up = lower + overlay + "metacopy=on merged && chmod 600 merged/in.csv";
    std::string refused = mounting_refused(renumbered, {{"in.csv", ""}});
    if (refused.empty()) refused = mounting_refused(attributes_copied_up, {{"in.csv", ""}});
    if (!refused.empty()) GTEST_SKIP() << refused;
    const std::vector<std::string> longer = long_lines();
    std::vector<std::string> last_line_changed = longer;
    last_line_changed.back() = "k0000,v000x";
    std::vector<std::string> one_line_more = longer;
    one_line_more.push_back("k9999,v9999");
    const struct {
        const char* name;
        const std::string& mounts;
        const std::vector<std::string>& input;
        std::string old_output;  // out.csv before the run
        const char* input_name;
        const char* output_name;
        bool refused;
    } cases[] = {
        {"the_input_through_the_overlay_renumbered_the_output_beneath_it", renumbered, short_lines, "old\r\n",
         "merged/in.csv", "lower/in.csv", true},
        {"the_input_through_the_overlay_with_its_attributes_copied_up_the_output_beneath_it", attributes_copied_up,
         short_lines, "old\r\n", "merged/in.csv", "lower/in.csv", true},
        {"a_long_input_through_the_overlay_renumbered_the_output_beneath_it", renumbered, longer, "old\r\n",
         "merged/in.csv", "lower/in.csv", true},
        // A copy has nothing the input lacks: refused, a price of the rule.
        {"a_byte_identical_copy_on_another_device", renumbered, longer, as_file(longer), "in.csv", "lower/out.csv",
         true},
        {"another_file_of_the_same_size_on_another_device", renumbered, short_lines, "x,9\r\ny,8\r\n", "in.csv",
         "lower/out.csv", false},
        {"a_copy_with_its_last_line_changed_on_another_device", renumbered, longer, as_file(last_line_changed),
         "in.csv", "lower/out.csv", false},
        {"a_copy_with_one_line_more_on_another_device", renumbered, longer, as_file(one_line_more), "in.csv",
         "lower/out.csv", false},
        {"another_file_beneath_the_overlay", renumbered, short_lines, "old\r\n", "merged/in.csv", "lower/out.csv",
         false},
    };
    for (const lines_tool& r : lines_tools()) {
        for (const auto& c : cases) {
            work_folder folder;
            const std::string input = as_file(c.input);
            folder.write("in.csv", input);
            folder.write("out.csv", c.old_output);
            run_result result = folder.run(unshare_program, in_mounts(c.mounts, "cp lower/*.csv seen/", r.t.program,
                                                                      words_for(r.t, c.input_name, c.output_name)));
            std::string console = c.refused ? r.t.before + text::eql_name : r.console(c.input);
            EXPECT_EQ(visible(mask_times(result.console)), visible(console)) << where(r.t, c.name, result);
            EXPECT_EQ(result.status, c.refused ? 255 : 0) << where(r.t, c.name, result);
            EXPECT_EQ(result.errors, "") << where(r.t, c.name, result);
            EXPECT_TRUE(folder.read("seen/in.csv") == input)
                << where(r.t, c.name, result) << ": the input is untouched";
            EXPECT_TRUE(folder.read("in.csv") == input) << where(r.t, c.name, result);
            std::string output = c.refused ? c.old_output : r.output(c.input);
            if (std::string(c.output_name) == "lower/out.csv") {
                EXPECT_TRUE(folder.read("seen/out.csv") == output) << where(r.t, c.name, result);
            }
        }
    }
}

// The image of a file system mounted through a loop device, named as the
// output: refused by its device and inode, by any name, before a byte of it
// is emptied; the file system mounts again and holds the input. A copy of the
// image, bound to no loop device, is an output like any other.
TEST(output_claim, the_file_behind_a_loop_device_in_use_is_refused_before_emptying) {
    SKIP_FOR_WINDOWS("Windows has no loop device: a mounted disk image is opened by the system for itself alone");
    {
        work_folder maker;
        run_result made = maker.run(
            "/bin/sh", {"-c", "PATH=\"$PATH:/usr/sbin:/sbin\"; truncate -s 4M fs.img && mkfs.ext2 -q -F fs.img"});
        if (made.status != 0) GTEST_SKIP() << "no ext2 image can be made here: " << made.errors;
    }
    const std::string mounts =
        "truncate -s 4M fs.img && mkfs.ext2 -q -F fs.img && ln fs.img link.img && cp fs.img copy.img && "
        "mkdir mnt && mount -o loop fs.img mnt && cp in.csv mnt/in.csv";
    // Mounted again, the file system must still hold the input.
    const std::string after = "umount mnt && mount -o loop fs.img mnt && cp mnt/in.csv seen.csv && umount mnt";
    std::string refused = mounting_refused(mounts, {{"in.csv", ""}});
    if (!refused.empty()) GTEST_SKIP() << refused;
    const struct {
        const char* name;
        const char* input;
        const char* output;
        bool refused;
    } cases[] = {
        {"the_image_with_the_input_inside_it", "mnt/in.csv", "fs.img", true},
        {"the_image_with_the_input_beside_it", "in.csv", "fs.img", true},
        {"the_image_by_a_hard_link", "mnt/in.csv", "link.img", true},
        {"a_copy_of_the_image_bound_to_no_loop_device", "mnt/in.csv", "copy.img", false},
    };
    for (const lines_tool& r : lines_tools()) {
        for (const auto& c : cases) {
            work_folder folder;
            const std::string input = as_file(short_lines);
            folder.write("in.csv", input);
            run_result result =
                folder.run(unshare_program, in_mounts(mounts, after, r.t.program, words_for(r.t, c.input, c.output)));
            std::string console =
                c.refused ? r.t.before + shown(text::output_cannot_open, {c.output}) : r.console(short_lines);
            EXPECT_EQ(visible(mask_times(result.console)), visible(console)) << where(r.t, c.name, result);
            EXPECT_EQ(result.status, c.refused ? 255 : 0) << where(r.t, c.name, result);
            EXPECT_EQ(result.errors, "") << where(r.t, c.name, result);
            EXPECT_EQ(folder.read("seen.csv"), input) << where(r.t, c.name, result) << ": the input is untouched";
            EXPECT_EQ(folder.read("in.csv"), input) << where(r.t, c.name, result);
            EXPECT_EQ(folder.read("fs.img").size(), 4u * 1024 * 1024) << where(r.t, c.name, result);
            if (!c.refused) {
                EXPECT_EQ(folder.read("copy.img"), r.output(short_lines)) << where(r.t, c.name, result);
            }
        }
    }
}

// Run A holds its output from start-up to its end; run B, started at a moment
// inside A, refuses the same output before emptying it, and A's output is
// whole. tabrix holds its lock across its close and reopen of the output, and
// at line 20000 A's first lines are on disk already. A device is never locked.
TEST(output_claim, a_second_run_on_a_locked_output_refuses_it_before_emptying) {
    const std::string input = holder_input();
    const std::string device = testing_windows_programs() ? "NUL" : "/dev/null";
    for (const lock_holder& a : lock_holders()) {
        for (const tool_run& b : runs_of(tabrix_program, tabmix_swap_program, tabmix_move_program)) {
            for (const std::string& output : {std::string("out.csv"), device}) {
                work_folder folder;
                folder.write("in.csv", input);
                folder.write("b.csv", two_lines);
                run_result result =
                    run_with_seam(folder, a.seam, run_b_command(a, b, output), run_a_words(a, output), a.program);
                std::string name = std::string(a.name) + ", " + b.t.name + " on " + output;
                const bool locked = output == "out.csv";
                std::string b_console = locked ? b.t.before + shown(text::output_cannot_open, {output}) : b.console;
                EXPECT_EQ(visible(mask_times(console_file(folder, "b.log"))), visible(b_console))
                    << name << "\n  " << result.command;
                EXPECT_EQ(folder.read("b.status"), locked ? "255\n" : "0\n") << name;
                EXPECT_EQ(visible(mask_times(result.console)), visible(a.console)) << name << "\n  " << result.command;
                EXPECT_EQ(result.status, 0) << name;
                EXPECT_EQ(result.errors, "") << name;
                if (locked) {
                    EXPECT_TRUE(folder.read("out.csv") == a.output) << name << ": A's output is whole";
                }
                EXPECT_EQ(folder.read("in.csv"), input) << name;
                EXPECT_EQ(folder.read("b.csv"), two_lines) << name;
            }
        }
    }
}

// The same lock through an overlay: a lock taken through the merged folder is
// the overlay's own and one on the upper folder's file another, so each run
// also looks for the other's lock by a mark put on its file. Run B on the
// other name of A's output is refused before emptying it, and A's output is
// whole. A file of the lower folder is another file once the overlay has
// copied it up for B: both runs write.
TEST(output_claim, a_second_run_through_an_overlay_refuses_the_output_before_emptying) {
    SKIP_FOR_WINDOWS(
        "Wine opens files through its server, which does not see a mount made in the test's own mount "
        "namespace");
    const std::string mounts =
        "mkdir -p ov/lower ov/upper ov/work ov/merged && "
        "mount -t overlay overlay -o lowerdir=ov/lower,upperdir=ov/upper,workdir=ov/work ov/merged";
    std::string refused = mounting_refused(mounts, {});
    if (!refused.empty()) GTEST_SKIP() << refused;
    const std::string input = holder_input();
    const struct {
        const char* name;
        const char* a_output;
        const char* b_output;
        bool one_file;
    } names[] = {
        {"a_on_the_upper_folder_b_through_the_overlay", "ov/upper/out.csv", "ov/merged/out.csv", true},
        {"a_through_the_overlay_b_on_the_upper_folder", "ov/merged/out.csv", "ov/upper/out.csv", true},
        {"a_on_the_lower_folder_b_through_the_overlay", "ov/lower/out.csv", "ov/merged/out.csv", false},
    };
    for (const lock_holder& a : lock_holders()) {
        // One run through each of the tools' paths to their output is enough here.
        if (a.name == std::string("tabrix_between_passes") || a.name == std::string("tabmix_move")) continue;
        for (const tool_run& b : runs_of(tabrix_program, tabmix_swap_program, tabmix_move_program)) {
            for (const auto& n : names) {
                work_folder folder;
                folder.write("in.csv", input);
                folder.write("b.csv", two_lines);
                run_result result =
                    run_with_seam(folder, a.seam, run_b_command(a, b, n.b_output),
                                  in_mounts(mounts, "true", a.program, run_a_words(a, n.a_output)), unshare_program);
                std::string name = std::string(a.name) + ", " + b.t.name + ", " + n.name;
                std::string b_console =
                    n.one_file ? b.t.before + shown(text::output_cannot_open, {n.b_output}) : b.console;
                EXPECT_EQ(visible(mask_times(folder.read("b.log"))), visible(b_console))
                    << name << "\n  " << result.command;
                EXPECT_EQ(folder.read("b.status"), n.one_file ? "255\n" : "0\n") << name;
                EXPECT_EQ(visible(mask_times(result.console)), visible(a.console)) << name << "\n  " << result.command;
                EXPECT_EQ(result.status, 0) << name;
                EXPECT_EQ(result.errors, "") << name;
                // Once the overlay is gone, each folder holds its own files.
                if (n.one_file) {
                    EXPECT_TRUE(folder.read("ov/upper/out.csv") == a.output) << name << ": A's output is whole";
                } else {
                    EXPECT_TRUE(folder.read("ov/lower/out.csv") == a.output) << name << ": A's output is whole";
                    EXPECT_EQ(folder.read("ov/upper/out.csv"), b.output) << name << ": B's output is its own";
                }
                EXPECT_EQ(folder.read("in.csv"), input) << name;
                EXPECT_EQ(folder.read("b.csv"), two_lines) << name;
            }
        }
    }
}

// An output removed between tabrix's passes, or removed and made again empty
// by another program, is a new file: the run locks it in its turn, so that
// another program's lock on it fails while the lines go to it.
TEST(output_claim, an_output_replaced_between_the_passes_is_locked_in_its_turn) {
    SKIP_FOR_WINDOWS("flock(1) takes a Linux lock, which a Windows program under Wine does not see");
    const char* const flock = "/usr/bin/flock";
    if (::access(flock, X_OK) != 0) GTEST_SKIP() << "no " << flock << " to try the lock with";
    const char* const replacements[] = {"rm out.csv", "rm out.csv && : > out.csv"};
    for (const char* replacement : replacements) {
        work_folder folder;
        folder.write("in.csv", two_lines);
        ::setenv("TABRIX_SEAM_OUTPUT_LINE",
                 "1 if flock -n out.csv true; then echo unlocked; else echo locked; fi > lock.log", 1);
        run_result result = run_with_seam(folder, "TABRIX_SEAM_BEFORE_REOPEN", replacement,
                                          {"in.csv", "out.csv", "1", "1"}, tabrix_with_seams_program);
        ::unsetenv("TABRIX_SEAM_OUTPUT_LINE");
        EXPECT_EQ(mask_times(result.console), sorted_console(2)) << replacement << "\n  " << result.command;
        EXPECT_EQ(result.status, 0) << replacement;
        EXPECT_EQ(folder.read("lock.log"), "locked\n") << replacement;
        EXPECT_EQ(folder.read("out.csv"), "a,1\r\nb,2\r\n") << replacement;
    }
}

// A lock held by another program: every tool leaves the file and its bytes
// alone. flock(1) takes the lock the tools take on Linux.
TEST(output_claim, an_output_locked_by_another_program_keeps_its_bytes) {
    SKIP_FOR_WINDOWS("flock(1) takes a Linux lock, which a Windows program under Wine does not see");
    const char* const flock = "/usr/bin/flock";
    if (::access(flock, X_OK) != 0) GTEST_SKIP() << "no " << flock << " to hold a lock with";
    for (const tool_run& r : runs_of(tabrix_program, tabmix_swap_program, tabmix_move_program)) {
        work_folder folder;
        folder.write("in.csv", two_lines);
        folder.write("out.csv", "old\r\n");
        std::vector<std::string> words = {"out.csv", r.t.program};
        for (const std::string& word : words_for(r.t, "in.csv", "out.csv")) words.push_back(word);
        run_result result = folder.run(flock, words);
        EXPECT_EQ(result.console, r.t.before + shown(text::output_cannot_open, {"out.csv"})) << r.t.name;
        EXPECT_EQ(result.status, 255) << r.t.name;
        EXPECT_EQ(folder.read("out.csv"), "old\r\n") << r.t.name;
        EXPECT_EQ(folder.read("in.csv"), two_lines) << r.t.name;
    }
}
