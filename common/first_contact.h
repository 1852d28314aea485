// The words a new user tries first. As the only word, --help or -h (and on
// Windows /?) print a tool's synopsis and --version its name and version;
// either ends the program with status 0. As a file name among other words,
// or with no word at all, they change nothing.
#pragma once

// A text in Japanese in the two codes a console may show.
struct japanese_text {
    const char* shift_jis;
    const char* utf8;
};

// The synopsis is japanese_synopsis for a user who reads Japanese, in the
// console's code, and synopsis elsewhere.
void answer_first_contact(int word_count, char** words, const char* synopsis, const char* version,
                          japanese_text japanese_synopsis);
