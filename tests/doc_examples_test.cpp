// Every example in TABRIX.doc, its Japanese twin TABRIX.ja.doc, the manual
// pages (English and Japanese) and the README is run for real, and the console, the exit status and every file
// afterwards must be what the example shows. An example is a block of rows in one fixed format:
//
//     Example 7.  Title                 (the guides; one .EX block in a manual
//                                       page, one fenced block in the README)
//       File NAME:                      a file given before the run, rows follow
//       File NAME: empty
//       $ PROGRAM WORDS...              the command
//       > MORE WORDS...                 the command goes on (a shell's second prompt)
//       Console:                        console rows follow
//       Console (UTF-8):                console rows follow, kept in UTF-8
//       Console: nothing
//       Exit status: N
//       File NAME afterwards:           a file the run wrote, rows follow
//       File NAME afterwards: empty
//         |row                          one line: everything after the bar
//
// A file row ends in CR LF unless it ends in <LF> or <no line end>; <CR> and
// <^Z> stand for those bytes inside a row. The rows of a shell script (a file
// whose name ends in .sh) end in LF. A console row ends in LF unless it ends in
// <no line end>. Japanese text is shown in UTF-8 and stored as Shift_JIS, but
// for a console shown as UTF-8 (the output of iconv). Times of day are masked
// on both sides.
//
// A command of one of the three programs and plain words runs that program
// directly; one whose console names the places where the .deb installs the
// guide (--help) runs a copy of the program laid out as the .deb installs
// it, below a folder of its own whose path is taken out of the console. Any other command (a pipeline, a redirection, a
// quoted word, a variable, several commands, or more than one line) runs as a script of /bin/sh -c in the same folder,
// with the three programs first on PATH; its console is what the shell writes to standard output, and its status the
// shell's.
#include <gtest/gtest.h>

#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "work_folder.h"

