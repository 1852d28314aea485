// tabrix i-f o-f key.pos key.lng [A|D]: start-up, the input pass that keys
// every line, then the output pass that writes the lines in key order.
#include "line_files.h"
#include "platform.h"
#include "tabrix.h"

int main(int argc, char** argv) {
    const command_words words = start_program(argc, argv);
    sort_key key{};
    sort_settings settings = read_sort_arguments_or_stop(words, key);
    // Static, so that its place is known when the program is linked: the
    // passes, handed it, then reach it as directly as they would a global.
    static sort_run run;
    size_store_or_stop(key, *settings.input, run);
    // Keys typed from here on ask for progress; every end puts the terminal back.
    platform::keyboard_start();
    auto passes = [&] {
        read_input_pass_or_stop(settings, run);
        write_sorted_output_or_stop(settings, run);
    };
    read_mapped_inputs_or_stop(passes);
    end_program(0);
}
