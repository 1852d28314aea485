#include "first_contact.h"

#include <cstring>

#include "line_files.h"
#include "messages.h"
#include "platform.h"
#include "program.h"

// Where this build's install rules put the guide and the manual pages,
// relative to the programs' folder, so that one answer holds for the .deb
// under /usr, a cmake --install under any prefix and the Windows .zip's one
// folder. The build sets them; a build that does not knows no place.
#ifndef TABRIX_GUIDE_FROM_PROGRAMS
#define TABRIX_GUIDE_FROM_PROGRAMS ""
#endif
#ifndef TABRIX_PAGES_FROM_PROGRAMS
#define TABRIX_PAGES_FROM_PROGRAMS ""
#endif

namespace {

// A null wanted matches no word and never reaches strcmp.
bool is_word(const char* word, const char* wanted) { return wanted != nullptr && std::strcmp(word, wanted) == 0; }

// Linux's longest path, and the room of a Windows path without the long-path
// prefix many times over; a longer place is not named. On the stack, as only
// --help needs them: a program-wide buffer would take memory from every run.
constexpr unsigned place_room = 4096 + 64;

// The guide, the pages' folder and the words --help names them in: the
// Japanese guide lies beside TABRIX.doc, and the Japanese pages in the ja
// folder beside man1, where man -L ja looks.
struct guide_words {
    const char* guide;
    const char* pages;  // relative to the programs' folder; "" for none
    const char* at;
    const char* not_installed;
    const char* somewhere;
    const char* page_at;
};

constexpr const char* japanese_pages =
    *TABRIX_PAGES_FROM_PROGRAMS == '\0' ? "" : TABRIX_PAGES_FROM_PROGRAMS "/../ja/man1";

guide_words words_of_the_reader(bool japanese) {
    if (!japanese)
        return {"TABRIX.doc",          TABRIX_PAGES_FROM_PROGRAMS, text::guide_at, text::guide_not_installed,
                text::guide_somewhere, text::manual_page_at};
    return {"TABRIX.ja.doc",
            japanese_pages,
            as_console_shows(text::guide_at_japanese, text::guide_at_japanese_utf8),
            as_console_shows(text::guide_not_installed_japanese, text::guide_not_installed_japanese_utf8),
            as_console_shows(text::guide_somewhere_japanese, text::guide_somewhere_japanese_utf8),
            as_console_shows(text::manual_page_at_japanese, text::manual_page_at_japanese_utf8)};
}

// The program's own place decides: a run from a build folder, or from a
// copy with no guide beside it, says so rather than name a file that is not
// there. The guide is looked at, never opened.
void tell_where_the_guide_is(const char* page, const guide_words& words) {
    char program_folder[place_room];
    char guide[place_room];
    char pages[place_room];
    if (!platform::program_folder(program_folder, sizeof program_folder) || *TABRIX_GUIDE_FROM_PROGRAMS == '\0') {
        formatted_message("%s", words.somewhere);
        return;
    }
    const char separator = platform::folder_separator;
    bool installed =
        place_beside(program_folder, TABRIX_GUIDE_FROM_PROGRAMS, words.guide, separator, guide, sizeof guide) &&
        platform::is_regular_file(guide);
    if (installed) formatted_message(words.at, guide);
    else formatted_message("%s", words.not_installed);
    if (*words.pages == '\0') return;
    // The install gzips every page: NAME.1.gz.
    char page_name[64];
    const std::size_t length = std::strlen(page);
    if (length + sizeof ".1.gz" > sizeof page_name) return;
    std::memcpy(page_name, page, length);
    std::memcpy(page_name + length, ".1.gz", sizeof ".1.gz");
    char* page_file = guide;  // the guide's path is printed already
    bool page_installed = place_beside(program_folder, words.pages, page_name, separator, page_file, place_room) &&
                          platform::is_regular_file(page_file) &&
                          place_beside(program_folder, words.pages, ".", separator, pages, sizeof pages);
    if (page_installed) formatted_message(words.page_at, page, pages);
}

}  // namespace

bool place_beside(const char* folder, const char* relative, const char* name, char separator, char* into,
                  unsigned room) {
    std::size_t length = std::strlen(folder);
    if (length >= room) return false;
    std::memcpy(into, folder, length);
    // Each part, and then the name, after a separator of its own: the folder
    // never ends in one. A Shift_JIS byte can pass for a backslash, so no
    // byte of the folder is taken for a separator but in going up, which
    // only the Linux places do.
    auto append = [&](const char* part, std::size_t size) {
        if (size == 0 || (size == 1 && part[0] == '.')) return true;
        if (size == 2 && part[0] == '.' && part[1] == '.') {
            // Up one folder; from the root, the root.
            std::size_t at = length;
            while (at > 0 && into[at - 1] != separator) --at;
            if (at > 0) length = at - 1;
            return true;
        }
        if (length + 1 + size >= room) return false;
        into[length++] = separator;
        std::memcpy(into + length, part, size);
        length += size;
        return true;
    };
    for (const char* part = relative; *part != '\0';) {
        const char* end = std::strchr(part, '/');
        std::size_t size = end != nullptr ? static_cast<std::size_t>(end - part) : std::strlen(part);
        if (!append(part, size)) return false;
        part += size;
        if (*part == '/') ++part;
    }
    if (!append(name, std::strlen(name))) return false;
    into[length] = '\0';
    return true;
}

void answer_first_contact_or_stop(const command_words& words, const first_contact_texts& texts) {
    if (words.count != 1) return;
    const char* word = words.word(1);
    if (is_word(word, "--help") || is_word(word, "-h") || is_word(word, platform::help_word())) {
        const bool japanese = platform::reader_reads_japanese();
        formatted_message("%s", japanese
                                    ? as_console_shows(texts.japanese_synopsis.shift_jis, texts.japanese_synopsis.utf8)
                                    : texts.synopsis);
        tell_where_the_guide_is(texts.page, words_of_the_reader(japanese));
        end_program(0);
    }
    if (is_word(word, "--version")) {
        formatted_message("%s", texts.version);
        end_program(0);
    }
}
