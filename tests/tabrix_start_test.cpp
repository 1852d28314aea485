// tabrix's command line and start-up, run for real in a fresh folder: the
// console bytes, the exit status and every file afterwards.
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "terminal_run.h"

namespace {

// Runs the built tools as real processes and compares what they print, their exit status and the
// files they leave with fixed expectations. Most tests are tables of start_case rows that
// expect_start plays one by one, each in a work_folder of its own, so no row sees another's files.
// The tests of language and character set go through folder.run for redirected output and
// run_on_terminal for a pseudo-terminal. They choose the locale by changing this process's
// environment, which the started tool inherits. That environment is shared by the whole test
// program, so it has to be put back afterwards, by hand in one test and by language_settings in
// the others.
struct start_case {
    const char* name;
    std::vector<std::string> words;
    // The files laid down before the run. A row whose given and after are the same map says that
    // the run must leave the folder untouched.
    file_map given;
    std::string console;
    int status;
    // The files expected after the run. An output that must not be created is simply absent here,
    // while one that was opened but never filled is listed with empty contents.
    file_map after;
};

// The folder is local to the call, so an out.csv written for one row cannot pass as the result of
// the next.
void expect_start(const start_case& c) {
    work_folder folder;
    expect_run(folder, tabrix_program, c.words, c.given, c.console, c.status, c.after, c.name);
}

// The lines stand in descending order on purpose: an ascending sort on the first item must swap
// them, so a plain copy of the input cannot pass for a sorted output.
const std::string two_lines = "b,2\r\na,1\r\n";

// 600 bytes, in folders so that no part is longer than a name can be.
const std::string long_name = std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(198, 'c');

}  // namespace

