// The one report of an output that stopped taking bytes, shared by every tool
// that writes lines.
#include "line_files.h"

void report_write_failure() {
    // Each star is the Shift_JIS black star, 0x81 0x9A.
    message_line("  \x81\x9a\x81\x9a can't no more put");
    message_line("       check drive condision or space?");
    end_program(error_status);
}
