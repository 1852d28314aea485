#include "work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <iconv.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

const char* const tabrix_program = TABRIX_PROGRAM;
const char* const tabmix_swap_program = TABMIX_SWAP_PROGRAM;
const char* const tabmix_move_program = TABMIX_MOVE_PROGRAM;
const char* const tabrix_with_seams_program = TABRIX_WITH_SEAMS_PROGRAM;
const char* const tabmix_swap_with_seams_program = TABMIX_SWAP_WITH_SEAMS_PROGRAM;
const char* const tabmix_move_with_seams_program = TABMIX_MOVE_WITH_SEAMS_PROGRAM;

namespace {

void remove_tree(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return;
    if (S_ISDIR(status.st_mode)) {
        ::chmod(path.c_str(), 0700);
        if (DIR* folder = ::opendir(path.c_str())) {
            while (dirent* entry = ::readdir(folder)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") remove_tree(path + "/" + name);
            }
            ::closedir(folder);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// Every entry below root, by its path from root, with its status; a folder
// comes before what it holds.
template <typename visit>
void walk_tree(const std::string& root, const std::string& relative, visit& on_entry) {
    std::string path = relative.empty() ? root : root + "/" + relative;
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) return;
    while (dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string inner = relative.empty() ? name : relative + "/" + name;
        struct stat status {};
        if (::lstat((root + "/" + inner).c_str(), &status) != 0) continue;
        on_entry(inner, status);
        if (S_ISDIR(status.st_mode)) walk_tree(root, inner, on_entry);
    }
    ::closedir(folder);
}

void collect_files(const std::string& root, std::map<std::string, std::string>& into) {
    auto read_file = [&](const std::string& inner, const struct stat& status) {
        if (!S_ISREG(status.st_mode)) return;
        FILE* file = std::fopen((root + "/" + inner).c_str(), "rb");
        if (file == nullptr) return;
        std::string bytes;
        char block[65536];
        size_t got;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
        std::fclose(file);
        into[inner] = bytes;
    };
    walk_tree(root, "", read_file);
}

std::string shell_quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The words of an environment variable, split at blanks.
std::vector<std::string> words_of(const char* variable) {
    std::vector<std::string> words;
    const char* value = std::getenv(variable);
    if (value == nullptr) return words;
    std::string all = value;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find(' ', at);
        if (end == std::string::npos) end = all.size();
        if (end > at) words.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

std::string windows_programs_folder() {
    const char* folder = std::getenv("TABRIX_TEST_WINDOWS_PROGRAMS");
    return folder != nullptr ? folder : TABRIX_WINDOWS_PROGRAMS;
}

// The .exe that stands for a Linux program under Wine.
std::string windows_program(const std::string& program) {
    const std::string base = windows_programs_folder();
    if (program == tabrix_program) return base + "/tabrix.exe";
    if (program == tabmix_swap_program) return base + "/tabmix-swap.exe";
    if (program == tabmix_move_program) return base + "/tabmix-move.exe";
    if (program == tabrix_with_seams_program) return base + "/tabrix-with-seams.exe";
    if (program == tabmix_swap_with_seams_program) return base + "/tabmix-swap-with-seams.exe";
    if (program == tabmix_move_with_seams_program) return base + "/tabmix-move-with-seams.exe";
    return program;  // a Linux tool such as the shell
}

// The Windows console ends each line with CR LF. Each CR LF becomes the LF the
// Linux build writes. A program's own console has no LF without its CR: one
// is marked so that no test can pass over it. A shell's console mixes in the
// LFs of Unix tools.
std::string console_as_on_linux(const std::string& console, bool only_the_program) {
    std::string out;
    for (std::size_t at = 0; at < console.size(); ++at) {
        if (console[at] == '\r' && at + 1 < console.size() && console[at + 1] == '\n') continue;
        if (only_the_program && console[at] == '\n' && (at == 0 || console[at - 1] != '\r')) out += "<LF without CR>";
        out += console[at];
    }
    return out;
}

// What a run could change of a file, without reading it.
struct file_state {
    mode_t mode;
    ino_t inode;
    off_t size;
    long long modified;

    bool operator==(const file_state&) const = default;
};

std::map<std::string, file_state> file_states(const std::string& root) {
    std::map<std::string, file_state> states;
    auto note_state = [&](const std::string& inner, const struct stat& status) {
        states[inner] = {status.st_mode, status.st_ino, status.st_size,
                         static_cast<long long>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
    };
    walk_tree(root, "", note_state);
    return states;
}

// Far beyond the longest run, even under memcheck on a loaded machine. A run
// still going then has hung (a FIFO that no one opens, a fault that comes back
// for ever): it is killed with every process it started, so no test waits for
// ever on it, and what it left unread is given up a little later.
constexpr std::chrono::seconds run_deadline{120};
constexpr std::chrono::seconds drain_after_kill{5};

// A program ends with 0 or 255, or is ended by a signal.
bool a_status_of_the_programs(int status) { return status == 0 || status == 255 || status > 128; }

// The runs of the current test whose launcher printed on standard error, or
// whose launch failed, as a failure shows them.
std::mutex launch_notes_lock;
std::vector<std::string> launch_notes;
std::size_t launch_notes_shown = 0;

void note_launcher_errors(const run_result& result) {
    if (result.errors.empty()) return;
    std::lock_guard<std::mutex> hold(launch_notes_lock);
    launch_notes.push_back("the run of\n    " + result.command + "\n  ended with status " +
                           std::to_string(result.status) + "; on standard error:\n" + result.errors);
}

// A retry, or the last failed launch once the retries are spent.
void report_failed_launch(const run_result& result, bool started_again) {
    std::string note = "a launch failed before the program ran: status " + std::to_string(result.status) +
                       ", nothing on the console, no file touched";
    if (!result.errors.empty()) note += ", and on standard error:\n" + result.errors;
    else note += ";\n";
    note += started_again ? "  started again (" + std::to_string(result.launch_retries) + " of " +
                                std::to_string(max_launch_retries) + "):\n    "
                          : "  no retry left: the failed launch is the result of\n    ";
    note += result.command + "\n";
    std::fprintf(stderr, "%s", note.c_str());
    std::fflush(stderr);
    std::lock_guard<std::mutex> hold(launch_notes_lock);
    launch_notes.push_back(note);
}

class launch_notes_on_failure : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        std::lock_guard<std::mutex> hold(launch_notes_lock);
        launch_notes.clear();
        launch_notes_shown = 0;
    }
    void OnTestPartResult(const ::testing::TestPartResult& part) override {
        if (!part.failed()) return;
        std::lock_guard<std::mutex> hold(launch_notes_lock);
        for (; launch_notes_shown < launch_notes.size(); ++launch_notes_shown)
            std::printf("  [launcher] %s\n", launch_notes[launch_notes_shown].c_str());
        std::fflush(stdout);
    }
};

// Every test program that runs the tools links this file; the listener goes
// behind gtest's own printer, so the notes follow the failure they explain.
[[maybe_unused]] const bool launch_notes_listened = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new launch_notes_on_failure);
    return true;
}();

}  // namespace

