// tabrix while another program acts on its files, and on files that are not
// what their names or sizes say: a run never ends with status 0 over output
// that is not its input's lines in key order, and never changes its input.
// The moments are reached through the test build's seams, never by waiting.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "work_folder.h"

namespace {

// Lines "NNNN,line" falling from 4999 to 1, then "9999,line": sorted on the
// 4-byte key, the file's last line comes out last, and its first line, record
// 4999's, next to last.
constexpr long records = 5000;
std::string key_text(long n) {
    std::string digits = std::to_string(n);
    return std::string(4 - digits.size(), '0') + digits;
}
std::string unsorted_input() {
    std::string bytes;
    for (long n = records - 1; n >= 1; --n) bytes += key_text(n) + ",line\r\n";
    return bytes + "9999,line\r\n";
}
// The shell command that writes bytes (printf's escapes) over in.csv at offset.
std::string put_at(long offset, const char* bytes) {
    return "printf '" + std::string(bytes) + "' | dd of=in.csv bs=1 seek=" + std::to_string(offset) +
           " conv=notrunc 2>/dev/null";
}

// The first lines of the sorted output.
std::string sorted_output(long lines = records) {
    std::string bytes;
    for (long n = 1; n <= lines && n <= records - 1; ++n) bytes += key_text(n) + ",line\r\n";
    return lines == records ? bytes + "9999,line\r\n" : bytes;
}

}  // namespace

// Each change is made after the nth line has been copied. A line changed in
// place is refused before it is written, by its end or by its checksum, on
// each path: copied in one piece from the mapping, or read again when the
// change leaves it no plain line; record 4999's line, at the file's start,
// comes next to last. A file cut or grown shows by its size after the last
// line. Nothing is removed: the output holds exactly the lines before the
// change was seen.
TEST(hostile_files, an_input_changed_during_the_output_pass_never_ends_with_status_0) {
    const std::string changed =
        banner + store_line() + record_count_line(records) + shown(text::input_changed, {"in.csv"});
    // clang-format off
    const struct {
        const char* name;
        std::string command;
        long written;  // the sorted lines written: all of them when the run is not refused
        bool refused = true;
        long after_line = 10;
    } cases[] = {
        {"left_alone", "true", records, false},
        {"cut_to_half", "truncate -s 30000 in.csv", 10},
        // The last line loses its end: read back from a mapping, it ends in NUL
        // bytes where the file's end was, with its key and its end unchanged.
        {"cut_by_three_bytes", "truncate -s -3 in.csv", records - 1},
        {"a_key_rewritten_in_place", put_at(0, "9"), records - 2},
        {"a_text_rewritten_in_place", put_at(5, "L"), records - 2},
        {"the_text_rewritten_with_its_time_put_back",
         "touch -r in.csv stamp && " + put_at(5, "L") + " && touch -r stamp in.csv", records - 2},
        {"a_key_rewritten_in_a_line_that_is_read_again", put_at(0, "9") + " && " + put_at(6, "\\r"), records - 2},
        {"a_line_end_moved_in_place", put_at(6, "\\n"), records - 2},
        // The same text, read again, ends a byte early.
        {"a_line_end_turned_around", put_at(9, "\\n\\r"), records - 2},
        {"a_line_appended", "printf '0000,new\\r\\n' >> in.csv", records},
        {"a_line_appended_after_the_last_line", "printf '0000,new\\r\\n' >> in.csv", records, true, records},
    };
    // clang-format on
    for (const auto& c : cases) {
        work_folder folder;
        const std::string input = unsorted_input();
        folder.write("in.csv", input);
        run_result result =
            run_with_seam(folder, "TABRIX_SEAM_OUTPUT_LINE", std::to_string(c.after_line) + " " + c.command,
                          {"in.csv", "out.csv", "1", "4"});
        std::string output = folder.read("out.csv");
        std::string expected = sorted_output(c.written);
        EXPECT_EQ(
            visible(mask_times(result.console)),
            visible(c.refused ? changed
                              : banner + store_line() + record_count_line(records) + records_sorted_line(records)))
            << c.name << "\n  " << result.command;
        EXPECT_EQ(result.status, c.refused ? 255 : 0) << c.name;
        EXPECT_TRUE(output == expected) << c.name << ": " << first_difference(output, expected);
        if (!c.refused) {
            EXPECT_EQ(folder.read("in.csv"), input) << c.name;
        }
    }
}

