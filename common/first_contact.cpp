#include "first_contact.h"

#include <cstring>

#include "line_files.h"
#include "platform.h"

namespace {

bool is_word(const char* word, const char* wanted) { return wanted != nullptr && std::strcmp(word, wanted) == 0; }

const char* in_reader_language(const char* english, japanese_text japanese) {
    if (!platform::reader_reads_japanese()) return english;
    return platform::console_shows_utf8() ? japanese.utf8 : japanese.shift_jis;
}

}  // namespace

void answer_first_contact(int word_count, char** words, const char* synopsis, const char* version,
                          japanese_text japanese_synopsis) {
    if (word_count != 1) return;
    const char* word = words[1];
    if (is_word(word, "--help") || is_word(word, "-h") || is_word(word, platform::help_word())) {
        formatted_message("%s", in_reader_language(synopsis, japanese_synopsis));
        end_program(0);
    }
    if (is_word(word, "--version")) {
        formatted_message("%s", version);
        end_program(0);
    }
}
