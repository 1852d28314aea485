// tabmix-swap and tabmix-move run for real in a fresh folder: the bytes of the
// output file, the console bytes and the exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

const std::string swap_usage = text::swap_usage;
const std::string move_usage = text::move_usage;
const std::string swap_needs_numbers = text::swap_needs_numbers;
const std::string move_needs_numbers = text::move_needs_numbers;

// Each case gives its own words.
const tool swap_tool = {"tabmix-swap", tabmix_swap_program, {}, ""};
const tool move_tool = {"tabmix-move", tabmix_move_program, {}, ""};
const tool both_tools[] = {swap_tool, move_tool};

// Runs the tool in a fresh folder and checks its console, its status and
// every file it left.
void expect_tool_run(const tool& t, const std::string& name, const std::vector<std::string>& words,
                     const file_map& given, const std::string& console, int status, const file_map& after) {
    work_folder folder;
    expect_run(folder, t.program, words, given, console, status, after, std::string(t.name) + " " + name);
}

// One line through the tool: the line as read and as written, without line ends.
struct line_case {
    std::string read;
    const char* first;
    const char* second;
    std::string written;
};

void expect_lines(const tool& t, const std::vector<line_case>& cases) {
    for (const line_case& c : cases) {
        std::string in = c.read + "\r\n";
        std::string name = "'" + c.read + "' " + c.first + " " + c.second;
        expect_tool_run(t, name, {"in.csv", "out.csv", c.first, c.second}, {{"in.csv", in}}, "", 0,
                        {{"in.csv", in}, {"out.csv", c.written + "\r\n"}});
    }
}

}  // namespace

TEST(item_swap, exchanges_two_items_in_each_line) {
    // clang-format off
    expect_lines(swap_tool, {
                                {"a,b,c,d", "1", "3", "c,b,a,d"},
                                {"a,b,c,d", "3", "1", "c,b,a,d"},
                                {"a,b,c,d", "1", "4", "d,b,c,a"},
                                {"a,b,c,d", "2", "2", "a,b,c,d"},
                                {"a,b", "1", "5", ",b"},
                                {"a,b", "2", "5", "a,"},
                                {"a,b", "4", "5", "a,b"},
                                {"a,b,", "1", "2", "b,a"},
                                {"a,b,", "1", "3", ",b"},
                                {"a,b,", "4", "5", "a,b"},
                                {"a,,c", "1", "2", ",a,c"},
                                {",", "1", "2", ""},
                                {",,", "1", "2", ","},
                                {"", "1", "2", ""},
                                // Empty once its CR is dropped: read into the line buffer, not in place.
                                {"\r", "1", "2", ""},
                                {"a,b,,", "1", "2", "b,a,"},
                                {"a,b,c,,", "5", "1", ",b,c,"},
                            });
    // clang-format on
}

TEST(item_move, moves_one_item_before_another_in_each_line) {
    // clang-format off
    expect_lines(move_tool, {
                                {"a,b,c,d,e", "2", "4", "a,c,b,d,e"},
                                {"a,b,c,d,e", "4", "2", "a,d,b,c,e"},
                                {"a,b,c,d,e", "5", "1", "e,a,b,c,d"},
                                {"a,b,c,d,e", "1", "5", "b,c,d,a,e"},
                                {"a,b,c,d,e", "2", "3", "a,b,c,d,e"},
                                {"a,b,c,d,e", "3", "3", "a,b,c,d,e"},
                                {"a,b,c,d,e", "2", "6", "a,c,d,e"},
                                {"a,b,c,d,e", "5", "6", "a,b,c,d"},
                                {"a,b,c,d,e", "6", "2", "a,,b,c,d,e"},
                                {"a,b,c,d,e", "6", "7", "a,b,c,d,e"},
                                {"a,b,c,", "1", "3", "b,a,c"},
                                {"a,b,c,", "1", "4", "b,c"},
                                {"a,b,c,", "4", "1", ",a,b,c"},
                                {"a,,c", "3", "1", "c,a,"},
                                {"a", "2", "1", ",a"},
                                {"", "2", "1", ""},
                                {"\r", "2", "1", ""},
                                {",", "2", "1", ","},
                                {",", "1", "2", ""},
                                {"a,b,c,d,e,", "3", "3", "a,b,c,d,e"},
                            });
    // clang-format on
}

