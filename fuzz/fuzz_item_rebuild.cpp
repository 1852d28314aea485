// The item tools' rebuilds, swap_items and move_item, on arbitrary item
// numbers from the fuzz data, over the commas note_commas notes as the tools
// ask for them: the first two bytes are the numbers, the rest is the line's
// text. Each rebuilt line must equal a plain model of the item rules, stay
// within its bound, and undo itself: a swap applied twice, and a move
// followed by the opposite move, give the line back whenever the items have
// not shortened it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "items.h"
#include "line_files.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

using items_list = std::vector<std::string>;

// Items as the tools see them: one at the start and one behind every comma,
// but none at the line end, so an empty line has none and a comma last before
// the line end starts none.
items_list split_items(const std::string& text) {
    items_list items;
    if (text.empty()) return items;
    std::string current;
    for (char byte : text) {
        if (byte == ',') {
            items.push_back(current);
            current.clear();
        } else {
            current += byte;
        }
    }
    if (text.back() != ',') items.push_back(current);
    return items;
}

std::string joined(const items_list& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += ',';
        text += items[i];
    }
    return text;
}

std::string model_swap(const std::string& text, std::size_t left, std::size_t right) {
    items_list items = split_items(text);
    if (items.size() > left && left != right) {
        std::string left_text = items[left];
        items[left] = items.size() > right ? items[right] : std::string();
        if (items.size() > right) items[right] = left_text;
    }
    return joined(items);
}

std::string model_move(const std::string& text, std::size_t old_position, std::size_t new_position) {
    items_list items = split_items(text);
    if (old_position == new_position) return joined(items);
    std::string moved = items.size() > old_position ? items[old_position] : std::string();
    items_list out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i == old_position) continue;
        if (i == new_position) out.push_back(moved);
        out.push_back(items[i]);
    }
    return joined(out);
}

// The rebuilt text, without a line end: the run adds it.
unsigned char rebuilt[rebuild_room];
std::string rebuilt_text(std::size_t length) {
    require(length + 2 <= rebuild_room, "the rebuilt line and its line end fit their room");
    return std::string(reinterpret_cast<const char*>(rebuilt), length);
}

// Each line is handed over in a heap block of exactly its size, so that
// AddressSanitizer stops any read past the end of its text.
std::unique_ptr<unsigned char[]> exact_copy;

item_text as_text(const std::string& text) {
    exact_copy.reset(new unsigned char[text.size()]);
    if (!text.empty()) std::memcpy(exact_copy.get(), text.data(), text.size());
    return item_text(exact_copy.get(), text.size());
}

comma_marks marks;

// The line's commas noted as the tools note them for the two numbers.
item_text noted(const std::string& text, std::uint16_t first, std::uint16_t second) {
    item_text line = as_text(text);
    marks.wanted = commas_needed(first, second);
    note_commas(line, marks);
    return line;
}

std::string swapped(const std::string& text, std::uint16_t left, std::uint16_t right) {
    // The tool puts its numbers in order before the loop.
    std::uint16_t lower = left < right ? left : right;
    std::uint16_t higher = left < right ? right : left;
    return rebuilt_text(swap_items(noted(text, lower, higher), lower, higher, marks, rebuilt));
}

std::string moved(const std::string& text, std::uint16_t old_position, std::uint16_t new_position) {
    return rebuilt_text(move_item(noted(text, old_position, new_position), old_position, new_position, marks, rebuilt));
}

// A line that the rebuilds write back with every item and comma it has.
bool keeps_every_comma(const std::string& text) { return text.empty() || text.back() != ','; }

void check_swap(const std::string& text, std::uint16_t a, std::uint16_t b) {
    std::string once = swapped(text, a, b);
    require(once == model_swap(text, a < b ? a : b, a < b ? b : a), "swap_items exchanges the two items");
    require(once == swapped(text, b, a), "the two numbers may come in either order");
    require(once.size() <= text.size(), "a swapped line is never longer than the line read");
    std::size_t count = split_items(text).size();
    std::size_t higher = a < b ? b : a;
    std::size_t lower = a < b ? a : b;
    bool keeps_items = count <= lower || count > higher;
    if (keeps_every_comma(text) && keeps_items) {
        require(once.size() == text.size(), "a swap that keeps every item keeps the length");
        // An empty item swapped to the end is a comma last before the LF,
        // which the second swap drops.
        if (keeps_every_comma(once)) require(swapped(once, a, b) == text, "a swap applied twice gives the line back");
    }
}

void check_move(const std::string& text, std::uint16_t old_position, std::uint16_t new_position) {
    std::string once = moved(text, old_position, new_position);
    require(once == model_move(text, old_position, new_position), "move_item moves the item");
    // At most one empty item is inserted.
    require(once.size() <= text.size() + 1, "a moved line grows by one comma at most");
    std::size_t count = split_items(text).size();
    bool has_both = count > old_position && count > new_position;
    if (!keeps_every_comma(text) || !keeps_every_comma(once) || !has_both || old_position == new_position) return;
    // Where the item ends up, and the move that takes it back.
    std::string back;
    if (old_position > new_position) {
        // Back to its place is before the item behind it, which must exist
        // and have a number.
        if (old_position + 1u >= count || old_position + 1u >= max_item_number) return;
        back = moved(once, new_position, static_cast<std::uint16_t>(old_position + 1));
    } else {
        back = moved(once, static_cast<std::uint16_t>(new_position - 1), old_position);
    }
    require(back == text, "the opposite move gives the line back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    auto first = static_cast<std::uint16_t>(data[0] % max_item_number);
    auto second = static_cast<std::uint16_t>(data[1] % max_item_number);
    // A line as read_line delivers it: no CR, no LF inside, at most
    // max_line_text bytes; NUL and every other byte are ordinary.
    std::string text;
    for (std::size_t at = 2; at < size && text.size() < max_line_text; ++at) {
        if (data[at] == line_feed) break;
        if (data[at] != carriage_return) text += static_cast<char>(data[at]);
    }
    check_swap(text, first, second);
    check_move(text, first, second);
    check_move(text, second, first);
    return 0;
}