namespace {

// Gives in.csv a write time long past, then waits until the file system's
// clock has moved on from its change time: a change made during the run then
// shows in its times, however coarse that clock is.
void date_the_input(const work_folder& folder) {
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.path_of("in.csv").c_str(), long_ago, 0), 0);
    struct stat input {};
    struct stat probe {};
    ASSERT_EQ(::stat(folder.path_of("in.csv").c_str(), &input), 0);
    for (int tries = 0; tries < 1000000; ++tries) {
        ::unlink(folder.path_of("clock.probe").c_str());
        folder.write("clock.probe", "");
        ASSERT_EQ(::stat(folder.path_of("clock.probe").c_str(), &probe), 0);
        if (probe.st_ctim.tv_sec != input.st_ctim.tv_sec || probe.st_ctim.tv_nsec != input.st_ctim.tv_nsec) break;
    }
    ::unlink(folder.path_of("clock.probe").c_str());
}

}  // namespace

// An input found in order is not copied: it is read again before it is
// reported sorted, and must give every line as keyed, each ending where it
// ended, and nothing after the last one, up to the size it had. Each change
// here is made once it is open again, before it is read.
TEST(hostile_files, an_input_in_order_is_proved_unchanged_before_it_is_reported_sorted) {
    const std::string sorted = banner + store_line() + shown(text::already_sorted, {"in.csv"});
    const std::string changed = banner + store_line() + shown(text::input_changed, {"in.csv"});
    const struct {
        const char* name;
        std::string input;
        std::string command;
        bool refused;
    } cases[] = {
        {"left_alone", "a\r\nb\r\nc\r\n", "true", false},
        // Every text as read, the last line ending a byte early.
        {"the_last_line_end_turned_around", "a\r\nb\r\nc\r\n", put_at(7, "\\n\\r"), true},
        {"a_ctrl_z_tail_turned_into_a_line", "a\r\nb\r\n\x1a\r\n", put_at(6, "c"), true},
        // The lines as read up to the end the file had: one byte more is a change.
        {"a_ctrl_z_appended", "a\r\nb\r\n", "printf '\\032' >> in.csv", true},
    };
    for (const auto& c : cases) {
        work_folder folder;
        folder.write("in.csv", c.input);
        run_result result = run_with_seam(folder, "TABRIX_SEAM_READ_AGAIN", c.command, {"in.csv", "out.csv", "1", "1"});
        EXPECT_EQ(visible(mask_times(result.console)), visible(c.refused ? changed : sorted))
            << c.name << "\n  " << result.command;
        EXPECT_EQ(result.status, 255) << c.name;
        EXPECT_EQ(folder.read("out.csv"), "") << c.name;
    }
}

// The system refusing a read while such an input is read again is a read
// error, not a change.
TEST(hostile_files, a_read_refused_while_an_input_in_order_is_read_again_is_a_read_error) {
    work_folder folder;
    folder.write("in.csv", "a\r\nb\r\n");
    run_result result =
        run_with_seam(folder, "TABRIX_SEAM_READS_FAIL", "TABRIX_SEAM_READ_AGAIN", {"in.csv", "out.csv", "1", "1"});
    EXPECT_EQ(visible(mask_times(result.console)),
              visible(banner + store_line() + shown(text::input_read_error, {"in.csv"})))
        << result.command;
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(folder.read("out.csv"), "");
    EXPECT_EQ(folder.read("in.csv"), "a\r\nb\r\n");
}

