// What the console part of the Linux platform layer asks of its files part:
// one call, that way only. Neither the tools nor the files part include it
// for anything else.
#pragma once

namespace platform {

// True for an address inside a mapping that a map_ call made and unmap has not
// yet taken back. Asked by the SIGBUS handler, so async-signal-safe: it only
// reads the table of mappings.
bool inside_a_mapping(const void* address);

}  // namespace platform
