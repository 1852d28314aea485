// Every text the three tools print on the console, in one place: the code
// prints these names and the tests expect them. Each is a format, byte for
// byte what is printed once its values are filled in, line end included
// where there is one. Every text here must be explained in TABRIX.doc: a
// test reads this file and checks. Japanese text is Shift_JIS, and each such
// text has a twin in UTF-8 whose name ends in _utf8 (a test checks that too),
// which the console gets on a terminal that shows UTF-8.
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
// The same line in UTF-8, for a Linux terminal whose locale is UTF-8.
inline constexpr char write_failure_utf8[] = "  \xe2\x98\x85\xe2\x98\x85 can't no more put\n";
inline constexpr char write_failure_hint[] = "       check drive condision or space?\n";
inline constexpr char not_enough_memory[] = "  not enough memory\n";
inline constexpr char input_not_a_disk_file[] = "  I/F=>%s not a disk file \n";
// Written to standard error, as standard output is the file itself.
inline constexpr char input_is_standard_output[] = "  I/F=>%s is the standard output \n";
inline constexpr char output_is_standard_output[] = "  O/F=>%s is the standard output \n";

// Messages of tabrix. The usage says in Japanese: the use of Tabrix is
// described in TABRIX.doc.
inline constexpr char sort_usage[] =
    "  Tabrix "
    "\x82\xcc\x8e\x67\x82\xa2\x95\xfb\x82\xcd"
    " TABRIX.doc "
    "\x82\xc9\x8f\x91\x82\xa2\x82\xc4\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42\n";
// The same line in UTF-8, for a Linux terminal whose locale is UTF-8.
inline constexpr char sort_usage_utf8[] =
    "  Tabrix "
    "\xe3\x81\xae\xe4\xbd\xbf\xe3\x81\x84\xe6\x96\xb9\xe3\x81\xaf"
    " TABRIX.doc "
    "\xe3\x81\xab\xe6\x9b\xb8\xe3\x81\x84\xe3\x81\xa6\xe3\x81\x82\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82\n";
// --help or -h alone, and --version alone (as for the other two tools).
inline constexpr char sort_synopsis[] =
    "  usage: tabrix INPUT OUTPUT KEYPOS KEYLEN [A|D]\n"
    "    sorts the lines of INPUT into OUTPUT by item KEYPOS (1 to 1000),\n"
    "    a key of KEYLEN bytes (1 to 50), ascending (A) or descending (D);\n";
// After each tool's synopsis: where this installation put the guide, and
// the tool's manual page when it was installed too (its name, its folder).
inline constexpr char guide_at[] = "    TABRIX.doc tells the rest: %s\n";
inline constexpr char guide_not_installed[] = "    TABRIX.doc tells the rest; it was not installed with this program\n";
// The program's own place is not known.
inline constexpr char guide_somewhere[] = "    TABRIX.doc tells the rest\n";
inline constexpr char manual_page_at[] = "    \"man %s\" shows its manual page, installed in %s\n";
// The synopsis in Japanese, for a user who reads Japanese: it says the same,
// in Shift_JIS and in UTF-8 for a Linux terminal whose locale is UTF-8;
// likewise for the other two tools and the lines after it.
inline constexpr char sort_synopsis_japanese[] =
    "  \x8eg\x82\xa2\x95\xfb: tabrix INPUT OUTPUT KEYPOS KEYLEN [A|D]\n"
    "    INPUT \x82\xcc\x8ds\x82\xf0\x8d\x80\x96\xda KEYPOS\x81i1 \x82\xa9\x82\xe7 1000\x81j\x82\xcc KEYLEN \x83o\x83" "C\x83g\x81i1 \x82\xa9\x82\xe7 50\x81j\n"
    "    \x82\xcc\x83L\x81[\x82\xc5\x8f\xb8\x8f\x87\x81iA\x81j\x82\xdc\x82\xbd\x82\xcd\x8d~\x8f\x87\x81iD\x81j\x82\xc9\x95\xc0\x82\xd7\x91\xd6\x82\xa6\x82\xc4 OUTPUT \x82\xc9\x8f\x91\x82\xab\x82\xdc\x82\xb7\x81" "B\n";
