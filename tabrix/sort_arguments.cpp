// The sort command line: usage, synopsis or banner, the name checks and the
// opening sequence, then the key words. The output is created before the key
// words are read, so a bad key word still leaves it empty.
#include <cstdint>

#include "first_contact.h"
#include "line_files.h"
#include "messages.h"
#include "platform.h"
#include "tabrix.h"
#include "test_seams.h"

namespace {

// The output pass reads lines back by offset, which only a disk file can give:
// not a file of a pseudo file system either, which gives its bytes anew at
// every read. Opened without waiting, a FIFO cannot hang the run, and the
// handle is what is judged: nothing can be swapped in after a look at the name.
text_stream* open_sort_input_or_stop(const char* input_name) {
    text_stream* input = stream_or_stop(open_input(input_name, input_access::sequential_at_once));
    if (input == nullptr) refuse_input(input_name);
    file_identity found = stream_identity(*input);
    if (found.kind != file_kind::disk_file || platform::on_pseudo_file_system(input->handle))
        stop_with(text::input_not_a_disk_file, input_name);
    // The banner waits in the console's buffer: none of it reaches the input.
    stop_if_console_is(found, text::input_is_standard_output, input_name);
    console_checked();
    return input;
}

// The output is judged by its handle before it is emptied, so that a refused
// one keeps its bytes. Its lock outlasts the close here, to the run's end.
file_identity create_empty_output_or_stop(const char* output_name, const text_stream& input) {
    text_stream* output = stream_or_stop(open_output_to_judge_at_once(output_name));
    if (output == nullptr || !output_may_take_lines(stream_identity(*output), stream_identity(input)))
        refuse_output(output_name);
    take_output_or_stop(*output, output_name, input);
    file_identity created = stream_identity(*output);
    close_stream(*output);
    return created;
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
        formatted_message(text::bad_order_letter);
        return 1;
    }
}

// A key word's value, or the program ends with the message of what is wrong.
std::uint32_t read_key_number_or_stop(const char* word, std::uint32_t low, std::uint32_t high, const char* not_digits,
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

sort_settings read_sort_arguments_or_stop(const command_words& words, sort_key& key) {
    if (words.count < 1) {
        formatted_message("%s", as_console_shows(text::sort_usage, text::sort_usage_utf8));
        end_program(0);
    }
    answer_first_contact_or_stop(words, {text::sort_synopsis,
                                         text::sort_version,
                                         "tabrix",
                                         {text::sort_synopsis_japanese, text::sort_synopsis_japanese_utf8}});
    formatted_message(text::sort_banner);
    if (words.count < 4) stop_with(text::need_key_words);
    const char* input_name = words.word(1);
    const char* output_name = words.word(2);
    check_eql_names_or_stop(input_name, output_name);

    text_stream* input = open_sort_input_or_stop(input_name);
    file_identity output_identity = create_empty_output_or_stop(output_name, *input);
    run_test_seam(seam_moment::output_created);

    std::uint32_t key_position = read_key_number_or_stop(words.word(3), min_key_position, max_key_position,
                                                         text::bad_key_position, text::key_position_out_of_range);
    std::uint32_t key_length =
        read_key_number_or_stop(words.word(4), 1, max_key_length, text::bad_key_length, text::key_length_out_of_range);

    sort_settings settings{};
    settings.input_name = input_name;
    settings.output_name = output_name;
    settings.input = input;
    settings.output_identity = output_identity;
    key.position = static_cast<std::uint16_t>(key_position);
    key.length = static_cast<std::uint16_t>(key_length);
    key.order_sign = words.count >= 5 ? read_order_letter(words.word(5)) : 1;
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
