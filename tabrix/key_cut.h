// The key of a line: the key item cut or filled with spaces to the key
// length, which the input pass puts into each key entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_scans.h"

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

// Writes the key of the line into key: the key item cut or filled with spaces
// to key_length bytes. False when the line has too few items.
inline bool cut_key(std::span<const unsigned char> text, std::uint16_t key_position, std::uint16_t key_length,
                    unsigned char* key) {
    bool found = false;
    std::span<const unsigned char> item = key_item(text, key_position, key_length, found);
    if (!found) return false;
    // The usual case, a whole key of words.
    if (item.size() == key_length && key_length >= 8) {
        copy_short(key, item.data(), key_length);
        return true;
    }
    for (std::size_t j = 0; j < key_length; ++j) key[j] = j < item.size() ? item[j] : ' ';
    return true;
}
