// tabrix: sorts the lines of a CSV file by one item taken as a fixed-width
// byte key. Only a key entry, a file offset and a 4-byte checksum per line
// stay in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "byte_order.h"
#include "line_files.h"

constexpr std::uint32_t min_key_position = 1;
constexpr std::uint32_t max_key_position = 1000;
constexpr std::uint32_t max_key_length = 50;

// What start-up hands to the passes. The output file exists and is empty; the
// input is open and not yet read.
struct sort_settings {
    const char* input_name;
    const char* output_name;
    text_stream* input;
    file_identity output_identity;  // the output as start-up created it
};

// The key the words ask for; the run keeps it.
struct sort_key {
    std::uint16_t position;
    std::uint16_t length;
    std::int16_t order_sign;  // +1 ascending, -1 descending
};

// Returns only when every check has passed; every refusal ends the program.
sort_settings read_sort_arguments_or_stop(const command_words& words, sort_key& key);

// An output may take the sorted lines when it is a character device, or a disk
// file that is neither the input nor the console's file. Reopened, it must be
// the device it was when created, or an empty disk file.
bool output_may_take_lines(const file_identity& output, const file_identity& input);
bool reopened_output_may_take_lines(const file_identity& output, const file_identity& created,
                                    const file_identity& input);

// The store never holds more records than this: two bytes of a key entry hold
// the record number, high byte first.
constexpr std::uint32_t max_records = 65000;
// Memory left to the rest of the program when the store is sized.
constexpr std::uint32_t held_back_memory = 16000;
// The store limit is the old formula: (free pool - 16000) / (key length + 7),
// at most 65000, where the 7 bytes a record are a 4-byte offset, two
// record-number bytes and the terminator. This store holds each offset in 8
// bytes, so that no file size wraps one, and a 4-byte checksum of each line,
// so a record takes key length + 15. The free memory is therefore first scaled
// down to the pool that a store of 4-byte offsets would have in the same room:
// the printed limit keeps the old formula, and every limit printed can be
// allocated.
// The bytes of a key entry: key_length key bytes, the record number, 0xFF.
constexpr std::uint32_t entry_size_of(std::uint16_t key_length) { return key_length + 3u; }
constexpr std::uint32_t counted_record_cost = 7;
constexpr std::uint32_t held_record_cost = entry_size_of(0) + sizeof(std::uint64_t) + sizeof(std::uint32_t);
constexpr unsigned char entry_terminator = 0xFF;

// One sort: its key, the store of its records and the one line buffer of both
// passes, built once by build_sort_run before the input pass, which only fills
// the store and counts its records, and kept until the program ends. Slot 0 of
// the arrays is unused so that record r lies in slot r; key slot
// record_count + 1 is the temp_slot of the heap.
struct sort_run {
    sort_key key;              // the order sign is read by every comparison
    std::uint32_t entry_size;  // entry_size_of(key.length)
    std::uint32_t store_limit;
    std::uint32_t record_count;
    std::uint64_t* offset_table;    // slot r: the offset where record r's line starts
    std::uint32_t* line_checksums;  // slot r: line_checksum of record r's text as read
    unsigned char* key_area;        // slot j at byte j * entry_size
    file_identity input_identity;   // the input as the input pass read it
    line_buffer line;
};

// Where a store's blocks come from: the system's memory for the tool, a test's
// own elsewhere. allocate gives size bytes, or null when there are none.
struct block_source {
    void* (*allocate)(void* context, std::size_t size);
    void* context;
};

// Builds the run of the key over an empty store of store_limit records, its
// blocks taken from source. False when a block could not be had.
bool build_sort_run(const sort_key& key, std::uint32_t store_limit, const file_identity& input_identity,
                    block_source source, sort_run& run);

// The store limit for the free memory and the key length, by the formula
// above. False when the memory is held_back_memory or less once scaled: too
// little for any store.
bool store_limit_for(std::uint64_t free_memory, std::uint16_t key_length, std::uint32_t& limit);

