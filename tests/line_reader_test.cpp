// The line reader and the text conventions, on real files, through both ways a
// stream reads: blocks for sequential input, a mapping for positioned input
// (and for a bounded input read in order, where the bounds tests ask for one).
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "byte_scans.h"
#include "line_checksum.h"
#include "line_files.h"
#include "marked_lines.h"
#include "program.h"
#include "tabrix.h"
#include "work_folder.h"

namespace {

struct read_step {
    read_status status;
    std::string bytes;
    std::uint64_t position_after;
};

std::vector<read_step> read_all(const std::string& path, input_access access) {
    std::vector<read_step> steps;
    text_stream* stream = open_input(path.c_str(), access).stream;
    if (stream == nullptr) return steps;
    static line_buffer line;
    for (;;) {
        read_status status = read_line(*stream, line);
        EXPECT_EQ(line.bytes[line.length], 0) << "a NUL follows the stored bytes";
        steps.push_back(
            {status, std::string(reinterpret_cast<const char*>(line.bytes), line.length), stream_position(*stream)});
        if (status != read_status::line || steps.size() > 100000) break;
    }
    close_stream(*stream);
    return steps;
}

// The conventions one byte at a time, as plainly as they can be said: the
// lines a reader must deliver for a file, each ending with its LF.
std::vector<std::string> expected_lines(const std::string& file, bool& too_long) {
    std::vector<std::string> lines;
    std::string current;
    too_long = false;
    for (unsigned char c : file) {
        if (c == carriage_return) continue;
        if (c == end_of_file_mark) break;
        current += static_cast<char>(c);
        if (c == line_feed) {
            lines.push_back(current);
            current.clear();
        } else if (current.size() > max_line_text) {
            too_long = true;
            return lines;
        }
    }
    if (!current.empty()) lines.push_back(current + "\n");
    return lines;
}

const char* access_name(input_access access) {
    return access == input_access::positioned ? "positioned" : "sequential";
}

class line_reader : public ::testing::TestWithParam<input_access> {
protected:
    work_folder folder;

    std::vector<read_step> read_file(const std::string& bytes) {
        folder.write("in.csv", bytes);
        return read_all(folder.path_of("in.csv"), GetParam());
    }
};

std::vector<std::string> lines_of(const std::vector<read_step>& steps) {
    std::vector<std::string> lines;
    for (const read_step& step : steps)
        if (step.status == read_status::line) lines.push_back(step.bytes);
    return lines;
}

}  // namespace

struct convention_case {
    const char* name;
    std::string file;
    std::vector<std::string> lines;
};

TEST_P(line_reader, applies_the_text_conventions) {
    // clang-format off
    const convention_case cases[] = {
        {"crlf_and_lf_read_alike", "a,b\r\nc,d\ne\r\n", {"a,b\n", "c,d\n", "e\n"}},
        {"lone_cr_is_dropped", "a\rb\n\r\n", {"ab\n", "\n"}},
        {"runs_of_cr_are_dropped", "a\r\r\r\nb\r\r", {"a\n", "b\n"}},
        {"ctrl_z_ends_input", "a\n\x1a" "b\n", {"a\n"}},
        {"line_cut_by_ctrl_z_is_kept", "a\nbc\x1a" "d\n", {"a\n", "bc\n"}},
        {"last_line_without_lf_is_kept", "a\nb", {"a\n", "b\n"}},
        {"empty_file_has_no_line", "", {}},
        {"ctrl_z_after_lf_adds_no_line", "a\n\x1a", {"a\n"}},
        {"lone_ctrl_z_is_an_empty_file", "\x1a", {}},
        {"cr_before_ctrl_z_adds_no_line", "a\n\r\x1a", {"a\n"}},
        {"nul_bytes_are_ordinary", std::string("a\0b\n\0\n", 6), {std::string("a\0b\n", 4), std::string("\0\n", 2)}},
        {"high_bytes_pass_unchanged", "\x82\xa0\xff,\x81\x9a\n", {"\x82\xa0\xff,\x81\x9a\n"}},
        {"empty_lines_count", "\n\n", {"\n", "\n"}},
    };
    // clang-format on
    for (const convention_case& c : cases) {
        std::vector<read_step> steps = read_file(c.file);
        ASSERT_FALSE(steps.empty()) << c.name;
        EXPECT_EQ(lines_of(steps), c.lines) << c.name << " (" << access_name(GetParam()) << ")";
        EXPECT_EQ(steps.back().status, read_status::end) << c.name;
    }
}

TEST_P(line_reader, positions_are_true_offsets_counting_dropped_crs) {
    std::vector<read_step> steps = read_file("ab\r\r\ncd\r\n\ref\n");
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].position_after, 5u);
    EXPECT_EQ(steps[1].position_after, 9u);
    EXPECT_EQ(steps[2].bytes, "ef\n");
    EXPECT_EQ(steps[2].position_after, 13u);
}

