// The command words every tool reads first: the eql-name check and the
// number words.
#pragma once

#include <cstdint>

// Refuses an output that would replace the input: equal words, or two
// spellings of one existing file. Ends the program on refusal.
void check_eql_names_or_stop(const char* input_name, const char* output_name);

enum class number_word : unsigned char { in_range, out_of_range, not_digits };
// The number a command word spells: digits only, leading zeros allowed, as
// many as are typed; an empty word spells 0. not_digits for any other byte,
// out_of_range for a value outside low to high (high below UINT32_MAX). The
// value stops growing once past high, so no digit string wraps into range.
number_word parse_number(const char* word, std::uint32_t low, std::uint32_t high, std::uint32_t& value);