namespace {

std::string project_root() {
    std::string here = __FILE__;
    std::size_t slash = here.rfind('/');
    std::string tests = slash == std::string::npos ? "." : here.substr(0, slash);
    return tests + "/..";
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool starts_with(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::size_t indent_of(const std::string& line) {
    std::size_t at = 0;
    while (at < line.size() && line[at] == ' ') ++at;
    return at;
}

bool blank(const std::string& line) { return indent_of(line) == line.size(); }

// The text in another encoding, by iconv's names for the two. False when it
// holds a character the other cannot show.
bool recode(const char* from_code, const char* to_code, const std::string& text, std::string& out) {
    iconv_t convert = ::iconv_open(to_code, from_code);
    if (convert == reinterpret_cast<iconv_t>(-1)) return false;
    std::string in_copy = text;
    std::vector<char> buffer(text.size() * 3 + 16);
    char* from = in_copy.data();
    std::size_t from_left = in_copy.size();
    char* to = buffer.data();
    std::size_t to_left = buffer.size();
    std::size_t done = ::iconv(convert, &from, &from_left, &to, &to_left);
    ::iconv_close(convert);
    if (done == static_cast<std::size_t>(-1) || from_left != 0) return false;
    out.assign(buffer.data(), buffer.size() - to_left);
    return true;
}

// UTF-8 text of the examples as the Shift_JIS bytes that the files hold.
bool to_shift_jis(const std::string& utf8, std::string& out) {
    bool plain = true;
    for (unsigned char c : utf8) plain = plain && c < 0x80;
    if (plain) {
        out = utf8;
        return true;
    }
    return recode("UTF-8", "CP932", utf8, out);
}

struct doc_example {
    std::string where;  // file and line, for messages
    std::string name;   // a test name
    std::vector<std::pair<std::string, std::string>> given;
    std::string program;
    std::vector<std::string> words;
    std::string script;  // for /bin/sh -c, when the command is not a plain run
    bool has_command = false;
    bool has_console = false;
    std::string console;
    int status = -1;
    std::vector<std::pair<std::string, std::string>> after;
    std::string error;  // why the block does not parse
};

// Shown by the test runner in place of the bytes of the example.
void PrintTo(const doc_example& example, std::ostream* out) { *out << example.where; }

std::string test_name(const std::string& prefix, const std::string& title) {
    std::string name = prefix;
    bool gap = !name.empty();
    for (unsigned char c : title) {
        if (std::isalnum(c)) {
            if (gap && !name.empty()) name += '_';
            name += static_cast<char>(std::tolower(c));
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

// How the rows of one file or of the console are stored.
struct row_form {
    bool in_file = false;     // <CR>, <^Z> and <LF> marks apply
    bool unix_lines = false;  // a row ends in LF, not CR LF
    bool utf8 = false;        // kept as shown, not made Shift_JIS
};

// The bytes of one row. In a file a row ends in CR LF by default.
bool decode_row(const std::string& shown, const row_form& form, std::string& bytes) {
    bool in_file = form.in_file;
    std::string text = shown;
    std::string line_end = in_file && !form.unix_lines ? "\r\n" : "\n";
    if (ends_with(text, "<no line end>")) {
        text.resize(text.size() - std::string("<no line end>").size());
        line_end = "";
    } else if (in_file && ends_with(text, "<LF>")) {
        text.resize(text.size() - 4);
        line_end = "\n";
    }
    std::string plain;
    for (std::size_t at = 0; at < text.size();) {
        if (in_file && text.compare(at, 4, "<CR>") == 0) {
            plain += '\r';
            at += 4;
        } else if (in_file && text.compare(at, 4, "<^Z>") == 0) {
            plain += '\x1a';
            at += 4;
        } else {
            plain += text[at++];
        }
    }
    if (form.utf8) bytes = plain;
    else if (!to_shift_jis(plain, bytes)) return false;
    bytes += line_end;
    return true;
}

bool is_program(const std::string& word) { return word == "tabrix" || word == "tabmix-swap" || word == "tabmix-move"; }

// A plain run of one program keeps its words; any other command stays a
// script for the shell.
void split_command(doc_example& example) {
    std::istringstream words(example.script);
    std::string word;
    words >> example.program;
    bool plain =
        is_program(example.program) && example.script.find_first_of("|&;<>()$`\\\"'*?[]#~=%\n") == std::string::npos;
    if (!plain) return;
    while (words >> word) example.words.push_back(word);
    example.script.clear();
}

// Parses the lines of one block into the example.
void parse_block(const std::vector<std::string>& lines, std::size_t first_line, doc_example& example) {
    std::string* rows = nullptr;
    row_form form;
    bool command_goes_on = false;  // a "> " line may follow
    auto fail = [&](std::size_t i, const std::string& why) {
        if (example.error.empty())
            example.error = example.where + ", line " + std::to_string(first_line + i) + ": " + why;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (blank(line)) continue;
        std::string body = line.substr(indent_of(line));
        if (body[0] == '|') {
            if (rows == nullptr) {
                fail(i, "a row outside a file or the console");
                continue;
            }
            std::string bytes;
            if (!decode_row(body.substr(1), form, bytes)) fail(i, "row not convertible to Shift_JIS");
            *rows += bytes;
            continue;
        }
        rows = nullptr;
        if (starts_with(body, "> ") && command_goes_on) {
            example.script += "\n" + body.substr(2);
            continue;
        } else if (starts_with(body, "$ ")) {
            if (example.has_command) fail(i, "a second command");
            example.has_command = true;
            example.script = body.substr(2);
            command_goes_on = true;
            continue;
        } else if (starts_with(body, "File ")) {
            std::string rest = body.substr(5);
            bool empty = ends_with(rest, ": empty");
            if (empty) rest.resize(rest.size() - 7);
            else if (ends_with(rest, ":")) rest.resize(rest.size() - 1);
            else {
                fail(i, "a File line without its colon");
                continue;
            }
            bool afterwards = ends_with(rest, " afterwards");
            if (afterwards) rest.resize(rest.size() - 11);
            if (afterwards != example.has_command) {
                fail(i, afterwards ? "a file afterwards before the command" : "a given file after the command");
                continue;
            }
            auto& files = afterwards ? example.after : example.given;
            files.emplace_back(rest, "");
            form = {true, ends_with(rest, ".sh"), false};
            if (!empty) rows = &files.back().second;
        } else if (body == "Console:" || body == "Console (UTF-8):" || body == "Console: nothing") {
            if (!example.has_command) fail(i, "console before the command");
            example.has_console = true;
            form = {false, false, body == "Console (UTF-8):"};
            if (body != "Console: nothing") rows = &example.console;
        } else if (starts_with(body, "Exit status: ")) {
            example.status = std::atoi(body.c_str() + 13);
        } else {
            fail(i, "a line not in the example format: " + body);
        }
        command_goes_on = false;
    }
    split_command(example);
    if (!example.has_command) fail(0, "no command");
    if (!example.has_console) fail(0, "no console");
    if (example.status < 0) fail(0, "no exit status");
}

// The guides: a block starts at "    Example N." and ends at the first line
// indented by less than four blanks. The test names of a guide's examples
// begin with prefix.
std::vector<doc_example> examples_of_doc(const std::string& file_name, const std::string& prefix = "") {
    std::vector<doc_example> found;
    std::vector<std::string> lines = split_lines(read_whole(project_root() + "/" + file_name));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!starts_with(line, "    Example ")) continue;
        doc_example example;
        example.where = file_name + ":" + std::to_string(i + 1);
        example.name = test_name(prefix, line.substr(4));
        std::vector<std::string> block;
        std::size_t j = i + 1;
        for (; j < lines.size(); ++j) {
            if (!blank(lines[j]) && (indent_of(lines[j]) < 4 || starts_with(lines[j], "    Example "))) break;
            block.push_back(lines[j]);
        }
        parse_block(block, i + 2, example);
        found.push_back(example);
        i = j - 1;
    }
    return found;
}

// Roff text of a manual page example as plain text.
bool unescape_roff(const std::string& roff, std::string& plain) {
    plain.clear();
    for (std::size_t at = 0; at < roff.size(); ++at) {
        if (roff[at] != '\\') {
            plain += roff[at];
            continue;
        }
        if (at + 1 >= roff.size()) return false;
        char next = roff[++at];
        if (next == '-') plain += '-';
        else if (next == '&') {
        } else if (next == 'e') plain += '\\';
        else if (next == ' ') plain += ' ';
        else if (roff.compare(at, 3, "(aq") == 0) {
            plain += '\'';
            at += 2;
        } else return false;
    }
    return true;
}

// A Japanese manual page lies in docs/ja and has its headings in Japanese.
bool is_japanese_page(const std::string& file_name) { return starts_with(file_name, "docs/ja/"); }

// A manual page: every .EX block of its EXAMPLES section (例 in Japanese)
// that shows a command is an example.
std::vector<doc_example> examples_of_page(const std::string& file_name) {
    std::vector<doc_example> found;
    std::vector<std::string> lines = split_lines(read_whole(project_root() + "/" + file_name));
    bool in_examples = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (starts_with(lines[i], ".SH"))
            in_examples = lines[i] == (is_japanese_page(file_name) ? ".SH \u4f8b" : ".SH EXAMPLES");
        if (!in_examples || lines[i] != ".EX") continue;
        doc_example example;
        example.where = file_name + ":" + std::to_string(i + 1);
        std::vector<std::string> block;
        std::size_t j = i + 1;
        for (; j < lines.size() && lines[j] != ".EE"; ++j) {
            std::string plain;
            if (!unescape_roff(lines[j], plain) && example.error.empty())
                example.error = example.where + ": an escape the test does not know in: " + lines[j];
            block.push_back(plain);
        }
        example.name = test_name("", file_name.substr(5) + " example " + std::to_string(found.size() + 1));
        parse_block(block, i + 2, example);
        found.push_back(example);
        i = j;
    }
    return found;
}

// The README: every fenced block that shows a command is an example.
std::vector<doc_example> examples_of_readme(const std::string& file_name) {
    std::vector<doc_example> found;
    std::vector<std::string> lines = split_lines(read_whole(project_root() + "/" + file_name));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!starts_with(lines[i], "```")) continue;
        std::vector<std::string> block;
        std::size_t j = i + 1;
        bool has_command = false;
        for (; j < lines.size() && !starts_with(lines[j], "```"); ++j) {
            has_command = has_command || starts_with(lines[j], "$ ");
            block.push_back(lines[j]);
        }
        if (has_command) {
            doc_example example;
            example.where = file_name + ":" + std::to_string(i + 1);
            example.name = test_name("", "readme example " + std::to_string(found.size() + 1));
            parse_block(block, i + 2, example);
            found.push_back(example);
        }
        i = j;
    }
    return found;
}

const char* const manual_pages[] = {"docs/tabrix.1",    "docs/tabmix-swap.1",    "docs/tabmix-move.1",
                                    "docs/ja/tabrix.1", "docs/ja/tabmix-swap.1", "docs/ja/tabmix-move.1"};

// The English guide and its Japanese twin, which shows the same examples.
const char* const guides[] = {"TABRIX.doc", "TABRIX.ja.doc"};

// A recipe must hold on every DOS text file, not only on the one it shows:
// each given file but its scripts ends in a Ctrl-Z, has text after a Ctrl-Z
// (whose item 2 is wider than any shown), has LF line ends or has no last
// line end, and the example must still give what it shows.
struct input_variant {
    const char* name;
    bool (*change)(std::string& bytes);  // false when it would change nothing
};
const input_variant input_variants[] = {
    {"ending_in_ctrl_z",
     [](std::string& bytes) {
         bytes += '\x1a';
         return true;
     }},
    {"with_text_after_a_ctrl_z",
     [](std::string& bytes) {
         bytes +=
             "\x1a"
             "9999,ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ,x,y,z,w,v,u\r\n";
         return true;
     }},
    {"with_lf_line_ends",
     [](std::string& bytes) {
         std::string lf;
         for (std::size_t at = 0; at < bytes.size(); ++at)
             if (bytes.compare(at, 2, "\r\n") != 0) lf += bytes[at];
         bool changed = lf != bytes;
         bytes = lf;
         return changed;
     }},
    {"without_a_last_line_end",
     [](std::string& bytes) {
         if (!ends_with(bytes, "\n")) return false;
         bytes.resize(bytes.size() - (ends_with(bytes, "\r\n") ? 2 : 1));
         return true;
     }},
};

// The variants of an example run through the shell (a recipe) that has
// given files besides its scripts.
void add_input_variants(std::vector<doc_example>& examples) {
    std::vector<doc_example> variants;
    for (const doc_example& example : examples) {
        if (example.script.empty() || !example.error.empty()) continue;
        for (const input_variant& variant : input_variants) {
            doc_example changed = example;
            bool any = false;
            for (auto& [name, bytes] : changed.given)
                if (!ends_with(name, ".sh") && !bytes.empty()) any = variant.change(bytes) || any;
            if (!any) continue;
            changed.name = test_name(example.name, variant.name);
            changed.where = example.where + " (" + variant.name + ")";
            variants.push_back(changed);
        }
    }
    examples.insert(examples.end(), variants.begin(), variants.end());
}

std::vector<doc_example> all_examples() {
    std::vector<doc_example> all = examples_of_doc("TABRIX.doc");
    std::vector<doc_example> of_japanese = examples_of_doc("TABRIX.ja.doc", "ja");
    all.insert(all.end(), of_japanese.begin(), of_japanese.end());
    std::vector<doc_example> of_readme = examples_of_readme("README.md");
    all.insert(all.end(), of_readme.begin(), of_readme.end());
    for (const char* page : manual_pages) {
        std::vector<doc_example> of_page = examples_of_page(page);
        all.insert(all.end(), of_page.begin(), of_page.end());
    }
    // Test names must be unique; a title used twice gets the line number.
    std::map<std::string, int> uses;
    for (const doc_example& example : all) ++uses[example.name];
    for (doc_example& example : all)
        if (uses[example.name] > 1)
            example.name = test_name(example.name, example.where.substr(example.where.find(':')));
    add_input_variants(all);
    return all;
}

const char* program_path(const std::string& program) {
    if (program == "tabrix") return tabrix_program;
    if (program == "tabmix-swap") return tabmix_swap_program;
    if (program == "tabmix-move") return tabmix_move_program;
    return nullptr;
}

class documented_example : public testing::TestWithParam<doc_example> {};

// A folder that holds the three programs under their own names, for PATH.
// Under Wine each name is a script that starts the .exe.
std::string program_folder(const work_folder& folder) {
    for (const char* program : {"tabrix", "tabmix-swap", "tabmix-move"}) {
        if (testing_windows_programs()) {
            folder.write(program, "#!/bin/sh\nexec " + shell_words(program_path(program)) + " \"$@\"\n");
            if (::chmod(folder.path_of(program).c_str(), 0755) != 0) return "";
        } else if (::symlink(program_path(program), folder.path_of(program).c_str()) != 0) {
            return "";
        }
    }
    return folder.path();
}

// A command that gives a tool a Japanese locale, as "LC_ALL=ja_JP.UTF-8 tabrix
// --help" does, shows how Linux chooses the language. The Windows programs
// go by the console's code page instead, and a pipe has no console.
bool chooses_japanese_by_locale(const doc_example& example) {
    for (const char* name : {"LC_ALL=ja", "LC_MESSAGES=ja", "LANG=ja"}) {
        if (!starts_with(example.script, name)) continue;
        std::istringstream words(example.script);
        std::string assignment, program;
        words >> assignment >> program;
        return is_program(program);
    }
    return false;
}

// The three programs copied into root as the .deb installs them under /usr,
// with both guides and both manual pages of each where the package puts
// them: the folder of the programs.
std::string laid_out_as_the_deb(const work_folder& root) {
    const std::string usr = "usr/";
    for (const char* guide : {"TABRIX.doc", "TABRIX.ja.doc"})
        root.write(usr + TABRIX_INSTALL_DOCDIR + "/" + guide, read_whole(project_root() + "/" + guide));
    for (const char* program : {"tabrix", "tabmix-swap", "tabmix-move"}) {
        for (const char* pages : {"/man1/", "/ja/man1/"})
            root.write(usr + TABRIX_INSTALL_MANDIR + pages + program + ".1.gz", "page");
        const std::string copy = usr + TABRIX_INSTALL_BINDIR + "/" + program;
        root.write(copy, read_whole(program_path(program)));
        if (::chmod(root.path_of(copy).c_str(), 0755) != 0) return "";
    }
    return root.path_of(usr + TABRIX_INSTALL_BINDIR);
}

std::string without(std::string text, const std::string& part) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

TEST_P(documented_example, gives_the_console_status_and_files_it_shows) {
    const doc_example& example = GetParam();
    ASSERT_EQ(example.error, "");
    if (testing_windows_programs() && chooses_japanese_by_locale(example))
        GTEST_SKIP() << example.where << ": the Windows programs choose the language by the console's code page";
    work_folder folder;
    for (const auto& [name, bytes] : example.given) folder.write(name, bytes);
    run_result result;
    // --help in either language names the guide where the .deb put it.
    if (example.console.find(": /usr/share/doc/tabrix/") != std::string::npos) {
        SKIP_FOR_WINDOWS("the places of the .deb; a Windows program names the guide beside it (guide_place)");
        work_folder root;
        std::string programs = laid_out_as_the_deb(root);
        ASSERT_NE(programs, "");
        if (example.script.empty()) {
            ASSERT_TRUE(is_program(example.program)) << example.where << ": unknown program " << example.program;
            result = folder.run(programs + "/" + example.program, example.words);
        } else {
            result = folder.run("/bin/sh", {"-c", "PATH='" + programs + "':\"$PATH\"; export PATH\n" + example.script});
        }
        char resolved[PATH_MAX];
        ASSERT_NE(::realpath(root.path().c_str(), resolved), nullptr);
        result.console = without(result.console, resolved);
    } else if (example.script.empty()) {
        const char* program = program_path(example.program);
        ASSERT_NE(program, nullptr) << example.where << ": unknown program " << example.program;
        result = folder.run(program, example.words);
    } else {
        work_folder programs;
        std::string on_path = program_folder(programs);
        ASSERT_NE(on_path, "");
        result = folder.run("/bin/sh", {"-c", "PATH='" + on_path + "':\"$PATH\"; export PATH\n" + example.script});
    }
    SCOPED_TRACE(example.where + "\n  " + result.command);

    EXPECT_EQ(visible(mask_times(result.console)), visible(mask_times(example.console)));
    EXPECT_EQ(result.status, example.status);
    EXPECT_EQ(result.errors, "");

    std::map<std::string, std::string> expected;
    for (const auto& [name, bytes] : example.given) expected[name] = bytes;
    for (const auto& [name, bytes] : example.after) expected[name] = bytes;
    for (const auto& [name, bytes] : expected) {
        if (starts_with(name, "/")) continue;  // a device such as /dev/full
        auto found = result.files.find(name);
        if (found == result.files.end()) {
            ADD_FAILURE() << name << " is missing";
            continue;
        }
        EXPECT_EQ(visible(found->second), visible(bytes)) << "file " << name;
    }
    for (const auto& [name, bytes] : result.files)
        EXPECT_EQ(expected.count(name), 1u) << name << " was made but the example does not show it";
}

std::string example_test_name(const testing::TestParamInfo<doc_example>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(docs, documented_example, testing::ValuesIn(all_examples()), example_test_name);

TEST(tabrix_doc, holds_examples_of_all_three_tools_in_the_block_format) {
    for (const char* guide : guides) {
        std::vector<doc_example> examples = examples_of_doc(guide);
        std::map<std::string, int> per_program;
        for (const doc_example& example : examples) {
            EXPECT_EQ(example.error, "");
            ++per_program[example.program];
        }
        EXPECT_GE(per_program["tabrix"], 10) << guide;
        EXPECT_GE(per_program["tabmix-swap"], 4) << guide;
        EXPECT_GE(per_program["tabmix-move"], 4) << guide;
    }
}

// The scripts that come with the tools, in docs/examples/, are shown in
// both guides byte for byte, each wherever a "File NAME:" (in any folder) is
// followed by its rows, and at least once.
TEST(tabrix_doc, shows_every_shipped_script_as_it_is_shipped) {
    for (const std::string guide : guides) {
        std::vector<std::string> lines = split_lines(read_whole(project_root() + "/" + guide));
        for (const char* script : {"sorted-copy.sh", "sort-big.sh", "check-items.sh", "sort-by-two.sh",
                                   "sorted-copy.bat", "sort-by-two.bat"}) {
            std::string shipped = read_whole(project_root() + "/docs/examples/" + script);
            ASSERT_FALSE(shipped.empty()) << script;
            int shown = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                std::string body = lines[i].substr(indent_of(lines[i]));
                if (!starts_with(body, "File ") ||
                    !(ends_with(body, "/" + std::string(script) + ":") || body == "File " + std::string(script) + ":"))
                    continue;
                std::string rows;
                for (std::size_t j = i + 1; j < lines.size() && starts_with(lines[j].substr(indent_of(lines[j])), "|");
                     ++j)
                    rows += lines[j].substr(indent_of(lines[j]) + 1) + "\n";
                EXPECT_EQ(rows, shipped) << guide << ":" << i + 1 << " shows " << script << " otherwise";
                ++shown;
            }
            EXPECT_GE(shown, 1) << guide << " never shows " << script;
        }
    }
}

// The table of passes for two keys in TABRIX.doc: each row's passes of
// tabrix, and sort-by-two.sh with the row's orders, give the order of the
// row's GNU sort command, on lines whose key items all have the key's width
// and of which many are equal on one key or on both.
TEST(tabrix_doc, table_of_two_key_passes_gives_the_order_of_gnu_sort) {
    std::vector<std::string> lines = split_lines(read_whole(project_root() + "/TABRIX.doc"));
    std::size_t header = 0;
    while (header < lines.size() && lines[header].find("ORDER1  ORDER2  passes") == std::string::npos) ++header;
    ASSERT_LT(header, lines.size()) << "TABRIX.doc has no table of two-key passes";
    // Item 2 is the first key (2 bytes, high bytes among them), item 3 the second.
    std::string input;
    const char* const first_keys[] = {"ab", "b\x82", "\x82\xa0", "ab"};
    for (int line = 1; line <= 200; ++line) {
        char text[32];
        std::snprintf(text, sizeof text, "%03d,%s,%c\r\n", line, first_keys[line * 7 % 4], 'A' + line * 5 % 3);
        input += text;
    }
    int rows = 0;
    for (std::size_t i = header + 1; i < lines.size() && !blank(lines[i]); ++i, ++rows) {
        std::istringstream row(lines[i]);
        std::string order1, order2, word, passes, gnu_sort;
        row >> order1 >> order2;
        while (row >> word && word.size() == 2 && (word[0] == '1' || word[0] == '2')) passes += " " + word;
        std::getline(row, gnu_sort);
        gnu_sort = word + gnu_sort;
        for (const auto& [name, position] : {std::pair<std::string, std::string>{"P1", "2"}, {"P2", "3"}})
            for (std::size_t at = gnu_sort.find(name); at != std::string::npos; at = gnu_sort.find(name, at))
                gnu_sort.replace(at, name.size(), position);
        SCOPED_TRACE("TABRIX.doc:" + std::to_string(i + 1) + ": " + lines[i]);
        ASSERT_TRUE(starts_with(gnu_sort, "LC_ALL=C sort ")) << gnu_sort;
        ASSERT_FALSE(passes.empty());
        std::string script = "set -e\ncp in.csv pass0.csv\nstep=0\n";
        std::istringstream each(passes);
        for (std::string pass; each >> pass;) {
            std::string key = pass[0] == '1' ? "2 2" : "3 1";
            script += "sh \"$examples/sorted-copy.sh\" pass$step.csv pass$((step + 1)).csv " + key + " " + pass[1] +
                      " > /dev/null\nrm pass$step.csv\nstep=$((step + 1))\n";
        }
        script += "mv pass$step.csv passes.csv\n" + gnu_sort + " in.csv > gnu.csv\n" +
                  "sh \"$examples/sort-by-two.sh\" in.csv two.csv 2 2 " + order1 + " 3 1 " + order2 + "\n";
        work_folder folder;
        folder.write("in.csv", input);
        work_folder programs;
        std::string on_path = program_folder(programs);
        ASSERT_NE(on_path, "");
        run_result result = folder.run("/bin/sh", {"-c", "PATH='" + on_path + "':\"$PATH\"; export PATH\nexamples='" +
                                                             project_root() + "/docs/examples'\n" + script});
        ASSERT_EQ(result.status, 0) << result.console << result.errors;
        EXPECT_EQ(result.console, "");
        ASSERT_EQ(result.files.count("gnu.csv"), 1u);
        EXPECT_NE(result.files["gnu.csv"], input) << "the input must need sorting";
        EXPECT_EQ(visible(result.files["passes.csv"]), visible(result.files["gnu.csv"]));
        EXPECT_EQ(visible(result.files["two.csv"]), visible(result.files["gnu.csv"]));
    }
    EXPECT_EQ(rows, 4);
}

// The README's set-up names, as `package`, every package that build.sh
// installs on a fresh machine, so that a user can install the same.
TEST(readme, names_every_package_that_the_set_up_installs) {
    std::string script = read_whole(project_root() + "/build.sh");
    std::string readme = read_whole(project_root() + "/README.md");
    std::size_t start = script.find("\npackages=(");
    ASSERT_NE(start, std::string::npos);
    ++start;
    std::size_t end = script.find(')', start);
    std::istringstream words(script.substr(start + 10, end - start - 10));
    int named = 0;
    for (std::string package; words >> package; ++named)
        EXPECT_NE(readme.find("`" + package + "`"), std::string::npos) << "the README does not name " << package;
    EXPECT_GE(named, 10);
}

// The README.txt of the Windows .zip (docs/README-windows.txt), and its
// Japanese twin README.ja.txt (docs/README-windows.ja.txt), show their
// commands as a prompt does: "    C:\tabrix> COMMAND" at cmd, "    PS
// C:\tabrix> COMMAND" in PowerShell, each followed by what it prints, one
// line to a line indented by four blanks (a blank line for an empty one),
// up to the next prompt or the first line indented by less. They run one
// after another in one folder, as a reader who follows the file types
// them, with the programs and the sample beside them.
struct prompt_command {
    std::size_t line = 0;  // in the README, for messages
    std::string typed;
    bool powershell = false;
    std::string output;  // UTF-8, each line ending in LF
};

// The English one first: the Japanese one shows the same commands.
const char* const windows_readmes[] = {"docs/README-windows.txt", "docs/README-windows.ja.txt"};

std::vector<prompt_command> commands_of_windows_readme(const std::string& windows_readme) {
    const std::string cmd_prompt = "    C:\\tabrix> ", powershell_prompt = "    PS C:\\tabrix> ";
    std::vector<prompt_command> found;
    std::vector<std::string> output;
    bool open = false;
    auto close = [&]() {
        while (!output.empty() && output.back().empty()) output.pop_back();
        for (const std::string& line : output) found.back().output += line + "\n";
        output.clear();
        open = false;
    };
    std::vector<std::string> lines = split_lines(read_whole(project_root() + "/" + windows_readme));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        bool powershell = starts_with(line, powershell_prompt);
        if (powershell || starts_with(line, cmd_prompt)) {
            if (open) close();
            prompt_command command;
            command.line = i + 1;
            command.typed = line.substr((powershell ? powershell_prompt : cmd_prompt).size());
            command.powershell = powershell;
            found.push_back(command);
            open = true;
        } else if (open && blank(line)) {
            output.push_back("");
        } else if (open && indent_of(line) >= 4) {
            output.push_back(line.substr(4));
        } else if (open) {
            close();
        }
    }
    if (open) close();
    return found;
}