TEST_P(line_reader, line_length_boundary) {
    const std::string longest(max_line_text, 'x');
    // clang-format off
    struct {
        const char* name;
        std::string file;
        read_status first;
        std::size_t first_length;
    } cases[] = {
        {"1798_bytes_and_lf_is_one_line", longest + "\n", read_status::line, 1799},
        {"1798_bytes_and_crlf_is_one_line", longest + "\r\n", read_status::line, 1799},
        {"1798_bytes_at_the_end_is_one_line", longest, read_status::line, 1799},
        {"1799_bytes_and_lf_is_too_long", longest + "y\n", read_status::too_long, 1799},
        {"1799_bytes_and_crlf_is_too_long", longest + "y\r\n", read_status::too_long, 1799},
        {"1799_bytes_at_the_end_is_too_long", longest + "y", read_status::too_long, 1799},
        {"crs_do_not_count_toward_the_limit", std::string(900, 'x') + std::string(50, '\r') +
                                                  std::string(898, 'x') + "\n",
         read_status::line, 1799},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<read_step> steps = read_file(c.file);
        ASSERT_FALSE(steps.empty()) << c.name;
        EXPECT_EQ(steps[0].status, c.first) << c.name;
        EXPECT_EQ(steps[0].bytes.size(), c.first_length) << c.name;
        if (c.first == read_status::line) {
            EXPECT_EQ(steps[0].bytes.back(), '\n') << c.name;
        }
    }
}

// The view in place takes the longest lines too, with either line end, and
// refuses one byte more as read_line does; the next line reads on from there.
TEST_P(line_reader, line_text_length_boundary) {
    const std::string longest(max_line_text, 'x');
    // clang-format off
    struct {
        const char* name;
        std::string file;
        read_status first;
        std::size_t text_length;
        bool in_place;
    } cases[] = {
        {"1797_bytes_and_crlf_in_place", longest.substr(1) + "\r\nb\r\n", read_status::line, 1797, true},
        {"1798_bytes_and_lf_in_place", longest + "\nb\r\n", read_status::line, 1798, true},
        {"1798_bytes_and_crlf_in_place", longest + "\r\nb\r\n", read_status::line, 1798, true},
        {"1798_bytes_and_cr_cr_lf_copied", longest + "\r\r\nb\r\n", read_status::line, 1798, false},
        {"1799_bytes_and_lf_is_too_long", longest + "y\nb\r\n", read_status::too_long, 0, false},
        {"1799_bytes_and_crlf_is_too_long", longest + "y\r\nb\r\n", read_status::too_long, 0, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A first line, so that a reader by blocks has the next one in its buffer.
        folder.write("in.csv", "a\r\n" + c.file);
        text_stream* stream = open_input(folder.path_of("in.csv").c_str(), GetParam()).stream;
        ASSERT_NE(stream, nullptr) << c.name;
        static line_buffer line;
        std::span<const unsigned char> text;
        ASSERT_EQ(read_line_text(*stream, line, text), read_status::line) << c.name;
        EXPECT_EQ(read_line_text(*stream, line, text), c.first) << c.name;
        if (c.first == read_status::line) {
            EXPECT_EQ(text.size(), c.text_length) << c.name;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data()), text.size()),
                      longest.substr(0, c.text_length))
                << c.name;
            EXPECT_EQ(text.data() != line.bytes, c.in_place) << c.name;
            EXPECT_EQ(read_line_text(*stream, line, text), read_status::line) << c.name;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data()), text.size()), "b") << c.name;
            EXPECT_EQ(stream_position(*stream), c.file.size() + 3) << c.name;
        }
        close_stream(*stream);
    }
}

TEST_P(line_reader, set_position_reads_a_line_again_after_the_end) {
    folder.write("in.csv", "one\r\ntwo\r\nthree");
    text_stream* stream = open_input(folder.path_of("in.csv").c_str(), GetParam()).stream;
    ASSERT_NE(stream, nullptr);
    static line_buffer line;
    while (read_line(*stream, line) == read_status::line) {}
    ASSERT_TRUE(stream->at_end);
    const struct {
        std::uint64_t offset;
        const char* line;
    } reads[] = {{5, "two\n"}, {0, "one\n"}, {10, "three\n"}, {5, "two\n"}};
    for (const auto& r : reads) {
        set_position(*stream, r.offset);
        ASSERT_EQ(read_line(*stream, line), read_status::line) << r.offset;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.bytes), line.length), r.line);
    }
    close_stream(*stream);
}

