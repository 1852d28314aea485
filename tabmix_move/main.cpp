// tabmix-move: copies a comma-separated file line by line and moves one item,
// given by number from 1 to 50, to stand immediately before another item in
// every line; the other items keep their text and order. No pair of numbers
// puts an item behind the last one: a line without the target item loses the
// moved item, and a line without the moved item gains an empty one before the
// target. Lines hold at most 1798 bytes; any item moves whole, whatever its
// length. Output lines end in CR LF. A failed write ends the run with status
// 255.
#include "items.h"
#include "messages.h"

int main(int argc, char** argv) {
    const command_words words = start_program(argc, argv);
    run_item_tool(words,
                  {text::move_usage,
                   text::move_synopsis,
                   text::move_version,
                   text::move_needs_numbers,
                   "tabmix-move",
                   {text::move_synopsis_japanese, text::move_synopsis_japanese_utf8}},
                  item_rebuild::moved);
}
