// The three programs on a failing system and hostile names, run for real: a
// disk that fills up, inputs that are no disk files, one file under two
// spellings, an input changed while tabrix sorts it, names that look like
// formats or options, and tight memory. Every failure must give its message
// and status 255 and lose nothing that the user had.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "terminal_run.h"

namespace {

const tool tabrix_tool = {"tabrix", tabrix_program, {"1", "6"}, banner};
const tool swap_tool = {"tabmix-swap", tabmix_swap_program, {"1", "2"}, ""};
const tool move_tool = {"tabmix-move", tabmix_move_program, {"2", "1"}, ""};
const tool all_tools[] = {tabrix_tool, swap_tool, move_tool};
const tool item_tools[] = {swap_tool, move_tool};

// The writer's end of a FIFO, opened once the tool has opened it for reading:
// -1 when no reader has come by the deadline (the tool ended without opening
// it), so that the writer never waits for ever. A write after the tool has
// gone fails rather than ending the test program by SIGPIPE.
int open_fifo_once_read(const std::string& path) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        int handle = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (handle >= 0) {
            ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
            return handle;
        }
        if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return -1;
        ::usleep(1000);
    }
}

// Lines that every tool changes: out of key order for tabrix, with two items
// for the item tools.
const std::string two_lines = "b,2\r\na,1\r\n";

// A large input and what each tool writes for it: enough lines that the
// output fills the stream's buffer many times over.
struct large_case {
    std::string input;
    std::string output;
};
large_case large_for(const tool& t) {
    large_case c;
    const int lines = 30000;
    for (int n = lines; n >= 1; --n) {
        std::string digits = std::to_string(100000 + n);
        c.input += digits + "," + std::string(40, 'x') + "\r\n";
    }
    if (t.program == tabrix_program) {
        for (int n = 1; n <= lines; ++n) c.output += std::to_string(100000 + n) + "," + std::string(40, 'x') + "\r\n";
    } else {
        for (int n = lines; n >= 1; --n) c.output += std::string(40, 'x') + "," + std::to_string(100000 + n) + "\r\n";
    }
    return c;
}

// What a tool prints before its write-failure lines.
std::string before_write_failure(const tool& t, long records) {
    return t.program == tabrix_program ? banner + store_line() + record_count_line(records) : "";
}

}  // namespace

// /dev/full takes no byte: the write-out of a full buffer fails in mid-run, or
// for a small output only the write-out at the final close.
TEST(faults, a_full_disk_gives_the_write_failure_lines_and_status_255) {
    for (const tool& t : all_tools) {
        large_case large = large_for(t);
        // clang-format off
        const struct {
            const char* name;
            std::string input;
            long records;
        } cases[] = {
            {"fails_in_mid_run", large.input, 30000},
            {"fails_at_the_final_close", two_lines, 2},
            // Nothing to write: the close has nothing to fail on. tabrix never
            // writes an empty input, which is already sorted.
            {"an_empty_output_closes_well", "", 0},
        };
        // clang-format on
        for (const auto& c : cases) {
            if (c.records == 0 && t.program == tabrix_program) continue;
            work_folder folder;
            std::string console = c.records == 0 ? "" : before_write_failure(t, c.records) + write_failure;
            expect_run(folder, t.program, words_for(t, "in.csv", "/dev/full"), {{"in.csv", c.input}}, console,
                       c.records == 0 ? 0 : 255, {{"in.csv", c.input}}, std::string(t.name) + ": " + c.name);
        }
    }
}

