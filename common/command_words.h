// The command words every tool reads first: the eql-name check and the
// number words.
#pragma once

#include <cstdint>

// The words typed after the program's name, as the platform gives them (see
// platform::take_command_words), numbered as the user counts them: word(1)
// is the first word typed, word(count) the last. The program's own name is
// none of them. Made once, by start_program.
struct command_words {
    int count;
    char* const* after_name;  // after_name[0] is word 1
    const char* word(int number) const { return after_name[number - 1]; }
};

// Refuses an output that would replace the input: equal words, or two
// spellings of one existing file. Ends the program on refusal.
void check_eql_names_or_stop(const char* input_name, const char* output_name);

enum class number_word : unsigned char { in_range, out_of_range, not_digits };
// The number a command word spells: digits only, leading zeros allowed, as
// many as are typed; an empty word spells 0. not_digits for any other byte,
// out_of_range for a value outside low to high (high below UINT32_MAX). The
// value stops growing once past high, so no digit string wraps into range.
number_word parse_number(const char* word, std::uint32_t low, std::uint32_t high, std::uint32_t& value);
