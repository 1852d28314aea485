// The sort command line: usage or banner, the name checks and the opening
// sequence, then the key words. The output is created before the key words are
// read, so a bad key word still leaves it empty.
#include <cstdint>

#include "line_files.h"
#include "platform.h"
#include "tabrix.h"
#include "test_seams.h"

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

// The output pass reads lines back by offset, which only a disk file can give.
// Opened without waiting, a FIFO cannot hang the run, and the handle is what
// is judged: nothing can be swapped in after a look at the name.
text_stream* open_sort_input(const char* input_name) {
    text_stream* input = open_input(input_name, input_access::disk);
    if (input == nullptr) {
        formatted_message("  I/F=>%s not found ", input_name);
        end_program(error_status);
    }
    if (stream_identity(*input).kind != file_kind::disk_file) {
        formatted_message("  I/F=>%s not a disk file \n", input_name);
        end_program(error_status);
    }
    return input;
}

// The output is judged by its handle before it is emptied, so that a refused
// one keeps its bytes.
void create_empty_output(const char* output_name, const file_identity& input) {
    text_stream* output = open_output(output_name, true);
    if (output == nullptr || !output_may_take_lines(stream_identity(*output), input) ||
        (stream_identity(*output).kind == file_kind::disk_file && !empty_output(*output))) {
        formatted_message("  O/F=>%s can't open ", output_name);
        end_program(error_status);
    }
    store.output_identity = stream_identity(*output);
    close_stream(*output);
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

    text_stream* input = open_sort_input(input_name);
    create_empty_output(output_name, stream_identity(*input));
    run_test_seam(seam_moment::output_created);

    std::uint32_t key_position = parse_key_number(words[3], "  inv key pos inf");
    if (key_position < min_key_position || key_position > max_key_position) refuse("  inv key nbr inf");
    std::uint32_t key_length = parse_key_number(words[4], "  inv key lng inf");
    if (key_length == 0 || key_length > max_key_length) refuse("  too long key leng");

    sort_settings settings{};
    settings.input_name = input_name;
    settings.output_name = output_name;
    settings.input = input;
    settings.key_position = static_cast<std::uint16_t>(key_position);
    settings.key_length = static_cast<std::uint16_t>(key_length);
    settings.entry_size = key_length + 3;
    settings.order_sign = word_count >= 5 ? read_order_letter(words[5]) : 1;
    return settings;
}

bool output_may_take_lines(const file_identity& output, const file_identity& input) {
    // A device such as /dev/null takes lines and shares nothing.
    if (output.kind == file_kind::character_device) return true;
    if (output.kind != file_kind::disk_file || same_file(output, input)) return false;
    // tabrix always prints to its console, which would overwrite the lines.
    file_identity console = platform::identify_console();
    return console.kind != file_kind::disk_file || !same_file(output, console);
}

bool reopened_output_may_take_lines(const file_identity& output, const file_identity& created,
                                    const file_identity& input) {
    if (created.kind == file_kind::character_device) return same_file(output, created);
    // Not empty: another program or run has written to it since.
    return output.kind == file_kind::disk_file && output.size == 0 && output_may_take_lines(output, input);
}