// The stars of the write failure are Japanese: like the usage line they are
// UTF-8 on a terminal whose locale is UTF-8, and Shift_JIS on any other
// console, a terminal of another character set or a file.
TEST(faults, the_write_failure_stars_are_utf8_only_on_a_utf8_terminal) {
    SKIP_FOR_WINDOWS("a pseudo-terminal is Linux's; the Windows console takes the Shift_JIS bytes");
    const char* before = std::getenv("LC_ALL");
    const std::string kept = before != nullptr ? before : "";
    const std::string shift_jis = write_failure;
    const std::string utf8 = std::string(text::write_failure_utf8) + text::write_failure_hint;
    const struct {
        const char* locale;
        bool on_terminal;
        const std::string& lines;
    } cases[] = {
        {"C.UTF-8", true, utf8},
        {"C", true, shift_jis},
        {"C.UTF-8", false, shift_jis},
    };
    for (const tool& t : all_tools) {
        for (const auto& c : cases) {
            ::setenv("LC_ALL", c.locale, 1);
            work_folder folder;
            folder.write("in.csv", two_lines);
            const std::vector<std::string> words = words_for(t, "in.csv", "/dev/full");
            std::string console;
            int status = -1;
            if (c.on_terminal) {
                terminal_result result = run_on_terminal(folder, t.program, words, "");
                console = result.console;
                status = result.status;
            } else {
                run_result result = folder.run(t.program, words);
                console = result.console;
                status = result.status;
            }
            std::string name = std::string(t.name) + ", " + c.locale + (c.on_terminal ? " on a terminal" : " redirected");
            EXPECT_EQ(visible(mask_times(console)), visible(before_write_failure(t, 2) + c.lines)) << name;
            EXPECT_EQ(status, 255) << name;
            EXPECT_EQ(folder.read("in.csv"), two_lines) << name;
        }
    }
    if (before != nullptr) ::setenv("LC_ALL", kept.c_str(), 1);
    else ::unsetenv("LC_ALL");
}

// A file-size limit of one 512-byte block is a disk that fills up after 512
// bytes: those stay in the output, the rest is refused. Whether or not the
// caller ignores the limit's signal, it is a full disk.
TEST(faults, the_lines_written_before_a_full_disk_stay) {
    const std::string ways[] = {"trap '' XFSZ; ", ""};
    for (const std::string& way : ways) {
        // Wine is ended by the limit's signal, a Unix one that no Windows
        // program can ignore.
        if (way.empty() && testing_windows_programs()) continue;
        for (const tool& t : all_tools) {
            large_case large = large_for(t);
            work_folder folder;
            folder.write("in.csv", large.input);
            std::string command = "ulimit -f 1; " + way + "exec " + shell_words(t.program) + " in.csv out.csv";
            for (const std::string& number : t.numbers) command += " " + number;
            run_result result = folder.run("/bin/sh", {"-c", command});
            EXPECT_EQ(visible(mask_times(result.console)), visible(before_write_failure(t, 30000) + write_failure))
                << where(t, way, result);
            EXPECT_EQ(result.status, 255) << where(t, way, result);
            EXPECT_EQ(visible(folder.read("out.csv")), visible(large.output.substr(0, 512))) << where(t, way, result);
            EXPECT_EQ(folder.read("in.csv"), large.input) << where(t, way, result);
        }
    }
}

// tabrix refuses every input that is no disk file before the output is made
// (its own tests show that); the item tools read their input in order, so for
// them only what cannot be opened for reading is refused.
TEST(faults, an_input_that_cannot_be_read_is_not_found_and_no_output_is_made) {
    // clang-format off
    const struct {
        const char* name;
        const char* input;
        void (*prepare)(const work_folder&);
    } cases[] = {
        {"a_directory", "in.csv", [](const work_folder& f) { ASSERT_EQ(::mkdir(f.path_of("in.csv").c_str(), 0755), 0); }},
        {"a_path_through_a_file", "a.csv/x", [](const work_folder& f) { f.write("a.csv", two_lines); }},
        {"a_missing_name", "missing.csv", [](const work_folder&) {}},
        {"a_missing_folder", "nowhere/in.csv", [](const work_folder&) {}},
    };
    // clang-format on
    for (const tool& t : item_tools) {
        for (const auto& c : cases) {
            work_folder folder;
            c.prepare(folder);
            file_map before = folder.files();
            run_result result = folder.run(t.program, words_for(t, c.input, "out.csv"));
            EXPECT_EQ(result.console, shown(text::input_not_found, {c.input})) << where(t, c.name, result);
            EXPECT_EQ(result.status, 255) << where(t, c.name, result);
            EXPECT_FALSE(folder.exists("out.csv")) << where(t, c.name, result);
            EXPECT_EQ(folder.files(), before) << where(t, c.name, result);
        }
    }
}

