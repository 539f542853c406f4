#include "base/text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/system_files.h"

namespace {

TEST(Text, CaseFoldingTouchesOnlyAsciiLetters) {
    struct Case {
        std::string text, lower;
    };
    const Case cases[] = {
        {"", ""},
        {"Map-Server.EXE", "map-server.exe"},
        {"@[`{", "@[`{"},                          // the neighbours of A..Z and a..z
        {"\xC4\xD6\xDC\xE4", "\xC4\xD6\xDC\xE4"},  // Latin-1 letters are bytes, not letters
        {std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::LowerCase(c.text), c.lower) << c.text;
    }
    EXPECT_EQ(base::UpperChar('q'), 'Q');
    EXPECT_EQ(base::UpperChar('{'), '{');
}

TEST(Text, EqualsIgnoreCase) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},
        {"HKEY_LOCAL_MACHINE", "hkey_local_machine", true},
        {"login-server", "LOGIN-SERVER", true},
        {"login-server", "login-server ", false},
        {"[", "{", false},  // differ by 0x20 but are not letters
        {"\xC4", "\xE4", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
}

TEST(Text, TrimRemovesOnlyTheGivenCharactersAtBothEnds) {
    struct Case {
        std::string text;
        std::string_view set;
        std::string trimmed;
    };
    const Case cases[] = {
        {"  a b  ", base::kSpace, "a b"}, {"\t a \t", base::kSpace, "\t a \t"},
        {"\t a \t", base::kBlanks, "a"},  {" \t ", base::kBlanks, ""},
        {"", base::kBlanks, ""},          {"yes\r", " \t\r", "yes"},
        {"x", base::kBlanks, "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::Trim(c.text, c.set), c.trimmed) << "[" << c.text << "]";
    }
}

TEST(Text, DateTimeTextIsZeroPadded) {
    EXPECT_EQ(base::DateTimeText(2026, 1, 2, 3, 4, 5), "2026-01-02 03:04:05");
    EXPECT_EQ(base::DateTimeText(999, 12, 31, 23, 59, 59), "0999-12-31 23:59:59");
}

// Windows' C runtime has no text for some numbers the file calls give; the messages still name them.
TEST(ErrorTextTest, NamesTheFileErrorsOnEverySystem) {
    EXPECT_EQ(base::ErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(base::ErrorText(ELOOP), "Too many levels of symbolic links");
    EXPECT_EQ(base::ErrorText(EBUSY), "Device or resource busy");
}

}  // namespace