// A line the input pass refuses may be the change's own: a file changed in
// place while the pass reads it, its size kept, is reported as changed
// before any refusal of its lines, even with its write time put back.
TEST(hostile_files, an_input_changed_in_place_during_the_input_pass_is_reported_before_a_refusal) {
    std::string over_the_limit;
    for (long n = 0; n <= 65000; ++n) over_the_limit += "1,x\r\n";
    std::string one_line_short = "b,2\r\na,1\r\n";
    for (int n = 0; n < 100; ++n) one_line_short += "c,3\r\n";
    one_line_short += "no comma\r\n";
    const std::string write_time_put_back = "touch -r in.csv stamp && " + put_at(2, "9") + " && touch -r stamp in.csv";
    const struct {
        const char* name;
        const std::string& input;
        std::string command;
        const char* refusal;  // given when the file is left alone
    } cases[] = {
        {"too_few_items", one_line_short, put_at(2, "9"), "  need more comma line:103 \n"},
        {"too_few_items_with_the_write_time_put_back", one_line_short, write_time_put_back,
         "  need more comma line:103 \n"},
        {"over_the_store_limit", over_the_limit, put_at(2, "9"), text::over_store_limit},
    };
    for (const auto& c : cases) {
        for (bool left_alone : {true, false}) {
            work_folder folder;
            folder.write("in.csv", c.input);
            date_the_input(folder);
            run_result result =
                run_with_seam(folder, "TABRIX_SEAM_INPUT_LINE", left_alone ? "1 true" : "1 " + c.command,
                              {"in.csv", "out.csv", "2", "1"});
            const std::string ending = left_alone ? c.refusal : shown(text::input_changed, {"in.csv"});
            EXPECT_EQ(visible(mask_times(result.console)), visible(banner + store_line() + ending))
                << c.name << (left_alone ? ", left alone" : "") << "\n  " << result.command;
            EXPECT_EQ(result.status, 255) << c.name;
            EXPECT_EQ(folder.read("out.csv"), "") << c.name;
        }
    }
}

// A file whose size says less, or more, than it holds: such as /proc and /sys
// files, whose size is 0 or 4096 and which give their bytes anew at each read.
// Their file system tells them apart at the open, as for a FIFO: no output is
// made, and an existing one keeps its bytes. The item tools, which read a
// pipe as it comes, refuse these as tabrix does.
TEST(hostile_files, an_input_on_a_pseudo_file_system_is_not_a_disk_file) {
    SKIP_FOR_WINDOWS("Windows has no pseudo file systems");
    const struct {
        const char* name;
        const char* input;
    } cases[] = {
        {"size_0_with_bytes", "/proc/self/io"},
        {"size_0_refusing_reads", "/proc/self/mem"},
        {"size_0_with_bytes_that_look_like_lines", "/proc/self/mounts"},
        {"size_4096_with_fewer", "/sys/kernel/mm/transparent_hugepage/enabled"},
        {"size_4096_with_one_line", "/sys/devices/system/cpu/online"},
        {"a_namespace", "/proc/self/ns/mnt"},
    };
    const tool tools[] = {
        {"tabrix", tabrix_program, {"1", "5"}, banner},
        {"tabmix-swap", tabmix_swap_program, {"1", "2"}, ""},
        {"tabmix-move", tabmix_move_program, {"2", "1"}, ""},
    };
    int tried = 0;
    for (const auto& c : cases) {
        if (::access(c.input, R_OK) != 0) continue;
        ++tried;
        for (const tool& t : tools) {
            for (bool output_there : {false, true}) {
                work_folder folder;
                if (output_there) folder.write("out.csv", "old\r\n");
                // Named through a link too: the opened file is what is judged.
                ASSERT_EQ(::symlink(c.input, folder.path_of("link.csv").c_str()), 0);
                for (const std::string& name : {std::string(c.input), std::string("link.csv")}) {
                    run_result result = folder.run(t.program, words_for(t, name, "out.csv"));
                    EXPECT_EQ(result.console, t.before + shown(text::input_not_a_disk_file, {name}))
                        << where(t, c.name, result);
                    EXPECT_EQ(result.status, 255) << where(t, c.name, result);
                    EXPECT_EQ(folder.exists("out.csv"), output_there) << where(t, c.name, result);
                    if (output_there) {
                        EXPECT_EQ(folder.read("out.csv"), "old\r\n") << where(t, c.name, result);
                    }
                }
            }
        }
    }
    if (tried == 0) GTEST_SKIP() << "no file of /proc or /sys can be read here";
}

