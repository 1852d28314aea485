// tabmix-swap: copies a comma-separated file line by line and exchanges two
// items, given by number from 1 to 50, in every line; the other items keep
// their text and place. A line never gains or loses an item: when it has the
// lower-numbered item but not the other, that item is written empty. Lines hold
// at most 1798 bytes; any item moves whole, whatever its length. Output lines
// end in CR LF. A failed write ends the run with status 255.
#include <cstdint>

#include "items.h"
#include "line_files.h"

namespace {

// Put in order once, so that left <= right.
std::uint16_t left;
std::uint16_t right;
text_stream* output;

line_buffer line;
line_items items;
output_buffer rebuilt;

void swap_items(const line_buffer& read) {
    // Items after right keep their place, so the walk stops there.
    walk_items(read.text(), right + 1u, items);
    rebuilt.length = 0;
    for (std::size_t number = 0; number < items.count; ++number) {
        item_text text = items.item[number];
        if (number == left) text = items.count > right ? items.item[right] : item_text();
        else if (number == right) text = items.item[left];
        append_item(rebuilt, text);
    }
    finish_line(rebuilt, items);
    write_rebuilt_line(*output, rebuilt);
}

}  // namespace

int main(int argc, char** argv) {
    int word_count = argc - 1;
    if (word_count < 1) {
        message_line("  usage:tabmix i-f o-f left right");
        end_program(0);
    }
    if (word_count < 4) {
        message_line("  need chg item nbr");
        end_program(0);
    }
    check_eql_names(argv[1], argv[2]);
    // The output is created before the numbers are read, so a bad number
    // leaves it empty.
    line_files files = open_line_files(argv[1], argv[2]);
    output = files.output;
    if (!parse_item_number(argv[3], left) || !parse_item_number(argv[4], right)) {
        message_line("  inv item.number inf");
        end_program(error_status);
    }
    if (right < left) {
        std::uint16_t lower = right;
        right = left;
        left = lower;
    }

    line_loop(*files.input, line, swap_items);

    close_stream(*files.input);
    if (!close_stream(*output)) report_write_failure();
    // Through the frame's end, so that the console is written out too.
    end_program(0);
}