// Wine has no PowerShell. A PowerShell line of the README is run at cmd with
// the same words, which is what PowerShell hands a program for the few forms
// used there: a 'quoted' word (no quote inside) is that word, $null as a
// redirection's target is NUL, and $LASTEXITCODE alone shows the last status
// as %ERRORLEVEL% does. False for any other form, which the test cannot run.
bool as_cmd_line(const std::string& powershell, std::string& cmd) {
    cmd.clear();
    if (powershell == "$LASTEXITCODE") {
        cmd = "echo %ERRORLEVEL%";
        return true;
    }
    for (std::size_t at = 0; at < powershell.size();) {
        if (powershell[at] == '\'') {
            std::size_t end = powershell.find('\'', at + 1);
            if (end == std::string::npos) return false;
            std::string word = powershell.substr(at + 1, end - at - 1);
            if (word.find('"') != std::string::npos) return false;
            cmd += "\"" + word + "\"";
            at = end + 1;
        } else if (powershell.compare(at, 5, "$null") == 0) {
            cmd += "NUL";
            at += 5;
        } else if (std::string("\"$`%@{}();").find(powershell[at]) != std::string::npos) {
            return false;
        } else {
            cmd += powershell[at++];
        }
    }
    return true;
}

// Columns on a screen: a character of three or more UTF-8 bytes (the
// Japanese ones) takes two.
std::size_t columns_of(const std::string& line) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < line.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(line[at]);
        if ((c & 0xc0) == 0x80) continue;
        columns += c >= 0xe0 ? 2 : 1;
    }
    return columns;
}