// The rows fix the order of the checks: number of words, equal names, opening the input, opening
// the output, key position, key length. With both key words bad ("x", "y") only the position is
// reported, and equal names win over bad key words. A key word with a character that is not a
// digit ("+5", "5a", "-1") gets the "bad" message. Digits out of range, and the empty word, get
// the "out of range" one.
TEST(tabrix_start, refusals_and_their_file_effects) {
    const file_map in_only = {{"in.csv", two_lines}};
    const file_map in_and_old = {{"in.csv", two_lines}, {"out.csv", "old\r\n"}};
    // The key words are checked after the output is opened, so refusing them still leaves an empty
    // out.csv. In key_position_with_a_sign the folder starts with "old\r\n" in it and ends with
    // "", whereas the refusals before that point keep the old contents.
    const file_map in_and_empty = {{"in.csv", two_lines}, {"out.csv", ""}};
    // clang-format off
    const start_case cases[] = {
        {"no_words_prints_only_the_usage", {}, in_only, text::sort_usage, 0, in_only},
        {"one_word_needs_key_words", {"in.csv"}, in_only, banner + text::need_key_words, 255, in_only},
        {"two_words_need_key_words", {"in.csv", "out.csv"}, in_and_old, banner + text::need_key_words, 255,
         in_and_old},
        {"three_words_need_key_words", {"in.csv", "out.csv", "1"}, in_and_old,
         banner + text::need_key_words, 255, in_and_old},
        {"equal_names_are_refused", {"in.csv", "in.csv", "1", "1"}, in_only, banner + text::eql_name, 255,
         in_only},
        {"equal_names_are_refused_before_key_words", {"in.csv", "in.csv", "x", "y"}, in_only,
         banner + text::eql_name, 255, in_only},
        {"missing_input_creates_no_output", {"missing.csv", "out.csv", "1", "1"}, {},
         banner + shown(text::input_not_found, {"missing.csv"}), 255, {}},
        {"missing_input_leaves_the_output_alone", {"missing.csv", "out.csv", "1", "1"}, {{"out.csv", "old\r\n"}},
         banner + shown(text::input_not_found, {"missing.csv"}), 255, {{"out.csv", "old\r\n"}}},
        {"input_through_a_file_is_not_found", {"in.csv/x", "out.csv", "1", "1"}, in_only,
         banner + shown(text::input_not_found, {"in.csv/x"}), 255, in_only},
        {"output_in_a_missing_folder", {"in.csv", "nowhere/out.csv", "1", "1"}, in_only,
         banner + shown(text::output_cannot_open, {"nowhere/out.csv"}), 255, in_only},
        // Equal words are refused without looking for the file.
        {"equal_names_of_a_missing_file", {"gone.csv", "gone.csv", "1", "1"}, {}, banner + text::eql_name, 255, {}},
        // Longer than the console's first buffer for a formatted message.
        {"a_600_byte_name_reaches_the_message_whole", {long_name, "out.csv", "1", "1"}, {},
         banner + shown(text::input_not_found, {long_name}), 255, {}},
        {"names_with_percent_reach_the_message_as_typed", {"%s%d.csv", "out.csv", "1", "1"}, {},
         banner + "  I/F=>%s%d.csv not found ", 255, {}},
        {"key_position_with_a_sign", {"in.csv", "out.csv", "+5", "1"}, in_and_old, banner + text::bad_key_position,
         255, in_and_empty},
        {"key_position_with_a_letter", {"in.csv", "out.csv", "5a", "1"}, in_only, banner + text::bad_key_position,
         255, in_and_empty},
        {"key_position_negative", {"in.csv", "out.csv", "-1", "1"}, in_only, banner + text::bad_key_position, 255,
         in_and_empty},
        {"key_position_zero", {"in.csv", "out.csv", "0", "1"}, in_only, banner + text::key_position_out_of_range, 255,
         in_and_empty},
        {"key_position_1001", {"in.csv", "out.csv", "1001", "1"}, in_only, banner + text::key_position_out_of_range, 255,
         in_and_empty},
        {"key_position_empty", {"in.csv", "out.csv", "", "1"}, in_only, banner + text::key_position_out_of_range, 255,
         in_and_empty},
        {"key_position_of_many_digits", {"in.csv", "out.csv", "100000000000", "1"}, in_only,
         banner + text::key_position_out_of_range, 255, in_and_empty},
        // 2^32 + 1: wrapped to 32 bits it would be the valid position 1.
        {"key_position_wrapping_past_32_bits", {"in.csv", "out.csv", "4294967297", "1"}, in_only,
         banner + text::key_position_out_of_range, 255, in_and_empty},
        {"key_position_past_every_integer", {"in.csv", "out.csv", "99999999999999999999999999", "1"}, in_only,
         banner + text::key_position_out_of_range, 255, in_and_empty},
        {"key_length_with_a_letter", {"in.csv", "out.csv", "1", "5x"}, in_only, banner + text::bad_key_length, 255,
         in_and_empty},
        {"key_length_zero", {"in.csv", "out.csv", "1", "0"}, in_only, banner + text::key_length_out_of_range, 255,
         in_and_empty},
        {"key_length_double_zero", {"in.csv", "out.csv", "1", "00"}, in_only, banner + text::key_length_out_of_range, 255,
         in_and_empty},
        {"key_length_51", {"in.csv", "out.csv", "1", "51"}, in_only, banner + text::key_length_out_of_range, 255,
         in_and_empty},
        {"key_length_wrapping_past_32_bits", {"in.csv", "out.csv", "1", "4294967297"}, in_only,
         banner + text::key_length_out_of_range, 255, in_and_empty},
        {"key_length_of_many_digits", {"in.csv", "out.csv", "1", "000000000000000000050000"}, in_only,
         banner + text::key_length_out_of_range, 255, in_and_empty},
        {"key_length_empty", {"in.csv", "out.csv", "1", ""}, in_only, banner + text::key_length_out_of_range, 255,
         in_and_empty},
        {"only_the_key_position_is_reported_when_both_are_bad", {"in.csv", "out.csv", "x", "y"}, in_only,
         banner + text::bad_key_position, 255, in_and_empty},
    };
    // clang-format on
    for (const start_case& c : cases) expect_start(c);
}