// Sizes the store from the free memory for the key and reports its limit,
// then builds the run over the input with the system's memory. Ends the
// program when the memory is too little.
void size_store_or_stop(const sort_key& key, const text_stream& input, sort_run& run);

// Keeps the line from start to next as the run's next record: its key entry,
// its checksum and both offsets. Returns the record's key entry, or null, with
// no record counted, when the line has too few items. The store must have
// room for the record.
unsigned char* keep_record(sort_run& run, std::span<const unsigned char> text, std::uint32_t checksum,
                           std::uint64_t start, std::uint64_t next);

// Reads every line into a key entry, an offset and a checksum, counts the
// records and closes the input. Returns only when the input must be sorted;
// input already in order, a full store and a bad line end the program.
void read_input_pass_or_stop(const sort_settings& settings, sort_run& run);

// Writes the key entry of record_number into entry: the key item cut or filled
// with spaces to key_length bytes, the record number high byte first, 0xFF.
// False when the line has too few items.
bool extract_key(std::span<const unsigned char> text, std::uint16_t key_position, std::uint16_t key_length,
                 long record_number, unsigned char* entry);

// order_sign when a comes after b in ascending byte order, -order_sign when it
// comes before, 0 for the same record. The key bytes and the record number
// are compared as one unsigned byte string, so no key byte, 0xFF included,
// ends the comparison early and equal keys go by record number.
inline int compare_key_entries(const sort_run& run, const unsigned char* a, const unsigned char* b) {
    return byte_order(a, b, run.key.length + 2u) * run.key.order_sign;
}

inline unsigned char* key_slot(const sort_run& run, std::uint32_t slot) {
    return run.key_area + static_cast<std::size_t>(slot) * run.entry_size;
}

// The heap is slots 1 to n of the key area, children of slot i at 2i and
// 2i + 1, each parent comparing <= 0 with its children.
void sift_down(sort_run& run, std::uint32_t k, std::uint32_t n);
void build_heap(sort_run& run, std::uint32_t n);
// Sifts the entry of slot m into a heap of m - 1 whose slot 1 has just been
// handed out.
void remove_root(sort_run& run, std::uint32_t m);

// The record number of the entry in a slot, high byte first.
inline std::uint32_t slot_record(const sort_run& run, std::uint32_t slot) {
    const unsigned char* entry = key_slot(run, slot);
    return static_cast<std::uint32_t>(entry[run.key.length]) << 8 | entry[run.key.length + 1];
}

// Hands out up to `most` next entries in key order from a heap of heap_size
// slots, each root taken before remove_root and the last entry once the heap
// is down to one. The heap shrinks by the count returned (0 once it is empty),
// and the record numbers handed out lie in the slots it gave up: the first at
// slot heap_size as it was, the next one slot below, and so on.
std::uint32_t hand_out_entries(sort_run& run, std::uint32_t& heap_size, std::uint32_t most);

// Opens both files again, hands out the entries in key order and copies each
// record's line from its offset to the output; then the final report. Ends the
// program on a changed input or a failed write.
void write_sorted_output_or_stop(const sort_settings& settings, sort_run& run);

// True when a key press was waiting; the key is consumed. Never waits.
bool take_key_press();

// A line of a mapped input copied in place: when the bytes of mapped (see
// mapped_bytes) from start up to end are one line exactly as read_line would
// read it from start (ending in LF or CR LF, with no other CR, no other LF and
// no Ctrl-Z, and not too long), its text and CR LF are copied to `to`, which
// has room for end - start + 1 bytes, and the result is the text's length and
// line_checksum. Nothing, with `to` holding anything, for every other case,
// which read_line must then judge.
struct copied_line {
    std::size_t length;
    std::uint32_t checksum;
};
std::optional<copied_line> copy_plain_line(std::span<const unsigned char> mapped, std::uint64_t start,
                                           std::uint64_t end, unsigned char* to);