// Each file is for Notepad at its usual width, not for a Markdown viewer,
// and shows commands of both prompts, every one of which the run below can
// type at cmd; the Japanese one shows the English one's commands and what
// they print, in the same order.
TEST(windows_readme, is_plain_text_of_lines_that_fit_a_window_with_commands_for_cmd_and_powershell) {
    const std::vector<prompt_command> english = commands_of_windows_readme(windows_readmes[0]);
    for (const char* windows_readme : windows_readmes) {
        std::string text = read_whole(project_root() + "/" + windows_readme);
        ASSERT_FALSE(text.empty()) << windows_readme;
        std::vector<std::string> lines = split_lines(text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(columns_of(lines[i]), 76u) << windows_readme << ":" << i + 1;
            EXPECT_EQ(lines[i].find_first_of("`\t\r"), std::string::npos) << windows_readme << ":" << i + 1;
        }
        int at_cmd = 0, in_powershell = 0;
        const std::vector<prompt_command> commands = commands_of_windows_readme(windows_readme);
        for (const prompt_command& command : commands) {
            std::string cmd;
            EXPECT_TRUE(as_cmd_line(command.typed, cmd) || !command.powershell)
                << windows_readme << ":" << command.line << ": a PowerShell line the test cannot type at cmd";
            std::string bytes;
            EXPECT_TRUE(to_shift_jis(command.output, bytes) && to_shift_jis(command.typed, bytes))
                << windows_readme << ":" << command.line << ": not convertible to Shift_JIS";
            ++(command.powershell ? in_powershell : at_cmd);
        }
        EXPECT_GE(at_cmd, 8) << windows_readme;
        EXPECT_GE(in_powershell, 4) << windows_readme;
        ASSERT_EQ(commands.size(), english.size())
            << windows_readme << " shows other commands than " << windows_readmes[0];
        for (std::size_t i = 0; i < commands.size(); ++i) {
            EXPECT_EQ(commands[i].typed, english[i].typed) << windows_readme << ":" << commands[i].line;
            EXPECT_EQ(commands[i].powershell, english[i].powershell) << windows_readme << ":" << commands[i].line;
            EXPECT_EQ(commands[i].output, english[i].output) << windows_readme << ":" << commands[i].line;
        }
        for (const char* topic : {"%ERRORLEVEL%", "$LASTEXITCODE", "TABRIX.doc", "members.csv", "chcp 932"})
            EXPECT_NE(text.find(topic), std::string::npos) << windows_readme << " never names " << topic;
    }
    std::string japanese = read_whole(project_root() + "/" + windows_readmes[1]);
    for (const char* topic : {"TABRIX.ja.doc", "README.ja.txt", "README.txt"})
        EXPECT_NE(japanese.find(topic), std::string::npos) << windows_readmes[1] << " never names " << topic;
}