TEST(tabrix_start, accepted_key_words_and_order_letters) {
    // Each of these two texts is the input of some rows and the expected output of others. In
    // every row that sorts them the output is the reverse of the input, so a sort in the wrong
    // direction shows.
    const std::string ascending = "a,1\r\nb,2\r\n";
    const std::string descending = "b,2\r\na,1\r\n";
    // For the key position "007" the seventh items are g and a, so the second line must come
    // first. Sorting by the first item instead would leave the lines as they are, and the row
    // would fail.
    const std::string wide = "a,b,c,d,e,f,g\r\ng,f,e,d,c,b,a\r\n";
    const std::string wide_sorted = "g,f,e,d,c,b,a\r\na,b,c,d,e,f,g\r\n";
    // The console of a successful run without its banner, so that the rows can put the warning
    // about the order letter between the two: banner, warning, then the rest.
    const std::string done = sorted_console(2).substr(banner.size());
    // clang-format off
    const start_case cases[] = {
        {"four_words_sort_ascending", {"in.csv", "out.csv", "1", "1"}, {{"in.csv", descending}}, banner + done, 0,
         {{"in.csv", descending}, {"out.csv", ascending}}},
        {"upper_d_sorts_descending", {"in.csv", "out.csv", "1", "1", "D"}, {{"in.csv", ascending}}, banner + done, 0,
         {{"in.csv", ascending}, {"out.csv", descending}}},
        {"lower_d_sorts_descending", {"in.csv", "out.csv", "1", "1", "d"}, {{"in.csv", ascending}}, banner + done, 0,
         {{"in.csv", ascending}, {"out.csv", descending}}},
        {"only_the_first_letter_counts", {"in.csv", "out.csv", "1", "1", "down"}, {{"in.csv", ascending}},
         banner + done, 0, {{"in.csv", ascending}, {"out.csv", descending}}},
        {"upper_a_sorts_ascending", {"in.csv", "out.csv", "1", "1", "A"}, {{"in.csv", descending}}, banner + done, 0,
         {{"in.csv", descending}, {"out.csv", ascending}}},
        {"lower_a_sorts_ascending", {"in.csv", "out.csv", "1", "1", "asc"}, {{"in.csv", descending}}, banner + done,
         0, {{"in.csv", descending}, {"out.csv", ascending}}},
        {"other_letter_warns_and_sorts_ascending", {"in.csv", "out.csv", "1", "1", "x"}, {{"in.csv", descending}},
         banner + text::bad_order_letter + done, 0, {{"in.csv", descending}, {"out.csv", ascending}}},
        {"empty_letter_warns_and_sorts_ascending", {"in.csv", "out.csv", "1", "1", ""}, {{"in.csv", descending}},
         banner + text::bad_order_letter + done, 0, {{"in.csv", descending}, {"out.csv", ascending}}},
        {"words_after_the_fifth_change_nothing", {"in.csv", "out.csv", "1", "1", "d", "x", "9"},
         {{"in.csv", ascending}}, banner + done, 0, {{"in.csv", ascending}, {"out.csv", descending}}},
        {"leading_zeros_are_accepted", {"in.csv", "out.csv", "007", "050"}, {{"in.csv", wide}}, banner + done, 0,
         {{"in.csv", wide}, {"out.csv", wide_sorted}}},
        {"key_position_1000_is_accepted", {"in.csv", "out.csv", "1000", "1"}, {{"in.csv", ascending}},
         banner + store_line() + shown(text::too_few_items, {"1"}), 255, {{"in.csv", ascending}, {"out.csv", ""}}},
        {"existing_output_is_replaced", {"in.csv", "out.csv", "1", "1"},
         {{"in.csv", descending}, {"out.csv", "a much longer old file\r\nof two lines\r\n"}}, banner + done, 0,
         {{"in.csv", descending}, {"out.csv", ascending}}},
    };
    // clang-format on
    for (const start_case& c : cases) expect_start(c);
}