inline constexpr char sort_synopsis_japanese_utf8[] =
    "  \xe4\xbd\xbf\xe3\x81\x84\xe6\x96\xb9: tabrix INPUT OUTPUT KEYPOS KEYLEN [A|D]\n"
    "    INPUT \xe3\x81\xae\xe8\xa1\x8c\xe3\x82\x92\xe9\xa0\x85\xe7\x9b\xae KEYPOS\xef\xbc\x88" "1 \xe3\x81\x8b\xe3\x82\x89 1000\xef\xbc\x89\xe3\x81\xae KEYLEN \xe3\x83\x90\xe3\x82\xa4\xe3\x83\x88\xef\xbc\x88" "1 \xe3\x81\x8b\xe3\x82\x89 50\xef\xbc\x89\n"
    "    \xe3\x81\xae\xe3\x82\xad\xe3\x83\xbc\xe3\x81\xa7\xe6\x98\x87\xe9\xa0\x86\xef\xbc\x88" "A\xef\xbc\x89\xe3\x81\xbe\xe3\x81\x9f\xe3\x81\xaf\xe9\x99\x8d\xe9\xa0\x86\xef\xbc\x88" "D\xef\xbc\x89\xe3\x81\xab\xe4\xb8\xa6\xe3\x81\xb9\xe6\x9b\xbf\xe3\x81\x88\xe3\x81\xa6 OUTPUT \xe3\x81\xab\xe6\x9b\xb8\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82\n";
// After a Japanese synopsis: where this installation put TABRIX.ja.doc and
// the tool's Japanese manual page.
inline constexpr char guide_at_japanese[] =
    "    \x8f\xda\x82\xb5\x82\xad\x82\xcd TABRIX.ja.doc \x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb7: %s\n";
inline constexpr char guide_at_japanese_utf8[] =
    "    \xe8\xa9\xb3\xe3\x81\x97\xe3\x81\x8f\xe3\x81\xaf TABRIX.ja.doc \xe3\x81\xab\xe3\x81\x82\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99: %s\n";
inline constexpr char guide_not_installed_japanese[] =
    "    \x8f\xda\x82\xb5\x82\xad\x82\xcd TABRIX.ja.doc \x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81i\x83" "C\x83\x93\x83X\x83g\x81[\x83\x8b\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81j\n";
inline constexpr char guide_not_installed_japanese_utf8[] =
    "    \xe8\xa9\xb3\xe3\x81\x97\xe3\x81\x8f\xe3\x81\xaf TABRIX.ja.doc \xe3\x81\xab\xe3\x81\x82\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99\xef\xbc\x88\xe3\x82\xa4\xe3\x83\xb3\xe3\x82\xb9\xe3\x83\x88\xe3\x83\xbc\xe3\x83\xab\xe3\x81\x95\xe3\x82\x8c\xe3\x81\xa6\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\xef\xbc\x89\n";
inline constexpr char guide_somewhere_japanese[] =
    "    \x8f\xda\x82\xb5\x82\xad\x82\xcd TABRIX.ja.doc \x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81" "B\n";
inline constexpr char guide_somewhere_japanese_utf8[] =
    "    \xe8\xa9\xb3\xe3\x81\x97\xe3\x81\x8f\xe3\x81\xaf TABRIX.ja.doc \xe3\x81\xab\xe3\x81\x82\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82\n";
inline constexpr char manual_page_at_japanese[] =
    "    \"man -L ja %s\" \x82\xc5\x83}\x83j\x83\x85\x83" "A\x83\x8b\x83y\x81[\x83W\x82\xaa\x93\xc7\x82\xdf\x82\xdc\x82\xb7\x81" "B\x83" "C\x83\x93\x83X\x83g\x81[\x83\x8b\x90\xe6: %s\n";
inline constexpr char manual_page_at_japanese_utf8[] =
    "    \"man -L ja %s\" \xe3\x81\xa7\xe3\x83\x9e\xe3\x83\x8b\xe3\x83\xa5\xe3\x82\xa2\xe3\x83\xab\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\x8c\xe8\xaa\xad\xe3\x82\x81\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82\xe3\x82\xa4\xe3\x83\xb3\xe3\x82\xb9\xe3\x83\x88\xe3\x83\xbc\xe3\x83\xab\xe5\x85\x88: %s\n";
