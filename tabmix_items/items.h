// What the item tools share: their command line, their item numbers, the item
// walk over a line, the buffer in which a line is rebuilt and the two rebuilds.
// Items are views into the line's text, wherever the reader left it; nothing
// is copied out of the line until it is rebuilt, so an item of any length that
// fits in a line moves whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "line_files.h"

// Item numbers are given from 1 to 50 and held 0-based.
constexpr std::uint16_t max_item_number = 50;

// The 0-based item number that a command word spells: digits only, leading
// zeros allowed, 1 to max_item_number however many digits. False otherwise.
bool parse_item_number(const char* word, std::uint16_t& item);

using item_text = std::span<const unsigned char>;

// The first items of a line as the walk sees them. An item begins at the start
// of the line and behind every comma, but none begins at the LF: an empty line
// has no items, and a comma last before the LF starts none, so it is not
// written back.
struct line_items {
    std::size_t count;  // items recorded, at most the number asked for
    item_text item[max_item_number];
    bool more;       // the line has items after the recorded ones
    item_text rest;  // those items with the commas between them
};

// Walks the line text (without its LF) up to its first `wanted` items,
// wanted from 1 to max_item_number.
void walk_items(item_text text, std::size_t wanted, line_items& items);

// The rebuilt text is at most the text read plus two commas: an inserted empty
// item, and one after the last item before it is dropped.
constexpr std::size_t output_buffer_size = line_buffer_size + 10;
static_assert(output_buffer_size >= max_line_text + 2);

struct output_buffer {
    unsigned char bytes[output_buffer_size];
    std::size_t length;
};

// An item's text and the comma after it.
inline void append_item(output_buffer& out, item_text text) {
    // An empty item may have no bytes at all behind it, and memcpy must not
    // be handed a null source even for no bytes.
    if (!text.empty()) std::memcpy(out.bytes + out.length, text.data(), text.size());
    out.length += text.size();
    out.bytes[out.length++] = comma;
}

// Ends the rebuilt line: the items the walk did not record follow unchanged;
// when there are none, the comma after the last item goes.
inline void finish_line(output_buffer& out, const line_items& items) {
    if (items.more) {
        std::memcpy(out.bytes + out.length, items.rest.data(), items.rest.size());
        out.length += items.rest.size();
    } else if (out.length > 0) {
        --out.length;
    }
}

// Writes the rebuilt line and its line end CR LF; a failed write ends the
// program.
void write_rebuilt_line(text_stream& output, const output_buffer& out);

// Rebuilds the text of a line (without its LF) with items left and right
// exchanged, left <= right: item left takes the text of item right, or none
// when the line has no item right, so a line never gains or loses an item.
// to has room for the text and two bytes more; the result is the length.
std::size_t rebuild_swapped(item_text text, std::uint16_t left, std::uint16_t right, line_items& items,
                            unsigned char* to);
inline void rebuild_swapped(item_text text, std::uint16_t left, std::uint16_t right, line_items& items,
                            output_buffer& out) {
    out.length = rebuild_swapped(text, left, right, items, out.bytes);
}

// Rebuilds the text of a line with item old_position taken out and written
// again just before the item at new_position: a line without that item loses
// the moved one, and a line without the moved item gains an empty one there.
std::size_t rebuild_moved(item_text text, std::uint16_t old_position, std::uint16_t new_position, line_items& items,
                          unsigned char* to);
inline void rebuild_moved(item_text text, std::uint16_t old_position, std::uint16_t new_position, line_items& items,
                          output_buffer& out) {
    out.length = rebuild_moved(text, old_position, new_position, items, out.bytes);
}

// Rebuild a line and write it with its line end CR LF, in the output stream's
// own buffer where it has room, else through scratch; a failed write ends the
// program.
void write_swapped_line(text_stream& output, item_text text, std::uint16_t left, std::uint16_t right, line_items& items,
                        output_buffer& scratch);
void write_moved_line(text_stream& output, item_text text, std::uint16_t old_position, std::uint16_t new_position,
                      line_items& items, output_buffer& scratch);

// The run of an item tool: both files open and the two item numbers read.
struct item_run {
    text_stream* input;
    text_stream* output;
    std::uint16_t first;   // word 3, 0-based
    std::uint16_t second;  // word 4, 0-based
};

// The start both item tools share, in its order: the usage text for no words
// and too_few_words for one to three (both status 0, no file opened), the
// eql-name check, the opening sequence, then the two item numbers. The output
// is created before the numbers are read, so a bad number leaves it empty.
item_run start_item_run(int word_count, char** words, const char* usage, const char* too_few_words);

// Closes both files; a failed close of the output is a failed write. Ends the
// program through end_program, which writes out the console too.
[[noreturn]] void finish_item_run(const item_run& run);