// Random files heavy in CR, LF, Ctrl-Z and NUL, large enough to cross the
// stream's refill boundaries, against the byte-at-a-time model.
TEST_P(line_reader, matches_the_byte_model_on_random_files) {
    std::mt19937 random(12345);
    // Besides the three specials: bytes just below and above Ctrl-Z, a tab
    // and a NUL, which a screen for low bytes must pass over.
    const char alphabet[] = {'a', ',', '\r', '\n', '\0', '\x1a', '\xff', '\t', '\x19', '\x1b'};
    for (int round = 0; round < 60; ++round) {
        std::size_t size = round < 40 ? random() % 3000 : stream_buffer_size + random() % 5000;
        std::string file;
        unsigned ctrl_z_weight = round % 3 == 0 ? 1 : 0;
        for (std::size_t i = 0; i < size; ++i) {
            unsigned pick = random() % 100;
            char c = pick < 54                   ? alphabet[0]
                     : pick < 56                 ? alphabet[7]
                     : pick < 58                 ? alphabet[8]
                     : pick < 60                 ? alphabet[9]
                     : pick < 70                 ? alphabet[1]
                     : pick < 82                 ? alphabet[2]
                     : pick < 90                 ? alphabet[3]
                     : pick < 95                 ? alphabet[4]
                     : pick < 95 + ctrl_z_weight ? alphabet[5]
                                                 : alphabet[6];
            // Now and then a stretch long enough to pass the line limit.
            if (round % 7 == 6 && i == size / 2) file += std::string(max_line_read, 'z');
            file += c;
        }
        bool too_long = false;
        std::vector<std::string> expected = expected_lines(file, too_long);
        std::vector<read_step> steps = read_file(file);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(lines_of(steps), expected) << "round " << round;
        EXPECT_EQ(steps.back().status, too_long ? read_status::too_long : read_status::end) << "round " << round;
    }
}

// Long runs of CR, across refill boundaries, before a LF, inside a line and
// at the file's end: dropped whole, with every position counting them.
TEST_P(line_reader, long_runs_of_cr_are_dropped_whole) {
    const std::string run(3 * stream_buffer_size + 7, '\r');
    const std::string file = "a" + run + "b\n" + run + "\n" + "c" + run + "\r\nd" + run;
    std::vector<read_step> steps = read_file(file);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(lines_of(steps), (std::vector<std::string>{"ab\n", "\n", "c\n", "d\n"}));
    EXPECT_EQ(steps[0].position_after, 1 + run.size() + 2);
    EXPECT_EQ(steps[2].position_after, (run.size() + 3) + (run.size() + 1) + (run.size() + 3));
    EXPECT_EQ(steps[3].position_after, file.size());
    EXPECT_EQ(steps[4].status, read_status::end);
}

// A bound set by expect_end: nothing past it is read, and a file that ends
// before it or goes on past it reads as changed.
TEST(line_reader_bounds, an_input_must_give_exactly_its_expected_size) {
    const struct {
        const char* name;
        std::string file;
        std::uint64_t end;
        std::vector<std::string> lines;
        read_status last;
    } cases[] = {
        {"exactly_its_size", "a\nb\n", 4, {"a\n", "b\n"}, read_status::end},
        {"more_than_its_size", "a\nb\nc\n", 4, {"a\n", "b\n"}, read_status::changed},
        {"one_byte_more_than_its_size", "a\nb\nc", 4, {"a\n", "b\n"}, read_status::changed},
        {"less_than_its_size", "a\nb\n", 6, {"a\n", "b\n"}, read_status::changed},
        {"a_ctrl_z_before_it",
         "a\n\x1a"
         "b\n",
         5,
         {"a\n"},
         read_status::end},
    };
    // By reads, and through a mapping: the bound holds the same on both.
    for (bool mapping : {false, true}) {
        for (const auto& c : cases) {
            work_folder folder;
            folder.write("in.csv", c.file);
            text_stream* stream = open_input(folder.path_of("in.csv").c_str(), input_access::sequential_at_once).stream;
            ASSERT_NE(stream, nullptr);
            expect_end(*stream, c.end);
            if (mapping) read_through_mapping(*stream);
            static line_buffer line;
            std::vector<std::string> lines;
            read_status status;
            while ((status = read_line(*stream, line)) == read_status::line)
                lines.push_back(std::string(reinterpret_cast<const char*>(line.bytes), line.length));
            EXPECT_EQ(lines, c.lines) << c.name << (mapping ? " mapped" : " read");
            EXPECT_EQ(status, c.last) << c.name << (mapping ? " mapped" : " read");
            close_stream(*stream);
        }
    }
}

// Cut after its size was taken and regrown to it before its bytes were read:
// the mapping holds only what the cut left, and the rest is a change, not the
// end of the input.
TEST(line_reader_bounds, a_file_cut_and_regrown_before_its_mapping_reads_as_changed) {
    work_folder folder;
    folder.write("in.csv", "a\nb\nc\n");
    text_stream* stream = open_input(folder.path_of("in.csv").c_str(), input_access::sequential_at_once).stream;
    ASSERT_NE(stream, nullptr);
    expect_end(*stream, 6);
    ASSERT_EQ(::truncate(folder.path_of("in.csv").c_str(), 2), 0);
    read_through_mapping(*stream);
    folder.write("in.csv", "a\nb\nc\n");
    static line_buffer line;
    std::vector<std::string> lines;
    read_status status;
    while ((status = read_line(*stream, line)) == read_status::line)
        lines.push_back(std::string(reinterpret_cast<const char*>(line.bytes), line.length));
    EXPECT_EQ(lines, (std::vector<std::string>{"a\n"}));
    EXPECT_EQ(status, read_status::changed);
    close_stream(*stream);
}

