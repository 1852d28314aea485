// The sort command line: usage or banner, the name checks and the opening
// sequence, then the key words. The output is created before the key words are
// read, so a bad key word still leaves it empty.
#include <cstdint>

#include "line_files.h"
#include "messages.h"
#include "platform.h"
#include "tabrix.h"

namespace {

std::int16_t read_order_letter(const char* word) {
    switch (word[0]) {
    case 'A':
    case 'a':
        return 1;
    case 'D':
    case 'd':
        return -1;
    default:
        formatted_message(text::bad_order_letter);
        return 1;
    }
}

}  // namespace

namespace {

// A key word's value, or the program ends with the message of what is wrong.
std::uint32_t read_key_number(const char* word, std::uint32_t low, std::uint32_t high, const char* not_digits,
                              const char* out_of_range) {
    std::uint32_t value = 0;
    switch (parse_number(word, low, high, value)) {
    case number_word::in_range:
        break;
    case number_word::not_digits:
        stop_with("%s", not_digits);
    case number_word::out_of_range:
        stop_with("%s", out_of_range);
    }
    return value;
}

}  // namespace

sort_settings read_sort_arguments(int word_count, char** words) {
    if (word_count < 1) {
        formatted_message(text::sort_usage);
        end_program(0);
    }
    formatted_message(text::sort_banner);
    if (word_count < 4) stop_with(text::need_key_words);
    const char* input_name = words[1];
    const char* output_name = words[2];
    check_eql_names(input_name, output_name);

    // The output pass reads lines back by offset, which a pipe or terminal
    // cannot give; asking before the open keeps a FIFO from hanging the run.
    if (platform::kind_of_name(input_name) == platform::name_kind::other)
        stop_with(text::input_not_a_disk_file, input_name);
    // The input pass reads the file once, in order: large blocks cost less
    // than mapping it and its page tables. The output pass maps it.
    line_files files = open_line_files(input_name, output_name);
    close_stream(*files.output);

    std::uint32_t key_position = read_key_number(words[3], min_key_position, max_key_position, text::bad_key_position,
                                                 text::key_position_out_of_range);
    std::uint32_t key_length =
        read_key_number(words[4], 1, max_key_length, text::bad_key_length, text::key_length_out_of_range);

    sort_settings settings{};
    settings.input_name = input_name;
    settings.output_name = output_name;
    settings.input = files.input;
    settings.key_position = static_cast<std::uint16_t>(key_position);
    settings.key_length = static_cast<std::uint16_t>(key_length);
    settings.order_sign = word_count >= 5 ? read_order_letter(words[5]) : 1;
    return settings;
}
