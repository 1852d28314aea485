// Runs a built tool the way a user would: in a fresh folder of its own, with
// given files and words and no standard input, and collects what it left.
#pragma once

#include <map>
#include <string>
#include <vector>

struct run_limits {
    unsigned long long address_space = 0;  // bytes; 0 for none
    unsigned long long data = 0;           // bytes; 0 for none
};

struct run_result {
    std::string console;                       // standard output, as bytes
    std::string errors;                        // standard error, which the tools never use
    int status = -1;                           // exit status, or 128 + the signal that ended it
    long max_resident_kib = 0;                 // the most memory it held at once
    std::map<std::string, std::string> files;  // every regular file afterwards
    std::string command;                       // to rerun it by hand
};

class work_folder {
public:
    work_folder();
    ~work_folder();
    work_folder(const work_folder&) = delete;
    work_folder& operator=(const work_folder&) = delete;

    const std::string& path() const { return path_; }
    std::string path_of(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Regular files below the folder, by their path relative to it.
    std::map<std::string, std::string> files() const;

    run_result run(const std::string& program, const std::vector<std::string>& words,
                   const run_limits& limits = {}) const;

private:
    std::string path_;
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
// tabrix with the platform layer's test seams.
extern const char* const tabrix_with_seams_program;
