// The command words every tool reads first: the eql-name check and the
// number words.
#include "command_words.h"

#include "messages.h"
#include "platform.h"
#include "program.h"
#include "test_seams.h"

namespace {

// Byte order of two names as unsigned bytes: -1, 0 or +1.
int compare_names(const char* first, const char* second) {
    auto* a = reinterpret_cast<const unsigned char*>(first);
    auto* b = reinterpret_cast<const unsigned char*>(second);
    for (;; ++a, ++b) {
        if (*a != *b) return *a > *b ? 1 : -1;
        if (*a == 0) return 0;
    }
}

}  // namespace

void check_eql_names_or_stop(const char* input_name, const char* output_name) {
    // A word that could not be converted exactly was not typed as it reads:
    // its open refuses it with the file's own message.
    if (!platform::exact_name(input_name) || !platform::exact_name(output_name)) return;
    // Two spellings of one file would empty the input as surely as one name.
    if (compare_names(input_name, output_name) == 0 || platform::same_existing_file(input_name, output_name))
        stop_with(text::eql_name);
    run_test_seam(seam_moment::names_checked);
}

number_word parse_number(const char* word, std::uint32_t low, std::uint32_t high, std::uint32_t& value) {
    std::uint32_t number = 0;
    for (const char* at = word; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') return number_word::not_digits;
        number = number * 10 + static_cast<std::uint32_t>(*at - '0');
        // No digit brings a value past high back: held just past it.
        if (number > high) number = high + 1;
    }
    value = number;
    return number < low || number > high ? number_word::out_of_range : number_word::in_range;
}
