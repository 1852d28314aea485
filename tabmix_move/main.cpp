// tabmix-move: copies a comma-separated file line by line and moves one item,
// given by number from 1 to 50, to stand immediately before another item in
// every line; the other items keep their text and order. No pair of numbers
// puts an item behind the last one: a line without the target item loses the
// moved item, and a line without the moved item gains an empty one before the
// target. Lines hold at most 1798 bytes; any item moves whole, whatever its
// length. Output lines end in CR LF. A failed write ends the run with status
// 255.
#include <cstdint>

#include "items.h"
#include "line_files.h"
#include "messages.h"

namespace {

// The two roles differ, so the numbers stay in the order given.
std::uint16_t old_position;
std::uint16_t new_position;
text_stream* output;

line_buffer line;
line_items items;
output_buffer rebuilt;

void move_item(item_text text) { write_moved_line(*output, text, old_position, new_position, items, rebuilt); }

}  // namespace

int main(int argc, char** argv) {
    start_program();
    item_run run = start_item_run(argc - 1, argv, text::move_usage, text::move_needs_numbers);
    old_position = run.first;
    new_position = run.second;
    output = run.output;
    line_loop(*run.input, line, move_item);
    finish_item_run(run);
}