// Every pseudo file system the kernel has, mounted afresh in a mount
// namespace of the test's own, which ends with the run: a file of each is
// refused at the open by all three tools, with the output neither made nor
// emptied. A kind the kernel here cannot mount, or one that holds no file
// here, is left out with the reason; the test is skipped when none can be
// tried.
TEST(hostile_files, a_file_of_every_pseudo_file_system_is_not_a_disk_file) {
    SKIP_FOR_WINDOWS(
        "Windows has no pseudo file systems, and Wine does not see a mount made in the test's own mount namespace");
    const char* const unshare = "/usr/bin/unshare";
    if (::access(unshare, X_OK) != 0) GTEST_SKIP() << "no " << unshare << " to make a mount namespace with";
    const struct {
        const char* type;
        const char* options;  // for mount -o
        const char* prepare;  // run in the mounted folder first
        const char* files;    // tried in turn, the first that exists is the input
    } cases[] = {
        {"proc", "defaults", "true", "self/io version"},
        {"sysfs", "defaults", "true", "kernel/uevent_seqnum devices/system/cpu/online power/state"},
        {"debugfs", "defaults", "true", "sleep_time wakeup_sources suspend_stats gpio"},
        {"tracefs", "defaults", "true", "README trace_clock"},
        {"securityfs", "defaults", "true", "lsm lockdown"},
        {"cgroup", "none,name=tabrix_test", "true", "cgroup.procs tasks"},
        {"cgroup2", "defaults", "true", "cgroup.controllers cgroup.procs"},
        {"pstore", "defaults", "true", "*"},
        {"bpf", "defaults", "true", "progs.debug maps.debug"},
        {"configfs", "defaults", "true", "*"},
        // Making a file there makes a message queue.
        {"mqueue", "defaults", ": > queue", "queue"},
        {"efivarfs", "defaults", "true", "*"},
        // The terminal multiplexer: opening it makes a terminal, reading it would wait.
        {"devpts", "newinstance,ptmxmode=0666", "true", "ptmx"},
        {"binfmt_misc", "defaults", "true", "status register"},
        {"fusectl", "defaults", "true", "*/waiting"},
        {"selinuxfs", "defaults", "true", "enforce"},
        {"nfsd", "defaults", "true", "threads"},
        {"rpc_pipefs", "defaults", "true", "gssd/clntXX/info"},
        {"resctrl", "defaults", "true", "schemata"},
        {"binder", "defaults", "true", "features/oneway_spam_detection"},
    };
    const tool tools[] = {
        {"tabrix", tabrix_program, {"1", "5"}, banner},
        {"tabmix-swap", tabmix_swap_program, {"1", "2"}, ""},
        {"tabmix-move", tabmix_move_program, {"2", "1"}, ""},
    };
    // The shell's own statuses: the kind cannot be mounted, or has no file.
    constexpr int not_mounted = 90;
    constexpr int no_file = 91;
    int tried = 0;
    std::string left_out;
    for (const auto& c : cases) {
        for (const tool& t : tools) {
            for (bool output_there : {false, true}) {
                work_folder folder;
                if (output_there) folder.write("out.csv", "old\r\n");
                // The first file the shell can open is the input, and a wait for a
                // read is bounded by timeout's own.
                const std::string script =
                    std::string("mkdir m && { mount -t ") + c.type + " -o " + c.options + " none m || exit " +
                    std::to_string(not_mounted) + "; } && cd m && " + c.prepare + " && for f in " + c.files +
                    "; do if true < \"$f\" 2>/dev/null; then cd .. && exec timeout 20 \"$0\" \"m/$f\" \"$@\"; fi; "
                    "done; exit " +
                    std::to_string(no_file);
                std::vector<std::string> words = {"--mount", "--propagation", "private", "/bin/sh",
                                                  "-c",      script,          t.program, "out.csv"};
                words.insert(words.end(), t.numbers.begin(), t.numbers.end());
                run_result result = folder.run(unshare, words);
                if (result.status == not_mounted || result.status == no_file) {
                    if (&t == &tools[0] && !output_there)
                        left_out += std::string("\n  ") + c.type +
                                    (result.status == not_mounted ? ": cannot be mounted here: " + result.errors
                                                                  : ": holds none of " + std::string(c.files));
                    continue;
                }
                ++tried;
                std::string name = std::string(c.type) + (output_there ? ", output there" : "");
                std::size_t at = result.console.find("m/");
                std::string input = at == std::string::npos ? "" : result.console.substr(at);
                input = input.substr(0, input.find(' '));
                EXPECT_EQ(result.console, t.before + shown(text::input_not_a_disk_file, {input}))
                    << where(t, name, result);
                EXPECT_EQ(result.status, 255) << where(t, name, result);
                EXPECT_EQ(result.errors, "") << where(t, name, result);
                EXPECT_EQ(folder.exists("out.csv"), output_there) << where(t, name, result);
                if (output_there) {
                    EXPECT_EQ(folder.read("out.csv"), "old\r\n") << where(t, name, result);
                }
            }
        }
    }
    if (!left_out.empty()) std::printf("left out:%s\n", left_out.c_str());
    if (tried == 0) GTEST_SKIP() << "no pseudo file system can be mounted here:" << left_out;
}

