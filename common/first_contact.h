// The words a new user tries first. As the only word, --help or -h (and on
// Windows /?) print a tool's synopsis and --version its name and version;
// either ends the program with status 0. As a file name among other words,
// or with no word at all, they change nothing.
#pragma once

void answer_first_contact(int word_count, char** words, const char* synopsis, const char* version);
