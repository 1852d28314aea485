#include "line_files.h"
#include "tabrix.h"

int main(int argc, char** argv) {
    sort_settings settings = read_sort_arguments(argc - 1, argv);
    (void)settings;
    end_program(0);
}
