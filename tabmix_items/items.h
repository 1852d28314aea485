// What the item tools share: their command line, their item numbers, the item
// walk over a line, the two rebuilds and the run that applies one to every
// line. Items are views into the line's text, wherever the reader left it;
// nothing is copied out of the line until it is rebuilt, so an item of any
// length that fits in a line moves whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "first_contact.h"
#include "line_files.h"
#include "marked_lines.h"

// Item numbers are given from 1 to 50 and held 0-based.
constexpr std::uint16_t max_item_number = 50;
static_assert(max_comma_marks >= max_item_number, "the reader notes the commas of every item a number can name");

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
};

// Walks the line text (without its LF) up to its first `wanted` items,
// wanted from 1 to max_item_number.
void walk_items(item_text text, std::size_t wanted, line_items& items);

// The rebuilt text is at most the text read plus two commas: an inserted empty
// item, and one after the last item before it is dropped; with its CR LF it
// fits in rebuild_room.
constexpr std::size_t rebuild_room = line_buffer_size + 10;
static_assert(rebuild_room >= max_line_text + 2 + 2);
// The item tools' stream buffers: a refill or a write-out a mebibyte, a
// tenth fewer system calls' worth of time with the output on a disk file
// system than 128 KiB gave; two of them keep a run well under 4 MiB.
constexpr std::size_t item_stream_buffer_size = std::size_t{1024} * 1024;

// A rebuild writes the text of a line (without its LF) with two items, given
// by their 0-based numbers, rearranged, walking its items into items. to has
// room for the text and two bytes more; the result is the length written.
// The tools' loop makes the same rebuilds from the commas its reader noted.

// Items left and right exchanged, left <= right: item left takes the text of
// item right, or none when the line has no item right, so a line never gains
// or loses an item.
std::size_t rebuild_swapped(item_text text, std::uint16_t left, std::uint16_t right, line_items& items,
                            unsigned char* to);

// Item old_position taken out and written again just before the item at
// new_position: a line without that item loses the moved one, and a line
// without the moved item gains an empty one there.
std::size_t rebuild_moved(item_text text, std::uint16_t old_position, std::uint16_t new_position, line_items& items,
                          unsigned char* to);

// What an item tool prints before it opens a file: with status 0 but for
// too_few_words, which ends it with error_status.
struct item_tool_texts {
    const char* usage;                // no words
    const char* synopsis;             // --help or -h alone
    const char* version;              // --version alone
    const char* too_few_words;        // one to three words
    const char* page;                 // the name of its manual page, as --help names it
    japanese_text synopsis_japanese;  // the synopsis for a user who reads Japanese
};

// Which rebuild an item tool applies to every line.
enum class item_rebuild : unsigned char {
    swapped,  // rebuild_swapped, with the two numbers in either order
    moved,    // rebuild_moved
};

// The whole run of an item tool, in its order: the usage text for no words,
// the synopsis or version for a word that asks for them, too_few_words for one
// to three words (no file opened for any of these), the eql-name check, the
// opening sequence, then the two item numbers (the output is created before
// they are read, so a bad number leaves it empty); then every line rebuilt and
// written with CR LF, and both files closed. Too few words and a failed write
// end the program with error_status.
[[noreturn]] void run_item_tool(int word_count, char** words, const item_tool_texts& texts, item_rebuild rebuild);