// A page the system can no longer give while a pass reads a mapped input ends
// the run: a cut file is a change, but a file that still holds every mapped
// byte had a disk fault, a read error. No test can make a disk fault: the
// system's signal for one is sent by the process to itself.
TEST(mapped_reader, a_lost_page_is_a_read_error_unless_the_file_was_cut) {
    if (programs_have_address_sanitizer) GTEST_SKIP() << "AddressSanitizer takes SIGBUS for itself";
    work_folder folder;
    std::string input;
    for (int n = 0; n < 1000; ++n) input += "line " + std::to_string(n) + "\r\n";
    folder.write("in.csv", input);
    const std::string name = folder.path_of("in.csv");
    // Ends the program on the lost page of the mapped input, its console on
    // standard error, where the death test reads.
    auto lose_a_page = [&](bool cut) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        char* no_word = nullptr;
        start_program(0, &no_word);
        text_stream* stream = open_input(name.c_str(), input_access::positioned).stream;
        if (stream == nullptr || !stream->mapped) std::exit(3);
        auto pass = [&] {
            if (cut) {
                if (::truncate(name.c_str(), 0) != 0) std::exit(4);
                static line_buffer line;
                read_line(*stream, line);
            } else {
                siginfo_t info{};
                info.si_signo = SIGBUS;
                info.si_code = BUS_ADRERR;
                info.si_addr = const_cast<unsigned char*>(stream->window + 4096);
                ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), SIGBUS, &info);
            }
            std::exit(5);
        };
        read_mapped_inputs_or_stop(pass);
        std::exit(6);
    };
    EXPECT_EXIT(lose_a_page(false), ::testing::ExitedWithCode(255), "I/F=>.*in.csv read error");
    EXPECT_EXIT(lose_a_page(true), ::testing::ExitedWithCode(255), "I/F=>.*in.csv changed while sorting");
}

// The mapping an input was read through in order serves the next positioned
// open of that same file; a file put in its place gets a mapping of its own.
TEST(line_reader_bounds, a_kept_mapping_serves_only_the_file_it_maps) {
    for (bool replaced : {false, true}) {
        work_folder folder;
        folder.write("in.csv", "old,1\nold,2\n");
        text_stream* stream = open_input(folder.path_of("in.csv").c_str(), input_access::sequential_at_once).stream;
        ASSERT_NE(stream, nullptr);
        expect_end(*stream, 12);
        read_through_mapping(*stream);
        static line_buffer line;
        while (read_line(*stream, line) == read_status::line) {}
        close_stream(*stream);
        if (replaced) {
            folder.write("new.csv", "new,1\nnew,2\n");
            ASSERT_EQ(std::rename(folder.path_of("new.csv").c_str(), folder.path_of("in.csv").c_str()), 0);
        }
        stream = open_input_up_to(folder.path_of("in.csv").c_str(), input_access::positioned, 12).stream;
        ASSERT_NE(stream, nullptr);
        set_position(*stream, 6);
        ASSERT_EQ(read_line(*stream, line), read_status::line);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.bytes), line.length),
                  replaced ? "new,2\n" : "old,2\n");
        close_stream(*stream);
    }
}

// The copy in place stands in for read_line at a known line's start and end,
// so whenever it copies, read_line from the same start must give the same
// text and stop at the same end; and it must copy the plain lines.
TEST(plain_line_copy, copies_only_what_read_line_reads_from_start_to_end) {
    const struct {
        std::string file;
        std::uint64_t start, end;
        bool copied;
    } cases[] = {
        {"ab,c\r\nd\n", 0, 6, true},
        {"ab,c\r\nd\n", 6, 8, true},
        {"\r\n", 0, 2, true},
        {"\n", 0, 1, true},
        {"a\rb\r\n", 0, 5, false},
        {"a\nb\n", 0, 4, false},
        {"a\x1a"
         "b\n",
         0, 4, false},
        {"ab", 0, 2, false},
        {"ab\r\n", 0, 3, false},
        {std::string(max_line_text, 'x') + "\r\n", 0, max_line_text + 2, true},
        {std::string(max_line_text + 1, 'x') + "\n", 0, max_line_text + 2, false},
        {"a\nb\n", 2, 9, false},
    };
    work_folder folder;
    unsigned char to[line_buffer_size + 2];
    for (const auto& c : cases) {
        folder.write("in.csv", c.file);
        text_stream* stream = open_input(folder.path_of("in.csv").c_str(), input_access::positioned).stream;
        ASSERT_NE(stream, nullptr);
        std::optional<copied_line> copied;
        if (c.end - c.start <= line_buffer_size) copied = copy_plain_line(mapped_bytes(*stream), c.start, c.end, to);
        EXPECT_EQ(copied.has_value(), c.copied) << c.file.substr(0, 12) << " " << c.start;
        if (copied) {
            std::size_t length = copied->length;
            std::string text(c.file, c.start, c.end - c.start);
            if (text.size() >= 2 && text[text.size() - 2] == '\r') text.erase(text.size() - 2, 1);
            text.pop_back();
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(to), length + 2), text + "\r\n");
            EXPECT_EQ(copied->checksum, line_checksum(reinterpret_cast<const unsigned char*>(text.data()), length));
        }
        close_stream(*stream);
    }

    // Every span of random files heavy in line ends and Ctrl-Z.
    std::mt19937 random(777);
    const char alphabet[] = {'a', 'a', 'a', ',', '\r', '\n', '\x1a', '\0'};
    static line_buffer line;
    int copies = 0;
    for (int round = 0; round < 40; ++round) {
        std::string file;
        for (std::size_t size = random() % 200 + 1; file.size() < size;) file += alphabet[random() % sizeof alphabet];
        folder.write("in.csv", file);
        text_stream* stream = open_input(folder.path_of("in.csv").c_str(), input_access::positioned).stream;
        ASSERT_NE(stream, nullptr);
        for (std::uint64_t start = 0; start < file.size(); ++start) {
            for (std::uint64_t end = start + 1; end <= file.size() && end - start <= 40; ++end) {
                auto copied = copy_plain_line(mapped_bytes(*stream), start, end, to);
                if (!copied) continue;
                std::size_t length = copied->length;
                ++copies;
                set_position(*stream, start);
                ASSERT_EQ(read_line(*stream, line), read_status::line);
                EXPECT_EQ(stream_position(*stream), end) << round << " " << start;
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(to), length),
                          std::string(reinterpret_cast<const char*>(line.bytes), line.length - 1));
                EXPECT_EQ(copied->checksum, line_checksum(line.bytes, line.length - 1));
            }
        }
        close_stream(*stream);
    }
    EXPECT_GT(copies, 100) << "the random files must hold plain lines to copy";
}

