// The Windows builds under Wine, on what only Windows names can say: device
// names, which are no disk files, and the many spellings of one file (letter
// case, short names, either slash, . and .., a trailing dot, the full path,
// a hard link), each of which would empty the input if taken for another
// file. Each test keeps to one drive: Wine takes the volume serial number
// from the drive letter, so one file through C: and Z: looks like two.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "terminal_run.h"
#include "work_folder.h"

namespace {

const std::string two_lines = "b,2\r\na,1\r\n";

const tool tabrix_tool = {"tabrix", tabrix_program, {"1", "1"}, banner};
const tool swap_tool = {"tabmix-swap", tabmix_swap_program, {"1", "2"}, ""};
const tool move_tool = {"tabmix-move", tabmix_move_program, {"2", "1"}, ""};
const tool all_tools[] = {tabrix_tool, swap_tool, move_tool};

// The folder's path as a Windows program sees it: through the Z: drive.
std::string windows_path(const work_folder& folder, const std::string& name) {
    std::string path = "Z:" + folder.path() + "/" + name;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

}  // namespace

TEST(windows_names, one_file_under_two_spellings_is_refused_with_the_input_unchanged) {
    if (!windows_only_case()) GTEST_SKIP() << "Windows spellings of a name";
    const struct {
        const char* name;
        const char* first;
        const char* second;  // empty: the input's full Windows path
    } cases[] = {
        {"upper_case_input", "IN.CSV", "in.csv"},
        {"mixed_case_output", "in.csv", "In.Csv"},
        {"dot_backslash", ".\\in.csv", "in.csv"},
        {"forward_slash_and_backslash", "sub\\..\\in.csv", "sub/../in.csv"},
        {"through_a_folder", "in.csv", "sub\\..\\IN.csv"},
        {"a_trailing_dot", "in.csv.", "in.csv"},
        {"a_trailing_blank", "in.csv", "in.csv "},
        {"the_full_path", "in.csv", ""},
        {"a_hard_link", "hard.csv", "in.csv"},
        // Wine's short name of "longer name.csv", a hash of the long name.
        {"the_short_name", "longer name.csv", "LONG~BTD.CSV"},
        {"the_short_name_as_input", "long~btd.csv", "longer name.csv"},
    };
    for (const tool& t : all_tools) {
        for (const auto& c : cases) {
            work_folder folder;
            folder.write("in.csv", two_lines);
            folder.write("longer name.csv", two_lines);
            ASSERT_EQ(::mkdir(folder.path_of("sub").c_str(), 0755), 0);
            ASSERT_EQ(::link(folder.path_of("in.csv").c_str(), folder.path_of("hard.csv").c_str()), 0);
            std::string second = *c.second != '\0' ? c.second : windows_path(folder, "in.csv");
            file_map before = folder.files();
            run_result result = folder.run(t.program, words_for(t, c.first, second));
            EXPECT_EQ(visible(result.console), visible(t.before + text::eql_name)) << where(t, c.name, result);
            EXPECT_EQ(result.status, 255) << where(t, c.name, result);
            EXPECT_EQ(folder.files(), before) << where(t, c.name, result) << "\n  the input is unchanged";
        }
    }
}

TEST(windows_names, a_short_name_reaches_the_file) {
    if (!windows_only_case()) GTEST_SKIP() << "Windows spellings of a name";
    for (const tool& t : all_tools) {
        work_folder folder;
        folder.write("longer name.csv", two_lines);
        run_result result = folder.run(t.program, words_for(t, "LONG~BTD.CSV", "out.csv"));
        EXPECT_EQ(result.status, 0) << where(t, "short name", result);
        EXPECT_EQ(folder.read("out.csv"), t.program == tabrix_program ? "a,1\r\nb,2\r\n" : "2,b\r\n1,a\r\n")
            << where(t, "short name", result);
    }
}

// NUL is the null device with any extension and any folder in front: tabrix
// refuses it as no disk file before making the output; the item tools read it
// as an empty input, as the Linux build reads /dev/null. AUX and COM1 are a
// serial port under Wine: no test opens them.
TEST(windows_names, the_null_device_is_no_disk_file) {
    if (!windows_only_case()) GTEST_SKIP() << "Windows device names";
    const char* const devices[] = {"NUL", "nul.csv", "sub\\NUL.csv", "sub/nul", "Nul.txt"};
    for (const tool& t : all_tools) {
        for (const char* device : devices) {
            work_folder folder;
            ASSERT_EQ(::mkdir(folder.path_of("sub").c_str(), 0755), 0);
            run_result result = folder.run(t.program, words_for(t, device, "out.csv"));
            if (t.program == tabrix_program) {
                EXPECT_EQ(visible(result.console), visible(banner + shown(text::input_not_a_disk_file, {device})))
                    << where(t, device, result);
                EXPECT_EQ(result.status, 255) << where(t, device, result);
                EXPECT_EQ(folder.files(), file_map{}) << where(t, device, result);
            } else {
                EXPECT_EQ(visible(result.console), "") << where(t, device, result);
                EXPECT_EQ(result.status, 0) << where(t, device, result);
                EXPECT_EQ(folder.files(), (file_map{{"out.csv", ""}})) << where(t, device, result);
            }
        }
    }
}

TEST(windows_names, an_output_to_the_null_device_makes_no_file) {
    if (!windows_only_case()) GTEST_SKIP() << "Windows device names";
    const char* const devices[] = {"NUL", "nul.csv", "sub\\NUL.csv"};
    for (const tool& t : all_tools) {
        for (const char* device : devices) {
            work_folder folder;
            ASSERT_EQ(::mkdir(folder.path_of("sub").c_str(), 0755), 0);
            folder.write("in.csv", two_lines);
            run_result result = folder.run(t.program, words_for(t, "in.csv", device));
            std::string console = t.program == tabrix_program ? sorted_console(2) : "";
            EXPECT_EQ(visible(mask_times(result.console)), visible(console)) << where(t, device, result);
            EXPECT_EQ(result.status, 0) << where(t, device, result);
            EXPECT_EQ(folder.files(), (file_map{{"in.csv", two_lines}})) << where(t, device, result);
        }
    }
}

// CON is the console: every tool writes its lines there, among tabrix's own
// messages. Only a run on a terminal has a console under Wine.
TEST(windows_names, the_console_named_as_output_takes_the_lines) {
    if (!windows_only_case()) GTEST_SKIP() << "Windows device names";
    for (const tool& t : all_tools) {
        work_folder folder;
        folder.write("in.csv", two_lines);
        terminal_result result = run_on_terminal(folder, t.program, words_for(t, "in.csv", "CON"), "");
        std::string lines = t.program == tabrix_program ? "a,1\nb,2\n" : "2,b\n1,a\n";
        std::string console = t.program == tabrix_program
                                  ? banner + store_line() + record_count_line(2) + lines + records_sorted_line(2)
                                  : lines;
        EXPECT_EQ(visible(mask_times(drawn_text(result.console))), visible(drawn_text(console)))
            << t.name << ", as drawn: " << visible(result.console);
        EXPECT_EQ(result.status, 0) << t.name;
        EXPECT_EQ(folder.files(), (file_map{{"in.csv", two_lines}})) << t.name;
    }
}

namespace {

// Characters that code page 932 lacks, typed in UTF-8 as Wine takes words.
const std::string e_acute = "\xc3\xa9";          // U+00E9, which Windows would hand over as e
const std::string e_grave = "\xc3\xa8";          // U+00E8, likewise e
const std::string i_acute = "\xc3\xad";          // U+00ED, likewise i
const std::string yen_sign = "\xc2\xa5";         // U+00A5, likewise the backslash 0x5C
const std::string superscript_one = "\xc2\xb9";  // U+00B9, likewise 1
const std::string superscript_two = "\xc2\xb2";  // U+00B2, likewise 2
const std::string a_umlaut = "\xc3\x84";         // U+00C4, likewise A

}  // namespace

// Windows converts a word to the code page with look-alikes, so a name would
// reach another file than the one typed, or a path never typed. Such a word
// is refused as the file it names, shown with '?' where the code page has no
// character, before any file is opened for writing; the eql-name check never
// takes two such words for one file.
TEST(windows_names, a_name_the_code_page_cannot_hold_is_refused_as_that_file) {
    if (!windows_only_case()) GTEST_SKIP() << "Windows command words";
    const std::string kept = "old\r\n";
    const struct {
        const char* name;
        std::string input;
        std::string output;
        const char* message;
        std::string shown_name;
    } cases[] = {
        {"an_accented_input_beside_its_look_alike", "caf" + e_acute + ".csv", "out.csv", text::input_not_found,
         "caf?.csv"},
        {"an_accented_output_beside_its_look_alike", "in.csv", "caf" + e_acute + ".csv", text::output_cannot_open,
         "caf?.csv"},
        {"a_yen_sign_as_a_folder_step", "in.csv", "x" + yen_sign + "out.csv", text::output_cannot_open, "x?out.csv"},
        {"a_yen_sign_path_prefix", "in.csv", yen_sign + yen_sign + "?" + yen_sign + "Z:out.csv",
         text::output_cannot_open, "????Z:out.csv"},
        {"an_accented_name_that_is_another_file", "in.csv", i_acute + "n.csv", text::output_cannot_open, "?n.csv"},
        {"two_names_that_convert_alike", "caf" + e_acute + ".csv", "caf" + e_grave + ".csv", text::input_not_found,
         "caf?.csv"},
        {"one_name_twice", "caf" + e_acute + ".csv", "caf" + e_acute + ".csv", text::input_not_found, "caf?.csv"},
        // Each character converts on its own: the kanji stays, in Shift_JIS.
        {"an_accent_after_a_kanji", word_for("\x95\x5c") + e_acute + ".csv", "out.csv", text::input_not_found,
         "\x95\x5c?.csv"},
    };
    for (const tool& t : all_tools) {
        for (const auto& c : cases) {
            work_folder folder;
            folder.write("in.csv", two_lines);
            folder.write("cafe.csv", kept);
            folder.write("out.csv", kept);
            ASSERT_EQ(::mkdir(folder.path_of("x").c_str(), 0755), 0);
            file_map before = folder.files();
            run_result result = folder.run(t.program, words_for(t, c.input, c.output));
            EXPECT_EQ(visible(result.console), visible(t.before + shown(c.message, {c.shown_name})))
                << where(t, c.name, result);
            EXPECT_EQ(result.status, 255) << where(t, c.name, result);
            EXPECT_EQ(folder.files(), before) << where(t, c.name, result) << "\n  no file is touched";
        }
    }
}

// With the ANSI code page UTF-8 (65001) every character converts but a lone
// surrogate, which has no bytes: a word holding one was not typed as it reads,
// and is refused as the file it names, shown with U+FFFD in its place, before
// any file is made; the eql-name check never takes two such words for one
// file. Wine gives a language without an ANSI code page of its own, such as
// Hindi, UTF-8; a helper of the Windows build hands over the lone surrogate,
// which no Unix shell can.
TEST(windows_names, a_lone_surrogate_is_inexact_under_the_utf8_code_page) {
    if (!windows_only_case()) GTEST_SKIP() << "Windows command words";
    const std::string replacement = "\xef\xbf\xbd";  // U+FFFD in UTF-8
    const struct {
        const char* name;
        const char* input;  // each '|' becomes a lone surrogate
        const char* output;
        const char* message;
        std::string shown_name;
    } cases[] = {
        {"an_output_name", "in.csv", "out|.csv", text::output_cannot_open, "out" + replacement + ".csv"},
        {"one_name_twice", "in|.csv", "in|.csv", text::input_not_found, "in" + replacement + ".csv"},
    };
    for (const tool& t : all_tools) {
        for (const auto& c : cases) {
            work_folder folder;
            folder.write("in.csv", two_lines);
            const file_map before = folder.files();
            std::string run = "LANG=hi_IN.UTF-8 LC_ALL=hi_IN.UTF-8 exec";
            for (const std::string& word : windows_launcher()) run += " '" + word + "'";
            run += " '" + windows_helper("start-with-lone-surrogates.exe") + "' '" +
                   windows_helper(t.name + std::string(".exe")) + "'";
            for (const std::string& word : words_for(t, c.input, c.output)) run += " '" + word + "'";
            run_result result = folder.run("/bin/sh", {"-c", run});
            EXPECT_EQ(visible(result.console), visible(t.before + shown(c.message, {c.shown_name})))
                << where(t, c.name, result);
            EXPECT_EQ(result.status, 255) << where(t, c.name, result);
            EXPECT_EQ(folder.files(), before) << where(t, c.name, result) << "\n  no file is touched";
        }
    }
}

// A digit's look-alike is no digit: a number word is refused with its
// number's message, at the point where the tool reads it, after the output
// is made.
TEST(windows_names, a_number_word_the_code_page_cannot_hold_is_no_number) {
    if (!windows_only_case()) GTEST_SKIP() << "Windows command words";
    const struct {
        const char* name;
        const char* program;
        std::vector<std::string> numbers;
        std::string console;
        int status;
        std::string output;
    } cases[] = {
        {"tabrix_key_position", tabrix_program, {superscript_one, "1"}, banner + text::bad_key_position, 255, ""},
        {"tabrix_key_length", tabrix_program, {"1", superscript_two}, banner + text::bad_key_length, 255, ""},
        // A letter's look-alike is no letter: the order stays ascending, as for any other.
        {"tabrix_order_letter",
         tabrix_program,
         {"1", "1", a_umlaut},
         banner + text::bad_order_letter + store_line() + record_count_line(2) + records_sorted_line(2),
         0,
         "a,1\r\nb,2\r\n"},
        {"swap_first_item", tabmix_swap_program, {superscript_one, "2"}, text::bad_item_number, 255, ""},
        {"swap_second_item", tabmix_swap_program, {"1", superscript_two}, text::bad_item_number, 255, ""},
        {"move_old_position", tabmix_move_program, {superscript_two, "1"}, text::bad_item_number, 255, ""},
        {"move_new_position", tabmix_move_program, {"2", superscript_one}, text::bad_item_number, 255, ""},
    };
    for (const auto& c : cases) {
        work_folder folder;
        std::vector<std::string> words = {"in.csv", "out.csv"};
        words.insert(words.end(), c.numbers.begin(), c.numbers.end());
        expect_run(folder, c.program, words, {{"in.csv", two_lines}}, c.console, c.status,
                   {{"in.csv", two_lines}, {"out.csv", c.output}}, c.name);
    }
}

// Shift_JIS names reach their files as they always did: characters whose
// second byte is a backslash (0x5C) or a bar (0x7C), the full-width
// backslash and space, and a folder whose name ends in such a byte.
TEST(windows_names, shift_jis_names_reach_their_files) {
    if (!windows_only_case()) GTEST_SKIP() << "Windows command words";
    // clang-format off
    const char* const names[] = {
        "\x95\x5c.csv",          // a kanji, second byte 0x5C
        "\x83\x5c.csv",          // a katakana, second byte 0x5C
        "\x94\x5c.csv",          // another kanji, second byte 0x5C
        "\x83\x7c.csv",          // a katakana, second byte 0x7C
        "\x81\x5f.csv",          // the full-width backslash
        "a\x81\x40\x62.csv",     // the full-width space (then b), no word break
        "\x95\x5c\\\x83\x5c.csv",  // in a folder whose name ends in 0x5C
    };
    // clang-format on
    for (const tool& t : all_tools) {
        for (const char* name : names) {
            work_folder folder;
            ASSERT_EQ(::mkdir(folder.path_of(word_for("\x95\x5c")).c_str(), 0755), 0);
            std::string input = word_for(name);
            std::string output = word_for(std::string(name) + ".out");
            std::string on_linux = input, output_on_linux = output;
            for (std::string* path : {&on_linux, &output_on_linux})
                for (char& c : *path)
                    if (c == '\\') c = '/';
            folder.write(on_linux, two_lines);
            run_result result = folder.run(t.program, words_for(t, input, output));
            std::string console = t.program == tabrix_program ? sorted_console(2) : "";
            EXPECT_EQ(visible(mask_times(result.console)), visible(console)) << where(t, name, result);
            EXPECT_EQ(result.status, 0) << where(t, name, result);
            EXPECT_EQ(folder.files(),
                      (file_map{{on_linux, two_lines},
                                {output_on_linux, t.program == tabrix_program ? "a,1\r\nb,2\r\n" : "2,b\r\n1,a\r\n"}}))
                << where(t, name, result);

            run_result same = folder.run(t.program, words_for(t, input, input));
            EXPECT_EQ(visible(same.console), visible(t.before + text::eql_name)) << where(t, name, same);
            EXPECT_EQ(same.status, 255) << where(t, name, same);
        }
    }
}

// The words are the runtime's split of the command line: blanks, quotes and
// backslashes reach the tools as typed, which Wine's quoting of each word
// carries through.
TEST(windows_names, words_are_split_as_the_runtime_splits_them) {
    if (!windows_only_case()) GTEST_SKIP() << "Windows command words";
    const std::string names[] = {"", "a b.csv", "a\tb.csv", "say \"hi\".csv", "c\\\"d.csv", "e\\\\\"f", "g\\", "h\\\\"};
    for (const tool& t : all_tools) {
        for (const std::string& name : names) {
            work_folder folder;
            folder.write("in.csv", two_lines);
            run_result result = folder.run(t.program, words_for(t, name, "out.csv"));
            EXPECT_EQ(visible(result.console), visible(t.before + shown(text::input_not_found, {name})))
                << where(t, name, result);
            EXPECT_EQ(result.status, 255) << where(t, name, result);
            EXPECT_EQ(folder.files(), (file_map{{"in.csv", two_lines}})) << where(t, name, result);
        }
    }
}