// Opening a FIFO for reading normally waits until someone opens it for writing, and nobody does
// here. The tool therefore has to refuse it without such a wait, or the run would not come to its
// end.
TEST(tabrix_start, an_input_that_is_not_a_disk_file_is_refused_before_the_output) {
    // clang-format off
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. An ASSERT that
        // fails inside one returns from the lambda only, so the loop below still runs the tool and
        // reports its own mismatches too.
        void (*prepare)(const work_folder&);
    } cases[] = {
        {"fifo", [](const work_folder& f) { ASSERT_EQ(::mkfifo(f.path_of("in.csv").c_str(), 0644), 0); }},
        {"directory", [](const work_folder& f) { ASSERT_EQ(::mkdir(f.path_of("in.csv").c_str(), 0755), 0); }},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Both cases make something called in.csv, so in a shared folder mkdir would fail on the
        // FIFO left by the first.
        work_folder folder;
        c.prepare(folder);
        run_result result = folder.run(tabrix_program, {"in.csv", "out.csv", "1", "1"});
        EXPECT_EQ(result.console, banner + shown(text::input_not_a_disk_file, {"in.csv"})) << c.name;
        EXPECT_EQ(result.status, 255) << c.name;
        // The absent out.csv is what proves the order: the input is refused before the output is
        // opened, unlike the refusals of key words, which leave an empty one.
        EXPECT_FALSE(folder.exists("out.csv")) << c.name;
    }
}

TEST(tabrix_start, a_read_error_on_the_input_stops_the_run) {
    // No disk file of Linux fails its reads without a fault of the medium;
    // this file of /proc is not a disk file there, refused at the open (see
    // hostile_files), and the item tools' and the line reader's tests read it.
    if (!testing_windows_programs()) GTEST_SKIP() << "a read error needs a file of /proc, which is not a disk file";
    work_folder folder;
    // Reading a process's own memory at offset 0 is always refused; under
    // Wine, a Windows program sees it as a disk file.
    run_result result = folder.run(tabrix_program, {"/proc/self/mem", "out.csv", "1", "1"});
    // Only the actual console is masked, so the texts on the expected side must already be in the
    // form that mask_times leaves. The store line before the error shows that the input was opened
    // and the run had begun to read it.
    EXPECT_EQ(mask_times(result.console), banner + store_line() + shown(text::input_read_error, {"/proc/self/mem"}));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(folder.read("out.csv"), "");
}

// The help and version words count only when they are the sole word. With a second word they fall
// under the refusal for missing key words, and among four words they are ordinary file names, so
// "--version" becomes an output file of that name. When they do count, they are answered without
// the banner and with status 0.
TEST(tabrix_start, help_and_version_alone_answer_a_new_user) {
    const file_map in_only = {{"in.csv", two_lines}};
    // Needed for the "/?" row alone, whose expected console and status both depend on the kind of
    // program under test.
    const bool windows = testing_windows_programs();
    const std::string sorted = sorted_console(2);
    const std::string help = help_from_the_build(text::sort_synopsis);
    // clang-format off
    const start_case cases[] = {
        {"help_alone_prints_the_synopsis", {"--help"}, in_only, help, 0, in_only},
        {"h_alone_prints_the_synopsis", {"-h"}, in_only, help, 0, in_only},
        {"version_alone_prints_name_and_version", {"--version"}, in_only, text::sort_version, 0, in_only},
        // The Windows way of asking; on Linux a word like any other.
        {"slash_question_alone", {"/?"}, in_only, windows ? help : banner + text::need_key_words,
         windows ? 0 : 255, in_only},
        {"help_with_another_word_needs_key_words", {"--help", "out.csv"}, in_only, banner + text::need_key_words,
         255, in_only},
        {"version_with_another_word_needs_key_words", {"in.csv", "--version"}, in_only,
         banner + text::need_key_words, 255, in_only},
        {"help_among_four_words_is_an_input_name", {"--help", "out.csv", "1", "1"}, in_only,
         banner + shown(text::input_not_found, {"--help"}), 255, in_only},
        {"version_among_four_words_is_an_output_name", {"in.csv", "--version", "1", "1"}, in_only, sorted, 0,
         {{"in.csv", two_lines}, {"--version", "a,1\r\nb,2\r\n"}}},
        {"help_in_capitals_is_no_help", {"--HELP"}, in_only, banner + text::need_key_words, 255, in_only},
    };
    // clang-format on
    for (const start_case& c : cases) expect_start(c);
}

