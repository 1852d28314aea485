// The key store and the input pass: the store is sized once from the free
// memory, then every line leaves a key entry, the offset where it starts and
// the checksum of its text.
// The lines themselves are never kept; the output pass reads them again.
#include "key_cut.h"
#include "messages.h"
#include "platform.h"
#include "tabrix.h"
#include "test_seams.h"

bool store_limit_for(std::uint64_t free_memory, std::uint16_t key_length, std::uint32_t& limit) {
    // The free memory as the pool of a store of 4-byte offsets with the same
    // room; whole records only, so the scaling rounds down.
    std::uint64_t pool = free_memory;
    if (pool > held_back_memory) {
        std::uint64_t records = (pool - held_back_memory) / (key_length + held_record_cost);
        pool = held_back_memory + records * (key_length + counted_record_cost);
    }
    // The formula works in 32 bits; more memory than that still gets the
    // largest store rather than a wrapped remainder.
    if (pool > UINT32_MAX) pool = UINT32_MAX;
    // At or below the held-back part the formula would wrap to a huge store.
    if (pool <= held_back_memory) return false;
    std::uint32_t quotient = static_cast<std::uint32_t>(pool - held_back_memory) / (key_length + counted_record_cost);
    limit = quotient > max_records ? max_records : quotient;
    return true;
}

bool build_sort_run(const sort_key& key, std::uint32_t store_limit, const file_identity& input_identity,
                    block_source source, sort_run& run) {
    run = {};
    run.key = key;
    run.entry_size = entry_size_of(key.length);
    run.store_limit = store_limit;
    run.input_identity = input_identity;
    std::size_t slots = static_cast<std::size_t>(store_limit) + 2;
    run.offset_table = static_cast<std::uint64_t*>(source.allocate(source.context, slots * sizeof(std::uint64_t)));
    run.line_checksums = static_cast<std::uint32_t*>(source.allocate(source.context, slots * sizeof(std::uint32_t)));
    run.key_area = static_cast<unsigned char*>(source.allocate(source.context, slots * run.entry_size));
    return run.offset_table != nullptr && run.line_checksums != nullptr && run.key_area != nullptr;
}

namespace {

void* system_block(void*, std::size_t size) { return platform::allocate_block(size); }

}  // namespace

void size_store_or_stop(const sort_key& key, const text_stream& input, sort_run& run) {
    std::uint32_t store_limit = 0;
    if (!store_limit_for(platform::free_memory(), key.length, store_limit)) stop_with(text::not_enough_memory);
    platform::clock_time now = platform::time_of_day();
    formatted_message(text::store_limit, static_cast<long>(store_limit), now.hour, now.minute, now.second);
    // Taken before the first read, so a change during the input pass shows as well.
    if (!build_sort_run(key, store_limit, stream_identity(input), {system_block, nullptr}, run))
        stop_with(text::not_enough_memory);
}

bool extract_key(std::span<const unsigned char> text, std::uint16_t key_position, std::uint16_t key_length,
                 long record_number, unsigned char* entry) {
    if (!cut_key(text, key_position, key_length, entry)) return false;
    entry[key_length] = static_cast<unsigned char>(record_number >> 8);
    entry[key_length + 1] = static_cast<unsigned char>(record_number);
    entry[key_length + 2] = entry_terminator;
    return true;
}

unsigned char* keep_record(sort_run& run, std::span<const unsigned char> text, std::uint32_t checksum,
                           std::uint64_t start, std::uint64_t next) {
    std::uint32_t record = run.record_count + 1;
    run.offset_table[record] = start;
    run.offset_table[record + 1] = next;
    run.line_checksums[record] = checksum;
    unsigned char* entry = key_slot(run, record);
    if (!extract_key(text, run.key.position, run.key.length, record, entry)) return nullptr;
    run.record_count = record;
    return entry;
}

namespace {

// An input found in order is not copied, so no pass would ever look at its
// lines again: before it is reported as sorted, the file its name names now is
// read once more and must give every line as the pass read it, and end where
// it ended. Ends the program when it does not.
void prove_still_as_keyed_or_stop(const char* input_name, sort_run& run) {
    text_stream* again = stream_or_stop(open_input(input_name, input_access::sequential_at_once));
    if (again == nullptr) refuse_input(input_name);
    if (!same_file_and_size(stream_identity(*again), run.input_identity)) report_changed_input(*again);
    run_test_seam(seam_moment::read_again);
    expect_end(*again, run.input_identity.size);
    read_through_mapping(*again);
    std::span<const unsigned char> line;
    for (std::uint32_t record = 1; record <= run.record_count + 1; ++record) {
        std::uint32_t checksum = 0;
        read_status status = read_line_text(*again, run.line, line, &checksum);
        if (status == read_status::failed) report_read_error(input_name);
        bool as_keyed = record <= run.record_count
                            ? status == read_status::line && stream_position(*again) == run.offset_table[record + 1] &&
                                  checksum == run.line_checksums[record]
                            : status == read_status::end;
        if (!as_keyed) report_changed_input(*again);
    }
    close_stream(*again);
}

}  // namespace

bool take_key_press() {
    if (!platform::key_waiting()) return false;
    platform::read_key();
    return true;
}

void read_input_pass_or_stop(const sort_settings& settings, sort_run& run) {
    text_stream& input = *settings.input;
    // Nothing past the size the input had at its open is read: a file that
    // gives more, or less, is not the file whose lines are keyed.
    expect_end(input, run.input_identity.size);
    read_through_mapping(input);

    bool out_of_order = false;
    const std::uint32_t store_limit = run.store_limit;
    long record_number = 1;
    std::uint64_t line_start = stream_position(input);
    // The key is all the pass takes from a line, so most lines are read
    // where they lie in the stream's buffer, without a copy.
    std::span<const unsigned char> line;
    std::uint32_t checksum = 0;
    while (next_line_text_or_stop(input, run.line, record_number, line, &checksum)) {
        run_test_seam(seam_moment::input_line, record_number);
        if (static_cast<std::uint64_t>(record_number) > store_limit) {
            stop_if_changed(input);
            stop_with(text::over_store_limit);
        }
        // The line has been taken out of the stream: this is where the next starts.
        std::uint64_t next_start = stream_position(input);
        unsigned char* entry = keep_record(run, line, checksum, line_start, next_start);
        if (entry == nullptr) {
            stop_if_changed(input);
            stop_with(text::too_few_items, record_number);
        }
        line_start = next_start;
        if (take_key_press()) {
            platform::clock_time now = platform::time_of_day();
            formatted_message(text::input_progress, now.hour, now.minute, now.second, record_number);
        }
        // The sign is folded into the comparison, so one test serves both orders.
        if (record_number >= 2 && !out_of_order && compare_key_entries(run, entry - run.entry_size, entry) > 0)
            out_of_order = true;
        ++record_number;
    }
    close_stream(input);

    if (!out_of_order) {
        prove_still_as_keyed_or_stop(settings.input_name, run);
        stop_with(text::already_sorted, settings.input_name);
    }
    platform::clock_time now = platform::time_of_day();
    formatted_message(text::record_count, static_cast<long>(run.record_count), now.hour, now.minute, now.second);
}