// Between start-up and the reopen, something else is put at the output's name.
// The reopened handle is judged: only an empty disk file that is not the input,
// or the character device that start-up found, takes the lines.
TEST(hostile_files, the_reopened_output_must_be_the_empty_file_or_a_device) {
    const std::string two_runs = shell_words(tabrix_program) + " other.csv out.csv 1 4 > other.log; test $? -eq 255";
    const char* const before_reopen = "TABRIX_SEAM_BEFORE_REOPEN";
    const char* const created = "TABRIX_SEAM_OUTPUT_CREATED";
    const struct {
        const char* name;
        const char* seam;
        std::string command;
        std::string output;  // "" when no regular file is left there
        int status;
    } cases[] = {
        {"a_link_to_the_input", before_reopen, "rm out.csv && ln -s in.csv out.csv", "", 255},
        {"a_link_to_the_input_before_the_input_pass", created, "rm out.csv && ln -s in.csv out.csv", "", 255},
        {"a_hard_link_to_the_input", before_reopen, "rm out.csv && ln in.csv out.csv", "0003,c\r\n0001,a\r\n0002,b\r\n",
         255},
        {"lines_of_another_program", before_reopen, "printf 'x\\r\\n' > out.csv", "x\r\n", 255},
        // The other run finds the output locked, ends with 255 and leaves it to this one.
        {"another_run_on_the_same_name", before_reopen, two_runs, "", 0},
        {"a_fifo_with_no_reader", before_reopen, "rm out.csv && mkfifo out.csv", "", 255},
        // A device only where start-up found one.
        {"a_link_to_dev_null", before_reopen, "rm out.csv && ln -s /dev/null out.csv", "", 255},
        {"removed", before_reopen, "rm out.csv", "", 0},
    };
    for (const auto& c : cases) {
        work_folder folder;
        const std::string input = "0003,c\r\n0001,a\r\n0002,b\r\n";
        folder.write("in.csv", input);
        folder.write("other.csv", "0002,other\r\n0001,other\r\n");
        run_result result = run_with_seam(folder, c.seam, c.command, {"in.csv", "out.csv", "1", "4"});
        std::string ending = c.status == 0 ? records_sorted_line(3) : shown(text::output_cannot_open, {"out.csv"});
        std::string output = c.status == 0 ? "0001,a\r\n0002,b\r\n0003,c\r\n" : c.output;
        EXPECT_EQ(mask_times(result.console), banner + store_line() + record_count_line(3) + ending)
            << c.name << "\n  " << result.command;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(folder.read("in.csv"), input) << c.name << ": the input is untouched";
        EXPECT_EQ(folder.read("out.csv"), output) << c.name;
    }
}

// Emptied under the run after lines have gone to it by another program: the
// file lacks lines this run wrote, which it sees at the end from the file's
// size. Another run's start-up on the same name finds it locked and leaves it.
TEST(hostile_files, an_output_emptied_during_the_output_pass_is_not_reported_as_sorted) {
    const std::string other_run = shell_words(tabrix_program) + " other.csv out.csv 1 4 > other.log; test $? -eq 255";
    const struct {
        const char* name;
        std::string command;
        bool emptied;
    } cases[] = {{"emptied", ": > out.csv", true}, {"another_run_on_the_same_name", other_run, false}};
    for (const auto& c : cases) {
        work_folder folder;
        std::string input;
        const long lines = 30000;
        for (long n = lines; n >= 1; --n) input += std::to_string(100000 + n) + "," + std::string(40, 'x') + "\r\n";
        folder.write("in.csv", input);
        folder.write("other.csv", "0002,other\r\n0001,other\r\n");
        // By line 20000 the stream's buffer has been written out several times.
        run_result result =
            run_with_seam(folder, "TABRIX_SEAM_OUTPUT_LINE", "20000 " + c.command, {"in.csv", "out.csv", "1", "6"});
        std::string ending = c.emptied ? shown(text::output_cannot_open, {"out.csv"}) : records_sorted_line(lines);
        EXPECT_EQ(mask_times(result.console), banner + store_line() + record_count_line(lines) + ending)
            << c.name << "\n  " << result.command;
        EXPECT_EQ(result.status, c.emptied ? 255 : 0) << c.name;
        EXPECT_EQ(folder.read("in.csv"), input) << c.name;
        if (!c.emptied) {
            std::string sorted;
            for (long n = 1; n <= lines; ++n)
                sorted += std::to_string(100000 + n) + "," + std::string(40, 'x') + "\r\n";
            EXPECT_TRUE(folder.read("out.csv") == sorted) << c.name;
        }
    }
}