// No tool is started here: this ties the expected texts to the version the build defines. The row
// version_alone_prints_name_and_version then compares tabrix's real output with the same
// sort_version.
TEST(tabrix_start, each_tool_names_the_version_it_was_built_as) {
    EXPECT_EQ(std::string(text::sort_version), std::string("  tabrix ") + TABRIX_VERSION + "\n");
    EXPECT_EQ(std::string(text::swap_version), std::string("  tabmix-swap ") + TABRIX_VERSION + "\n");
    EXPECT_EQ(std::string(text::move_version), std::string("  tabmix-move ") + TABRIX_VERSION + "\n");
}

// The usage line is Japanese. A Linux terminal whose locale is UTF-8 is given
// it in UTF-8; a file, a pipe or another terminal takes its Shift_JIS bytes.
TEST(tabrix_start, the_usage_line_is_utf8_only_on_a_utf8_terminal) {
    SKIP_FOR_WINDOWS("a pseudo-terminal is Linux's; the Windows console takes the Shift_JIS bytes");
    const char* before = std::getenv("LC_ALL");
    // The value is copied at once because the pointer from getenv may no longer hold once setenv
    // changes the variable. After the loop the pointer serves only to tell whether LC_ALL was set
    // at all.
    const std::string kept = before != nullptr ? before : "";
    // UTF-8 needs both conditions, a terminal and a usable UTF-8 locale. The redirected C.UTF-8
    // row fails the first, and the "C", "POSIX" and unknown-locale rows fail the second.
    const struct {
        const char* locale;
        bool on_terminal;
        std::string console;
    } cases[] = {
        {"C.UTF-8", true, text::sort_usage_utf8},
        {"C.utf8", true, text::sort_usage_utf8},
        {"C", true, text::sort_usage},
        {"POSIX", true, text::sort_usage},
        {"C.UTF-8", false, text::sort_usage},
        // A locale that the system does not have tells no character set.
        {"xx_XX.UTF-8", true, text::sort_usage},
    };
    // LC_ALL overrides LC_CTYPE and LANG, so setting it alone decides the character set, whatever
    // the environment the tests were started in.
    for (const auto& c : cases) {
        ::setenv("LC_ALL", c.locale, 1);
        work_folder folder;
        std::string console;
        // No process can exit with -1, so a status that was never filled in cannot match the
        // expected 0.
        int status = -1;
        if (c.on_terminal) {
            terminal_result result = run_on_terminal(folder, tabrix_program, {}, "");
            console = result.console;
            status = result.status;
        } else {
            run_result result = folder.run(tabrix_program, {});
            console = result.console;
            status = result.status;
        }
        // The rows have no names, so the locale and the kind of output identify the failing one.
        std::string where = std::string(c.locale) + (c.on_terminal ? " on a terminal" : " redirected");
        EXPECT_EQ(visible(console), visible(c.console)) << where;
        EXPECT_EQ(status, 0) << where;
    }
    // The checks in the loop are EXPECTs, which do not return from the test, so a failed case
    // still gets here and LC_ALL is given back to the tests that follow.
    if (before != nullptr) ::setenv("LC_ALL", kept.c_str(), 1);
    else ::unsetenv("LC_ALL");
}