// Names in a folder of the source that end in tail.
std::vector<std::string> names_ending_in(const std::string& folder_path, const std::string& tail) {
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(folder_path.c_str())) {
        while (const dirent* entry = ::readdir(folder))
            if (ends_with(entry->d_name, tail)) names.push_back(entry->d_name);
        ::closedir(folder);
    }
    return names;
}

// Every command of README.txt, and of README.ja.txt, at Wine's cmd, in the folder as the .zip
// lays it out (the programs, the sample and the .bat recipes with CR LF
// line ends), all from one batch file in the Shift_JIS of a Japanese
// Windows; a marker line before each command and one at the end part the
// console, and echo leaves the status alone.
TEST(windows_readme_at_the_prompt, each_command_prints_what_the_readme_shows) {
    if (!testing_windows_programs()) GTEST_SKIP() << "runs the Windows programs under Wine";
    for (const char* windows_readme : windows_readmes) {
        SCOPED_TRACE(windows_readme);
        work_folder folder;
        for (const char* program : {tabrix_program, tabmix_swap_program, tabmix_move_program}) {
            std::string exe = windows_exe(program);
            std::string bytes = read_whole(exe);
            ASSERT_FALSE(bytes.empty()) << exe;
            folder.write(exe.substr(exe.rfind('/') + 1), bytes);
        }
        folder.write("members.csv", read_whole(project_root() + "/samples/members.csv"));
        std::string recipes = project_root() + "/docs/examples";
        for (const std::string& name : names_ending_in(recipes, ".bat")) {
            std::string text = read_whole(recipes + "/" + name), crlf;
            for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            folder.write(name, crlf);
        }

        std::vector<prompt_command> commands = commands_of_windows_readme(windows_readme);
        ASSERT_FALSE(commands.empty());
        std::string batch = "@echo off\r\n";
        for (std::size_t i = 0; i < commands.size(); ++i) {
            std::string cmd = commands[i].typed;
            if (commands[i].powershell) {
                ASSERT_TRUE(as_cmd_line(commands[i].typed, cmd)) << commands[i].typed;
            }
            batch += "echo @@@ " + std::to_string(i) + "\r\n" + cmd + "\r\n";
        }
        batch += "echo @@@ " + std::to_string(commands.size()) + "\r\n";
        std::string batch_bytes;
        ASSERT_TRUE(to_shift_jis(batch, batch_bytes));
        folder.write("readme-commands.bat", batch_bytes);
        std::vector<std::string> launcher = windows_launcher();
        std::vector<std::string> words(launcher.begin() + 1, launcher.end());
        for (const char* word : {"cmd", "/c", "readme-commands.bat"}) words.push_back(word);
        run_result result = folder.run(launcher.front(), words);
        SCOPED_TRACE(result.command);

        std::string console;
        for (char c : result.console)
            if (c != '\r') console += c;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            std::string marker = "@@@ " + std::to_string(i) + "\n";
            std::string next = "@@@ " + std::to_string(i + 1) + "\n";
            std::size_t start = console.find(marker);
            ASSERT_NE(start, std::string::npos)
                << "the run stopped before " << windows_readme << ":" << commands[i].line << "\n"
                << console;
            start += marker.size();
            std::size_t end = console.find(next, start);
            ASSERT_NE(end, std::string::npos)
                << "the run stopped in " << windows_readme << ":" << commands[i].line << "\n"
                << console;
            std::string expected;
            ASSERT_TRUE(to_shift_jis(commands[i].output, expected));
            EXPECT_EQ(visible(mask_times(console.substr(start, end - start))), visible(mask_times(expected)))
                << windows_readme << ":" << commands[i].line << ": " << commands[i].typed;
        }
    }
}

