#include "items.h"

#include <cstring>

bool parse_item_number(const char* word, std::uint16_t& item) {
    unsigned value = 0;
    for (const char* at = word; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') return false;
        value = value * 10 + static_cast<unsigned>(*at - '0');
        // Past the limit no digit can bring it back; stopping here keeps a
        // long digit string from overflowing, but its other bytes still count.
        if (value > max_item_number) value = max_item_number + 1;
    }
    if (value == 0 || value > max_item_number) return false;
    item = static_cast<std::uint16_t>(value - 1);
    return true;
}

void walk_items(item_text text, std::size_t wanted, line_items& items) {
    const unsigned char* at = text.data();
    const unsigned char* end = at + text.size();
    std::size_t count = 0;
    // An item begins wherever the walk stands, unless that is the LF.
    while (at < end && count < wanted) {
        auto* stop = static_cast<const unsigned char*>(std::memchr(at, comma, static_cast<std::size_t>(end - at)));
        if (stop == nullptr) stop = end;
        items.item[count++] = item_text(at, stop);
        at = stop == end ? end : stop + 1;
    }
    items.count = count;
    items.more = at < end;
    if (items.more) {
        // A comma last before the LF ends the line without an item behind it.
        const unsigned char* items_end = end[-1] == comma ? end - 1 : end;
        items.rest = item_text(at, items_end);
    } else {
        items.rest = {};
    }
}

void finish_line(output_buffer& out, const line_items& items) {
    if (items.more) {
        std::memcpy(out.bytes + out.length, items.rest.data(), items.rest.size());
        out.length += items.rest.size();
    } else if (out.length > 0) {
        --out.length;
    }
    out.bytes[out.length++] = line_feed;
}

void write_rebuilt_line(text_stream& output, const output_buffer& out) {
    if (!write_text(output, std::span<const unsigned char>(out.bytes, out.length))) report_write_failure();
}