bool testing_windows_programs() {
    const char* platform = std::getenv("TABRIX_TEST_PLATFORM");
    return platform != nullptr && std::strcmp(platform, "windows") == 0;
}

std::string word_for(const std::string& shift_jis) {
    if (!testing_windows_programs()) return shift_jis;
    iconv_t converter = ::iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) std::abort();
    std::string in = shift_jis;
    std::string out(in.size() * 4, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t from_left = in.size(), to_left = out.size();
    if (::iconv(converter, &from, &from_left, &to, &to_left) == static_cast<std::size_t>(-1)) std::abort();
    ::iconv_close(converter);
    out.resize(out.size() - to_left);
    return out;
}

std::vector<std::string> windows_launcher() {
    if (std::getenv("TABRIX_TEST_LAUNCHER") != nullptr) return words_of("TABRIX_TEST_LAUNCHER");
    return {TABRIX_WINDOWS_LAUNCHER};
}

std::string windows_helper(const std::string& name) { return windows_programs_folder() + "/" + name; }

std::string shell_words(const std::string& program) {
    std::string started = testing_windows_programs() ? windows_program(program) : program;
    std::string words;
    if (started != program) {
        for (const std::string& word : windows_launcher()) words += shell_quoted(word) + " ";
    }
    return words + shell_quoted(started);
}

std::string windows_name_of(const std::string& program) {
    std::string name = "Z:" + windows_program(program);
    for (char& at : name) {
        if (at == '/') at = '\\';
    }
    return name;
}

bool windows_only_case() { return testing_windows_programs(); }

std::string windows_exe(const std::string& program) { return windows_program(program); }

work_folder::work_folder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tabrix-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    path_ = name.data();
}

work_folder::~work_folder() {
    remove_tree(path_);
    remove_tree(path_ + "-programs");
}

