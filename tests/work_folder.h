// Runs a built tool the way a user would: in a fresh folder of its own, with
// given files and words and no standard input, and collects what it left.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct run_limits {
    unsigned long long address_space = 0;  // bytes; 0 for none
    unsigned long long data = 0;           // bytes; 0 for none
};

struct run_result {
    std::string console;                       // standard output, as bytes
    std::string errors;                        // standard error: the launcher's, as the tools never use it
    int status = -1;                           // exit status, or 128 + the signal that ended it
    long max_resident_kib = 0;                 // the most memory it held at once
    std::map<std::string, std::string> files;  // every regular file afterwards
    std::string command;                       // to rerun it by hand
    int launch_retries = 0;                    // failed launches started again
};

// A launcher (Wine, a checker such as valgrind) can fail before the program
// runs: it ends with a status the programs never give (0, 255 or a signal's),
// prints nothing on the console and touches no file. Such a launch of a built
// program, run with no memory limit, is started again, at most this many
// times; each retry is reported on the test's standard error. The last launch
// is the run's result.
constexpr int max_launch_retries = 3;

// When a test fails, what the launchers of its runs printed on standard error
// (Wine, valgrind, a seam's command) is shown after the failure, with each
// run's command and status, and so is every retry of a failed launch.

class work_folder {
public:
    work_folder();
    ~work_folder();
    work_folder(const work_folder&) = delete;
    work_folder& operator=(const work_folder&) = delete;

    const std::string& path() const { return path_; }
    std::string path_of(const std::string& name) const { return path_ + "/" + name; }
    // name may lie in folders below this one, which are made.
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Regular files below the folder, by their path relative to it.
    std::map<std::string, std::string> files() const;

    // Under Wine a seam's command runs on this side, with program_pid naming
    // the program's process; on Linux the program runs it as its child.
    run_result run(const std::string& program, const std::vector<std::string>& words,
                   const run_limits& limits = {}) const;

private:
    std::string path_;

    // One start of the run: the launcher's words, the program and its words,
    // and the seam's command to run here when the program reaches its seam.
    void launch(run_result& result, std::vector<std::string> before, const std::string& started,
                const std::vector<std::string>& given, const run_limits& limits, const std::string& seam_command,
                bool& seam_ran) const;
};

// Console text with every "(hh:mm:ss)" time of day replaced by "(hh:mm:ss)".
std::string mask_times(const std::string& console);

// Bytes shown so that CR, LF, Ctrl-Z and high bytes can be told apart.
std::string visible(const std::string& bytes);

// AddressSanitizer reserves far more address space for its shadow memory than
// any limit a test sets, so a program built with it cannot start under one.
// The tests and the programs are built with the same flags.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool programs_have_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool programs_have_address_sanitizer = true;
#else
constexpr bool programs_have_address_sanitizer = false;
#endif
#else
constexpr bool programs_have_address_sanitizer = false;
#endif

// The built programs.
extern const char* const tabrix_program;
extern const char* const tabmix_swap_program;
extern const char* const tabmix_move_program;
// The tools with the platform layer's test seams.
extern const char* const tabrix_with_seams_program;
extern const char* const tabmix_swap_with_seams_program;
extern const char* const tabmix_move_with_seams_program;

// The same tests run the Windows builds of the programs under Wine when
// TABRIX_TEST_PLATFORM is "windows": run() starts the .exe of each program,
// found in the build's Windows folder or TABRIX_TEST_WINDOWS_PROGRAMS, with
// Wine or the words of TABRIX_TEST_LAUNCHER before it, and hands back its
// console with each CR LF as the LF the Linux build writes.
bool testing_windows_programs();

// Wine turns UTF-8 words into the Shift_JIS bytes a Japanese Windows hands a
// program: the word to give for a name in Shift_JIS under Wine, and the name
// of the file it reaches on the Linux side. Unchanged for Linux.
std::string word_for(const std::string& shift_jis);

// The program as words for a shell command line: under Wine, the launcher
// and the .exe.
std::string shell_words(const std::string& program);

// The words a Windows program is started with under Wine: TABRIX_TEST_LAUNCHER
// when set, else Wine's path.
std::vector<std::string> windows_launcher();
// A helper program of the Windows build's own, such as
// "start-with-lone-surrogates.exe", in the folder of the .exe files.
std::string windows_helper(const std::string& name);

// The .exe that a built program stands for under Wine, by its path, for a
// test that copies it; other programs as they are.
std::string windows_exe(const std::string& program);

// The Windows name of the .exe that runs for program under Wine, on the drive
// Z: that Wine gives the Linux root, for a command line of the Windows shell.
std::string windows_name_of(const std::string& program);

// Windows spellings (devices, case, short names): Linux has nothing to test.
bool windows_only_case();

#define SKIP_FOR_WINDOWS(reason) \
    if (testing_windows_programs()) GTEST_SKIP() << (reason)
