#include "items.h"

#include "messages.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool parse_item_number(const char* word, std::uint16_t& item) {
    std::uint32_t value = 0;
    if (parse_number(word, 1, max_item_number, value) != number_word::in_range) return false;
    item = static_cast<std::uint16_t>(value - 1);
    return true;
}

void walk_items(item_text text, std::size_t wanted, line_items& items) {
    const unsigned char* line = text.data();
    std::size_t size = text.size();
    std::size_t count = 0;
    std::size_t begin = 0;  // where the next item begins
    std::size_t at = 0;
    // Each comma ends an item. Items are short, so the commas of sixteen bytes
    // are found at once and taken from the mask one by one, never reading
    // past the text.
#if defined(__SSE2__)
    const __m128i commas = _mm_set1_epi8(static_cast<char>(comma));
    for (; at + 16 <= size; at += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, commas))); mask != 0;
             mask &= mask - 1) {
            std::size_t stop = at + static_cast<std::size_t>(std::countr_zero(mask));
            items.item[count++] = item_text(line + begin, line + stop);
            begin = stop + 1;
            if (count == wanted) goto recorded;
        }
    }
#endif
    for (; at < size; ++at) {
        if (line[at] != comma) continue;
        items.item[count++] = item_text(line + begin, line + at);
        begin = at + 1;
        if (count == wanted) goto recorded;
    }
    // The last item runs to the end, but none begins at the LF.
    if (begin < size) {
        items.item[count++] = item_text(line + begin, line + size);
        begin = size;
    }
recorded:
    items.count = count;
    items.more = begin < size;
    if (items.more) {
        // A comma last before the LF ends the line without an item behind it.
        std::size_t items_end = line[size - 1] == comma ? size - 1 : size;
        items.rest = item_text(line + begin, line + items_end);
    } else {
        items.rest = {};
    }
}

void write_rebuilt_line(text_stream& output, const output_buffer& out) {
    if (!write_line(output, std::span<const unsigned char>(out.bytes, out.length))) report_write_failure();
}

namespace {

// Copies of a fixed size become single loads and stores.
template <std::size_t size>
inline void copy_fixed(unsigned char* to, const unsigned char* from) {
    unsigned char word[size];
    std::memcpy(word, from, size);
    std::memcpy(to, word, size);
}

// The bytes from `from` up to `end`, at `to`, which moves on past them. Most
// pieces are an item or two, for which a library call costs more than the
// copy: two fixed-size copies that overlap in the middle cover any size from
// one to twice theirs, and neither reads outside the piece.
inline void put(unsigned char*& to, const unsigned char* from, const unsigned char* end) {
    std::size_t size = static_cast<std::size_t>(end - from);
    if (size >= 16) {
        if (size <= 32) {
            copy_fixed<16>(to, from);
            copy_fixed<16>(to + size - 16, end - 16);
        } else {
            // A line's rest at most: sixteen bytes a step, the last step
            // overlapping the one before, cheaper than the library's call.
            for (std::size_t at = 0; at + 16 < size; at += 16) copy_fixed<16>(to + at, from + at);
            copy_fixed<16>(to + size - 16, end - 16);
        }
    } else if (size >= 8) {
        copy_fixed<8>(to, from);
        copy_fixed<8>(to + size - 8, end - 8);
    } else if (size >= 4) {
        copy_fixed<4>(to, from);
        copy_fixed<4>(to + size - 4, end - 4);
    } else {
        // An empty piece may lie at the null start of an empty text.
        for (std::size_t at = 0; at < size; ++at) to[at] = from[at];
    }
    to += size;
}

// Where the items of the text end: a comma last before the LF starts no item
// and is not written back. Everything from the start up to here, written as
// it is, is the line with every item in its place.
const unsigned char* items_end(item_text text) {
    const unsigned char* end = text.data() + text.size();
    return !text.empty() && end[-1] == comma ? end - 1 : end;
}

}  // namespace