TEST(item_tools, blanks_and_double_byte_text_move_with_their_items) {
    // " 東京 " and "大阪" in Shift_JIS, the blanks belonging to the item.
    const std::string tokyo = " \x93\x8c\x8b\x9e ";
    const std::string osaka = "\x91\xe5\x8d\xe3";
    expect_lines(swap_tool, {{tokyo + ",  x ," + osaka, "1", "3", osaka + ",  x ," + tokyo}});
    expect_lines(move_tool, {{tokyo + ",  x ," + osaka, "3", "1", osaka + "," + tokyo + ",  x "}});
}

TEST(item_tools, nul_bytes_are_item_text) {
    const std::string nul(1, '\0');
    expect_lines(swap_tool, {{"a" + nul + "b,c,d" + nul, "1", "3", "d" + nul + ",c,a" + nul + "b"}});
    expect_lines(move_tool,
                 {{nul + ",x" + nul + "y," + nul + nul, "3", "1", nul + nul + "," + nul + ",x" + nul + "y"}});
}

TEST(item_tools, items_of_any_length_that_fits_a_line_move_whole) {
    const std::string long_item(1500, 'L');
    const std::string longest_line(1796, 'x');  // with two commas, the 1798 bytes a line can hold
    const std::string widest(1790, 'w');        // five items in 1798 bytes
    // clang-format off
    expect_lines(swap_tool, {
                                {long_item + ",b,c", "1", "3", "c,b," + long_item},
                                {"a,b," + long_item, "3", "1", long_item + ",b,a"},
                                {"a," + std::string(500, 'm') + ",c", "2", "3", "a,c," + std::string(500, 'm')},
                                {",," + longest_line, "1", "3", longest_line + ",,"},
                            });
    // clang-format on
    // clang-format off
    expect_lines(move_tool, {
                                {long_item + ",b,c", "1", "3", "b," + long_item + ",c"},
                                {"a,b," + long_item, "3", "1", long_item + ",a,b"},
                                {",," + longest_line, "3", "1", longest_line + ",,"},
                                // The rebuilt line may be longer than a line read can be.
                                {widest + ",b,c,d,e", "6", "2", widest + ",,b,c,d,e"},
                            });
    // clang-format on
}

TEST(item_tools, item_numbers_are_digits_from_1_to_50) {
    const file_map given = {{"in.csv", "a,b\r\n"}, {"out.csv", "old\r\n"}};
    const file_map left_empty = {{"in.csv", "a,b\r\n"}, {"out.csv", ""}};
    // clang-format off
    const std::vector<std::vector<std::string>> refused = {
        {"0", "1"},          {"1", "0"},     {"51", "1"}, {"1", "51"},  {"5a", "1"}, {"+3", "1"},
        {"1", "-1"},         {"", "1"},      {"1", ""},   {" 3", "1"},  {"3 ", "1"}, {"\x82\x52", "1"},
        {"00", "1"},         {"1", "99999999999999999999999999999999"}, {"1000000000000000000000003", "1"},
        {"4294967297", "1"}, {"x", "yyy"},
    };
    // clang-format on
    for (const tool& t : both_tools) {
        for (const auto& numbers : refused) {
            expect_tool_run(t, "'" + numbers[0] + "' '" + numbers[1] + "'",
                            {"in.csv", "out.csv", numbers[0], numbers[1]}, given, text::bad_item_number, 255,
                            left_empty);
        }
    }

    // 50 items, numbered by their text.
    std::string wide;
    for (int number = 1; number <= 50; ++number) wide += (number > 1 ? "," : "") + std::to_string(number);
    auto with = [&](const std::vector<std::pair<std::string, std::string>>& changes) {
        std::string line = "," + wide + ",";
        std::string result = line;
        for (const auto& [from, to] : changes) {
            result.replace(result.find("," + from + ","), from.size() + 2, "," + to + ",");
        }
        return result.substr(1, result.size() - 2);
    };
    // clang-format off
    expect_lines(swap_tool, {
                                {wide, "007", "50", with({{"7", "@"}, {"50", "7"}, {"@", "50"}})},
                                {wide, "0000000000000000000000000000000000000000049", "50",
                                 with({{"49", "@"}, {"50", "49"}, {"@", "50"}})},
                            });
    // clang-format on
    // clang-format off
    expect_lines(move_tool, {
                                {wide, "50", "001", "50," + wide.substr(0, wide.size() - 3)},
                                {wide, "001", "50", wide.substr(2, wide.size() - 5) + ",1,50"},
                            });
    // clang-format on
}