// The README's first screen shows its two commands, the demo and the whole
// suite, before anything else to type, and CI runs the second as written.
TEST(readme, first_shows_the_demo_and_the_test_command_that_ci_runs) {
    std::vector<std::string> lines = split_lines(read_whole(project_root() + "/README.md"));
    std::vector<std::string> typed;
    for (std::size_t i = 0; i < lines.size() && i < 25; ++i)
        if (starts_with(lines[i], "    ") && !blank(lines[i])) typed.push_back(lines[i].substr(4));
    ASSERT_EQ(typed, (std::vector<std::string>{"./build.sh demo", "./build.sh test"}));
    std::string last;
    for (const std::string& line : split_lines(read_whole(project_root() + "/.ci/run")))
        if (!blank(line) && line[0] != '#') last = line;
    EXPECT_EQ(last, typed[1]);
}

// The texts of messages.h as written there: each name and the bytes that its
// string literals spell, the pieces joined and the escapes read.
std::vector<std::pair<std::string, std::string>> console_texts(const std::string& header) {
    std::vector<std::pair<std::string, std::string>> texts;
    const std::string mark = "inline constexpr char ";
    for (std::size_t at = header.find(mark); at != std::string::npos; at = header.find(mark, at)) {
        at += mark.size();
        std::string name = header.substr(at, header.find('[', at) - at);
        std::size_t end = header.find(';', at);
        std::string bytes;
        for (std::size_t quote = header.find('"', at); quote < end; quote = header.find('"', quote + 1)) {
            for (++quote; header[quote] != '"'; ++quote) {
                if (header[quote] != '\\') {
                    bytes += header[quote];
                } else if (header[++quote] == 'x') {
                    bytes += static_cast<char>(std::stoi(header.substr(quote + 1, 2), nullptr, 16));
                    quote += 2;
                } else {
                    bytes += header[quote] == 'n' ? '\n' : header[quote];
                }
            }
        }
        texts.emplace_back(name, bytes);
        at = end;
    }
    return texts;
}

