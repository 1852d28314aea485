// The key store and the input pass: the store is sized once from the free
// memory, then every line leaves a key entry and the offset where it starts.
// The lines themselves are never kept; the output pass reads them again.
#include <cstring>

#include "line_files.h"
#include "platform.h"
#include "tabrix.h"

key_store store;
line_buffer record_line;

namespace {

[[noreturn]] void refuse_memory() {
    message_line("  not enough memory");
    end_program(error_status);
}

}  // namespace

std::uint32_t size_store(std::uint16_t key_length) {
    // The limit is worked out in 32 bits; a machine with more memory than that
    // still gets the largest store rather than a wrapped remainder.
    std::uint64_t measured = platform::free_memory();
    // The formula counts 4 bytes of offset a record, the store holds 8. The
    // room is measured in the formula's terms, as what a store of 4-byte
    // offsets could use, so that every limit it prints can be allocated.
    if (measured > held_back_memory) {
        std::uint64_t counted = key_length + counted_record_cost;
        std::uint64_t held = key_length + 3u + sizeof(std::uint64_t);
        measured = held_back_memory + (measured - held_back_memory) / held * counted;
    }
    std::uint32_t free_pool = measured > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(measured);
    // Below the held-back part the formula would wrap to a huge store.
    if (free_pool <= held_back_memory) refuse_memory();
    std::uint32_t quotient = (free_pool - held_back_memory) / (key_length + counted_record_cost);
    std::uint32_t store_limit = quotient > max_records ? max_records : quotient;

    platform::clock_time now = platform::time_of_day();
    formatted_message("  store limit : %ld (%02d:%02d:%02d) \n", static_cast<long>(store_limit), now.hour,
                      now.minute, now.second);

    store.store_limit = store_limit;
    store.key_length = key_length;
    store.entry_size = key_length + 3u;
    std::size_t slots = static_cast<std::size_t>(store_limit) + 2;
    store.offset_table = static_cast<std::uint64_t*>(platform::allocate_block(slots * sizeof(std::uint64_t)));
    store.key_area = static_cast<unsigned char*>(platform::allocate_block(slots * store.entry_size));
    if (store.offset_table == nullptr || store.key_area == nullptr) refuse_memory();
    return store_limit;
}

void extract_key(std::span<const unsigned char> text, std::uint16_t key_position, std::uint16_t key_length,
                 long record_number, unsigned char* entry) {
    const unsigned char* at = text.data();
    const unsigned char* end = text.data() + text.size();
    for (std::uint32_t passed = 1; passed < key_position; ++passed) {
        auto* comma_at = static_cast<const unsigned char*>(std::memchr(at, comma, static_cast<std::size_t>(end - at)));
        if (comma_at == nullptr) {
            formatted_message("  need more comma line:%ld \n", record_number);
            end_program(error_status);
        }
        at = comma_at + 1;
    }
    std::size_t room = static_cast<std::size_t>(end - at);
    if (room > key_length) room = key_length;
    auto* item_end = static_cast<const unsigned char*>(std::memchr(at, comma, room));
    std::size_t taken = item_end != nullptr ? static_cast<std::size_t>(item_end - at) : room;
    std::memcpy(entry, at, taken);
    std::memset(entry + taken, ' ', key_length - taken);
    entry[key_length] = static_cast<unsigned char>(record_number >> 8);
    entry[key_length + 1] = static_cast<unsigned char>(record_number);
    entry[key_length + 2] = entry_terminator;
}

bool take_key_press() {
    if (!platform::key_waiting()) return false;
    platform::read_key();
    return true;
}

std::uint32_t read_input_pass(const sort_settings& settings, std::uint32_t store_limit) {
    text_stream& input = *settings.input;
    store.order_sign = settings.order_sign;
    // Taken before the first read, so a change during this pass shows as well.
    store.input_identity = stream_identity(input);

    bool out_of_order = false;
    long record_number = 1;
    store.offset_table[1] = stream_position(input);
    // The key is all the pass takes from a line, so most lines are read
    // where they lie in the stream's buffer, without a copy.
    std::span<const unsigned char> text;
    while (next_line_text(input, record_line, record_number, text)) {
        if (static_cast<std::uint64_t>(record_number) > store_limit) {
            message_line("  over store limit");
            end_program(error_status);
        }
        // The line has been taken out of the stream: this is where the next starts.
        store.offset_table[record_number + 1] = stream_position(input);
        unsigned char* entry = key_slot(static_cast<std::uint32_t>(record_number));
        extract_key(text, settings.key_position, settings.key_length, record_number, entry);
        if (take_key_press()) {
            platform::clock_time now = platform::time_of_day();
            formatted_message("  (%02d:%02d:%02d) * answer * input.count  = %ld \n", now.hour, now.minute,
                              now.second, record_number);
        }
        // The sign is folded into the comparison, so one test serves both orders.
        if (record_number >= 2 && !out_of_order && compare_key_entries(entry - store.entry_size, entry) > 0)
            out_of_order = true;
        ++record_number;
    }
    close_stream(input);
    store.record_count = static_cast<std::uint32_t>(record_number - 1);

    if (!out_of_order) {
        formatted_message("  %s already sorted \n", settings.input_name);
        end_program(error_status);
    }
    platform::clock_time now = platform::time_of_day();
    formatted_message("  record count : %ld (%02d:%02d:%02d) \n", static_cast<long>(store.record_count), now.hour,
                      now.minute, now.second);
    return store.record_count;
}
