// The key store and the input pass: the store is sized once from the free
// memory, then every line leaves a key entry and the offset where it starts.
// The lines themselves are never kept; the output pass reads them again.
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "line_files.h"
#include "messages.h"
#include "platform.h"
#include "tabrix.h"

key_store store;
line_buffer record_line;

namespace {

// The first comma from at, or end. Items are short, so a library call per
// item costs more than the scan; sixteen bytes at a time where the processor
// can. Nothing before line or past end is read: the last bytes go as the
// block that ends at end, which may reach back into bytes already passed.
const unsigned char* next_comma(const unsigned char* line, const unsigned char* at, const unsigned char* end) {
#if defined(__SSE2__)
    const __m128i commas = _mm_set1_epi8(static_cast<char>(comma));
    for (; end - at >= 16; at += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, commas))); mask != 0)
            return at + std::countr_zero(mask);
    }
    if (at < end && end - line >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, commas)));
        // Only the bits of the bytes from at on.
        mask >>= 16 - (end - at);
        return mask != 0 ? at + std::countr_zero(mask) : end;
    }
#else
    static_cast<void>(line);
#endif
    while (at < end && *at != comma) ++at;
    return at;
}

// The bytes of the key item that the key takes, at most key_length of them;
// an empty view when the line has too few items, which found tells apart.
[[gnu::always_inline]] inline std::span<const unsigned char> key_item(std::span<const unsigned char> text,
                                                                      std::uint16_t key_position,
                                                                      std::uint16_t key_length, bool& found) {
    // The text stops before the line's LF, so it is the whole walk.
    const unsigned char* at = text.data();
    const unsigned char* end = text.data() + text.size();
    found = false;
    for (std::uint32_t passed = 1; passed < key_position; ++passed) {
        const unsigned char* comma_at = next_comma(text.data(), at, end);
        if (comma_at == end) return {};
        at = comma_at + 1;
    }
    found = true;
    std::size_t room = static_cast<std::size_t>(end - at);
    if (room > key_length) room = key_length;
    return {at, static_cast<std::size_t>(next_comma(text.data(), at, at + room) - at)};
}

inline std::uint64_t word_at(const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

}  // namespace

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

std::uint32_t size_store(const sort_settings& settings) {
    std::uint32_t store_limit = 0;
    if (!store_limit_for(platform::free_memory(), settings.key_length, store_limit)) stop_with(text::not_enough_memory);
    platform::clock_time now = platform::time_of_day();
    formatted_message(text::store_limit, static_cast<long>(store_limit), now.hour, now.minute, now.second);

    store = {};
    store.key_length = settings.key_length;
    store.entry_size = settings.key_length + 3u;
    store.order_sign = settings.order_sign;
    // Taken before the first read, so a change during the input pass shows as well.
    store.input_identity = stream_identity(*settings.input);
    std::size_t slots = static_cast<std::size_t>(store_limit) + 2;
    store.offset_table = static_cast<std::uint64_t*>(platform::allocate_block(slots * sizeof(std::uint64_t)));
    store.key_area = static_cast<unsigned char*>(platform::allocate_block(slots * store.entry_size));
    if (store.offset_table == nullptr || store.key_area == nullptr) stop_with(text::not_enough_memory);
    return store_limit;
}

bool cut_key(std::span<const unsigned char> text, std::uint16_t key_position, std::uint16_t key_length,
             unsigned char* key) {
    bool found = false;
    std::span<const unsigned char> item = key_item(text, key_position, key_length, found);
    if (!found) return false;
    if (item.size() == key_length && key_length >= 8) {
        // The usual case, a whole key of words: copied in words, the last one
        // overlapping the one before, rather than by a library call a line.
        std::size_t at = 0;
        for (; at + 8 <= key_length; at += 8) std::memcpy(key + at, item.data() + at, 8);
        if (at < key_length) std::memcpy(key + key_length - 8, item.data() + key_length - 8, 8);
        return true;
    }
    for (std::size_t j = 0; j < key_length; ++j) key[j] = j < item.size() ? item[j] : ' ';
    return true;
}

bool key_matches(std::span<const unsigned char> text, std::uint16_t key_position, std::uint16_t key_length,
                 const unsigned char* key) {
    bool found = false;
    std::span<const unsigned char> item = key_item(text, key_position, key_length, found);
    if (!found) return false;
    // Compared where the bytes lie, with no call: the key is a few words.
    if (item.size() == key_length && key_length >= 8) {
        std::uint64_t difference = 0;
        std::size_t at = 0;
        for (; at + 8 <= key_length; at += 8) difference |= word_at(item.data() + at) ^ word_at(key + at);
        if (at < key_length) difference |= word_at(item.data() + key_length - 8) ^ word_at(key + key_length - 8);
        return difference == 0;
    }
    unsigned difference = 0;
    for (std::size_t j = 0; j < item.size(); ++j) difference |= item[j] ^ key[j];
    for (std::size_t j = item.size(); j < key_length; ++j) difference |= key[j] ^ static_cast<unsigned char>(' ');
    return difference == 0;
}

void extract_key(std::span<const unsigned char> text, std::uint16_t key_position, std::uint16_t key_length,
                 long record_number, unsigned char* entry) {
    if (!cut_key(text, key_position, key_length, entry)) stop_with(text::too_few_items, record_number);
    entry[key_length] = static_cast<unsigned char>(record_number >> 8);
    entry[key_length + 1] = static_cast<unsigned char>(record_number);
    entry[key_length + 2] = entry_terminator;
}

bool take_key_press() {
    if (!platform::key_waiting()) return false;
    platform::read_key();
    return true;
}

void read_input_pass(const sort_settings& settings, std::uint32_t store_limit) {
    text_stream& input = *settings.input;
    // Nothing past the size the input had at its open is read: a file that
    // gives more, or less, is not the file whose lines are keyed.
    expect_end(input, store.input_identity.size);
    read_through_mapping(input);

    bool out_of_order = false;
    long record_number = 1;
    store.offset_table[1] = stream_position(input);
    // The key is all the pass takes from a line, so most lines are read
    // where they lie in the stream's buffer, without a copy.
    std::span<const unsigned char> line;
    while (next_line_text(input, record_line, record_number, line)) {
        if (static_cast<std::uint64_t>(record_number) > store_limit) stop_with(text::over_store_limit);
        // The line has been taken out of the stream: this is where the next starts.
        store.offset_table[record_number + 1] = stream_position(input);
        unsigned char* entry = key_slot(static_cast<std::uint32_t>(record_number));
        extract_key(line, settings.key_position, settings.key_length, record_number, entry);
        if (take_key_press()) {
            platform::clock_time now = platform::time_of_day();
            formatted_message(text::input_progress, now.hour, now.minute, now.second, record_number);
        }
        // The sign is folded into the comparison, so one test serves both orders.
        if (record_number >= 2 && !out_of_order && compare_key_entries(entry - store.entry_size, entry) > 0)
            out_of_order = true;
        ++record_number;
    }
    close_stream(input);
    store.record_count = static_cast<std::uint32_t>(record_number - 1);

    if (!out_of_order) stop_with(text::already_sorted, settings.input_name);
    platform::clock_time now = platform::time_of_day();
    formatted_message(text::record_count, static_cast<long>(store.record_count), now.hour, now.minute, now.second);
}