// tabrix always prints its banner, so an output that is its console's file
// would have its lines overwritten; a FIFO, socket or pipe cannot be read
// back in order by whoever waits on it. Refused before anything is written,
// and a FIFO never hangs the run.
TEST(hostile_files, an_output_shared_with_the_console_or_a_pipe_is_refused) {
    SKIP_FOR_WINDOWS(
        "Linux names (/dev/stdout, FIFOs), and Wine gives a redirected standard output no drive, so "
        "its file never shows as the output's");
    const std::string input = "b,2\r\na,1\r\n";
    const struct {
        const char* name;
        std::string shell;  // run by sh -c, with $0 the program
        std::string log;    // where the console went: a file, or "" for the pipe
        bool sorted;
        std::string kept = "";  // what the console's file held before, which stays
    } cases[] = {
        {"dev_stdout_to_a_file", "exec \"$0\" in.csv /dev/stdout 1 1 > log.txt", "log.txt", false},
        {"dev_stdout_to_a_pipe", "exec \"$0\" in.csv /dev/stdout 1 1", "", false},
        {"the_console_file_by_name", "exec \"$0\" in.csv log.txt 1 1 > log.txt", "log.txt", false},
        // Judged before it is emptied: the log keeps its lines.
        {"the_console_file_appended_to",
         "printf 'old log line\\n' > log.txt && exec \"$0\" in.csv log.txt 1 1 >> log.txt", "log.txt", false,
         "old log line\n"},
        {"a_fifo_with_no_reader", "mkfifo out.fifo && exec \"$0\" in.csv out.fifo 1 1", "", false},
        {"a_fifo_with_a_reader", "mkfifo out.fifo && exec 3<>out.fifo && exec \"$0\" in.csv out.fifo 1 1", "", false},
        {"dev_null_for_both", "\"$0\" in.csv /dev/null 1 1 > /dev/null; echo $?", "", true},
        {"dev_null", "exec \"$0\" in.csv /dev/null 1 1", "", true},
    };
    for (const auto& c : cases) {
        work_folder folder;
        folder.write("in.csv", input);
        run_result result = folder.run("/bin/sh", {"-c", c.shell, tabrix_program});
        std::string console = c.log.empty() ? result.console : folder.read(c.log);
        std::string output_word = c.shell.substr(c.shell.find("in.csv ") + 7);
        output_word = output_word.substr(0, output_word.find(' '));
        std::string expected = banner + shown(text::output_cannot_open, {output_word});
        if (c.name == std::string("dev_null_for_both")) {
            EXPECT_EQ(result.console, "0\n") << c.name;
        } else if (c.sorted) {
            EXPECT_EQ(mask_times(console), banner + store_line() + record_count_line(2) + records_sorted_line(2))
                << c.name;
            EXPECT_EQ(result.status, 0) << c.name;
        } else {
            EXPECT_EQ(console, c.kept + expected) << c.name << "\n  " << result.command;
            EXPECT_EQ(result.status, 255) << c.name;
        }
        EXPECT_EQ(folder.read("in.csv"), input) << c.name;
    }
}

// The item tools print nothing on success, so a FIFO or a pipe is a fair
// output for them: like cat, they wait for a reader and write to it. Once
// the tool has ended, the FIFO is opened and closed once more, so that a
// reader still waiting in its open (a tool that never opened the FIFO) reads
// the end instead of waiting for ever.
TEST(hostile_files, the_item_tools_write_to_a_fifo_as_it_is_read) {
    const struct {
        const char* program;
        const char* numbers;
    } tools[] = {{tabmix_swap_program, "1 2"}, {tabmix_move_program, "2 1"}};
    for (const auto& [program, numbers] : tools) {
        work_folder folder;
        folder.write("in.csv", "a,b\r\nc,d\r\n");
        ASSERT_EQ(::mkfifo(folder.path_of("out.fifo").c_str(), 0644), 0);
        run_result result =
            folder.run("/bin/sh", {"-c",
                                   std::string("cat out.fifo > got.csv & \"$0\" in.csv out.fifo ") + numbers +
                                       "; status=$?; exec 3<>out.fifo 3>&-; wait; exit $status",
                                   program});
        EXPECT_EQ(result.console, "") << program;
        EXPECT_EQ(result.status, 0) << program;
        EXPECT_EQ(folder.read("got.csv"), "b,a\r\nd,c\r\n") << program;
    }
}