// The scan for the bytes a line stops at, at every size up to a few blocks of
// 64 and with the first one at every place: a block at a time, and the last
// bytes as the block that ends the span, never the bytes around it.
TEST(special_scan, finds_the_first_lf_cr_or_ctrl_z_at_every_size_and_place) {
    const unsigned char specials[] = {line_feed, carriage_return, end_of_file_mark};
    // Low bytes that are no specials, before and after the one looked for.
    const unsigned char others[] = {'a', '\t', 0x00, 0x19, 0x1b, 0xff};
    std::vector<unsigned char> bytes(300 + 2 * 16);
    unsigned char* span = bytes.data() + 16;
    std::size_t round = 0;
    for (std::size_t size = 0; size <= 300; ++size) {
        for (std::size_t place = 0; place <= size; ++place) {
            for (unsigned char& byte : bytes) byte = others[round++ % sizeof others];
            // Specials just outside the span must not count.
            span[-1] = line_feed;
            span[size] = carriage_return;
            if (place < size) span[place] = specials[round % sizeof specials];
            const unsigned char* found = first_special(span, size);
            if (place < size) EXPECT_EQ(found, span + place) << size << " bytes, special at " << place;
            else EXPECT_EQ(found, nullptr) << size << " bytes, none";
            // The scan that sums the bytes before the special finds the same.
            std::uint32_t sum = 0;
            EXPECT_EQ(first_special_summed(span, size, sum), found) << size << " bytes, special at " << place;
            if (found != nullptr) {
                EXPECT_EQ(sum, line_checksum(span, place)) << size << " bytes, special at " << place;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(both_ways, line_reader, ::testing::Values(input_access::sequential, input_access::positioned),
                         [](const auto& param_info) { return std::string(access_name(param_info.param)); });

TEST(line_reader_errors, a_read_the_system_refuses_is_a_failure) {
    // Reading this process's memory at offset 0 is always refused.
    text_stream* stream = open_input("/proc/self/mem").stream;
    ASSERT_NE(stream, nullptr);
    static line_buffer line;
    EXPECT_EQ(read_line(*stream, line), read_status::failed);
    close_stream(*stream);
}

TEST(line_reader_errors, a_directory_does_not_open_as_input) {
    work_folder folder;
    EXPECT_EQ(open_input(folder.path().c_str()).stream, nullptr);
}

// An open with no slot left tells its caller so and opens nothing: the output
// named is not created, and the caller, not the stream, ends the run.
TEST(line_reader_errors, an_open_past_the_last_slot_says_out_of_memory_and_creates_nothing) {
    work_folder folder;
    folder.write("in.csv", "a\r\n");
    std::vector<text_stream*> open;
    for (std::size_t i = 0; i < max_open_streams; ++i) {
        opened_stream opened = open_input(folder.path_of("in.csv").c_str());
        ASSERT_NE(opened.stream, nullptr);
        EXPECT_FALSE(opened.out_of_memory);
        open.push_back(opened.stream);
    }
    opened_stream refused = open_output(folder.path_of("out.csv").c_str());
    EXPECT_EQ(refused.stream, nullptr);
    EXPECT_TRUE(refused.out_of_memory);
    EXPECT_FALSE(folder.exists("out.csv"));
    for (text_stream* stream : open) close_stream(*stream);
    opened_stream missing = open_input(folder.path_of("none.csv").c_str());
    EXPECT_EQ(missing.stream, nullptr);
    EXPECT_FALSE(missing.out_of_memory);
}

TEST(text_output, each_line_ends_in_cr_lf_and_nothing_else_changes) {
    work_folder folder;
    text_stream* stream = open_output(folder.path_of("out.csv").c_str()).stream;
    ASSERT_NE(stream, nullptr);
    const std::string texts[] = {"a\rb", "", std::string("c\0d", 3)};
    for (const std::string& text : texts)
        EXPECT_TRUE(write_line(*stream, {reinterpret_cast<const unsigned char*>(text.data()), text.size()}));
    // Past the buffer, so a CR LF can fall across a write-out.
    static constexpr unsigned char xyz[] = {'x', 'y', 'z'};
    for (int i = 0; i < 50000; ++i) EXPECT_TRUE(write_line(*stream, xyz));
    EXPECT_TRUE(close_stream(*stream));
    std::string expected = std::string("a\rb\r\n\r\nc\0d\r\n", 12);
    for (int i = 0; i < 50000; ++i) expected += "xyz\r\n";
    EXPECT_EQ(folder.read("out.csv"), expected);
}

TEST(text_output, append_keeps_what_the_file_held) {
    work_folder folder;
    folder.write("out.csv", "old\r\n");
    text_stream* stream = open_append(folder.path_of("out.csv").c_str()).stream;
    ASSERT_NE(stream, nullptr);
    static constexpr unsigned char fresh[] = {'n', 'e', 'w'};
    write_line(*stream, fresh);
    EXPECT_TRUE(close_stream(*stream));
    EXPECT_EQ(folder.read("out.csv"), "old\r\nnew\r\n");
}

namespace {
std::vector<std::string> handled;
void keep_line(std::vector<std::string>& lines, std::span<const unsigned char> text) {
    lines.emplace_back(reinterpret_cast<const char*>(text.data()), text.size());
}
// Every line through the line loop, each noted with its commas; the noted
// ones must be the text's first commas, however the line was read.
void loop_lines(text_stream& stream, line_buffer& line, std::vector<std::string>& lines) {
    comma_marks marks;
    marks.wanted = 3;
    line_loop_or_stop(stream, line, marks, [&](std::span<const unsigned char> text, const comma_marks& noted) {
        keep_line(lines, text);
        std::vector<std::size_t> commas;
        for (std::size_t at = 0; at < text.size() && commas.size() < marks.wanted; ++at)
            if (text[at] == ',') commas.push_back(at);
        EXPECT_EQ(std::vector<std::size_t>(noted.at, noted.at + noted.count), commas) << lines.back();
    });
}
}  // namespace

TEST(line_loop_runs, hands_every_line_including_the_last_without_lf) {
    work_folder folder;
    folder.write("in.csv", "a\r\n\r\nb,c");
    text_stream* stream = open_input(folder.path_of("in.csv").c_str()).stream;
    ASSERT_NE(stream, nullptr);
    static line_buffer line;
    handled.clear();
    loop_lines(*stream, line, handled);
    close_stream(*stream);
    EXPECT_EQ(handled, (std::vector<std::string>{"a", "", "b,c"}));
}

TEST(line_loop_runs, hands_the_text_read_line_gives_whether_or_not_it_is_copied) {
    // Lines with a plain line end are handed where they lie in the buffer; a
    // CR inside, a Ctrl-Z, or a line across the buffer's end are read through
    // the copying reader. Both must hand the same text.
    const struct {
        std::string file;
        std::vector<std::string> texts;
    } cases[] = {
        {"ab,c\r\nd\n", {"ab,c", "d"}},
        {"a\rb\r\nc\r\r\n", {"ab", "c"}},
        {"x\r\ny\x1az\r\n", {"x", "y"}},
        {"\r\n\n\rq\n", {"", "", "q"}},
        {"long line,with items\r\nend", {"long line,with items", "end"}},
    };
    for (std::size_t refill : {stream_buffer_size, std::size_t{3}}) {
        for (const auto& c : cases) {
            work_folder folder;
            folder.write("in.csv", c.file);
            text_stream* stream = open_input_in_small_reads(folder.path_of("in.csv").c_str(), refill).stream;
            ASSERT_NE(stream, nullptr);
            static line_buffer line;
            handled.clear();
            loop_lines(*stream, line, handled);
            close_stream(*stream);
            EXPECT_EQ(handled, c.texts) << c.file << " in reads of " << refill;
        }
    }
}

// A line read with its checksum has the checksum of the text it is handed
// as, whether the text was viewed in place or read through the copying
// reader, and of whatever length.
TEST(line_loop_runs, a_line_read_with_its_checksum_has_that_of_its_text) {
    const std::string longest(max_line_text, 'x');
    std::string tabbed;
    for (int i = 0; i < 30; ++i) tabbed += "item\t" + std::to_string(i) + ",";
    const std::string files[] = {
        "ab,c\r\nd\n\r\n",
        "a\rb\r\nc\r\r\n" + tabbed + "\r" + tabbed + "\r\n",
        tabbed + "\n" + tabbed + "\x1a" + tabbed + "\r\n",
        longest + "\r\n" + longest + "\n" + std::string(max_line_text - 1, 'y') + "\r\r\n" + longest,
    };
    for (std::size_t refill : {stream_buffer_size, std::size_t{3}, std::size_t{100}}) {
        for (const std::string& file : files) {
            work_folder folder;
            folder.write("in.csv", file);
            text_stream* stream = open_input_in_small_reads(folder.path_of("in.csv").c_str(), refill).stream;
            ASSERT_NE(stream, nullptr);
            static line_buffer line;
            std::span<const unsigned char> text;
            int lines = 0;
            for (std::uint32_t sum = 0; read_line_text(*stream, line, text, &sum) == read_status::line; ++lines)
                EXPECT_EQ(sum, line_checksum(text.data(), text.size())) << lines << " in reads of " << refill;
            EXPECT_GE(lines, 2);
            close_stream(*stream);
        }
    }
}

TEST(line_loop_runs, an_over_long_line_ends_the_program) {
    work_folder folder;
    folder.write("in.csv", "a\n" + std::string(max_line_read, 'x') + "\n");
    EXPECT_EXIT(
        {
            text_stream* stream = open_input(folder.path_of("in.csv").c_str()).stream;
            static line_buffer line;
            loop_lines(*stream, line, handled);
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "");
}

namespace {

// A line as the item tools' reader hands it: its text and, where it noted
// them on its scan for the line end, the offsets of its first commas.
struct marked_line {
    std::string text;
    bool noted;
    std::vector<std::size_t> commas;
    bool operator==(const marked_line&) const = default;
};

std::string text_of(std::span<const unsigned char> text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The item tools' loop: the lines read in place with their commas, and each
// line they cannot take read by read_line_text.
std::vector<marked_line> read_marked(const std::string& path, std::size_t wanted, std::size_t refill,
                                     read_status& last) {
    std::vector<marked_line> lines;
    text_stream* stream = open_input_in_small_reads(path.c_str(), refill).stream;
    if (stream == nullptr) return lines;
    static line_buffer line;
    comma_marks marks{};
    marks.wanted = wanted;
    for (;;) {
        take_viewed(*stream, view_lines_noting_commas(
                                 *stream, marks, [&](std::span<const unsigned char> text, const comma_marks& noted) {
                                     lines.push_back({text_of(text), true, {noted.at, noted.at + noted.count}});
                                 }));
        std::span<const unsigned char> text;
        last = read_line_text(*stream, line, text);
        if (last != read_status::line) break;
        lines.push_back({text_of(text), false, {}});
    }
    close_stream(*stream);
    return lines;
}

// The same file through read_line_text alone, each line's first commas found
// one byte at a time; noted as the other reader noted it, so that the two
// lists compare whole.
std::vector<marked_line> read_plainly(const std::string& path, std::size_t wanted,
                                      const std::vector<marked_line>& noted_as, read_status& last) {
    std::vector<marked_line> lines;
    text_stream* stream = open_input(path.c_str()).stream;
    if (stream == nullptr) return lines;
    static line_buffer line;
    std::span<const unsigned char> text;
    while ((last = read_line_text(*stream, line, text)) == read_status::line) {
        marked_line plain{text_of(text), lines.size() < noted_as.size() && noted_as[lines.size()].noted, {}};
        for (std::size_t at = 0; plain.noted && at < plain.text.size() && plain.commas.size() < wanted; ++at)
            if (plain.text[at] == ',') plain.commas.push_back(at);
        lines.push_back(plain);
    }
    close_stream(*stream);
    return lines;
}

}  // namespace

// The item tools' reader against the plain one: the same lines, and the
// commas it notes are the first ones of each line, whatever stands at the
// edges of its blocks of 64 and of the stream's window: line ends, commas,
// lone CRs, Ctrl-Z, tabs and NULs (low bytes that are no line end), empty and
// over-long lines.
TEST(marked_lines, hand_the_lines_and_first_commas_the_plain_readers_find) {
    const std::string sixty_three(63, 'x');
    std::string every_seventh;
    for (int i = 0; i < 100; ++i) every_seventh += i % 7 == 6 ? ',' : 'y';
    // clang-format off
    const std::string bodies[] = {
        "a,b,c\r\n,,\r\n\r\n\nx,y\n" + sixty_three + "\r\n" + sixty_three + "x,\r\n" + sixty_three + ",x\n",
        "q\rr,s\r\nt\tu,\0v\r\n" + every_seventh + "\r\n" + every_seventh + "\n,\n",
        sixty_three + "\r\r\n" + sixty_three + ",\r" + "\n" + "a\r\n\x1a" + "b,c\r\n",
        std::string(max_line_text, ',') + "\r\n" + std::string(max_line_text - 1, 'x') + ",\n" + "end,\r\nlast",
        std::string(max_line_text, 'x') + "y\r\nnot,read\r\n",
        std::string(200, ',') + "\r\n" + std::string(130, '\0') + ",\r\n",
    };
    // clang-format on
    work_folder folder;
    std::size_t noted_lines = 0, lines_in_large_reads = 0;
    for (const std::string& body : bodies) {
        // A first line of every length up to a block and more, so that each
        // byte of the body falls at every place of a block.
        for (std::size_t lead = 0; lead <= 66; ++lead) {
            const std::string file = std::string(lead, 'p') + "\r\n" + body;
            folder.write("in.csv", file);
            for (std::size_t wanted : {std::size_t{1}, std::size_t{3}, max_comma_marks}) {
                for (std::size_t refill : {stream_buffer_size, std::size_t{64}, std::size_t{100}, std::size_t{129}}) {
                    read_status marked_end = read_status::line, plain_end = read_status::line;
                    std::vector<marked_line> marked = read_marked(folder.path_of("in.csv"), wanted, refill, marked_end);
                    std::vector<marked_line> plain = read_plainly(folder.path_of("in.csv"), wanted, marked, plain_end);
                    EXPECT_EQ(marked, plain) << "lead " << lead << ", " << wanted << " wanted, reads of " << refill;
                    EXPECT_EQ(marked_end, plain_end) << "lead " << lead << ", reads of " << refill;
                    if (refill != stream_buffer_size) continue;
                    lines_in_large_reads += marked.size();
                    for (const marked_line& line : marked) noted_lines += line.noted;
                }
            }
        }
    }
    // The lines that reach into a file's last bytes short of a block, and those
    // the text conventions change, are copied; the others are read in place.
    EXPECT_GT(3 * noted_lines, lines_in_large_reads) << noted_lines << " of " << lines_in_large_reads;
}

// Which lines the reader hands in place: every one that lies whole in the
// window's whole blocks of 64, the one behind a CR LF split across a block's
// edge among them; a line that reaches into the last bytes, short of a block,
// is left to read_line_text, as is the first, read while the window is filled.
TEST(marked_lines, hand_in_place_every_line_whole_in_the_blocks) {
    const struct {
        const char* name;
        std::string file;
        std::vector<bool> in_place;
    } cases[] = {
        {"a_cr_lf_split_across_a_block_edge",
         "p\r\n" + std::string(60, 'x') + "\r\na,b\r\n" + std::string(60, 'z') + "\r\nend\r\n",
         {false, true, true, false, false}},
        {"an_lf_last_in_a_block",
         "p\r\n" + std::string(60, 'x') + "\na,b\r\nc\r\n" + std::string(70, 'z') + "\r\n",
         {false, true, true, true, false}},
    };
    work_folder folder;
    for (const auto& c : cases) {
        folder.write("in.csv", c.file);
        read_status last = read_status::line;
        std::vector<bool> in_place;
        for (const marked_line& line : read_marked(folder.path_of("in.csv"), 3, stream_buffer_size, last))
            in_place.push_back(line.noted);
        EXPECT_EQ(in_place, c.in_place) << c.name;
        EXPECT_EQ(last, read_status::end) << c.name;
    }
}

// Random files heavy in commas and the bytes a line stops at, across the
// stream's refills: the same lines and commas as the plain readers give.
TEST(marked_lines, match_the_plain_readers_on_random_files) {
    std::mt19937 random(4242);
    const char alphabet[] = {'a', ',', '\r', '\n', '\0', '\x1a', '\xff', '\t', '\x19', '\x1b'};
    work_folder folder;
    for (int round = 0; round < 40; ++round) {
        std::size_t size = round < 30 ? random() % 4000 : stream_buffer_size + random() % 5000;
        std::string file;
        for (std::size_t i = 0; i < size; ++i) {
            unsigned pick = random() % 1000;
            // Mostly plain lines: a CR only before its LF, a Ctrl-Z rarely.
            char c = pick < 700   ? alphabet[0]
                     : pick < 850 ? alphabet[1]
                     : pick < 900 ? alphabet[3]
                     : pick < 950 ? (file += '\r', alphabet[3])
                     : pick < 960 ? alphabet[2]
                     : pick < 970 ? alphabet[4]
                     : pick < 975 ? alphabet[7]
                     : pick < 980 ? alphabet[8]
                     : pick < 985 ? alphabet[9]
                     : pick < 999 ? alphabet[6]
                                  : (round % 4 == 0 ? alphabet[5] : alphabet[0]);
            file += c;
        }
        folder.write("in.csv", file);
        std::size_t wanted = 1 + random() % max_comma_marks;
        std::size_t refill = round % 2 == 0 ? stream_buffer_size : 50 + random() % 300;
        read_status marked_end = read_status::line, plain_end = read_status::line;
        std::vector<marked_line> marked = read_marked(folder.path_of("in.csv"), wanted, refill, marked_end);
        std::vector<marked_line> plain = read_plainly(folder.path_of("in.csv"), wanted, marked, plain_end);
        EXPECT_EQ(marked, plain) << "round " << round;
        EXPECT_EQ(marked_end, plain_end) << "round " << round;
    }
}
