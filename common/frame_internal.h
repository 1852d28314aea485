// What the frame's own files share and the tools never call.
#pragma once

// Closes every stream still open, writing out what the outputs hold.
void close_all_streams();