// A Shift_JIS text in UTF-8, as the doc shows it.
std::string from_shift_jis(const std::string& bytes) {
    std::string utf8;
    return recode("CP932", "UTF-8", bytes, utf8) ? utf8 : bytes;
}

// A text that holds Japanese is printed as the console shows it, so each has
// its twin: NAME in Shift_JIS, NAME_utf8 the same characters in UTF-8.
TEST(console_texts, every_japanese_text_has_its_utf8_twin) {
    const auto texts = console_texts(read_whole(project_root() + "/common/messages.h"));
    std::map<std::string, std::string> by_name(texts.begin(), texts.end());
    int japanese = 0;
    for (const auto& [name, bytes] : texts) {
        bool plain = true;
        for (unsigned char c : bytes) plain = plain && c < 0x80;
        if (plain || ends_with(name, "_utf8")) continue;
        ++japanese;
        std::string utf8;
        ASSERT_TRUE(recode("CP932", "UTF-8", bytes, utf8)) << name << " is not Shift_JIS";
        auto twin = by_name.find(name + "_utf8");
        ASSERT_NE(twin, by_name.end()) << name << " has no twin " << name << "_utf8";
        EXPECT_EQ(twin->second, utf8) << name << "_utf8 is not " << name << " in UTF-8";
    }
    for (const auto& [name, bytes] : texts) {
        if (!ends_with(name, "_utf8")) continue;
        EXPECT_EQ(by_name.count(name.substr(0, name.size() - 5)), 1u) << name << " has no Shift_JIS twin";
    }
    EXPECT_GE(japanese, 2) << "the usage line and the write failure hold Japanese";
}

// A format as the doc's catalogue shows it: NAME for a name, N for a number,
// hh:mm:ss for the time of day; Japanese text in UTF-8, which a text whose name
// ends in _utf8 holds already.
std::string as_catalogued(std::string text, bool utf8) {
    const std::pair<std::string, std::string> stand_ins[] = {
        {"%02d:%02d:%02d", "hh:mm:ss"}, {"%ld", "N"}, {"%s", "NAME"}};
    for (const auto& [format, shown] : stand_ins) {
        for (std::size_t at = text.find(format); at != std::string::npos; at = text.find(format, at))
            text.replace(at, format.size(), shown);
    }
    return utf8 ? text : from_shift_jis(text);
}

// Every text that the tools can print, as messages.h holds them, is explained
// in both guides: a line of the catalogue (section 7) shows each of its
// lines, from its first blank (a line of a longer message may stand two
// further in).
TEST(tabrix_doc, explains_every_console_message) {
    const auto texts = console_texts(read_whole(project_root() + "/common/messages.h"));
    EXPECT_GE(texts.size(), 30u) << "messages.h holds every text the tools print";
    for (const char* guide : guides) {
        std::string doc = read_whole(project_root() + "/" + guide);
        std::size_t catalogue = doc.find("\n7. ");
        ASSERT_NE(catalogue, std::string::npos) << guide;
        for (const auto& [name, bytes] : texts) {
            for (std::string line : split_lines(as_catalogued(bytes, ends_with(name, "_utf8")))) {
                while (!line.empty() && line.back() == ' ') line.pop_back();
                if (line.empty()) continue;
                bool explained = doc.find("\n" + line, catalogue) != std::string::npos ||
                                 doc.find("\n  " + line, catalogue) != std::string::npos;
                EXPECT_TRUE(explained) << guide << ": " << name << ": " << line;
            }
        }
    }
}

// What the two guides must show alike, whatever the language of their prose:
// the numbered sections and the number of headings in each; every example
// block ("Example N." and all below it, its title aside), in the section
// where it stands; every file shown outside an example ("File NAME:" and its
// rows) and every Windows prompt with what follows it, indented, up to the
// prose; and the messages that section 7 lists (each entry's lines before its
// explanation, a remark after three blanks, such as "(no line end)", aside).
struct guide_outline {
    std::vector<std::string> sections;                          // "N." of each, in order
    std::map<std::string, int> headings;                        // per section
    std::vector<std::pair<std::string, std::string>> examples;  // where, "section N: block"
    std::vector<std::pair<std::string, std::string>> shown;     // where, "section N: rows"
    std::vector<std::pair<std::string, std::string>> messages;  // where, entry
};

bool is_section_heading(const std::vector<std::string>& lines, std::size_t i) {
    const std::string& line = lines[i];
    std::size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    return digits > 0 && line.compare(digits, 2, ". ") == 0 && i + 1 < lines.size() && starts_with(lines[i + 1], "---");
}

// A heading stands alone between blank lines, two blanks in, and ends in no
// stop (English or Japanese), no colon and no closing bracket as a
// sentence would.
bool is_heading(const std::vector<std::string>& lines, std::size_t i) {
    const std::string& line = lines[i];
    if (indent_of(line) != 2 || blank(line) || i == 0 || !blank(lines[i - 1]) || i + 1 >= lines.size() ||
        !blank(lines[i + 1]))
        return false;
    for (const char* stop : {".", ":", ")", "\u3002", "\uff1a", "\uff09"})
        if (ends_with(line, stop)) return false;
    return true;
}

