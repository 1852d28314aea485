#include "items.h"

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

void walk_items(item_text text, std::size_t wanted, line_items& items) {
    const unsigned char* line = text.data();
    std::size_t size = text.size();
    std::size_t count = 0;
    std::size_t begin = 0;  // where the next item begins
    std::size_t at = 0;     // the bytes before it are passed
    // Each comma ends an item: true once the wanted ones are recorded. Items
    // are short, so the commas of a block are found at once and taken from
    // the mask one by one; bit i stands for line[from + i].
    auto record = [&](std::uint64_t mask, std::size_t from) {
        for (; mask != 0; mask &= mask - 1) {
            std::size_t stop = from + static_cast<std::size_t>(std::countr_zero(mask));
            items.item[count++] = item_text(line + begin, line + stop);
            begin = stop + 1;
            if (count == wanted) return true;
        }
        return false;
    };
    // 64 bytes at a time, which mostly hold every item wanted, then 16; the
    // last bytes go as the block that ends at the text's end, the bits of the
    // bytes passed dropped. Nothing past the text is read.
    bool done = false;
    for (; !done && at + 4 * scan_block <= size; at += 4 * scan_block) {
        std::uint64_t mask = static_cast<std::uint64_t>(equal_bits(line + at, comma)) |
                             static_cast<std::uint64_t>(equal_bits(line + at + 16, comma)) << 16 |
                             static_cast<std::uint64_t>(equal_bits(line + at + 32, comma)) << 32 |
                             static_cast<std::uint64_t>(equal_bits(line + at + 48, comma)) << 48;
        done = record(mask, at);
    }
    for (; !done && at + scan_block <= size; at += scan_block) done = record(equal_bits(line + at, comma), at);
    if (!done && at < size && size >= scan_block) {
        std::size_t passed = scan_block - (size - at);
        done = record(equal_bits(line + size - scan_block, comma) >> passed << passed, size - scan_block);
    } else {
        for (; !done && at < size; ++at) {
            if (line[at] == comma) done = record(1, at);
        }
    }
    // The last item runs to the end, but none begins at the LF.
    if (!done && begin < size) items.item[count++] = item_text(line + begin, line + size);
    items.count = count;
}

namespace {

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

// What every line of an item run needs: where it goes, the two numbers, and
// the rooms the walk and the rebuild use.
struct item_run {
    text_stream* output;
    rebuild_function rebuild;
    std::uint16_t first;   // word 3, 0-based
    std::uint16_t second;  // word 4, 0-based
    line_items items;
    unsigned char scratch[rebuild_room];  // a line the output buffer has no room for
};
item_run run;
line_buffer line;

// The rebuilt text and CR LF, built in the output buffer where it has room,
// else in scratch and written from there.
void rebuild_line(item_run& state, item_text text) {
    if (unsigned char* to = output_room(*state.output, text.size() + 4)) {
        std::size_t length = state.rebuild(text, state.first, state.second, state.items, to);
        to[length] = carriage_return;
        to[length + 1] = line_feed;
        output_used(*state.output, length + 2);
        return;
    }
    std::size_t length = state.rebuild(text, state.first, state.second, state.items, state.scratch);
    if (!write_line(*state.output, std::span<const unsigned char>(state.scratch, length))) report_write_failure();
}

}  // namespace

void run_item_tool(int word_count, char** words, const item_tool_texts& texts, rebuild_function rebuild) {
    if (word_count < 1) {
        formatted_message("%s", texts.usage);
        end_program(0);
    }
    answer_first_contact(word_count, words, texts.synopsis, texts.version);
    if (word_count < 4) {
        formatted_message("%s", texts.too_few_words);
        end_program(0);
    }
    check_eql_names(words[1], words[2]);
    line_files files = open_line_files(words[1], words[2]);
    run_test_seam(seam_moment::output_created);
    // Word 3 is judged before word 4 is looked at.
    if (!parse_item_number(words[3], run.first) || !parse_item_number(words[4], run.second))
        stop_with(text::bad_item_number);
    run.output = files.output;
    run.rebuild = rebuild;
    line_loop(*files.input, line, rebuild_line, run);
    close_stream(*files.input);
    if (!close_stream(*files.output)) report_write_failure();
    end_program(0);
}
