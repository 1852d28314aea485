#include "items.h"

#include <utility>

#include "byte_scans.h"
#include "first_contact.h"
#include "messages.h"
#include "test_seams.h"

bool parse_item_number(const char* word, std::uint16_t& item) {
    std::uint32_t value = 0;
    if (parse_number(word, 1, max_item_number, value) != number_word::in_range) return false;
    item = static_cast<std::uint16_t>(value - 1);
    return true;
}

namespace {

// What every line of an item run needs: where it goes, the two numbers, and
// the room the rebuild uses.
struct item_run {
    text_stream* output;
    std::uint16_t first;                  // word 3, 0-based
    std::uint16_t second;                 // word 4, 0-based
    unsigned char scratch[rebuild_room];  // a line the output buffer has no room for
};
item_run run;
line_buffer line;

// The rebuild the tool asked for, made inline in the loop of each.
template <item_rebuild rebuild>
[[gnu::always_inline]] inline std::size_t rebuild_text(const item_run& state, item_text text, const comma_marks& marks,
                                                       unsigned char* to) {
    if constexpr (rebuild == item_rebuild::swapped) return swap_items(text, state.first, state.second, marks, to);
    else return move_item(text, state.first, state.second, marks, to);
}

// The rebuilt text and CR LF, built in the output buffer where it has room,
// else in scratch and written from there.
template <item_rebuild rebuild>
[[gnu::always_inline]] inline void rebuild_line_or_stop(item_run& state, item_text text, const comma_marks& marks) {
    if (unsigned char* to = output_room(*state.output, text.size() + 4)) {
        // The buffer's lines a few lines ahead are asked for before the
        // stores reach them: the system's copy of the last buffer full leaves
        // them out of the nearest caches, and each store would wait for its
        // line in turn.
        prefetch<fetch_for::writing>(to + 512);
        std::size_t length = rebuild_text<rebuild>(state, text, marks, to);
        to[length] = carriage_return;
        to[length + 1] = line_feed;
        output_used(*state.output, length + 2);
        return;
    }
    std::size_t length = rebuild_text<rebuild>(state, text, marks, state.scratch);
    if (!write_line(*state.output, std::span<const unsigned char>(state.scratch, length))) report_write_failure();
}

// Every line of the input, rebuilt from the commas the line loop noted and
// written.
template <item_rebuild rebuild>
void rebuild_lines_or_stop(text_stream& input, item_run& state) {
    comma_marks marks;
    marks.wanted = commas_needed(state.first, state.second);
    line_loop_or_stop(
        input, line, marks, [&](item_text text, const comma_marks& noted) __attribute__((always_inline)) {
            rebuild_line_or_stop<rebuild>(state, text, noted);
        });
}

}  // namespace

void run_item_tool(const command_words& words, const item_tool_texts& texts, item_rebuild rebuild) {
    use_stream_buffers(item_stream_buffer_size);
    if (words.count < 1) {
        formatted_message("%s", texts.usage);
        end_program(0);
    }
    answer_first_contact_or_stop(words, {texts.synopsis, texts.version, texts.page, texts.synopsis_japanese});
    // A failure: a script whose number was lost to an empty variable must not
    // go on as if the items had been moved.
    if (words.count < 4) stop_with("%s", texts.too_few_words);
    check_eql_names_or_stop(words.word(1), words.word(2));
    name_input_changes(text::input_changed_while_reading);
    line_files files = open_line_files_or_stop(words.word(1), words.word(2));
    run_test_seam(seam_moment::output_created);
    // Word 3 is judged before word 4 is looked at.
    if (!parse_item_number(words.word(3), run.first) || !parse_item_number(words.word(4), run.second))
        stop_with(text::bad_item_number);
    run.output = files.output;
    if (rebuild == item_rebuild::swapped) {
        // The exchange is the same whichever number is typed first.
        if (run.second < run.first) std::swap(run.first, run.second);
        rebuild_lines_or_stop<item_rebuild::swapped>(*files.input, run);
    } else {
        rebuild_lines_or_stop<item_rebuild::moved>(*files.input, run);
    }
    // Lines from a disk file that another program wrote to meanwhile may mix
    // two of its versions: the output holds them, and the status says so.
    stop_if_changed(*files.input);
    close_stream(*files.input);
    if (!close_stream(*files.output)) report_write_failure();
    end_program(0);
}