TEST(faults, the_item_tools_read_a_fifo_as_it_comes) {
    SKIP_FOR_WINDOWS("Wine opens a FIFO twice, so the writer's data never reaches the tool");
    for (const tool& t : item_tools) {
        work_folder folder;
        ASSERT_EQ(::mkfifo(folder.path_of("in.fifo").c_str(), 0644), 0);
        std::thread writer([&folder] {
            int handle = open_fifo_once_read(folder.path_of("in.fifo"));
            if (handle < 0) return;
            for (int i = 0; i < 2000; ++i) {
                std::string line = "a" + std::to_string(i) + ",b\r\n";
                if (::write(handle, line.data(), line.size()) < 0) break;
            }
            ::close(handle);
        });
        run_result result = folder.run(t.program, words_for(t, "in.fifo", "out.csv"));
        writer.join();
        std::string expected;
        for (int i = 0; i < 2000; ++i) expected += "b,a" + std::to_string(i) + "\r\n";
        EXPECT_EQ(result.console, "") << where(t, "fifo", result);
        EXPECT_EQ(result.status, 0) << where(t, "fifo", result);
        EXPECT_EQ(folder.read("out.csv"), expected) << where(t, "fifo", result);
    }
}

// A FIFO hands over what its writer has written so far: each chunk here is
// read alone, as the writer waits for the FIFO to be empty before the next.
// A CR last in one read and its LF first in the next are one line end.
TEST(faults, a_line_end_split_between_two_reads_of_a_fifo_is_one_line_end) {
    SKIP_FOR_WINDOWS("Wine opens a FIFO twice, so the writer's data never reaches the tool");
    // clang-format off
    const struct {
        const char* name;
        std::vector<std::string> chunks;
        std::string out;
    } cases[] = {
        // The stale LF of the first read stands just behind the CR of the second.
        {"after_a_longer_read", {"12,456789\n", "x,z\nab,c\r", "\nd,ef\n"}, "456789,12\r\nz,x\r\nc,ab\r\nef,d\r\n"},
        {"a_read_of_the_lf_alone", {"a,b\r", "\n", "c,d\r\n"}, "b,a\r\nd,c\r\n"},
        {"crs_across_three_reads", {"a,b\r", "\r", "\nc,d\n"}, "b,a\r\nd,c\r\n"},
    };
    // clang-format on
    for (const tool& t : item_tools) {
        for (const auto& c : cases) {
            work_folder folder;
            ASSERT_EQ(::mkfifo(folder.path_of("in.fifo").c_str(), 0644), 0);
            std::thread writer([&folder, &c] {
                int handle = open_fifo_once_read(folder.path_of("in.fifo"));
                if (handle < 0) return;
                for (const std::string& chunk : c.chunks) {
                    if (::write(handle, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
                    // Taken by one read, or the tool has gone and nothing takes it.
                    int waiting = 1;
                    for (int tries = 0; tries < 60000 && ::ioctl(handle, FIONREAD, &waiting) == 0 && waiting > 0;
                         ++tries)
                        ::usleep(1000);
                }
                ::close(handle);
            });
            run_result result = folder.run(t.program, words_for(t, "in.fifo", "out.csv"));
            writer.join();
            EXPECT_EQ(result.console, "") << where(t, c.name, result);
            EXPECT_EQ(result.status, 0) << where(t, c.name, result);
            EXPECT_EQ(visible(folder.read("out.csv")), visible(c.out)) << where(t, c.name, result);
        }
    }
}

TEST(faults, an_output_that_cannot_be_made_leaves_the_input_alone) {
    // clang-format off
    const struct {
        const char* name;
        const char* output;
        void (*prepare)(const work_folder&);
    } cases[] = {
        {"in_a_missing_folder", "nowhere/out.csv", [](const work_folder&) {}},
        {"a_directory", "out", [](const work_folder& f) { ASSERT_EQ(::mkdir(f.path_of("out").c_str(), 0755), 0); }},
        {"through_a_file", "in.csv/out.csv", [](const work_folder&) {}},
    };
    // clang-format on
    for (const tool& t : all_tools) {
        for (const auto& c : cases) {
            work_folder folder;
            folder.write("in.csv", two_lines);
            c.prepare(folder);
            run_result result = folder.run(t.program, words_for(t, "in.csv", c.output));
            EXPECT_EQ(result.console, t.before + shown(text::output_cannot_open, {c.output}))
                << where(t, c.name, result);
            EXPECT_EQ(result.status, 255) << where(t, c.name, result);
            EXPECT_EQ(folder.files(), (file_map{{"in.csv", two_lines}})) << where(t, c.name, result);
        }
    }
}

// The output would empty the input: refused before either file is opened,
// whichever of the two names is the other spelling.
TEST(faults, one_file_under_two_spellings_is_refused_with_the_input_unchanged) {
    // clang-format off
    const struct {
        const char* name;
        const char* first;
        const char* second;
        void (*prepare)(const work_folder&);
    } cases[] = {
        {"dot_slash", "./in.csv", "in.csv", nullptr},
        {"dot_slash_as_output", "in.csv", "./in.csv", nullptr},
        {"through_a_folder", "sub/../in.csv", "in.csv",
         [](const work_folder& f) { ASSERT_EQ(::mkdir(f.path_of("sub").c_str(), 0755), 0); }},
        {"the_full_path", "in.csv", "", nullptr},
        {"symbolic_link_as_output", "in.csv", "link.csv",
         [](const work_folder& f) { ASSERT_EQ(::symlink("in.csv", f.path_of("link.csv").c_str()), 0); }},
        {"symbolic_link_as_input", "link.csv", "in.csv",
         [](const work_folder& f) { ASSERT_EQ(::symlink("in.csv", f.path_of("link.csv").c_str()), 0); }},
        {"hard_link", "hard.csv", "in.csv",
         [](const work_folder& f) { ASSERT_EQ(::link(f.path_of("in.csv").c_str(), f.path_of("hard.csv").c_str()), 0); }},
        // Two refusals apply (no disk file, cannot be opened); the eql name comes first.
        {"a_folder_in_two_spellings", "sub", "./sub",
         [](const work_folder& f) { ASSERT_EQ(::mkdir(f.path_of("sub").c_str(), 0755), 0); }},
        {"a_fifo_given_twice", "in.fifo", "in.fifo",
         [](const work_folder& f) { ASSERT_EQ(::mkfifo(f.path_of("in.fifo").c_str(), 0644), 0); }},
    };
    // clang-format on
    for (const tool& t : all_tools) {
        for (const auto& c : cases) {
            work_folder folder;
            folder.write("in.csv", two_lines);
            if (c.prepare != nullptr) c.prepare(folder);
            std::string second = *c.second != '\0' ? c.second : folder.path_of("in.csv");
            file_map before = folder.files();
            run_result result = folder.run(t.program, words_for(t, c.first, second));
            EXPECT_EQ(result.console, t.before + text::eql_name) << where(t, c.name, result);
            EXPECT_EQ(result.status, 255) << where(t, c.name, result);
            EXPECT_EQ(folder.files(), before) << where(t, c.name, result) << "\n  the input is unchanged";
        }
    }
}

// Names reach the messages byte for byte as typed, and none is ever taken as
// a format or an option.
TEST(faults, names_reach_the_messages_as_typed) {
    // clang-format off
    const std::string names[] = {
        "%s%n%d%%.csv",               // would crash if it reached printf as a format
        "my file.csv",                // spaces
        "-in.csv",                    // a leading dash is no option
        "--help",
        "\x83\x66\x81\x5b\x83\x5e.csv",  // Shift_JIS, with a second byte below 0x80 (0x5b, 0x5e)
        "\x95\x5c.csv",                  // a Shift_JIS character whose second byte is a backslash
    };
    // clang-format on
    for (const tool& t : all_tools) {
        for (const std::string& name : names) {
            work_folder folder;
            folder.write("in.csv", two_lines);
            // Under Wine the word is typed as UTF-8 and reaches the tool as Shift_JIS.
            const std::string word = word_for(name);
            run_result missing = folder.run(t.program, words_for(t, word, "out.csv"));
            EXPECT_EQ(visible(missing.console), visible(t.before + shown(text::input_not_found, {name})))
                << where(t, name, missing);
            EXPECT_EQ(missing.status, 255) << where(t, name, missing);
            EXPECT_FALSE(folder.exists("out.csv")) << where(t, name, missing);

            std::string unmakeable = "nowhere/" + name;
            run_result refused = folder.run(t.program, words_for(t, "in.csv", word_for(unmakeable)));
            EXPECT_EQ(visible(refused.console), visible(t.before + shown(text::output_cannot_open, {unmakeable})))
                << where(t, name, refused);
            EXPECT_EQ(refused.status, 255) << where(t, name, refused);

            // The same names as real files are read and written by exactly that name.
            folder.write(word, two_lines);
            std::string output = word + ".out";
            run_result done = folder.run(t.program, words_for(t, word, output));
            EXPECT_EQ(done.status, 0) << where(t, name, done);
            EXPECT_TRUE(folder.exists(output)) << where(t, name, done);
            EXPECT_EQ(folder.read(word), two_lines) << where(t, name, done);
        }
    }
}

// A name may hold line feeds, which the Windows console writes as CR LF in
// blocks of 1024 bytes: one falls just past a block's end, one at its last
// byte. The name is longer than the console's buffer, so it is written at
// once, in a block of its own.
TEST(faults, a_name_of_lines_reaches_the_message_whole) {
    const std::string name = std::string(1023, 'x') + "\n" + std::string(1020, 'y') + "\n" + std::string(3000, 'z');
    for (const tool& t : all_tools) {
        work_folder folder;
        run_result result = folder.run(t.program, words_for(t, name, "out.csv"));
        EXPECT_TRUE(result.console == t.before + shown(text::input_not_found, {name}))
            << where(t, "a name of lines", result) << "\n  "
            << first_difference(result.console, t.before + shown(text::input_not_found, {name}));
        EXPECT_EQ(result.status, 255) << t.name;
        EXPECT_EQ(folder.files(), file_map{}) << t.name;
    }
}

TEST(faults, tabrix_names_the_input_as_typed_in_its_own_messages) {
    const std::string name = "%s %n-\x83\x66.csv";
    const std::string word = word_for(name);
    work_folder folder;
    folder.write(word, "a,1\r\nb,2\r\n");
    run_result sorted = folder.run(tabrix_program, {word, "out.csv", "1", "3"});
    EXPECT_EQ(visible(mask_times(sorted.console)),
              visible(banner + store_line() + shown(text::already_sorted, {name})));
    EXPECT_EQ(sorted.status, 255);

    ASSERT_EQ(::unlink(folder.path_of(word).c_str()), 0);
    ASSERT_EQ(::mkfifo(folder.path_of(word).c_str(), 0644), 0);
    run_result fifo = folder.run(tabrix_program, {word, "out.csv", "1", "3"});
    EXPECT_EQ(visible(fifo.console), visible(banner + shown(text::input_not_a_disk_file, {name})));
    EXPECT_EQ(fifo.status, 255);
}

namespace {

const std::string unsorted = "c,3\r\na,1\r\nb,2\r\n";

}  // namespace

// Between the passes the lines are known only by their offsets: an input that
// is no longer the file that was read is refused, and nothing is appended.
// Each change alters one of the two things compared: the file itself (same
// bytes, size and time), the size; or puts what is no file there.
TEST(faults, tabrix_refuses_an_input_changed_between_its_passes) {
    const std::string changed = banner + store_line() + record_count_line(3) + shown(text::input_changed, {"in.csv"});
    // clang-format off
    const struct {
        const char* name;
        std::string command;
    } cases[] = {
        {"only_the_file", "cp -p in.csv copy.csv && mv copy.csv in.csv"},
        {"only_the_size", "printf 'c,3\\r\\na,1\\r\\nb,2\\r\\n\\r\\n' > in.csv && touch -r copy.csv in.csv"},
        {"emptied", ": > in.csv"},
        {"a_directory_in_its_place", "rm in.csv && mkdir in.csv"},
    };
    // clang-format on
    for (const auto& c : cases) {
        work_folder folder;
        folder.write("in.csv", unsorted);
        folder.write("copy.csv", unsorted);
        // copy.csv keeps the input's time, for the changes that must not alter it.
        struct stat input_status {};
        ASSERT_EQ(::stat(folder.path_of("in.csv").c_str(), &input_status), 0);
        const timespec times[2] = {input_status.st_atim, input_status.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.path_of("copy.csv").c_str(), times, 0), 0);
        run_result result =
            run_with_seam(folder, "TABRIX_SEAM_BETWEEN_PASSES", c.command, {"in.csv", "out.csv", "1", "3"});
        EXPECT_EQ(visible(mask_times(result.console)), visible(changed)) << c.name << "\n  " << result.command;
        EXPECT_EQ(result.status, 255) << c.name;
        EXPECT_EQ(result.errors, "") << c.name;
        EXPECT_EQ(folder.read("out.csv"), "") << c.name << ": nothing is appended";
    }
}

// Times and links are hints, the bytes the proof: a change between the passes
// that leaves every byte as it was is no change, and the run sorts.
TEST(faults, tabrix_sorts_an_input_whose_bytes_stayed_as_read) {
    const char* const commands[] = {
        "touch -d '2001-02-03 04:05:06' in.csv",
        "touch -a in.csv",
        "chmod 600 in.csv",
        "ln in.csv link.csv",
    };
    for (const char* command : commands) {
        work_folder folder;
        folder.write("in.csv", unsorted);
        run_result result =
            run_with_seam(folder, "TABRIX_SEAM_BETWEEN_PASSES", command, {"in.csv", "out.csv", "1", "3"});
        EXPECT_EQ(mask_times(result.console), sorted_console(3)) << command << "\n  " << result.command;
        EXPECT_EQ(result.status, 0) << command;
        EXPECT_EQ(folder.read("out.csv"), "a,1\r\nb,2\r\nc,3\r\n") << command;
        EXPECT_EQ(folder.read("in.csv"), unsorted) << command;
    }
}

TEST(faults, tabrix_sorts_when_nothing_changes_between_its_passes) {
    work_folder folder;
    folder.write("in.csv", unsorted);
    run_result result =
        run_with_seam(folder, "TABRIX_SEAM_BETWEEN_PASSES", "cat in.csv > seen.csv", {"in.csv", "out.csv", "1", "3"});
    EXPECT_EQ(mask_times(result.console), sorted_console(3));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(folder.read("seen.csv"), unsorted) << "the seam ran between the passes";
    EXPECT_EQ(folder.read("out.csv"), "a,1\r\nb,2\r\nc,3\r\n");
}

// Emptied after the output pass has checked it: the lines are gone from under
// the reader, which stops rather than write what is not there.
TEST(faults, tabrix_stops_when_its_input_is_cut_during_the_output_pass) {
    work_folder folder;
    std::string input;
    for (int n = 5000; n >= 1; --n) input += std::to_string(n) + ",line\r\n";
    folder.write("in.csv", input);
    run_result result =
        run_with_seam(folder, "TABRIX_SEAM_APPEND_OPENED", ": > in.csv", {"in.csv", "out.csv", "1", "5"});
    EXPECT_EQ(visible(mask_times(result.console)),
              visible(banner + store_line() + record_count_line(5000) + shown(text::input_changed, {"in.csv"})))
        << result.command;
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(folder.read("out.csv"), "");
}

// Under an address-space limit smaller than the input, the input cannot be
// mapped: tabrix reads it instead, and sorts it all the same.
// In reverse order every line read back lies before the bytes last read; in
// nearly the right order the next line mostly lies in them, further in.
TEST(faults, tabrix_sorts_a_file_larger_than_its_address_space_limit) {
    if (programs_have_address_sanitizer) GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer";
    SKIP_FOR_WINDOWS("an address-space limit stops Wine from starting");
    const int lines = 20000;
    const std::string filler(1500, 'f');
    auto line = [&](int n) { return std::to_string(100000 + n) + "," + filler + "\r\n"; };
    std::string reversed, nearly_in_order, output;
    for (int n = lines; n >= 1; --n) reversed += line(n);
    nearly_in_order = line(2) + line(1);
    for (int n = 3; n <= lines; ++n) nearly_in_order += line(n);
    for (int n = 1; n <= lines; ++n) output += line(n);
    const unsigned long long limit = 24ull << 20;
    ASSERT_LT(limit, output.size());
    for (const auto& [name, input] : {std::pair{"reversed", reversed}, std::pair{"nearly_in_order", nearly_in_order}}) {
        work_folder folder;
        folder.write("in.csv", input);
        run_result result = folder.run(tabrix_program, {"in.csv", "out.csv", "1", "6"}, {limit});
        EXPECT_EQ(mask_times(result.console), sorted_console(lines)) << name;
        EXPECT_EQ(result.status, 0) << name;
        EXPECT_TRUE(folder.read("out.csv") == output) << name << ": the output holds every line in key order";
    }
}

// Started with standard input and output closed, a tool would be handed their
// numbers for its files, and a message to standard output would land in the
// output file. A message longer than the console's buffer is written at once,
// while the output is open: it must go nowhere rather than into the file.
TEST(faults, a_console_closed_at_start_never_writes_into_a_file) {
    SKIP_FOR_WINDOWS("Wine gives a program started with standard output closed a socket of its own instead");
    // Refused on reading, with a name that makes the message longer than 4096 bytes.
    std::string unreadable = "/proc/self/";
    while (unreadable.size() < 4080) unreadable += "./";
    unreadable += "mem";
    for (const tool& t : item_tools) {
        work_folder folder;
        run_result result =
            folder.run("/bin/sh", {"-c", "exec \"$0\" \"$1\" out.csv 1 2 <&- >&-", t.program, unreadable});
        EXPECT_EQ(result.status, 255) << where(t, "closed console", result);
        EXPECT_EQ(visible(folder.read("out.csv")), "") << where(t, "closed console", result);
    }
    work_folder folder;
    folder.write("in.csv", two_lines);
    run_result sorted = folder.run("/bin/sh", {"-c", "exec \"$0\" in.csv out.csv 1 6 <&- >&-", tabrix_program});
    EXPECT_EQ(sorted.status, 0) << sorted.command;
    EXPECT_EQ(visible(folder.read("out.csv")), visible("a,1\r\nb,2\r\n")) << sorted.command;
}
