// Where --help says TABRIX.doc and the manual page are: found from the
// program's own place, in each layout the install rules make (the .deb under
// /usr and cmake --install under a prefix on Linux, one folder with the .exe
// files on Windows). Each run copies the built program where an install puts
// it, and lays out as much beside it as the case says.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "terminal_run.h"

namespace {

struct help_tool {
    const char* name;
    const char* program;
    const char* synopsis;
};
const help_tool help_tools[] = {{"tabrix", tabrix_program, text::sort_synopsis},
                                {"tabmix-swap", tabmix_swap_program, text::swap_synopsis},
                                {"tabmix-move", tabmix_move_program, text::move_synopsis}};

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The folder as the system names the program's place: every link followed.
std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// A copy, as an install makes it: a link would be followed to the build.
void copy_program(const work_folder& folder, const std::string& from, const std::string& name) {
    std::string bytes = bytes_of(from);
    ASSERT_FALSE(bytes.empty()) << from;
    folder.write(name, bytes);
    ASSERT_EQ(::chmod(folder.path_of(name).c_str(), 0755), 0) << name;
}

// What the guide's place holds in a case.
enum class guide_kind : unsigned char { file, none, folder };

struct linux_layout {
    const char* name;
    std::string prefix;  // the install prefix, below the test's folder
    guide_kind guide;
    bool pages;  // the tool's gzipped manual page
    bool through_a_link;
};

}  // namespace

TEST(guide_place, help_names_the_guide_and_the_page_where_an_install_put_them) {
    SKIP_FOR_WINDOWS("a Windows program looks beside itself (the next test)");
    // clang-format off
    const linux_layout layouts[] = {
        {"as_the_deb_installs_under_usr", "usr", guide_kind::file, true, false},
        // Bytes of any name, Shift_JIS with a backslash as its second byte
        // among them, reach the console as the file system has them.
        {"under_a_prefix_named_with_a_blank_and_shift_jis", "my tools/\x95\x5c", guide_kind::file, true, false},
        {"reached_through_a_link_from_another_folder", "opt", guide_kind::file, true, true},
        {"without_the_manual_pages", "usr", guide_kind::file, false, false},
        // A slim system's dpkg can leave the documents out.
        {"without_the_documents", "usr", guide_kind::none, false, false},
        {"without_the_guide_but_with_the_pages", "usr", guide_kind::none, true, false},
        {"with_a_folder_where_the_guide_would_be", "usr", guide_kind::folder, true, false},
    };
    // clang-format on
    for (const help_tool& t : help_tools) {
        for (const linux_layout& layout : layouts) {
            work_folder folder;
            const std::string prefix = layout.prefix + "/";
            const std::string program = prefix + TABRIX_INSTALL_BINDIR + "/" + t.name;
            copy_program(folder, t.program, program);
            const std::string guide = prefix + TABRIX_INSTALL_DOCDIR + "/TABRIX.doc";
            if (layout.guide == guide_kind::file) folder.write(guide, "TABRIX.doc\r\n");
            if (layout.guide == guide_kind::folder) folder.write(guide + "/inside", "");
            const std::string pages = prefix + TABRIX_INSTALL_MANDIR + "/man1";
            if (layout.pages) folder.write(pages + "/" + t.name + ".1.gz", "page");
            std::string started = folder.path_of(program);
            if (layout.through_a_link) {
                folder.write("elsewhere/.keep", "");
                started = folder.path_of(std::string("elsewhere/") + t.name);
                ASSERT_EQ(::symlink(folder.path_of(program).c_str(), started.c_str()), 0);
            }

            const std::string root = real_path(folder.path()) + "/";
            std::string expected = t.synopsis;
            expected += layout.guide == guide_kind::file ? shown(text::guide_at, {root + guide})
                                                         : std::string(text::guide_not_installed);
            if (layout.pages) expected += shown(text::manual_page_at, {t.name, root + pages});
            run_result result = folder.run(started, {"--help"});
            SCOPED_TRACE(std::string(t.name) + ", " + layout.name + "\n  " + result.command);
            EXPECT_EQ(visible(result.console), visible(expected));
            EXPECT_EQ(result.status, 0);
        }
    }
}