namespace {

// The language variables of this process, kept and given back, so that each
// case sets only its own.
class language_settings {
public:
    // Has to run before the first put of a test, since it records whatever the environment holds
    // at that moment.
    language_settings() {
        for (std::size_t i = 0; i < count; ++i) {
            const char* value = std::getenv(names[i]);
            set_[i] = value != nullptr;
            kept_[i] = set_[i] ? value : "";
        }
    }
    // Being a destructor, it also restores the variables when a test leaves early. A variable that
    // was unset is unset again rather than set to an empty string.
    ~language_settings() {
        for (std::size_t i = 0; i < count; ++i) put(names[i], set_[i] ? kept_[i].c_str() : nullptr);
    }
    // A copy would write the same old values back a second time at its own end, undoing whatever
    // was set in between.
    language_settings(const language_settings&) = delete;
    language_settings& operator=(const language_settings&) = delete;

    // nullptr unsets the variable.
    static void put(const char* name, const char* value) {
        // An empty string sets the variable to nothing, which differs from unsetting it: the tests
        // use both states.
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }

    static constexpr std::size_t count = 4;
    // The order matters: help_is_japanese_where_the_user_reads_japanese pairs these names by index
    // with its array of values, so a change here must be made there as well.
    static constexpr const char* names[count] = {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"};

private:
    // Tells an unset variable from an empty one. Where it is false, kept_ holds "" and the
    // destructor ignores it.
    bool set_[count] = {};
    std::string kept_[count];
};

// One tool with its synopsis in each form. These are the synopses alone; help_text adds what
// --help prints after them.
struct help_texts {
    const char* name;
    const char* program;
    const char* english;
    const char* shift_jis;
    const char* utf8;
};
const help_texts helps[] = {
    {"tabrix", tabrix_program, text::sort_synopsis, text::sort_synopsis_japanese, text::sort_synopsis_japanese_utf8},
    {"tabmix-swap", tabmix_swap_program, text::swap_synopsis, text::swap_synopsis_japanese,
     text::swap_synopsis_japanese_utf8},
    {"tabmix-move", tabmix_move_program, text::move_synopsis, text::move_synopsis_japanese,
     text::move_synopsis_japanese_utf8},
};

// Language and character set in one value. English has a single entry because help_texts holds one
// English text, the same for every kind of output.
enum class help_language { english, shift_jis, utf8 };

// The text in another code, by iconv's names for the two; false when it does
// not convert whole.
bool recoded(const char* from_code, const char* to_code, const std::string& text, std::string& out) {
    // iconv_open takes the target code first, the reverse of this function's own parameters.
    iconv_t convert = ::iconv_open(to_code, from_code);
    // iconv_open reports failure as the value -1 cast to its handle type, not as a null pointer,
    // so a test for null would miss it.
    if (convert == reinterpret_cast<iconv_t>(-1)) return false;
    // iconv takes its input through a non-const pointer, hence the copy of the const text.
    std::string in = text;
    // Going from CP932 to UTF-8, a character of one or two bytes becomes at most three, so three
    // times the length is enough. A text of 4 bytes gets 4 * 3 + 16 = 28.
    std::string buffer(text.size() * 3 + 16, '\0');
    char* from = in.data();
    char* to = buffer.data();
    std::size_t from_left = in.size(), to_left = buffer.size();
    // iconv moves both pointers on and counts both lengths down as it goes, so what is left in
    // them tells how far it came.
    std::size_t done = ::iconv(convert, &from, &from_left, &to, &to_left);
    ::iconv_close(convert);
    // -1 covers input that is invalid or cut off within a character, as well as a full buffer. On
    // such a failure out keeps its old value.
    if (done == static_cast<std::size_t>(-1) || from_left != 0) return false;
    // The unused rest of the buffer is cut off. Two kanji of 2 bytes each give 6 bytes of UTF-8:
    // of 28 bytes 22 are left, and 28 - 22 = 6 are kept.
    out = buffer.substr(0, buffer.size() - to_left);
    return true;
}

// What --help prints from the build folder, where no guide was installed.
std::string help_text(const help_texts& h, help_language language) {
    if (language == help_language::english) return help_from_the_build(h.english);
    // The synopsis is a plain pointer, so the line about the guide is made a std::string for + to
    // join the two.
    if (language == help_language::shift_jis) return h.shift_jis + std::string(text::guide_not_installed_japanese);
    return h.utf8 + std::string(text::guide_not_installed_japanese_utf8);
}

}  // namespace

// The synopsis is Japanese where the user reads Japanese: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty names the language
// ja. It is UTF-8 on a terminal whose character set (LC_CTYPE's) is UTF-8,
// and Shift_JIS elsewhere; everywhere else it is English. The three tools
// answer alike.
TEST(tabrix_start, help_is_japanese_where_the_user_reads_japanese) {
    SKIP_FOR_WINDOWS("the Windows programs go by the console's code page");
    // Declared before the loop changes anything, so the variables come back when the test ends,
    // however it ends.
    language_settings kept;
    using enum help_language;
    const struct {
        const char* lc_all;
        const char* lc_messages;
        // Decides the character set only, never the language. In the row with LC_MESSAGES
        // "ja_JP.UTF-8", this unset and LANG "C", the language is Japanese, but the character set
        // falls to LANG, so Shift_JIS is expected even on a terminal.
        const char* lc_ctype;
        const char* lang;
        bool on_terminal;
        help_language shown;
    } cases[] = {
        {nullptr, nullptr, nullptr, "ja_JP.UTF-8", true, utf8},
        {nullptr, nullptr, nullptr, "ja_JP.UTF-8", false, shift_jis},
        {nullptr, nullptr, nullptr, "ja", false, shift_jis},
        {nullptr, nullptr, nullptr, "ja_JP.SJIS@x", true, shift_jis},
        {nullptr, "ja_JP.UTF-8", "C.UTF-8", nullptr, true, utf8},
        {nullptr, "ja_JP.UTF-8", nullptr, "C", true, shift_jis},
        // An empty variable passes the choice on; a set one decides it.
        {"", "ja_JP.UTF-8", nullptr, "en_US.UTF-8", false, shift_jis},
        {"C", nullptr, nullptr, "ja_JP.UTF-8", true, english},
        {nullptr, "C", nullptr, "ja_JP.UTF-8", false, english},
        {nullptr, nullptr, nullptr, "en_US.UTF-8", true, english},
        {nullptr, nullptr, nullptr, "C.UTF-8", false, english},
        {nullptr, nullptr, nullptr, nullptr, false, english},
        // Another language whose name begins with "ja".
        {nullptr, nullptr, nullptr, "jam_JM.UTF-8", false, english},
    };
    for (const auto& c : cases) {
        const char* values[] = {c.lc_all, c.lc_messages, c.lc_ctype, c.lang};
        // All four variables are put for every row, the nullptr ones too, so that nothing set by
        // an earlier row or by the tester's own session takes part in the choice.
        for (std::size_t i = 0; i < language_settings::count; ++i)
            language_settings::put(language_settings::names[i], values[i]);
        for (const help_texts& h : helps) {
            // Spells out every variable, so an empty one (nothing after the equals sign) can be
            // told from an unset one in a failure.
            std::string where = std::string(h.name) + " with LC_ALL=" + (c.lc_all ? c.lc_all : "(unset)") +
                                " LC_MESSAGES=" + (c.lc_messages ? c.lc_messages : "(unset)") +
                                " LC_CTYPE=" + (c.lc_ctype ? c.lc_ctype : "(unset)") +
                                " LANG=" + (c.lang ? c.lang : "(unset)") + (c.on_terminal ? " on a terminal" : "");
            work_folder folder;
            std::string console;
            int status = -1;
            if (c.on_terminal) {
                terminal_result result = run_on_terminal(folder, h.program, {"--help"}, "");
                console = result.console;
                status = result.status;
            } else {
                run_result result = folder.run(h.program, {"--help"});
                console = result.console;
                status = result.status;
                // Asking for help must leave the folder empty. This is checked on the redirected
                // runs only, since terminal_result carries no list of files.
                EXPECT_EQ(result.files.size(), 0u) << where;
            }
            EXPECT_EQ(visible(console), visible(help_text(h, c.shown))) << where;
            EXPECT_EQ(status, 0) << where;
        }
    }
}

// Under Wine: a console whose code page is 932 (a terminal, in the Japanese
// locale of the tests' Wine session) gets the Japanese synopsis, which Wine
// draws on the terminal in UTF-8; a console of another code page (the C
// locale), or none (a pipe), gets the English one.
TEST(tabrix_start, help_is_japanese_on_a_console_of_code_page_932) {
    if (!windows_only_case()) GTEST_SKIP() << "the console's code page is Windows'";
    language_settings kept;
    using enum help_language;
    const struct {
        const char* lc_all;  // nullptr: the session's own
        bool on_terminal;
        help_language shown;
    } cases[] = {
        {nullptr, true, utf8},
        {nullptr, false, english},
        {"C", true, english},
    };
    for (const auto& c : cases) {
        // A value set here stays for the rows after it, because nothing unsets it between them.
        // The "C" row must therefore stay last, or the rows that want the session's own locale
        // would run under C.
        if (c.lc_all != nullptr) language_settings::put("LC_ALL", c.lc_all);
        for (const help_texts& h : helps) {
            std::string where = std::string(h.name) + (c.lc_all ? std::string(" with LC_ALL=") + c.lc_all : "") +
                                (c.on_terminal ? " on a terminal" : " through a pipe");
            work_folder folder;
            if (c.on_terminal) {
                terminal_result result = run_on_terminal(folder, h.program, {"--help"}, "");
                // The expected text goes through drawn_text as well, which drops each CR and the
                // blanks before a line's end. Wine leaves such blanks out of its drawing, so the
                // raw expected text could differ from it where nothing is wrong.
                EXPECT_EQ(visible(drawn_text(result.console)), visible(drawn_text(help_text(h, c.shown))))
                    << where << ", as drawn: " << visible(result.console);
                EXPECT_EQ(result.status, 0) << where;
            } else {
                run_result result = folder.run(h.program, {"--help"});
                // Through a pipe Wine draws nothing, so the bytes are compared as they are.
                EXPECT_EQ(visible(result.console), visible(help_text(h, c.shown))) << where;
                EXPECT_EQ(result.status, 0) << where;
            }
        }
    }
}

// The two Japanese synopses of each tool, and the lines after them, are
// each one text in two codes.
TEST(tabrix_start, the_japanese_synopses_say_the_same_in_both_codes) {
    // Each row pairs the two forms of one text, so a change of wording has to be made in both or
    // this test fails.
    const struct {
        const char* name;
        const char* shift_jis;
        const char* utf8;
    } twins[] = {
        {"tabrix", text::sort_synopsis_japanese, text::sort_synopsis_japanese_utf8},
        {"tabmix-swap", text::swap_synopsis_japanese, text::swap_synopsis_japanese_utf8},
        {"tabmix-move", text::move_synopsis_japanese, text::move_synopsis_japanese_utf8},
        {"guide_at", text::guide_at_japanese, text::guide_at_japanese_utf8},
        {"guide_not_installed", text::guide_not_installed_japanese, text::guide_not_installed_japanese_utf8},
        {"guide_somewhere", text::guide_somewhere_japanese, text::guide_somewhere_japanese_utf8},
        {"manual_page_at", text::manual_page_at_japanese, text::manual_page_at_japanese_utf8},
    };
    for (const auto& t : twins) {
        std::string converted;
        // CP932 is the Windows form of Shift_JIS. The check is an ASSERT because a failed
        // conversion leaves converted empty, and comparing that would only add a misleading second
        // failure; it also ends the test before the remaining rows.
        ASSERT_TRUE(recoded("CP932", "UTF-8", t.shift_jis, converted)) << t.name;
        EXPECT_EQ(converted, t.utf8) << t.name;
    }
}
