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

namespace {

// The items a rebuild looks at, from either source: the walk's list, or the
// commas the reader noted. has(k) tells whether the line has item k (from 0);
// begin(k) and end(k) bound its text.
struct walked_items {
    const line_items& items;
    [[gnu::always_inline]] bool has(std::size_t k) const { return k < items.count; }
    [[gnu::always_inline]] const unsigned char* begin(std::size_t k) const { return items.item[k].data(); }
    [[gnu::always_inline]] const unsigned char* end(std::size_t k) const {
        return items.item[k].data() + items.item[k].size();
    }
};

// Item k begins behind comma k - 1 and ends at comma k; past the last comma
// noted, the last item runs to the end of the text, but none begins there.
// Only items up to the last one the marks were noted for are asked about.
struct noted_items {
    const unsigned char* line;
    std::size_t size;
    const comma_marks& marks;
    [[gnu::always_inline]] std::size_t begin_offset(std::size_t k) const {
        return k == 0 ? 0 : marks.at[k - 1] + std::size_t{1};
    }
    [[gnu::always_inline]] bool has(std::size_t k) const {
        return k < marks.count || (k == marks.count && begin_offset(k) < size);
    }
    [[gnu::always_inline]] const unsigned char* begin(std::size_t k) const { return line + begin_offset(k); }
    [[gnu::always_inline]] const unsigned char* end(std::size_t k) const {
        return line + (k < marks.count ? marks.at[k] : size);
    }
};

// The rebuilds' bodies, inlined into the run's loop over the lines. Items
// join by the commas already between them, so the line is copied whole, or in
// two pieces when it loses or gains an item, and the items that change places
// are written over it: the stretch from the first of them to the end of the
// last has the same length in its new order.
template <typename line_items_source>
[[gnu::always_inline]] inline std::size_t swapped(item_text text, std::uint16_t left, std::uint16_t right,
                                                  const line_items_source& items, unsigned char* to) {
    unsigned char* start = to;
    const unsigned char* line = text.data();
    const unsigned char* last = items_end(text);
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

template <typename line_items_source>
[[gnu::always_inline]] inline std::size_t moved(item_text text, std::uint16_t old_position, std::uint16_t new_position,
                                                const line_items_source& items, unsigned char* to) {
    unsigned char* start = to;
    const unsigned char* line = text.data();
    const unsigned char* last = items_end(text);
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

// Items after the later of two numbers keep their place, so the walk stops there.
std::size_t items_needed(std::uint16_t first, std::uint16_t second) {
    return (first > second ? first : second) + std::size_t{1};
}

}  // namespace

std::size_t rebuild_swapped(item_text text, std::uint16_t left, std::uint16_t right, line_items& items,
                            unsigned char* to) {
    walk_items(text, items_needed(left, right), items);
    return swapped(text, left, right, walked_items{items}, to);
}

std::size_t rebuild_moved(item_text text, std::uint16_t old_position, std::uint16_t new_position, line_items& items,
                          unsigned char* to) {
    walk_items(text, items_needed(old_position, new_position), items);
    return moved(text, old_position, new_position, walked_items{items}, to);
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

// The two rebuilds, for the loop to be made for each.
struct swap_rebuild {
    template <typename line_items_source>
    [[gnu::always_inline]] static std::size_t of(item_text text, std::uint16_t left, std::uint16_t right,
                                                 const line_items_source& items, unsigned char* to) {
        return swapped(text, left, right, items, to);
    }
};
struct move_rebuild {
    template <typename line_items_source>
    [[gnu::always_inline]] static std::size_t of(item_text text, std::uint16_t old_position, std::uint16_t new_position,
                                                 const line_items_source& items, unsigned char* to) {
        return moved(text, old_position, new_position, items, to);
    }
};

// The rebuilt text and CR LF, built in the output buffer where it has room,
// else in scratch and written from there.
template <typename rebuild, typename line_items_source>
[[gnu::always_inline]] inline void rebuild_line(item_run& state, item_text text, const line_items_source& items) {
    if (unsigned char* to = output_room(*state.output, text.size() + 4)) {
        // The buffer's lines a few lines ahead are asked for before the
        // stores reach them: the system's copy of the last buffer full leaves
        // them out of the nearest caches, and each store would wait for its
        // line in turn.
        prefetch<fetch_for::writing>(to + 512);
        std::size_t length = rebuild::of(text, state.first, state.second, items, to);
        to[length] = carriage_return;
        to[length + 1] = line_feed;
        output_used(*state.output, length + 2);
        return;
    }
    std::size_t length = rebuild::of(text, state.first, state.second, items, state.scratch);
    if (!write_line(*state.output, std::span<const unsigned char>(state.scratch, length))) report_write_failure();
}

// Every line of the input, rebuilt from the commas the line loop noted and
// written.
template <typename rebuild>
void rebuild_lines(text_stream& input, item_run& state) {
    comma_marks marks;
    marks.wanted = items_needed(state.first, state.second);
    line_loop(
        input, line, marks, [&](item_text text, const comma_marks& noted) __attribute__((always_inline)) {
            rebuild_line<rebuild>(state, text, noted_items{text.data(), text.size(), noted});
        });
}

}  // namespace

void run_item_tool(int word_count, char** words, const item_tool_texts& texts, item_rebuild rebuild) {
    use_stream_buffers(item_stream_buffer_size);
    if (word_count < 1) {
        formatted_message("%s", texts.usage);
        end_program(0);
    }
    answer_first_contact(word_count, words, {texts.synopsis, texts.version, texts.page, texts.synopsis_japanese});
    // A failure: a script whose number was lost to an empty variable must not
    // go on as if the items had been moved.
    if (word_count < 4) stop_with("%s", texts.too_few_words);
    check_eql_names(words[1], words[2]);
    name_input_changes(text::input_changed_while_reading);
    line_files files = open_line_files(words[1], words[2]);
    run_test_seam(seam_moment::output_created);
    // Word 3 is judged before word 4 is looked at.
    if (!parse_item_number(words[3], run.first) || !parse_item_number(words[4], run.second))
        stop_with(text::bad_item_number);
    run.output = files.output;
    if (rebuild == item_rebuild::swapped) {
        // The exchange is the same whichever number is typed first.
        if (run.second < run.first) std::swap(run.first, run.second);
        rebuild_lines<swap_rebuild>(*files.input, run);
    } else {
        rebuild_lines<move_rebuild>(*files.input, run);
    }
    // Lines from a disk file that another program wrote to meanwhile may mix
    // two of its versions: the output holds them, and the status says so.
    stop_if_changed(*files.input);
    close_stream(*files.input);
    if (!close_stream(*files.output)) report_write_failure();
    end_program(0);
}
