// Keys that stand in for the console's, for a test build whose keyboard no
// test can reach: the Windows programs under Wine (a Linux test types on a
// pseudo-terminal). Only the Windows console part, which answers with them,
// and the Windows test seams, which give them, include this.
#pragma once

namespace platform {

// Given before keyboard_start, they answer for the keyboard for the whole run
// and the console is left alone.
struct stand_in_keys {
    bool (*waiting)();
    void (*take)();
};
void use_stand_in_keys(stand_in_keys keys);

}  // namespace platform
