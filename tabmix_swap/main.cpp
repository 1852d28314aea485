#include "line_files.h"

int main() { end_program(0); }
