#include "work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const tabrix_program = TABRIX_PROGRAM;
const char* const tabmix_swap_program = TABMIX_SWAP_PROGRAM;
const char* const tabmix_move_program = TABMIX_MOVE_PROGRAM;
const char* const tabrix_with_seams_program = TABRIX_WITH_SEAMS_PROGRAM;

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

void collect_files(const std::string& root, const std::string& relative, std::map<std::string, std::string>& into) {
    std::string path = relative.empty() ? root : root + "/" + relative;
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) return;
    while (dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string inner = relative.empty() ? name : relative + "/" + name;
        struct stat status {};
        if (::lstat((root + "/" + inner).c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) collect_files(root, inner, into);
        else if (S_ISREG(status.st_mode)) {
            FILE* file = std::fopen((root + "/" + inner).c_str(), "rb");
            if (file == nullptr) continue;
            std::string bytes;
            char block[65536];
            size_t got;
            while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
            std::fclose(file);
            into[inner] = bytes;
        }
    }
    ::closedir(folder);
}

std::string quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

work_folder::work_folder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tabrix-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    path_ = name.data();
}

work_folder::~work_folder() { remove_tree(path_); }

void work_folder::write(const std::string& name, const std::string& bytes) const {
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
    collect_files(path_, "", all);
    return all;
}

run_result work_folder::run(const std::string& program, const std::vector<std::string>& words,
                            const run_limits& limits) const {
    run_result result;
    result.command = "cd " + quoted(path_) + " && " + quoted(program);
    for (const std::string& word : words) result.command += " " + quoted(word);
    result.command += " </dev/null";

    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) std::abort();
    pid_t child = ::fork();
    if (child < 0) std::abort();
    if (child == 0) {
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
        // A checker such as valgrind's memcheck can run every program of a
        // test run: TABRIX_TEST_RUN_UNDER holds the words that go before it.
        std::vector<std::string> checker;
        if (const char* words_before = std::getenv("TABRIX_TEST_RUN_UNDER")) {
            std::string all = words_before;
            for (std::size_t at = 0; at < all.size();) {
                std::size_t end = all.find(' ', at);
                if (end == std::string::npos) end = all.size();
                if (end > at) checker.push_back(all.substr(at, end - at));
                at = end + 1;
            }
        }
        for (std::string& word : checker) argv.push_back(word.data());
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    struct pollfd ends[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* into[2] = {&result.console, &result.errors};
    int open_ends = 2;
    while (open_ends > 0) {
        if (::poll(ends, 2, -1) < 0) continue;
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
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    result.max_resident_kib = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.files = files();
    return result;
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
