// The sort command line: usage or banner, the name checks and the opening
// sequence, then the key words. The output is created before the key words are
// read, so a bad key word still leaves it empty.
#include <cstdint>

#include "line_files.h"
#include "platform.h"
#include "tabrix.h"

namespace {

// "  Tabrix の使い方は TABRIX.doc に書いてあります。" in Shift_JIS: the use of
// Tabrix is described in TABRIX.doc.
constexpr char usage_text[] =
    "  Tabrix "
    "\x82\xcc\x8e\x67\x82\xa2\x95\xfb\x82\xcd"
    " TABRIX.doc "
    "\x82\xc9\x8f\x91\x82\xa2\x82\xc4\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42";

constexpr char banner_text[] = "  Tabrix -- sorts the lines of a CSV file by one item\n";

void refuse(const char* message) {
    message_line(message);
    end_program(error_status);
}

std::int16_t read_order_letter(const char* word) {
    switch (word[0]) {
    case 'A':
    case 'a':
        return 1;
    case 'D':
    case 'd':
        return -1;
    default:
        message_line("  ignore illegal option");
        return 1;
    }
}

}  // namespace

std::uint32_t parse_key_number(const char* text, const char* bad_character) {
    std::uint32_t value = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') refuse(bad_character);
        std::uint32_t digit = static_cast<std::uint32_t>(*at - '0');
        value = value > (UINT32_MAX - digit) / 10 ? UINT32_MAX : value * 10 + digit;
    }
    return value;
}

sort_settings read_sort_arguments(int word_count, char** words) {
    if (word_count < 1) {
        message_line(usage_text);
        end_program(0);
    }
    message_line(banner_text);
    if (word_count < 4) refuse("  need key pos/lng info");
    const char* input_name = words[1];
    const char* output_name = words[2];
    check_eql_names(input_name, output_name);

    // The output pass reads lines back by offset, which a pipe or terminal
    // cannot give; asking before the open keeps a FIFO from hanging the run.
    if (platform::kind_of_name(input_name) == platform::name_kind::other) {
        formatted_message("  I/F=>%s not a disk file \n", input_name);
        end_program(error_status);
    }
    // The input pass reads the file once, in order: large blocks cost less
    // than mapping it and its page tables. The output pass maps it.
    line_files files = open_line_files(input_name, output_name);
    close_stream(*files.output);

    std::uint32_t key_position = parse_key_number(words[3], "  inv key pos inf");
    if (key_position < min_key_position || key_position > max_key_position) refuse("  inv key nbr inf");
    std::uint32_t key_length = parse_key_number(words[4], "  inv key lng inf");
    if (key_length == 0 || key_length > max_key_length) refuse("  too long key leng");

    sort_settings settings{};
    settings.input_name = input_name;
    settings.output_name = output_name;
    settings.input = files.input;
    settings.key_position = static_cast<std::uint16_t>(key_position);
    settings.key_length = static_cast<std::uint16_t>(key_length);
    settings.entry_size = key_length + 3;
    settings.order_sign = word_count >= 5 ? read_order_letter(words[5]) : 1;
    return settings;
}