TEST(item_tools, words_after_the_fourth_change_nothing) {
    expect_tool_run(swap_tool, "five words", {"in.csv", "out.csv", "1", "2", "x", "9"}, {{"in.csv", "a,b\n"}}, "", 0,
                    {{"in.csv", "a,b\n"}, {"out.csv", "b,a\r\n"}});
    expect_tool_run(move_tool, "five words", {"in.csv", "out.csv", "2", "1", "x", "9"}, {{"in.csv", "a,b\n"}}, "", 0,
                    {{"in.csv", "a,b\n"}, {"out.csv", "b,a\r\n"}});
}

TEST(item_tools, too_few_words_open_no_file) {
    const struct {
        const tool& t;
        const std::string& usage;
        const std::string& needs_numbers;
    } tools[] = {{swap_tool, swap_usage, swap_needs_numbers}, {move_tool, move_usage, move_needs_numbers}};
    const file_map given = {{"in.csv", "a,b\r\n"}, {"out.csv", "old\r\n"}};
    for (const auto& [t, usage, needs_numbers] : tools) {
        // Only the usage text for no words at all ends with status 0: a number
        // lost to an empty variable in a script is a failure, whatever the
        // words before it.
        expect_tool_run(t, "no words", {}, given, usage, 0, given);
        expect_tool_run(t, "one word", {"in.csv"}, given, needs_numbers, 255, given);
        expect_tool_run(t, "two words", {"in.csv", "out.csv"}, given, needs_numbers, 255, given);
        expect_tool_run(t, "three words", {"in.csv", "out.csv", "1"}, given, needs_numbers, 255, given);
        expect_tool_run(t, "an empty word", {""}, given, needs_numbers, 255, given);
        // Neither name is looked at: no missing input is reported, no output made.
        expect_tool_run(t, "three words, no files", {"missing.csv", "new.csv", "x"}, {}, needs_numbers, 255, {});
        expect_tool_run(t, "three equal words", {"in.csv", "in.csv", "1"}, given, needs_numbers, 255, given);
    }
}

TEST(item_tools, help_and_version_alone_open_no_file) {
    const struct {
        const tool& t;
        std::string synopsis;
        std::string version;
        std::string needs_numbers;
        std::vector<std::string> exchanging;  // the numbers that make b,a of a,b
    } tools[] = {{swap_tool, help_from_the_build(text::swap_synopsis), text::swap_version, swap_needs_numbers, {"1", "2"}},
                 {move_tool, help_from_the_build(text::move_synopsis), text::move_version, move_needs_numbers, {"2", "1"}}};
    const bool windows = testing_windows_programs();
    const file_map given = {{"in.csv", "a,b\r\n"}, {"out.csv", "old\r\n"}};
    for (const auto& [t, synopsis, version, needs_numbers, exchanging] : tools) {
        expect_tool_run(t, "--help", {"--help"}, given, synopsis, 0, given);
        expect_tool_run(t, "-h", {"-h"}, given, synopsis, 0, given);
        expect_tool_run(t, "--version", {"--version"}, given, version, 0, given);
        // The Windows way of asking; on Linux a word like any other.
        expect_tool_run(t, "/?", {"/?"}, given, windows ? synopsis : needs_numbers, windows ? 0 : 255, given);
        expect_tool_run(t, "--help and a name", {"--help", "out.csv"}, given, needs_numbers, 255, given);
        expect_tool_run(t, "--version among four words", {"--version", "out.csv", "1", "2"}, given,
                        shown(text::input_not_found, {"--version"}), 255, given);
        expect_tool_run(t, "-h as the output", {"in.csv", "-h", exchanging[0], exchanging[1]}, given, "", 0,
                        {{"in.csv", "a,b\r\n"}, {"out.csv", "old\r\n"}, {"-h", "b,a\r\n"}});
    }
}