// A reader of Japanese (here LC_ALL=ja_JP.UTF-8 through a pipe: Shift_JIS)
// is told of TABRIX.ja.doc beside TABRIX.doc and of the Japanese page in
// the ja folder beside man1, each looked for on its own; the English lines
// stay as they are whatever Japanese files lie beside them.
TEST(guide_place, help_in_japanese_names_the_japanese_guide_and_page) {
    SKIP_FOR_WINDOWS("a Windows program goes by the console's code page (tabrix_start)");
    const char* kept = std::getenv("LC_ALL");
    const std::string kept_value = kept != nullptr ? kept : "";
    const struct {
        const char* name;
        bool english_files;   // TABRIX.doc and the page in man1
        bool japanese_files;  // TABRIX.ja.doc and the page in ja/man1
    } layouts[] = {
        {"with_both_languages", true, true},
        {"with_the_english_files_alone", true, false},
        {"with_the_japanese_files_alone", false, true},
    };
    const struct {
        const char* synopsis;
    } japanese_synopses[] = {
        {text::sort_synopsis_japanese}, {text::swap_synopsis_japanese}, {text::move_synopsis_japanese}};
    for (std::size_t tool = 0; tool < std::size(help_tools); ++tool) {
        const help_tool& t = help_tools[tool];
        for (const auto& layout : layouts) {
            work_folder folder;
            const std::string program = std::string("usr/") + TABRIX_INSTALL_BINDIR + "/" + t.name;
            copy_program(folder, t.program, program);
            const std::string docs = std::string("usr/") + TABRIX_INSTALL_DOCDIR;
            const std::string pages = std::string("usr/") + TABRIX_INSTALL_MANDIR + "/man1";
            const std::string japanese_pages = std::string("usr/") + TABRIX_INSTALL_MANDIR + "/ja/man1";
            if (layout.english_files) {
                folder.write(docs + "/TABRIX.doc", "TABRIX.doc\r\n");
                folder.write(pages + "/" + t.name + ".1.gz", "page");
            }
            if (layout.japanese_files) {
                folder.write(docs + "/TABRIX.ja.doc", "TABRIX.ja.doc\r\n");
                folder.write(japanese_pages + "/" + t.name + ".1.gz", "page");
            }
            const std::string root = real_path(folder.path()) + "/";
            std::string japanese = japanese_synopses[tool].synopsis;
            japanese += layout.japanese_files ? shown(text::guide_at_japanese, {root + docs + "/TABRIX.ja.doc"})
                                              : std::string(text::guide_not_installed_japanese);
            if (layout.japanese_files)
                japanese += shown(text::manual_page_at_japanese, {t.name, root + japanese_pages});
            std::string english = t.synopsis;
            english += layout.english_files ? shown(text::guide_at, {root + docs + "/TABRIX.doc"})
                                            : std::string(text::guide_not_installed);
            if (layout.english_files) english += shown(text::manual_page_at, {t.name, root + pages});
            for (const bool in_japanese : {true, false}) {
                ::setenv("LC_ALL", in_japanese ? "ja_JP.UTF-8" : "C.UTF-8", 1);
                run_result result = folder.run(folder.path_of(program), {"--help"});
                SCOPED_TRACE(std::string(t.name) + ", " + layout.name + (in_japanese ? ", Japanese" : ", English") +
                             "\n  " + result.command);
                EXPECT_EQ(visible(result.console), visible(in_japanese ? japanese : english));
                EXPECT_EQ(result.status, 0);
            }
        }
    }
    if (kept != nullptr) ::setenv("LC_ALL", kept_value.c_str(), 1);
    else ::unsetenv("LC_ALL");
}

// Only the place the install rules use counts: a guide beside a Linux
// program was put there by hand, and may be anything.
TEST(guide_place, a_linux_program_looks_only_where_its_install_puts_the_guide) {
    SKIP_FOR_WINDOWS("beside the program is the Windows layout");
    for (const help_tool& t : help_tools) {
        work_folder folder;
        copy_program(folder, t.program, std::string("tools/") + t.name);
        folder.write("tools/TABRIX.doc", "TABRIX.doc\r\n");
        run_result result = folder.run(folder.path_of(std::string("tools/") + t.name), {"-h"});
        EXPECT_EQ(visible(result.console), visible(help_from_the_build(t.synopsis))) << result.command;
        EXPECT_EQ(result.status, 0) << result.command;
    }
}