inline constexpr char sort_version[] = "  tabrix 1.0.0\n";
inline constexpr char sort_banner[] = "  Tabrix -- sorts the lines of a CSV file by one item\n\n";
inline constexpr char need_key_words[] = "  need key pos/lng info\n";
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
inline constexpr char input_changed_while_reading[] = "  I/F=>%s changed while reading \n";
inline constexpr char swap_synopsis[] =
    "  usage: tabmix-swap INPUT OUTPUT LEFT RIGHT\n"
    "    exchanges items LEFT and RIGHT (1 to 50) in every line of INPUT,\n"
    "    written to OUTPUT;\n";
inline constexpr char swap_synopsis_japanese[] =
    "  \x8eg\x82\xa2\x95\xfb: tabmix-swap INPUT OUTPUT LEFT RIGHT\n"
    "    INPUT \x82\xcc\x8a" "e\x8ds\x82\xcc\x8d\x80\x96\xda LEFT \x82\xc6 RIGHT\x81i1 \x82\xa9\x82\xe7 50\x81j\x82\xf0\x93\xfc\x82\xea\x91\xd6\x82\xa6\x82\xc4 OUTPUT \x82\xc9\n"
    "    \x8f\x91\x82\xab\x82\xdc\x82\xb7\x81" "B\n";
inline constexpr char swap_synopsis_japanese_utf8[] =
    "  \xe4\xbd\xbf\xe3\x81\x84\xe6\x96\xb9: tabmix-swap INPUT OUTPUT LEFT RIGHT\n"
    "    INPUT \xe3\x81\xae\xe5\x90\x84\xe8\xa1\x8c\xe3\x81\xae\xe9\xa0\x85\xe7\x9b\xae LEFT \xe3\x81\xa8 RIGHT\xef\xbc\x88" "1 \xe3\x81\x8b\xe3\x82\x89 50\xef\xbc\x89\xe3\x82\x92\xe5\x85\xa5\xe3\x82\x8c\xe6\x9b\xbf\xe3\x81\x88\xe3\x81\xa6 OUTPUT \xe3\x81\xab\n"
    "    \xe6\x9b\xb8\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82\n";
inline constexpr char swap_version[] = "  tabmix-swap 1.0.0\n";
inline constexpr char move_synopsis[] =
    "  usage: tabmix-move INPUT OUTPUT OLDPOS NEWPOS\n"
    "    moves item OLDPOS (1 to 50) to stand before item NEWPOS in every\n"
    "    line of INPUT, written to OUTPUT;\n";
inline constexpr char move_synopsis_japanese[] =
    "  \x8eg\x82\xa2\x95\xfb: tabmix-move INPUT OUTPUT OLDPOS NEWPOS\n"
    "    INPUT \x82\xcc\x8a" "e\x8ds\x82\xcc\x8d\x80\x96\xda OLDPOS\x81i1 \x82\xa9\x82\xe7 50\x81j\x82\xf0\x8d\x80\x96\xda NEWPOS \x82\xcc\x91O\x82\xd6\x88\xda\x82\xb5\x82\xc4\n"
    "    OUTPUT \x82\xc9\x8f\x91\x82\xab\x82\xdc\x82\xb7\x81" "B\n";
inline constexpr char move_synopsis_japanese_utf8[] =
    "  \xe4\xbd\xbf\xe3\x81\x84\xe6\x96\xb9: tabmix-move INPUT OUTPUT OLDPOS NEWPOS\n"
    "    INPUT \xe3\x81\xae\xe5\x90\x84\xe8\xa1\x8c\xe3\x81\xae\xe9\xa0\x85\xe7\x9b\xae OLDPOS\xef\xbc\x88" "1 \xe3\x81\x8b\xe3\x82\x89 50\xef\xbc\x89\xe3\x82\x92\xe9\xa0\x85\xe7\x9b\xae NEWPOS \xe3\x81\xae\xe5\x89\x8d\xe3\x81\xb8\xe7\xa7\xbb\xe3\x81\x97\xe3\x81\xa6\n"
    "    OUTPUT \xe3\x81\xab\xe6\x9b\xb8\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82\n";
inline constexpr char move_version[] = "  tabmix-move 1.0.0\n";

}  // namespace text
