// tabmix-swap: copies a comma-separated file line by line and exchanges two
// items, given by number from 1 to 50, in every line; the other items keep
// their text and place. A line never gains or loses an item: when it has the
// lower-numbered item but not the other, that item is written empty. Lines hold
// at most 1798 bytes; any item moves whole, whatever its length. Output lines
// end in CR LF. A failed write ends the run with status 255.
#include <cstdint>

#include "items.h"
#include "line_files.h"
#include "messages.h"

namespace {

// Put in order once, so that left <= right.
std::uint16_t left;
std::uint16_t right;
text_stream* output;

line_buffer line;
line_items items;
output_buffer rebuilt;

void swap_items(item_text text) { write_swapped_line(*output, text, left, right, items, rebuilt); }

}  // namespace

int main(int argc, char** argv) {
    start_program();
    item_run run = start_item_run(argc - 1, argv, text::swap_usage, text::swap_needs_numbers);
    left = run.first < run.second ? run.first : run.second;
    right = run.first < run.second ? run.second : run.first;
    output = run.output;
    line_loop(*run.input, line, swap_items);
    finish_item_run(run);
}
