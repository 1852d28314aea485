// build.sh, the README's two commands: on a fresh Debian or Ubuntu machine
// it installs what the target needs, through sudo when not root, names what
// it installs, stops with the one command to run as root when it cannot,
// makes the ja_JP.UTF-8 locale for the tests and then runs make.
//
// Most cases run it among stand-ins for the system's tools (id, sudo,
// dpkg-query, apt-get, locale, make), which write what they were asked to
// a log; one makes the locale for real, on a machine without it: a mount
// namespace of its own whose locale folder is empty and whose
// /etc/locale.gen lacks the line, so that nothing outside it changes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "work_folder.h"

namespace {

std::string project_root() {
    std::string here = __FILE__;
    std::string tests = here.substr(0, here.rfind('/'));
    char resolved[PATH_MAX];
    return ::realpath((tests + "/..").c_str(), resolved) != nullptr ? resolved : tests + "/..";
}

std::string find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= folders.size();) {
        std::size_t end = folders.find(':', at);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = folders.substr(at, end - at) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

void write_script(const work_folder& folder, const std::string& name, const std::string& body) {
    folder.write(name, "#!/bin/sh\n" + body);
    ASSERT_EQ(::chmod(folder.path_of(name).c_str(), 0755), 0);
}

struct setup_case {
    const char* name;
    bool root;
    bool has_sudo;
    const char* missing;  // packages that dpkg-query finds not installed
    bool has_locale;
    bool install_fails;
    std::vector<std::string> words;  // of build.sh
    int status;
    const char* log;  // what the stand-ins were asked, in order
    const char* console;
    const char* errors;  // ROOT stands for the project's folder
};

void PrintTo(const setup_case& one, std::ostream* out) { *out << one.name; }

const setup_case setup_cases[] = {
    {"nothing_missing_nothing_done", true, false, "", true, false, {"setup"}, 0, "", "", ""},
    {"as_root_it_installs_what_is_missing_and_names_it", true, false, "valgrind wine", true, false, {"setup"}, 0,
     "apt-get update\napt-get install -y valgrind wine\n",
     "build.sh: installing what this machine lacks: valgrind wine\n", ""},
    {"not_root_it_installs_through_sudo_then_builds", false, true, "cmake", true, false, {"demo"}, 0,
     "sudo env DEBIAN_FRONTEND=noninteractive apt-get update\napt-get update\n"
     "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y cmake\napt-get install -y cmake\nmake demo\n",
     "build.sh: installing what this machine lacks: cmake\n", ""},
    {"not_root_without_sudo_it_stops_with_the_command_to_run", false, false, "cmake", true, false, {"demo"}, 1, "",
     "",
     "build.sh: this machine lacks: cmake\n"
     "build.sh: the set-up needs root, and there is no sudo here; run this as root, then ./build.sh demo again:\n"
     "  apt-get update && apt-get install -y cmake\n"},
    {"without_the_locale_and_sudo_the_command_is_the_whole_set_up", false, false, "", false, false,
     {"test", "JOBS=4"}, 1, "", "",
     "build.sh: this machine lacks the ja_JP.UTF-8 locale\n"
     "build.sh: the set-up needs root, and there is no sudo here; run this as root, then ./build.sh test again:\n"
     "  ROOT/build.sh setup\n"},
    {"the_demo_needs_only_the_compiler_cmake_and_make", true, false, "valgrind wine locales", false, false,
     {"demo", "JOBS=4"}, 0, "make demo JOBS=4\n", "", ""},
    {"the_tests_run_once_all_is_there", true, false, "", true, false, {"test", "JOBS=4"}, 0, "make test JOBS=4\n", "",
     ""},
    {"a_failed_install_stops_before_make", true, false, "lintian", true, true, {"test"}, 1,
     "apt-get update\napt-get install -y lintian\n", "build.sh: installing what this machine lacks: lintian\n",
     "build.sh: apt-get install failed; run this as root, then ./build.sh test again:\n"
     "  apt-get update && apt-get install -y lintian\n"},
};

class setup_script : public testing::TestWithParam<setup_case> {};

TEST_P(setup_script, installs_what_is_missing_or_says_what_to_run) {
    const setup_case& one = GetParam();
    work_folder tools;
    std::string log = tools.path_of("log");
    // The real tools that build.sh uses besides the stand-ins.
    for (const char* real : {"bash", "sh", "env", "dirname", "grep", "sed"}) {
        std::string path = find_on_path(real);
        ASSERT_NE(path, "") << real;
        ASSERT_EQ(::symlink(path.c_str(), tools.path_of(real).c_str()), 0);
    }
    write_script(tools, "id", std::string("echo ") + (one.root ? "0" : "1000") + "\n");
    if (one.has_sudo) write_script(tools, "sudo", "echo \"sudo $*\" >> '" + log + "'\nexec \"$@\"\n");
    write_script(tools, "dpkg-query",
                 "for package; do :; done\ncase ' " + std::string(one.missing) +
                     " ' in *\" $package \"*) echo unknown; exit 1;; esac\nprintf installed\n");
    write_script(tools, "apt-get",
                 "echo \"apt-get $*\" >> '" + log + "'\n" +
                     (one.install_fails ? "[ \"$1\" = update ] || exit 100\n" : ""));
    write_script(tools, "locale", std::string("echo C\necho POSIX\n") + (one.has_locale ? "echo ja_JP.utf8\n" : ""));
    write_script(tools, "make", "echo \"make $*\" >> '" + log + "'\n");

    work_folder folder;
    std::vector<std::string> words = {"PATH=" + tools.path(), tools.path_of("bash"), project_root() + "/build.sh"};
    words.insert(words.end(), one.words.begin(), one.words.end());
    run_result result = folder.run(find_on_path("env"), words);
    SCOPED_TRACE(result.command);

    std::string errors = one.errors;
    for (std::size_t at = errors.find("ROOT"); at != std::string::npos; at = errors.find("ROOT"))
        errors.replace(at, 4, project_root());
    EXPECT_EQ(result.status, one.status);
    EXPECT_EQ(result.console, one.console);
    EXPECT_EQ(result.errors, errors);
    EXPECT_EQ(tools.exists("log") ? tools.read("log") : "", one.log);
}

std::string setup_case_name(const testing::TestParamInfo<setup_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(setup, setup_script, testing::ValuesIn(setup_cases), setup_case_name);

// On a machine without the locale: build.sh setup makes it, and enables it
// in /etc/locale.gen for a later locale-gen. The packages count as there, so
// that only the locale is set up.
TEST(setup_script_on_a_machine_without_the_locale, makes_the_ja_jp_utf8_locale) {
    std::string unshare = find_on_path("unshare"), timeout = find_on_path("timeout");
    if (::geteuid() != 0 || unshare.empty() || timeout.empty() || find_on_path("locale-gen").empty() ||
        ::access("/etc/locale.gen", R_OK) != 0)
        GTEST_SKIP() << "needs root, unshare, timeout, locale-gen and /etc/locale.gen";
    work_folder tools;
    if (tools.run(unshare, {"--mount", "--propagation", "private", "true"}).status != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    write_script(tools, "dpkg-query", "printf installed\n");
    work_folder folder;
    // The namespace's mounts stay in it (private); should the locale be
    // found before the run, the folder was not emptied and nothing is run.
    const std::string script =
        "set -e\n"
        "mount -t tmpfs tabrix-test-locales /usr/lib/locale\n"
        "grep -v '^ *#* *ja_JP.UTF-8' /etc/locale.gen > locale.gen || true\n"
        "echo '# ja_JP.UTF-8 UTF-8' >> locale.gen\n"
        "mount --bind \"$PWD/locale.gen\" /etc/locale.gen\n"
        "if locale -a | grep -qix ja_jp.utf8; then echo 'the locale is still there'; exit 3; fi\n"
        "echo 'before: no ja_JP.utf8'\n"
        "PATH=\"$1:$PATH\" \"$2\" setup\n"
        "locale -a | grep -ix ja_jp.utf8\n"
        "grep -x 'ja_JP.UTF-8 UTF-8' /etc/locale.gen\n";
    run_result result = folder.run(find_on_path("env"), {"LC_ALL=C", timeout, "120", unshare, "--mount",
                                                         "--propagation", "private", "/bin/sh", "-c", script, "sh",
                                                         tools.path(), project_root() + "/build.sh"});
    SCOPED_TRACE(result.command);
    EXPECT_EQ(result.status, 0) << result.errors;
    // Between the lines of build.sh and of the checks, what locale-gen says.
    const std::string first = "before: no ja_JP.utf8\nbuild.sh: making the ja_JP.UTF-8 locale, in which the "
                              "Windows tests run\n";
    const std::string last = "\nja_JP.utf8\nja_JP.UTF-8 UTF-8\n";
    EXPECT_EQ(result.console.substr(0, first.size()), first) << result.console;
    EXPECT_TRUE(result.console.size() >= first.size() + last.size() &&
                result.console.compare(result.console.size() - last.size(), last.size(), last) == 0)
        << result.console;
}

}  // namespace
