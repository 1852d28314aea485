// What the console part of the Windows platform layer asks of its files
// part: one call, that way only.
#pragma once

#include <windows.h>

#include "file_identity.h"

namespace platform {

// Kind, volume, index, size and times of the file behind a system handle;
// nothing known for a null one. The console part identifies the standard
// handles it took at the start by it.
file_identity identify_handle(HANDLE handle);

}  // namespace platform
