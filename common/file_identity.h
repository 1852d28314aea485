// The identity of an open file, shared by the frame and the platform layer.
#pragma once

#include <cstdint>

// other is a FIFO, a socket, a pipe or a block device.
enum class file_kind : unsigned char { missing, disk_file, character_device, directory, other };

// Tells whether a file is still the one that was read.
struct file_identity {
    file_kind kind;
    std::uint64_t device;
    std::uint64_t inode;
    std::uint64_t size;
    std::int64_t modified_ns;
    std::int64_t changed_ns;  // the change time, which no user can set back
    bool operator==(const file_identity&) const = default;
};

// Device and inode equal: one file, whatever its state.
inline bool same_file(const file_identity& a, const file_identity& b) {
    return a.kind != file_kind::missing && a.device == b.device && a.inode == b.inode;
}
// The same file holding as many bytes: what a change of mode, of links or of
// the access time leaves as it was. Times are left out: a coarse clock, or a
// writer to pages already dirty, leaves them as they were over changed bytes,
// so only the bytes themselves can prove a file unchanged.
inline bool same_file_and_size(const file_identity& a, const file_identity& b) {
    return a.kind == b.kind && same_file(a, b) && a.size == b.size;
}