// The .zip and a Windows install hold the programs and TABRIX.doc in one
// folder. Wine shows the Linux side as drive Z: and hands a program its path
// in UTF-16, which the tool prints in the code page (932 here): a character
// the code page lacks leaves the place unknown.
TEST(guide_place, a_windows_program_names_the_guide_beside_it) {
    if (!testing_windows_programs()) GTEST_SKIP() << "the Windows programs run under Wine";
    const std::string japanese = "\xe8\xa1\xa8";  // U+8868, Shift_JIS 0x95 0x5C
    const struct {
        const char* name;
        std::string folder;        // of the programs, below the test's folder
        std::string shown_folder;  // as the program prints it, after Z: and the test's folder
        bool guide;
        bool linux_places;  // the guide where a Linux install puts it instead
        bool unknown_place;
    } layouts[] = {
        {"as_the_zip_unpacks", "tabrix-1.0.0", "\\tabrix-1.0.0", true, false, false},
        {"in_a_japanese_folder", japanese, "\\\x95\x5c", true, false, false},
        {"without_the_guide", "tabrix-1.0.0", "", false, false, false},
        {"with_the_guide_where_linux_puts_it", "bin", "", false, true, false},
        {"in_a_folder_the_code_page_cannot_name", "caf\xc3\xa9", "", true, false, true},
    };
    std::vector<std::string> launcher = windows_launcher();
    for (const help_tool& t : help_tools) {
        for (const auto& layout : layouts) {
            work_folder folder;
            const std::string exe = layout.folder + "/" + t.name + ".exe";
            copy_program(folder, windows_exe(t.program), exe);
            if (layout.guide) folder.write(layout.folder + "/TABRIX.doc", "TABRIX.doc\r\n");
            if (layout.linux_places) folder.write("share/doc/tabrix/TABRIX.doc", "TABRIX.doc\r\n");
            std::string expected = t.synopsis;
            if (layout.unknown_place) {
                expected += text::guide_somewhere;
            } else if (layout.guide) {
                std::string place = "Z:" + real_path(folder.path());
                for (char& c : place)
                    if (c == '/') c = '\\';
                expected += shown(text::guide_at, {place + layout.shown_folder + "\\TABRIX.doc"});
            } else {
                expected += text::guide_not_installed;
            }
            std::vector<std::string> words(launcher.begin() + 1, launcher.end());
            words.push_back(folder.path_of(exe));
            words.push_back("--help");
            run_result result = folder.run(launcher[0], words);
            SCOPED_TRACE(std::string(t.name) + ", " + layout.name + "\n  " + result.command);
            EXPECT_EQ(visible(result.console), visible(expected));
            EXPECT_EQ(result.status, 0);
        }
    }
}

// On a console of code page 932 (a terminal in the Japanese locale of the
// tests' Wine session, which draws the Shift_JIS console in UTF-8) a Windows
// program names the TABRIX.ja.doc beside it, or says that it was not
// installed when only TABRIX.doc is there; no manual page line, as in
// English.
namespace {

// Wine may draw a line again from its start after a lone CR: what stays on
// the screen is the last drawing of each line.
std::string as_last_drawn(const std::string& drawn) {
    std::string kept;
    std::size_t line_start = 0;
    for (std::size_t at = 0; at < drawn.size(); ++at) {
        if (drawn[at] == '\r' && (at + 1 >= drawn.size() || drawn[at + 1] != '\n')) {
            kept.erase(line_start);
            continue;
        }
        kept += drawn[at];
        if (drawn[at] == '\n') line_start = kept.size();
    }
    return drawn_text(kept);
}

}  // namespace

TEST(guide_place, a_windows_program_on_a_japanese_console_names_the_japanese_guide_beside_it) {
    if (!testing_windows_programs()) GTEST_SKIP() << "the console's code page is Windows'";
    const char* japanese_synopses[] = {text::sort_synopsis_japanese_utf8, text::swap_synopsis_japanese_utf8,
                                       text::move_synopsis_japanese_utf8};
    std::string launcher;
    for (const std::string& word : windows_launcher()) launcher += "'" + word + "' ";
    for (std::size_t tool = 0; tool < std::size(help_tools); ++tool) {
        const help_tool& t = help_tools[tool];
        for (const bool japanese_guide : {true, false}) {
            work_folder folder;
            // A short folder, so that the guide's line fits the terminal's 80
            // columns, which Wine would break.
            const std::string exe = std::string("t/") + t.name + ".exe";
            copy_program(folder, windows_exe(t.program), exe);
            folder.write("t/TABRIX.doc", "TABRIX.doc\r\n");
            if (japanese_guide) folder.write("t/TABRIX.ja.doc", "TABRIX.ja.doc\r\n");
            std::string place = "Z:" + real_path(folder.path()) + "/t/TABRIX.ja.doc";
            for (char& c : place)
                if (c == '/') c = '\\';
            std::string expected = japanese_synopses[tool];
            expected += japanese_guide ? shown(text::guide_at_japanese_utf8, {place})
                                       : std::string(text::guide_not_installed_japanese_utf8);
            terminal_result result =
                run_on_terminal(folder, "/bin/sh", {"-c", launcher + "'" + folder.path_of(exe) + "' --help"}, "");
            SCOPED_TRACE(std::string(t.name) + (japanese_guide ? ", with TABRIX.ja.doc" : ", without TABRIX.ja.doc"));
            EXPECT_EQ(visible(as_last_drawn(result.console)), visible(drawn_text(expected)))
                << "as drawn: " << visible(result.console);
            EXPECT_EQ(result.status, 0);
        }
    }
}
