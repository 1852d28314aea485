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

namespace {

// The two roles differ, so the numbers stay in the order given.
std::uint16_t old_position;
std::uint16_t new_position;
text_stream* output;

line_buffer line;
line_items items;
output_buffer rebuilt;

void move_item(const line_buffer& read) {
    std::size_t last_needed = old_position > new_position ? old_position : new_position;
    walk_items(read.text(), last_needed + 1, items);
    rebuilt.length = 0;
    bool moving = old_position != new_position;
    for (std::size_t number = 0; number < items.count; ++number) {
        if (moving && number == old_position) continue;
        if (moving && number == new_position)
            append_item(rebuilt, items.count > old_position ? items.item[old_position] : item_text());
        append_item(rebuilt, items.item[number]);
    }
    finish_line(rebuilt, items);
    write_rebuilt_line(*output, rebuilt);
}

}  // namespace

int main(int argc, char** argv) {
    int word_count = argc - 1;
    if (word_count < 1) {
        message_line("  usage:tabmix i-f o-f old.pos new.pos");
        end_program(0);
    }
    if (word_count < 4) {
        message_line("  need position info");
        end_program(0);
    }
    check_eql_names(argv[1], argv[2]);
    // The output is created before the numbers are read, so a bad number
    // leaves it empty.
    line_files files = open_line_files(argv[1], argv[2]);
    output = files.output;
    if (!parse_item_number(argv[3], old_position) || !parse_item_number(argv[4], new_position)) {
        message_line("  inv item.number inf");
        end_program(error_status);
    }

    line_loop(*files.input, line, move_item);

    close_stream(*files.input);
    if (!close_stream(*output)) report_write_failure();
    // Through the frame's end, so that the console is written out too.
    end_program(0);
}
