// Every text the three tools print on the console, in one place: the code
// prints these names and the tests expect them. Each is a format, byte for
// byte what is printed once its values are filled in, line end included
// where there is one. Every text here must be explained in TABRIX.doc: a
// test reads this file and checks. Japanese text is Shift_JIS.
#pragma once

namespace text {

// Messages of all three tools.
inline constexpr char eql_name[] = "  no good eql name\n";
inline constexpr char input_not_found[] = "  I/F=>%s not found ";
inline constexpr char output_cannot_open[] = "  O/F=>%s can't open ";
inline constexpr char input_read_error[] = "  I/F=>%s read error \n";
inline constexpr char line_too_long[] = "  too long line:%ld \n";
// Each star is the Shift_JIS black star, 0x81 0x9A.
inline constexpr char write_failure[] = "  \x81\x9a\x81\x9a can't no more put\n";
inline constexpr char write_failure_hint[] = "       check drive condision or space?\n";
inline constexpr char not_enough_memory[] = "  not enough memory\n";

// Messages of tabrix. The usage says in Japanese: the use of Tabrix is
// described in TABRIX.doc.
inline constexpr char sort_usage[] =
    "  Tabrix "
    "\x82\xcc\x8e\x67\x82\xa2\x95\xfb\x82\xcd"
    " TABRIX.doc "
    "\x82\xc9\x8f\x91\x82\xa2\x82\xc4\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42\n";
inline constexpr char sort_banner[] = "  Tabrix -- sorts the lines of a CSV file by one item\n\n";
inline constexpr char need_key_words[] = "  need key pos/lng info\n";
inline constexpr char input_not_a_disk_file[] = "  I/F=>%s not a disk file \n";
inline constexpr char bad_key_position[] = "  inv key pos inf\n";
inline constexpr char key_position_out_of_range[] = "  inv key nbr inf\n";
inline constexpr char bad_key_length[] = "  inv key lng inf\n";
inline constexpr char key_length_out_of_range[] = "  too long key leng\n";
inline constexpr char bad_order_letter[] = "  ignore illegal option\n";
inline constexpr char store_limit[] = "  store limit : %ld (%02d:%02d:%02d) \n";
inline constexpr char over_store_limit[] = "  over store limit\n";
inline constexpr char too_few_items[] = "  need more comma line:%ld \n";
inline constexpr char input_progress[] = "  (%02d:%02d:%02d) * answer * input.count  = %ld \n";
inline constexpr char already_sorted[] = "  %s already sorted \n";
inline constexpr char record_count[] = "  record count : %ld (%02d:%02d:%02d) \n";
inline constexpr char output_progress[] = "  (%02d:%02d:%02d) * answer * output.count = %ld \n";
inline constexpr char input_changed[] = "  I/F=>%s changed while sorting \n";
inline constexpr char records_sorted[] = "  %ld records sorted (%02d:%02d:%02d)\n";

// Messages of tabmix-swap and tabmix-move.
inline constexpr char swap_usage[] = "  usage:tabmix i-f o-f left right\n";
inline constexpr char swap_needs_numbers[] = "  need chg item nbr\n";
inline constexpr char move_usage[] = "  usage:tabmix i-f o-f old.pos new.pos\n";
inline constexpr char move_needs_numbers[] = "  need position info\n";
inline constexpr char bad_item_number[] = "  inv item.number inf\n";

}  // namespace text
