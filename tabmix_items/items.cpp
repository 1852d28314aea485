#include "items.h"

#include "messages.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The comma that ends the item at `at`, or end. Items are short, so a library
// call per item costs more than the scan; sixteen bytes at a time where the
// processor can, never reading past end.
const unsigned char* next_comma(const unsigned char* at, const unsigned char* end) {
#if defined(__SSE2__)
    const __m128i commas = _mm_set1_epi8(static_cast<char>(comma));
    for (; end - at >= 16; at += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, commas))); mask != 0)
            return at + std::countr_zero(mask);
    }
#endif
    while (at < end && *at != comma) ++at;
    return at;
}

}  // namespace

bool parse_item_number(const char* word, std::uint16_t& item) {
    std::uint32_t value = 0;
    if (parse_number(word, 1, max_item_number, value) != number_word::in_range) return false;
    item = static_cast<std::uint16_t>(value - 1);
    return true;
}

void walk_items(item_text text, std::size_t wanted, line_items& items) {
    const unsigned char* at = text.data();
    const unsigned char* end = at + text.size();
    std::size_t count = 0;
    // An item begins wherever the walk stands, unless that is the LF.
    while (at < end && count < wanted) {
        const unsigned char* stop = next_comma(at, end);
        items.item[count++] = item_text(at, stop);
        at = stop == end ? end : stop + 1;
    }
    items.count = count;
    items.more = at < end;
    if (items.more) {
        // A comma last before the LF ends the line without an item behind it.
        const unsigned char* items_end = end[-1] == comma ? end - 1 : end;
        items.rest = item_text(at, items_end);
    } else {
        items.rest = {};
    }
}

void write_rebuilt_line(text_stream& output, const output_buffer& out) {
    if (!write_line(output, std::span<const unsigned char>(out.bytes, out.length))) report_write_failure();
}

void rebuild_swapped(item_text text, std::uint16_t left, std::uint16_t right, line_items& items, output_buffer& out) {
    // Items after right keep their place, so the walk stops there.
    walk_items(text, right + 1u, items);
    out.length = 0;
    for (std::size_t number = 0; number < items.count; ++number) {
        item_text item = items.item[number];
        if (number == left) item = items.count > right ? items.item[right] : item_text();
        else if (number == right) item = items.item[left];
        append_item(out, item);
    }
    finish_line(out, items);
}

void rebuild_moved(item_text text, std::uint16_t old_position, std::uint16_t new_position, line_items& items,
                   output_buffer& out) {
    std::size_t last_needed = old_position > new_position ? old_position : new_position;
    walk_items(text, last_needed + 1, items);
    out.length = 0;
    bool moving = old_position != new_position;
    for (std::size_t number = 0; number < items.count; ++number) {
        if (moving && number == old_position) continue;
        if (moving && number == new_position)
            append_item(out, items.count > old_position ? items.item[old_position] : item_text());
        append_item(out, items.item[number]);
    }
    finish_line(out, items);
}

item_run start_item_run(int word_count, char** words, const char* usage, const char* too_few_words) {
    if (word_count < 1) {
        formatted_message("%s", usage);
        end_program(0);
    }
    if (word_count < 4) {
        formatted_message("%s", too_few_words);
        end_program(0);
    }
    check_eql_names(words[1], words[2]);
    line_files files = open_line_files(words[1], words[2]);
    item_run run{files.input, files.output, 0, 0};
    // Word 3 is judged before word 4 is looked at.
    if (!parse_item_number(words[3], run.first) || !parse_item_number(words[4], run.second))
        stop_with(text::bad_item_number);
    return run;
}

void finish_item_run(const item_run& run) {
    close_stream(*run.input);
    if (!close_stream(*run.output)) report_write_failure();
    end_program(0);
}
