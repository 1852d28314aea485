// A disk input read through a read-only mapping rather than by reads into the
// stream's buffer: no copy of its bytes, and the output pass's scattered reads
// of its lines find them mapped already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "text_stream.h"

// Runs the passes that read mapped inputs. A page of a mapping that the
// system can no longer give while they read it ends the run where it read:
// "read error" when the file still holds every mapped byte (a disk fault),
// else "changed while sorting" (the file was cut). Nothing a pass had half
// done at that read is written.
void run_reading_mapped_inputs(void (*passes)(void*), void* context);
template <typename work>
void read_mapped_inputs(work& passes) {
    run_reading_mapped_inputs([](void* at) { (*static_cast<work*>(at))(); }, &passes);
}

// A disk input bounded by expect_end and not yet read is read from here on
// through a mapping up to its bound, where one can be made. Reaching the
// bound it still asks the file for more, as reads do. The mapping outlives the
// stream, for the next positioned open of the same file (kind, device, inode,
// size and times as at the mapping), which then maps nothing.
void read_through_mapping(text_stream& stream);

// A line of a mapped input copied in place: when the bytes from start up to
// end are one line exactly as read_line would read it from start (ending in
// LF or CR LF, with no other CR, no other LF and no Ctrl-Z, and not too long),
// its text and CR LF are copied to `to`, which has room for end - start + 1
// bytes, and the result is the text's length and line_checksum. Nothing,
// with `to` holding anything, for every other case, which read_line must then
// judge.
struct copied_line {
    std::size_t length;
    std::uint32_t checksum;
};
std::optional<copied_line> copy_plain_line(const text_stream& stream, std::uint64_t start, std::uint64_t end,
                                           unsigned char* to);

// Only a hint, which changes nothing about the stream: a read of the bytes
// from offset up to end is coming, and a mapped input starts fetching them,
// so that lines read in a random order do not each wait for memory in turn.
void hint_next_read(const text_stream& stream, std::uint64_t offset, std::uint64_t end);
