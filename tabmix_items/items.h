// What the item tools share: their command line, their item numbers, the
// items of a line as its noted commas give them, the two rebuilds and the run
// that applies one to every line. Items are views into the line's text,
// wherever the reader left it; nothing is copied out of the line until it is
// rebuilt, so an item of any length that fits in a line moves whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_scans.h"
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

// The rebuilt text is at most the text read plus two commas: an inserted empty
// item, and one after the last item before it is dropped; with its CR LF it
// fits in rebuild_room.
constexpr std::size_t rebuild_room = line_buffer_size + 10;
static_assert(rebuild_room >= max_line_text + 2 + 2);
// The item tools' stream buffers: a refill or a write-out a mebibyte, a
// tenth fewer system calls' worth of time with the output on a disk file
// system than 128 KiB gave; two of them keep a run well under 4 MiB.
constexpr std::size_t item_stream_buffer_size = std::size_t{1024} * 1024;

// The commas a rebuild of items first and second (0-based) needs noted: items
// after the later of the two keep their place, so the line loop's reader
// stops noting there.
inline std::size_t commas_needed(std::uint16_t first, std::uint16_t second) {
    return (first > second ? first : second) + std::size_t{1};
}

// The items of a line's text (without its LF) as the commas noted in it give
// them. An item begins at the start of the line and behind every comma, but
// none begins at the LF: an empty line has no items, and a comma last before
// the LF starts none, so it is not written back. Item k begins behind comma
// k - 1 and ends at comma k; past the last comma noted, the last item runs to
// the end of the text. Only items up to the last one the marks were noted for
// are asked about.
struct noted_items {
    const unsigned char* line;
    std::size_t size;
    const comma_marks& marks;
    [[gnu::always_inline]] std::size_t begin_offset(std::size_t k) const {
        return k == 0 ? 0 : marks.at[k - 1] + std::size_t{1};
    }
    // Whether the line has item k (from 0).
    [[gnu::always_inline]] bool has(std::size_t k) const {
        return k < marks.count || (k == marks.count && begin_offset(k) < size);
    }
    [[gnu::always_inline]] const unsigned char* begin(std::size_t k) const { return line + begin_offset(k); }
    [[gnu::always_inline]] const unsigned char* end(std::size_t k) const {
        return line + (k < marks.count ? marks.at[k] : size);
    }
};

namespace item_pieces {

// The bytes from `from` up to `end`, at `to`, which moves on past them.
// Always inlined, as the copy it makes is: in a hardened build its checked
// copies look dearer to the inliner than they are, and it became a call for
// every piece of every line.
[[gnu::always_inline]] inline void put(unsigned char*& to, const unsigned char* from, const unsigned char* end) {
    std::size_t size = static_cast<std::size_t>(end - from);
    copy_short(to, from, size);
    to += size;
}

// Where the items of the text end: a comma last before the LF starts no item
// and is not written back. Everything from the start up to here, written as
// it is, is the line with every item in its place.
inline const unsigned char* items_end(item_text text) {
    const unsigned char* end = text.data() + text.size();
    return !text.empty() && end[-1] == comma ? end - 1 : end;
}

}  // namespace item_pieces

// The two rebuilds. Each writes the text of a line (without its LF) with two
// items, given by their 0-based numbers, rearranged, from the commas noted in
// it for commas_needed of the two numbers (note_commas, or the line loop's
// reader). to has room for the text and two bytes more; the result is the
// length written. Always inlined into the tools' loop over the lines.
//
// Items join by the commas already between them, so the line is copied whole,
// or in two pieces when it loses or gains an item, and the items that change
// places are written over it: the stretch from the first of them to the end
// of the last has the same length in its new order.

// Items left and right exchanged, left <= right: item left takes the text of
// item right, or none when the line has no item right, so a line never gains
// or loses an item.
[[gnu::always_inline]] inline std::size_t swap_items(item_text text, std::uint16_t left, std::uint16_t right,
                                                     const comma_marks& marks, unsigned char* to) {
    using item_pieces::put;
    const noted_items items{text.data(), text.size(), marks};
    unsigned char* start = to;
    const unsigned char* line = text.data();
    const unsigned char* last = item_pieces::items_end(text);
    if (!items.has(left) || left == right) {
        put(to, line, last);
    } else if (!items.has(right)) {
        // Item left is written empty; its text goes nowhere.
        put(to, line, items.begin(left));
        put(to, items.end(left), last);
    } else {
        const unsigned char* left_begin = items.begin(left);
        const unsigned char* left_end = items.end(left);
        const unsigned char* right_begin = items.begin(right);
        put(to, line, last);
        unsigned char* stretch = start + (left_begin - line);
        put(stretch, right_begin, items.end(right));
        put(stretch, left_end, right_begin);
        put(stretch, left_begin, left_end);
    }
    return static_cast<std::size_t>(to - start);
}

// Item old_position taken out and written again just before the item at
// new_position: a line without that item loses the moved one, and a line
// without the moved item gains an empty one there.
[[gnu::always_inline]] inline std::size_t move_item(item_text text, std::uint16_t old_position,
                                                    std::uint16_t new_position, const comma_marks& marks,
                                                    unsigned char* to) {
    using item_pieces::put;
    const noted_items items{text.data(), text.size(), marks};
    unsigned char* start = to;
    const unsigned char* line = text.data();
    const unsigned char* last = item_pieces::items_end(text);
    bool has_old = items.has(old_position);
    bool has_new = items.has(new_position);
    if (old_position == new_position || (!has_old && !has_new)) {
        put(to, line, last);
    } else if (!has_old) {
        // An empty item before the target.
        const unsigned char* target = items.begin(new_position);
        put(to, line, target);
        *to++ = comma;
        put(to, target, last);
    } else {
        const unsigned char* moved_begin = items.begin(old_position);
        const unsigned char* moved_end = items.end(old_position);
        if (!has_new) {
            // The moved item goes, and one comma beside it: the one after it,
            // or the one before it when it was the last item.
            if (moved_end < last) {
                put(to, line, moved_begin);
                put(to, moved_end + 1, last);
            } else if (old_position > 0) {
                put(to, line, moved_begin - 1);
            }
        } else if (old_position < new_position) {
            const unsigned char* target = items.begin(new_position);
            put(to, line, last);
            unsigned char* stretch = start + (moved_begin - line);
            put(stretch, moved_end + 1, target);
            put(stretch, moved_begin, moved_end);
            *stretch = comma;
        } else {
            const unsigned char* target = items.begin(new_position);
            put(to, line, last);
            unsigned char* stretch = start + (target - line);
            put(stretch, moved_begin, moved_end);
            *stretch++ = comma;
            put(stretch, target, moved_begin - 1);
        }
    }
    return static_cast<std::size_t>(to - start);
}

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
    swapped,  // swap_items, with the two numbers in either order
    moved,    // move_item
};

// The whole run of an item tool, in its order: the usage text for no words,
// the synopsis or version for a word that asks for them, too_few_words for one
// to three words (no file opened for any of these), the eql-name check, the
// opening sequence, then the two item numbers (the output is created before
// they are read, so a bad number leaves it empty); then every line rebuilt and
// written with CR LF, and both files closed. Too few words and a failed write
// end the program with error_status.
[[noreturn]] void run_item_tool(const command_words& words, const item_tool_texts& texts, item_rebuild rebuild);
