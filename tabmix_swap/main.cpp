// tabmix-swap: copies a comma-separated file line by line and exchanges two
// items, given by number from 1 to 50, in every line; the other items keep
// their text and place. A line never gains or loses an item: when it has the
// lower-numbered item but not the other, that item is written empty. Lines hold
// at most 1798 bytes; any item moves whole, whatever its length. Output lines
// end in CR LF. A failed write ends the run with status 255.
#include "items.h"
#include "messages.h"

int main(int argc, char** argv) {
    const command_words words = start_program(argc, argv);
    run_item_tool(words,
                  {text::swap_usage,
                   text::swap_synopsis,
                   text::swap_version,
                   text::swap_needs_numbers,
                   "tabmix-swap",
                   {text::swap_synopsis_japanese, text::swap_synopsis_japanese_utf8}},
                  item_rebuild::swapped);
}
