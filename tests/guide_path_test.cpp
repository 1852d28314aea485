// The path --help names for a place relative to the programs' folder, on its
// own: the root, going up, and a Shift_JIS byte that looks like a backslash.
#include <gtest/gtest.h>

#include <string>

#include "first_contact.h"

TEST(guide_path, a_place_relative_to_the_programs_is_joined_to_their_folder) {
    // clang-format off
    const struct {
        const char* folder;
        const char* relative;
        const char* name;
        char separator;
        const char* path;
    } cases[] = {
        {"/usr/bin", "../share/doc/tabrix", "TABRIX.doc", '/', "/usr/share/doc/tabrix/TABRIX.doc"},
        {"/home/u/.local/bin", "../share/man/man1", "tabrix.1.gz", '/', "/home/u/.local/share/man/man1/tabrix.1.gz"},
        {"/bin", "../share/doc/tabrix", "TABRIX.doc", '/', "/share/doc/tabrix/TABRIX.doc"},
        // The root is the empty folder; above it is the root again.
        {"", "../share/doc/tabrix", "TABRIX.doc", '/', "/share/doc/tabrix/TABRIX.doc"},
        {"/a/b/c", "./../x/./y/", "n", '/', "/a/b/x/y/n"},
        {"/usr/bin", ".", "TABRIX.doc", '/', "/usr/bin/TABRIX.doc"},
        {"C:\\tabrix-1.0.0", ".", "TABRIX.doc", '\\', "C:\\tabrix-1.0.0\\TABRIX.doc"},
        {"C:", ".", "TABRIX.doc", '\\', "C:\\TABRIX.doc"},
        // The folder's last byte is the second byte of a Shift_JIS character,
        // 0x5C: no separator, so one is still put before the name.
        {"Z:\\tmp\\\x95\x5c", ".", "TABRIX.doc", '\\', "Z:\\tmp\\\x95\x5c\\TABRIX.doc"},
    };
    // clang-format on
    for (const auto& c : cases) {
        char into[256];
        ASSERT_TRUE(place_beside(c.folder, c.relative, c.name, c.separator, into, sizeof into)) << c.path;
        EXPECT_EQ(std::string(into), c.path) << c.folder << " + " << c.relative << " + " << c.name;
    }
}

TEST(guide_path, a_path_longer_than_its_room_is_refused_whole) {
    const std::string path = "/usr/share/doc/tabrix/TABRIX.doc";
    char into[64];
    const unsigned fits = static_cast<unsigned>(path.size() + 1);
    ASSERT_TRUE(place_beside("/usr/bin", "../share/doc/tabrix", "TABRIX.doc", '/', into, fits));
    EXPECT_EQ(std::string(into), path);
    EXPECT_FALSE(place_beside("/usr/bin", "../share/doc/tabrix", "TABRIX.doc", '/', into, fits - 1));
    EXPECT_FALSE(place_beside(std::string(70, 'a').c_str(), ".", "TABRIX.doc", '/', into, sizeof into));
}