TEST(item_tools, names_and_opening_are_checked_before_the_numbers) {
    // Longer than the console's first buffer for a formatted message; in
    // folders so that no part is longer than a name can be.
    const std::string long_name = std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(198, 'c');
    // Longer than the console's whole buffer: written at once, and whole.
    std::string longer_name;
    while (longer_name.size() < 4500) longer_name += std::string(249, 'd') + "/";
    longer_name += std::string(5000 - longer_name.size(), 'e');
    const file_map given = {{"in.csv", "a,b\r\n"}, {"out.csv", "old\r\n"}};
    for (const tool& t : both_tools) {
        expect_tool_run(t, "equal names", {"in.csv", "in.csv", "1", "2"}, given, text::eql_name, 255, given);
        expect_tool_run(t, "equal names, bad numbers", {"out.csv", "out.csv", "x", "0"}, given, text::eql_name, 255,
                        given);
        // Equal words are refused without looking for the file.
        expect_tool_run(t, "equal names of a missing file", {"gone.csv", "gone.csv", "1", "2"}, {}, text::eql_name, 255,
                        {});
        expect_tool_run(t, "a 600-byte name", {long_name, "out.csv", "1", "2"}, {},
                        shown(text::input_not_found, {long_name}), 255, {});
        expect_tool_run(t, "a 5000-byte name", {longer_name, "out.csv", "1", "2"}, {},
                        shown(text::input_not_found, {longer_name}), 255, {});
        expect_tool_run(t, "one file in two spellings", {"./in.csv", "in.csv", "1", "2"}, given, text::eql_name, 255,
                        given);
        expect_tool_run(t, "missing input", {"missing.csv", "out.csv", "1", "2"}, given,
                        shown(text::input_not_found, {"missing.csv"}), 255, given);
        expect_tool_run(t, "missing input, no output made", {"missing.csv", "new.csv", "0", "x"}, {},
                        shown(text::input_not_found, {"missing.csv"}), 255, {});
        expect_tool_run(t, "output in a missing folder", {"in.csv", "nowhere/out.csv", "x", "2"}, given,
                        shown(text::output_cannot_open, {"nowhere/out.csv"}), 255, given);
    }
}

TEST(item_tools, dos_text_conventions_hold) {
    // clang-format off
    const struct {
        const char* name;
        std::string in;
        std::string out;  // swapping items 1 and 2; moving item 2 before item 1 gives the same
    } cases[] = {
        {"cr_lf_and_lf_read_alike", "a,b\r\nc,d\ne,f\r\n", "b,a\r\nd,c\r\nf,e\r\n"},
        {"a_lone_cr_vanishes", "a\r,b\r\r\nc,\rd\r\r\r\n", "b,a\r\nd,c\r\n"},
        {"ctrl_z_ends_input", "a,b\r\nc,d\r\n\x1a" "e,f\r\n", "b,a\r\nd,c\r\n"},
        {"ctrl_z_cuts_the_last_line", "a,b\r\nc,d\x1a" "e,f\r\n", "b,a\r\nd,c\r\n"},
        {"last_line_without_lf_is_written_with_cr_lf", "a,b\r\nc,d", "b,a\r\nd,c\r\n"},
        {"last_line_with_cr_but_no_lf", "a,b\r\nc,d\r", "b,a\r\nd,c\r\n"},
        {"empty_input_gives_empty_output", "", ""},
        {"ctrl_z_alone_gives_empty_output", "\x1a" "a,b\r\n", ""},
        {"empty_lines_stay", "\r\n\na,b\r\n\r\n", "\r\n\r\nb,a\r\n\r\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        expect_tool_run(swap_tool, c.name, {"in.csv", "out.csv", "1", "2"}, {{"in.csv", c.in}}, "", 0,
                        {{"in.csv", c.in}, {"out.csv", c.out}});
        expect_tool_run(move_tool, c.name, {"in.csv", "out.csv", "2", "1"}, {{"in.csv", c.in}}, "", 0,
                        {{"in.csv", c.in}, {"out.csv", c.out}});
    }
}

TEST(item_tools, an_over_long_line_ends_the_run) {
    // 1798 bytes and the LF are a line; one byte more is not. The lines before
    // it stay in the output.
    const std::string longest = std::string(1797, 'a') + ",";
    const std::string in = "a,b\r\n" + longest + "\r\n" + std::string(1799, 'x') + "\r\nc,d\r\n";
    const std::string out = "a,b\r\n" + std::string(1797, 'a') + "\r\n";
    for (const tool& t : both_tools) {
        expect_tool_run(t, "over-long line", {"in.csv", "out.csv", "1", "1"}, {{"in.csv", in}},
                        shown(text::line_too_long, {"3"}), 255, {{"in.csv", in}, {"out.csv", out}});
        expect_tool_run(t, "over-long last line without lf", {"in.csv", "out.csv", "1", "1"},
                        {{"in.csv", std::string(1799, 'x')}}, shown(text::line_too_long, {"1"}), 255,
                        {{"in.csv", std::string(1799, 'x')}, {"out.csv", ""}});
    }
}