// Two lines, a Ctrl-Z and a gigabyte of padding (a sparse file, so no disk is
// used): the output pass maps or reads only up to the end of the last keyed
// line, and the run holds a few MiB.
TEST(hostile_files, bytes_after_the_last_keyed_line_are_never_mapped_or_read) {
    // The input lies in a folder of its own, whose files the test never reads.
    work_folder folder, input_folder;
    const std::string head = "b,2\r\na,1\r\n\x1a";
    input_folder.write("in.csv", head);
    ASSERT_EQ(::truncate(input_folder.path_of("in.csv").c_str(), 1ll << 30), 0);
    run_result result = folder.run(tabrix_program, {input_folder.path_of("in.csv"), "out.csv", "1", "1"});
    EXPECT_EQ(mask_times(result.console), banner + store_line() + record_count_line(2) + records_sorted_line(2));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(folder.read("out.csv"), "a,1\r\nb,2\r\n");
    EXPECT_LT(result.max_resident_kib, 200 * 1024) << "the padding was brought into memory";
    struct stat status {};
    ASSERT_EQ(::stat(input_folder.path_of("in.csv").c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 1ll << 30);
}

// Messages are written without taking memory, and the stream buffers are taken
// at the opens: under a tight data limit the run says it has not enough
// memory instead of dying at start-up, and an existing output keeps its bytes.
TEST(hostile_files, tight_memory_gives_messages_not_crashes) {
    if (programs_have_address_sanitizer) GTEST_SKIP() << "a memory limit leaves no room for the sanitizer";
    SKIP_FOR_WINDOWS("a data limit stops Wine from starting");
    {
        work_folder folder;
        folder.write("in.csv", "a\r\nb\r\n");
        std::string long_name;
        while (long_name.size() < 620) long_name += "./";
        long_name += "in.csv";
        run_result result = folder.run(tabrix_program, {long_name, "out.csv", "1", "5"}, {3000ULL * 1024});
        // The store is smaller under the limit; the message after it is whole.
        const std::string ending = " (hh:mm:ss) \n" + shown(text::already_sorted, {long_name});
        std::string console = mask_times(result.console);
        EXPECT_EQ(console.rfind(banner + "  store limit : ", 0), 0u) << visible(console);
        EXPECT_TRUE(console.size() > ending.size() && console.ends_with(ending)) << visible(console);
        EXPECT_EQ(result.status, 255);
    }
    // A data limit that leaves room for the first stream buffer, not the second.
    const tool tools[] = {
        {"tabrix", tabrix_program, {"1", "5"}, banner},
        {"tabmix-swap", tabmix_swap_program, {"1", "2"}, ""},
        {"tabmix-move", tabmix_move_program, {"1", "2"}, ""},
    };
    for (const auto& t : tools) {
        work_folder folder;
        folder.write("in.csv", "b,1\r\na,2\r\n");
        folder.write("out.csv", "old\r\n");
        run_result result = folder.run(t.program, words_for(t, "in.csv", "out.csv"), {0, 300ULL * 1024});
        EXPECT_EQ(result.console, t.before + text::not_enough_memory) << where(t, "data limit", result);
        EXPECT_EQ(result.status, 255) << t.name;
        EXPECT_EQ(folder.read("in.csv"), "b,1\r\na,2\r\n") << t.name;
        EXPECT_EQ(folder.read("out.csv"), "old\r\n") << t.name;
    }
}

// The item tools read and write through buffers of a mebibyte each: a data
// limit with room for one and not for the other is too little memory, said
// before the output is touched, and one with room for both is enough.
TEST(hostile_files, the_item_tools_need_room_for_two_buffers_of_a_mebibyte) {
    if (programs_have_address_sanitizer) GTEST_SKIP() << "a memory limit leaves no room for the sanitizer";
    SKIP_FOR_WINDOWS("a data limit stops Wine from starting");
    const struct {
        tool t;
        std::string output;
    } tools[] = {
        {{"tabmix-swap", tabmix_swap_program, {"1", "2"}, ""}, "1,b\r\n2,a\r\n"},
        {{"tabmix-move", tabmix_move_program, {"2", "1"}, ""}, "1,b\r\n2,a\r\n"},
    };
    for (const auto& [t, rebuilt] : tools) {
        for (unsigned long long kib : {1600ULL, 2800ULL}) {
            work_folder folder;
            folder.write("in.csv", "b,1\r\na,2\r\n");
            folder.write("out.csv", "old\r\n");
            run_result result = folder.run(t.program, words_for(t, "in.csv", "out.csv"), {0, kib * 1024});
            const bool room_for_both = kib > 2048;
            const std::string name = std::to_string(kib) + " KiB data";
            EXPECT_EQ(result.console, room_for_both ? "" : text::not_enough_memory) << where(t, name, result);
            EXPECT_EQ(result.status, room_for_both ? 0 : 255) << where(t, name, result);
            EXPECT_EQ(folder.read("in.csv"), "b,1\r\na,2\r\n") << t.name;
            EXPECT_EQ(folder.read("out.csv"), room_for_both ? rebuilt : "old\r\n") << where(t, name, result);
        }
    }
}

// Whatever the limit on data or address space, a run that has too little
// memory says so, and says nothing else: never that a file that exists cannot
// be found or opened. A stream buffer is taken before its file is opened, so
// the output keeps its bytes; only the store of tabrix is sized and taken
// after the output has been emptied. Limits too tight for the program to be loaded at all are
// passed over.
TEST(hostile_files, every_run_short_of_memory_says_not_enough_memory) {
    if (programs_have_address_sanitizer) GTEST_SKIP() << "a memory limit leaves no room for the sanitizer";
    SKIP_FOR_WINDOWS("a memory limit stops Wine from starting");
    const struct {
        tool t;
        std::string output;
    } tools[] = {
        {{"tabrix", tabrix_program, {"1", "5"}, banner}, "a,2\r\nb,1\r\n"},
        {{"tabmix-swap", tabmix_swap_program, {"1", "2"}, ""}, "1,b\r\n2,a\r\n"},
        {{"tabmix-move", tabmix_move_program, {"2", "1"}, ""}, "1,b\r\n2,a\r\n"},
    };
    const std::string input = "b,1\r\na,2\r\n";
    for (const auto& [t, sorted] : tools) {
        int refused = 0, done = 0;
        std::vector<run_limits> limits;
        for (unsigned long long kib = 100; kib <= 1500; kib += 50) limits.push_back({0, kib * 1024});
        for (unsigned long long kib = 1500; kib <= 6000; kib += 100) limits.push_back({kib * 1024, 0});
        for (const run_limits& limit : limits) {
            work_folder folder;
            folder.write("in.csv", input);
            folder.write("out.csv", "old\r\n");
            run_result result = folder.run(t.program, words_for(t, "in.csv", "out.csv"), limit);
            const std::string name = std::to_string(limit.data / 1024) + " KiB data, " +
                                     std::to_string(limit.address_space / 1024) + " KiB address space";
            EXPECT_EQ(folder.read("in.csv"), input) << where(t, name, result);
            // Not loaded: the system's loader gave up before the program began.
            if (result.console.empty() && result.status != 0 && result.status != 255) {
                EXPECT_EQ(folder.read("out.csv"), "old\r\n") << where(t, name, result);
                continue;
            }
            std::string console = mask_times(result.console);
            if (result.status == 0) {
                ++done;
                EXPECT_TRUE(folder.read("out.csv") == sorted) << where(t, name, result);
                continue;
            }
            EXPECT_EQ(result.status, 255) << where(t, name, result);
            if (console == t.before + text::not_enough_memory && folder.read("out.csv") == "old\r\n") {
                ++refused;
                continue;
            }
            // tabrix: too little memory to size the store, or the store limit
            // shown and the store not allocated.
            if (console == banner + text::not_enough_memory) {
                EXPECT_EQ(t.before, banner) << where(t, name, result);
                EXPECT_EQ(folder.read("out.csv"), "") << where(t, name, result);
                continue;
            }
            std::size_t shown_limit = console.find(" (hh:mm:ss) \n");
            EXPECT_TRUE(t.before == banner && console.starts_with(banner + "  store limit : ") &&
                        shown_limit != std::string::npos && console.substr(shown_limit + 13) == text::not_enough_memory)
                << where(t, name, result) << "\n"
                << visible(console);
            EXPECT_EQ(folder.read("out.csv"), "") << where(t, name, result);
        }
        EXPECT_GT(refused, 0) << t.name << ": no limit left too little memory for a stream buffer";
        EXPECT_GT(done, 0) << t.name << ": no limit left enough memory to run";
    }
}