// Items join by the commas already between them, so the line is copied in at
// most five pieces instead of item by item.
std::size_t rebuild_swapped(item_text text, std::uint16_t left, std::uint16_t right, line_items& items,
                            unsigned char* to) {
    unsigned char* start = to;
    const unsigned char* line = text.data();
    const unsigned char* last = items_end(text);
    // Items after right keep their place, so the walk stops there.
    walk_items(text, right + 1u, items);
    if (items.count <= left || left == right) {
        put(to, line, last);
    } else if (items.count <= right) {
        // Item left is written empty; its text goes nowhere.
        item_text l = items.item[left];
        put(to, line, l.data());
        put(to, l.data() + l.size(), last);
    } else {
        item_text l = items.item[left], r = items.item[right];
        put(to, line, l.data());
        put(to, r.data(), r.data() + r.size());
        put(to, l.data() + l.size(), r.data());
        put(to, l.data(), l.data() + l.size());
        put(to, r.data() + r.size(), last);
    }
    return static_cast<std::size_t>(to - start);
}

std::size_t rebuild_moved(item_text text, std::uint16_t old_position, std::uint16_t new_position, line_items& items,
                          unsigned char* to) {
    unsigned char* start = to;
    const unsigned char* line = text.data();
    const unsigned char* last = items_end(text);
    std::size_t last_needed = old_position > new_position ? old_position : new_position;
    walk_items(text, last_needed + 1, items);
    bool has_old = items.count > old_position;
    bool has_new = items.count > new_position;
    if (old_position == new_position || (!has_old && !has_new)) {
        put(to, line, last);
    } else if (!has_old) {
        // An empty item before the target.
        const unsigned char* target = items.item[new_position].data();
        put(to, line, target);
        *to++ = comma;
        put(to, target, last);
    } else {
        item_text moved = items.item[old_position];
        const unsigned char* moved_end = moved.data() + moved.size();
        if (!has_new) {
            // The moved item goes, and one comma beside it: the one after it,
            // or the one before it when it was the last item.
            if (moved_end < last) {
                put(to, line, moved.data());
                put(to, moved_end + 1, last);
            } else if (old_position > 0) {
                put(to, line, moved.data() - 1);
            }
        } else if (old_position < new_position) {
            const unsigned char* target = items.item[new_position].data();
            put(to, line, moved.data());
            put(to, moved_end + 1, target);
            put(to, moved.data(), moved_end);
            *to++ = comma;
            put(to, target, last);
        } else {
            const unsigned char* target = items.item[new_position].data();
            put(to, line, target);
            put(to, moved.data(), moved_end);
            *to++ = comma;
            put(to, target, moved.data() - 1);
            put(to, moved_end, last);
        }
    }
    return static_cast<std::size_t>(to - start);
}

namespace {

using rebuild_function = std::size_t (*)(item_text, std::uint16_t, std::uint16_t, line_items&, unsigned char*);

// The rebuilt text and CR LF, built in the output buffer where it has room,
// else in scratch and written from there.
template <rebuild_function rebuild>
void write_line_rebuilt(text_stream& output, item_text text, std::uint16_t first, std::uint16_t second,
                        line_items& items, output_buffer& scratch) {
    if (unsigned char* to = output_room(output, text.size() + 4)) {
        std::size_t length = rebuild(text, first, second, items, to);
        to[length] = carriage_return;
        to[length + 1] = line_feed;
        output_used(output, length + 2);
        return;
    }
    scratch.length = rebuild(text, first, second, items, scratch.bytes);
    write_rebuilt_line(output, scratch);
}

}  // namespace

void write_swapped_line(text_stream& output, item_text text, std::uint16_t left, std::uint16_t right, line_items& items,
                        output_buffer& scratch) {
    write_line_rebuilt<rebuild_swapped>(output, text, left, right, items, scratch);
}

void write_moved_line(text_stream& output, item_text text, std::uint16_t old_position, std::uint16_t new_position,
                      line_items& items, output_buffer& scratch) {
    write_line_rebuilt<rebuild_moved>(output, text, old_position, new_position, items, scratch);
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
