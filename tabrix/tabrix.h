// tabrix: sorts the lines of a CSV file by one item taken as a fixed-width
// byte key. Only a key entry and a file offset per line stay in memory.
#pragma once

#include <cstdint>

#include "line_files.h"

constexpr std::uint32_t min_key_position = 1;
constexpr std::uint32_t max_key_position = 1000;
constexpr std::uint32_t max_key_length = 50;

// What start-up hands to the passes. The output file exists and is empty; the
// input is open and not yet read.
struct sort_settings {
    const char* input_name;
    const char* output_name;
    text_stream* input;
    std::uint16_t key_position;
    std::uint16_t key_length;
    std::uint32_t entry_size;  // key, two record-number bytes, terminator
    std::int16_t order_sign;   // +1 ascending, -1 descending
};

// Returns only when every check has passed; every refusal ends the program.
sort_settings read_sort_arguments(int word_count, char** words);

// The value that the digits spell, or the program ends with bad_character.
// Values past any limit saturate, so a long digit string fails the range check.
std::uint32_t parse_key_number(const char* text, const char* bad_character);