void work_folder::write(const std::string& name, const std::string& bytes) const {
    // A name in folders below this one gets them.
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        ::mkdir(path_of(name.substr(0, slash)).c_str(), 0755);
    FILE* file = std::fopen(path_of(name).c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::string work_folder::read(const std::string& name) const {
    std::map<std::string, std::string> all = files();
    auto found = all.find(name);
    return found == all.end() ? std::string() : found->second;
}

bool work_folder::exists(const std::string& name) const {
    struct stat status {};
    return ::lstat(path_of(name).c_str(), &status) == 0;
}

std::map<std::string, std::string> work_folder::files() const {
    std::map<std::string, std::string> all;
    collect_files(path_, all);
    return all;
}

run_result work_folder::run(const std::string& program, const std::vector<std::string>& words,
                            const run_limits& limits) const {
    run_result result;
    // A checker such as valgrind's memcheck can run every program of a test
    // run: TABRIX_TEST_RUN_UNDER holds the words that go before it. Under
    // Wine the launcher's words go before the .exe.
    bool windows = testing_windows_programs();
    std::string started = windows ? windows_program(program) : program;
    std::vector<std::string> before;
    if (!windows || started == program) before = words_of("TABRIX_TEST_RUN_UNDER");
    else before = windows_launcher();
    result.command = "cd " + shell_quoted(path_) + " &&";
    for (const std::string& word : before) result.command += " " + shell_quoted(word);
    result.command += " " + shell_quoted(started);
    for (const std::string& word : words) result.command += " " + shell_quoted(word);
    result.command += " </dev/null";

    // Under Wine the test build of a tool cannot run a seam's shell command
    // itself: it stops at the seam and hands over through a folder of its own,
    // and this side runs the command meanwhile.
    std::string seam_command;
    if (windows && (program == tabrix_with_seams_program || program == tabmix_swap_with_seams_program ||
                    program == tabmix_move_with_seams_program)) {
        for (const char* seam : {"TABRIX_SEAM_NAMES_CHECKED", "TABRIX_SEAM_OUTPUT_CREATED",
                                 "TABRIX_SEAM_BETWEEN_PASSES", "TABRIX_SEAM_BEFORE_REOPEN", "TABRIX_SEAM_APPEND_OPENED",
                                 "TABRIX_SEAM_OUTPUT_LINE", "TABRIX_SEAM_INPUT_LINE", "TABRIX_SEAM_READ_AGAIN"}) {
            const char* command = std::getenv(seam);
            if (command == nullptr || !seam_command.empty()) continue;
            seam_command = command;
            // "N command": the program itself waits for its Nth line.
            if (std::strcmp(seam, "TABRIX_SEAM_OUTPUT_LINE") == 0 || std::strcmp(seam, "TABRIX_SEAM_INPUT_LINE") == 0)
                seam_command = seam_command.substr(seam_command.find(' ') + 1);
        }
    }

    // A shell that runs a program by a word it is given, as its $0, runs the
    // .exe under Wine through a script of that name.
    std::vector<std::string> given = words;
    if (windows && started == program) {
        for (std::string& word : given) {
            if (windows_program(word) == word) continue;
            std::string scripts = path_ + "-programs";
            ::mkdir(scripts.c_str(), 0755);
            std::string script = scripts + word.substr(word.rfind('/'));
            FILE* file = std::fopen(script.c_str(), "wb");
            if (file == nullptr) std::abort();
            std::fprintf(file, "#!/bin/sh\nexec %s \"$@\"\n", shell_words(word).c_str());
            std::fclose(file);
            ::chmod(script.c_str(), 0755);
            word = script;
        }
    }

    // Only a built program's launch can be told from its run: a shell or a
    // Linux tool may end with any status. Under a memory limit the system's
    // loader may fail every time: that is the limit's doing.
    bool retried = (program == tabrix_program || program == tabmix_swap_program || program == tabmix_move_program ||
                    program == tabrix_with_seams_program || program == tabmix_swap_with_seams_program ||
                    program == tabmix_move_with_seams_program) &&
                   limits.address_space == 0 && limits.data == 0;
    std::map<std::string, file_state> states_before = file_states(path_);
    for (;;) {
        bool seam_ran = false;
        launch(result, before, started, given, limits, seam_command, seam_ran);
        bool failed_launch = retried && !seam_ran && !a_status_of_the_programs(result.status) &&
                             result.console.empty() && file_states(path_) == states_before;
        if (!failed_launch) {
            note_launcher_errors(result);
            break;
        }
        if (result.launch_retries == max_launch_retries) {
            report_failed_launch(result, false);
            break;
        }
        ++result.launch_retries;
        report_failed_launch(result, true);
    }
    // Every run of the Windows suite starts a Windows program, directly or
    // through a shell.
    if (windows) result.console = console_as_on_linux(result.console, started != program);
    result.files = files();
    return result;
}

void work_folder::launch(run_result& result, std::vector<std::string> before, const std::string& started,
                         const std::vector<std::string>& given, const run_limits& limits,
                         const std::string& seam_command, bool& seam_ran) const {
    result.console.clear();
    result.errors.clear();
    std::string handshake;
    if (!seam_command.empty()) {
        std::string pattern = path_ + "-seam-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        handshake = pattern;
    }
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) std::abort();
    pid_t child = ::fork();
    if (child < 0) std::abort();
    if (child == 0) {
        // A group of its own, so that a hung run is killed whole.
        ::setpgid(0, 0);
        if (!handshake.empty()) ::setenv("TABRIX_SEAM_HANDSHAKE", handshake.c_str(), 1);
        int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        if (::chdir(path_.c_str()) != 0) ::_exit(127);
        if (limits.address_space != 0) {
            struct rlimit limit {
                limits.address_space, limits.address_space
            };
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (limits.data != 0) {
            struct rlimit limit {
                limits.data, limits.data
            };
            ::setrlimit(RLIMIT_DATA, &limit);
        }
        std::vector<char*> argv;
        for (std::string& word : before) argv.push_back(word.data());
        argv.push_back(const_cast<char*>(started.c_str()));
        for (const std::string& word : given) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::setpgid(child, child);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    std::atomic<bool> ended{false};
    bool seam_failed = false;
    std::string seam_errors;
    std::thread seam_runner;
    if (!handshake.empty()) {
        seam_runner = std::thread([&] {
            struct stat status {};
            while (!ended && ::stat((handshake + "/reached").c_str(), &status) != 0) ::usleep(1000);
            if (ended) return;
            seam_ran = true;
            // What the command prints on standard error is the run's, as it is
            // when the program runs the command itself. The program's process
            // is the command's to signal.
            std::string errors_file = handshake + "/errors";
            std::string command = "cd " + shell_quoted(path_) + " && program_pid=" + std::to_string(child) + " && { " +
                                  seam_command + "\n} 2>" + shell_quoted(errors_file);
            seam_failed = std::system(command.c_str()) != 0;
            FILE* errors = std::fopen(errors_file.c_str(), "rb");
            if (errors != nullptr) {
                char block[4096];
                std::size_t got;
                while ((got = std::fread(block, 1, sizeof block, errors)) > 0) seam_errors.append(block, got);
                std::fclose(errors);
            }
            FILE* done = std::fopen((handshake + "/done").c_str(), "wb");
            if (done != nullptr) std::fclose(done);
        });
    }
    struct pollfd ends[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* into[2] = {&result.console, &result.errors};
    int open_ends = 2;
    auto deadline = std::chrono::steady_clock::now() + run_deadline;
    bool killed = false;
    auto kill_at_the_deadline = [&] {
        if (killed || std::chrono::steady_clock::now() <= deadline) return;
        ADD_FAILURE() << "the run had not ended after " << run_deadline.count() << " s: killed\n  " << result.command;
        ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);
        killed = true;
        deadline = std::chrono::steady_clock::now() + drain_after_kill;
    };
    while (open_ends > 0) {
        if (killed && std::chrono::steady_clock::now() > deadline) break;
        kill_at_the_deadline();
        if (::poll(ends, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0) continue;
            char block[65536];
            ssize_t got = ::read(ends[i].fd, block, sizeof block);
            if (got > 0) {
                into[i]->append(block, static_cast<size_t>(got));
            } else {
                ::close(ends[i].fd);
                ends[i].fd = -1;
                --open_ends;
            }
        }
    }
    for (auto& end : ends) {
        if (end.fd >= 0) ::close(end.fd);
    }
    int status = 0;
    struct rusage usage {};
    // One that closed its console and goes on is waited for up to the deadline too.
    while (::wait4(child, &status, WNOHANG, &usage) == 0) {
        kill_at_the_deadline();
        ::poll(nullptr, 0, 1);
    }
    result.max_resident_kib = usage.ru_maxrss;
    if (seam_runner.joinable()) {
        ended = true;
        seam_runner.join();
        remove_tree(handshake);
        result.errors += seam_errors;
        if (seam_failed) result.errors += "the seam's command failed\n";
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string mask_times(const std::string& console) {
    std::string out = console;
    for (size_t at = 0; at + 10 <= out.size(); ++at) {
        auto digit = [&](size_t i) { return out[at + i] >= '0' && out[at + i] <= '9'; };
        if (out[at] == '(' && digit(1) && digit(2) && out[at + 3] == ':' && digit(4) && digit(5) &&
            out[at + 6] == ':' && digit(7) && digit(8) && out[at + 9] == ')')
            out.replace(at, 10, "(hh:mm:ss)");
    }
    return out;
}

std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n') out += "\\n\n";
        else if (c == '\r') out += "\\r";
        else if (c >= 0x20 && c < 0x7F && c != '\\') out += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}
