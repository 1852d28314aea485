// The words a new user tries first. As the only word, --help or -h (and on
// Windows /?) print a tool's synopsis, then where this installation put
// TABRIX.doc and the tool's manual page, and --version its name and version;
// either ends the program with status 0. As a file name among other words,
// or with no word at all, they change nothing. A user who reads Japanese
// gets the Japanese synopsis, TABRIX.ja.doc and the Japanese manual page,
// in the console's code.
#pragma once

#include "program.h"

// A text in Japanese in the two codes a console may show.
struct japanese_text {
    const char* shift_jis;
    const char* utf8;
};

struct first_contact_texts {
    const char* synopsis;
    const char* version;
    const char* page;  // the tool's manual page: "tabrix" for tabrix.1
    japanese_text japanese_synopsis;
};

void answer_first_contact_or_stop(const command_words& words, const first_contact_texts& texts);

// The path that a place relative to the programs' folder names: folder (with
// no separator at its end, a root being empty or a drive), then each part of
// relative in turn ("." stays, ".." goes up one folder, parts parted by '/'),
// then name, joined by separator. False when it does not fit in room bytes
// with its NUL.
bool place_beside(const char* folder, const char* relative, const char* name, char separator, char* into,
                  unsigned room);
