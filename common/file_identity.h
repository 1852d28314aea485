// The identity of an open file, shared by the frame and the platform layer.
#pragma once

#include <cstdint>

// Tells whether a file is still the one that was read.
struct file_identity {
    std::uint64_t device;
    std::uint64_t inode;
    std::uint64_t size;
    std::int64_t modified_ns;
    bool operator==(const file_identity&) const = default;
};
