// What the stream layer's own files share and the tools never call: the
// plain stream's file and the mapped input's file meet here.
#pragma once

#include <span>

#include "text_stream.h"

// Every slot of the stream table, open or not.
std::span<text_stream> stream_slots();

// Closes every stream still open, writing out what the outputs hold.
void close_all_streams();

// At the bound: a stream that must end there asks for one byte more, which
// only an input that has grown, or gives its bytes anew, can have. Sets the
// end condition and returns false.
bool probe_past_end(text_stream& stream);

// The mapped input's side of the stream: a positioned input's window is a
// mapping where one can be had, taken over from the in-order pass over the
// same file when that one is still the file; a mapped window is refilled by
// checking the bound; a stream's mapping goes at its close unless it is kept.
bool map_positioned_input(text_stream& stream);
bool refill_mapped(text_stream& stream);
void release_mapping(text_stream& stream);