TEST(item_tools, a_read_error_stops_the_run) {
    // Reading a process's own memory at offset 0 is always refused, but on
    // Linux that file of /proc is not a disk file, refused at the open (see
    // hostile_files); there the tunnel device, read before an interface is
    // set up for it, refuses every read.
    const char* const refusing = testing_windows_programs() ? "/proc/self/mem" : "/dev/net/tun";
    if (::access(refusing, R_OK) != 0) GTEST_SKIP() << "no " << refusing << " to read here";
    for (const tool& t : both_tools) {
        expect_tool_run(t, "read error", {refusing, "out.csv", "1", "2"}, {}, shown(text::input_read_error, {refusing}),
                        255, {{"out.csv", ""}});
    }
}

// Both stream buffers hold 128 KiB. A line read across the end of the input
// buffer, or rebuilt at the very end of the output buffer, is read and written
// whole; nothing is read past the bytes read in, nor written past the line.
TEST(item_tools, lines_at_the_ends_of_the_stream_buffers_come_out_whole) {
    const std::size_t buffer = 128 * 1024;
    std::string filler;  // 11910 lines of 11 bytes
    for (int n = 0; n < 11910; ++n) filler += "abcd,efgh\r\n";
    std::string swapped_filler;
    for (int n = 0; n < 11910; ++n) swapped_filler += "efgh,abcd\r\n";
    std::string abcdefgh;
    for (int n = 0; n < 13106; ++n) abcdefgh += "abcdefgh\r\n";
    const std::string tail = "next,line\r\nlast,line\r\n";
    // The 9 lone CRs of the first line are dropped: the output then runs 9
    // bytes behind the input, and the 49-byte line that crosses the input
    // buffer's end, 7 bytes into the next, is built in the last 53 bytes of the
    // output buffer: its text, its line end and 2 bytes to spare.
    const std::string nine_crs = "abcdefg" + std::string(9, '\r') + "\r\n";
    // clang-format off
    const struct {
        const char* name;
        std::string in;
        std::string numbers[2];
        std::string out;
    } cases[] = {
        // Room for a line in the output buffer counts its CR LF: with 8 bytes
        // left, a 9-byte line and its line end take the next buffer.
        {"the_line_end_of_the_last_line_that_fits_the_output_buffer", "ab,cccc\r\n" + filler + filler,
         {"1", "2"}, "cccc,ab\r\n" + swapped_filler + swapped_filler},
        {"a_long_piece_built_at_the_end_of_the_output_buffer",
         nine_crs + filler + std::string(49, 'x') + "\r\n" + tail, {"1", "1"},
         "abcdefg\r\n" + filler + std::string(49, 'x') + "\r\n" + tail},
        // The input buffer full to its last byte, then 49 bytes: a last line
        // with no line end, in the part of the buffer read last.
        {"a_short_last_refill_after_a_full_buffer", "abcdefghij\r\n" + abcdefgh + std::string(49, 'x'), {"1", "1"},
         "abcdefghij\r\n" + abcdefgh + std::string(49, 'x') + "\r\n"},
    };
    // clang-format on
    ASSERT_EQ(nine_crs.size() + filler.size() + 44, buffer) << "44 bytes of the long line in the first buffer";
    ASSERT_EQ(std::string("abcdefghij\r\n").size() + abcdefgh.size(), buffer);
    for (const auto& c : cases) {
        expect_tool_run(swap_tool, c.name, {"in.csv", "out.csv", c.numbers[0], c.numbers[1]}, {{"in.csv", c.in}}, "", 0,
                        {{"in.csv", c.in}, {"out.csv", c.out}});
    }
}

// The walk of a line's items stops at the last item a number names, however
// many items follow.
TEST(item_tools, a_line_of_many_more_items_than_any_number_names_keeps_them_all) {
    const std::string commas(1000, ',');
    expect_lines(swap_tool,
                 {{"a,b," + commas + "z", "1", "2", "b,a," + commas + "z"}, {commas + "z", "50", "1", commas + "z"}});
    expect_lines(move_tool, {{"a,b," + commas + "z", "2", "1", "b,a," + commas + "z"},
                             {"a" + commas + "z", "1", "50", commas.substr(0, 48) + "a" + commas.substr(48) + "z"}});
}