guide_outline outline_of(const std::string& guide) {
    guide_outline outline;
    std::vector<std::string> lines = split_lines(read_whole(project_root() + "/" + guide));
    std::string section = "0.";
    auto where = [&](std::size_t i) { return guide + ":" + std::to_string(i + 1); };
    auto block_from = [&](std::size_t i, bool stop_at_prose) {
        std::string rows;
        std::size_t j = i;
        for (; j < lines.size(); ++j) {
            const std::string& line = lines[j];
            std::string body = line.substr(indent_of(line));
            if (stop_at_prose ? !blank(line) && indent_of(line) < 4 : !starts_with(body, "|") && j > i) break;
            rows += line + "\n";
        }
        while (ends_with(rows, "\n\n")) rows.pop_back();
        return std::make_pair(rows, j);
    };
    std::string entry;  // a message entry of section 7 so far
    bool in_entry = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::string body = line.substr(indent_of(line));
        if (is_section_heading(lines, i)) {
            section = line.substr(0, line.find('.') + 1);
            outline.sections.push_back(section);
            in_entry = false;
            continue;
        }
        if (is_heading(lines, i)) ++outline.headings[section];
        if (starts_with(line, "    Example ")) {
            std::size_t j = i + 1;
            std::string block = "section " + section + " " + line.substr(4, line.find('.', 4) - 4 + 1) + "\n";
            for (; j < lines.size(); ++j) {
                if (!blank(lines[j]) && (indent_of(lines[j]) < 4 || starts_with(lines[j], "    Example "))) break;
                block += lines[j] + "\n";
            }
            while (ends_with(block, "\n\n")) block.pop_back();
            outline.examples.emplace_back(where(i), block);
            i = j - 1;
            continue;
        }
        if ((starts_with(body, "File ") && ends_with(body, ":")) || starts_with(body, "C:\\tabrix> ")) {
            auto [rows, end] = block_from(i, starts_with(body, "C:"));
            outline.shown.emplace_back(where(i), "section " + section + "\n" + rows);
            i = end - 1;
            continue;
        }
        if (section != "7.") continue;
        // An entry starts two blanks in (four for the lines after a
        // synopsis, as printed) after a blank line and ends at the first
        // line of its explanation, six blanks in; a blank line first makes
        // it a heading or prose.
        if (blank(line)) {
            in_entry = false;
        } else if (indent_of(line) == 6 && in_entry) {
            outline.messages.emplace_back(where(i), entry);
            in_entry = false;
        } else if (in_entry || ((indent_of(line) == 2 || indent_of(line) == 4) && blank(lines[i - 1]))) {
            if (!in_entry) entry.clear();
            in_entry = true;
            std::string shown = line.substr(0, line.find("   ", indent_of(line)));
            while (ends_with(shown, " ")) shown.pop_back();
            entry += shown + "\n";
        }
    }
    return outline;
}

void expect_same_list(const std::vector<std::pair<std::string, std::string>>& english,
                      const std::vector<std::pair<std::string, std::string>>& japanese, const char* what) {
    std::size_t common = std::min(english.size(), japanese.size());
    for (std::size_t i = 0; i < common; ++i)
        EXPECT_EQ(japanese[i].second, english[i].second)
            << what << " " << i + 1 << ": " << japanese[i].first << " differs from " << english[i].first;
    for (std::size_t i = common; i < english.size(); ++i)
        ADD_FAILURE() << what << " at " << english[i].first << " is missing from TABRIX.ja.doc";
    for (std::size_t i = common; i < japanese.size(); ++i)
        ADD_FAILURE() << what << " at " << japanese[i].first << " is not in TABRIX.doc";
}

TEST(tabrix_doc, the_japanese_guide_has_the_sections_examples_and_messages_of_the_english_one) {
    guide_outline english = outline_of("TABRIX.doc");
    guide_outline japanese = outline_of("TABRIX.ja.doc");
    EXPECT_EQ(japanese.sections, english.sections);
    EXPECT_EQ(japanese.headings, english.headings) << "the headings within each section";
    expect_same_list(english.examples, japanese.examples, "example");
    expect_same_list(english.shown, japanese.shown, "file or prompt shown");
    expect_same_list(english.messages, japanese.messages, "message");
    EXPECT_GE(english.sections.size(), 10u);
    EXPECT_GE(english.examples.size(), 40u);
    EXPECT_GE(english.shown.size(), 5u);
    EXPECT_GE(english.messages.size(), 40u);
}

std::string find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

class manual_page : public testing::TestWithParam<const char*> {};

// A Japanese page is UTF-8, which preconv (-k) reads, and is set on the
// terminal's device, as man sets it: the typesetters' fonts hold no kanji.
TEST_P(manual_page, renders_with_no_warning) {
    std::string groff = find_on_path("groff");
    ASSERT_NE(groff, "") << "groff is needed to check the manual pages";
    std::string page = project_root() + "/" + GetParam();
    work_folder folder;
    std::vector<std::vector<std::string>> renderings = {{"-man", "-ww", "-z", page},
                                                        {"-man", "-Tutf8", "-ww", "-z", page}};
    if (is_japanese_page(GetParam())) renderings = {{"-k", "-man", "-Tutf8", "-ww", "-z", page}};
    for (const std::vector<std::string>& words : renderings) {
        run_result result = folder.run(groff, words);
        EXPECT_EQ(result.status, 0) << result.command;
        EXPECT_EQ(result.errors, "") << result.command;
        EXPECT_EQ(result.console, "") << result.command;
    }
    // man sets a page found in a ja folder with the Japanese macros and
    // hyphenation, as man -L ja and lintian do: a long run of names joined
    // by Japanese commas once sent troff into an endless loop there.
    if (!is_japanese_page(GetParam()) || find_on_path("man").empty()) return;
    const std::string name = std::string(GetParam()).substr(std::string(GetParam()).rfind('/') + 1);
    folder.write("man/ja/man1/" + name, read_whole(page));
    run_result result = folder.run("/bin/sh", {"-c",
                                               "MANWIDTH=120 LC_ALL=C.UTF-8 exec timeout 30 man --warnings -E UTF-8 "
                                               "-l -Tutf8 -Z man/ja/man1/" +
                                                   name + " > /dev/null"});
    EXPECT_EQ(result.status, 0) << result.command;
    EXPECT_EQ(result.errors, "") << result.command;
}

// The Japanese headings are those of the Japanese manual pages on Linux:
// 名前, 書式, 説明, 終了ステータス, 例, 診断, 関連項目.
TEST_P(manual_page, has_every_section_a_reader_looks_for) {
    std::string page = read_whole(project_root() + "/" + GetParam());
    const std::vector<std::string> english = {
        ".SH NAME\n",     ".SH SYNOPSIS\n",    ".SH DESCRIPTION\n", ".SH \"EXIT STATUS\"\n",
        ".SH EXAMPLES\n", ".SH DIAGNOSTICS\n", ".SH \"SEE ALSO\"\n"};
    const std::vector<std::string> japanese = {".SH \u540d\u524d\n",
                                               ".SH \u66f8\u5f0f\n",
                                               ".SH \u8aac\u660e\n",
                                               ".SH \u7d42\u4e86\u30b9\u30c6\u30fc\u30bf\u30b9\n",
                                               ".SH \u4f8b\n",
                                               ".SH \u8a3a\u65ad\n",
                                               ".SH \u95a2\u9023\u9805\u76ee\n"};
    for (const std::string& heading : is_japanese_page(GetParam()) ? japanese : english)
        EXPECT_NE(page.find(heading), std::string::npos) << GetParam() << " lacks " << heading;
}

std::string page_test_name(const testing::TestParamInfo<const char*>& info) {
    return test_name("", std::string(info.param).substr(5));
}

INSTANTIATE_TEST_SUITE_P(docs, manual_page, testing::ValuesIn(manual_pages), page_test_name);

}  // namespace
