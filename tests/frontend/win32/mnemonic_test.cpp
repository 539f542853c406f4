#include <gtest/gtest.h>

#include "frontend/win32/control_view.h"
#include "platform/win32/system/wide_text.h"

namespace tamix::win32 {
namespace {

TEST(Mnemonics, AWordsFirstLetterFirstThenAnyLetterNotTaken) {
    struct Case {
        const char* caption;
        std::string taken;
        char letter;
        const char* shown;
    };
    const Case cases[] = {
        {"Start All", "", 'S', "&Start All"},
        {"Start All", "S", 'A', "Start &All"},
        {"Start All", "SA", 'T', "S&tart All"},
        {"Tom & Jerry", "T", 'J', "Tom && &Jerry"},
        {"123", "", 0, "123"},
        {"ab", "AB", 0, "ab"},
    };
    for (const Case& c : cases) {
        std::string taken = c.taken;
        const char letter = PickLetter(c.caption, taken);
        EXPECT_EQ(letter, c.letter) << c.caption;
        EXPECT_EQ(base::Narrow(WithMnemonic(c.caption, letter)), c.shown) << c.caption;
        EXPECT_EQ(WithoutMnemonic(base::Narrow(WithMnemonic(c.caption, letter))), c.caption);
    }
}

TEST(Mnemonics, TextOnAColourIsBlackOrWhiteWhicheverReadsBetter) {
    EXPECT_EQ(TextOn({0, 192, 0}), controls::colors::Black);
    EXPECT_EQ(TextOn({0, 0, 128}), controls::colors::White);
    EXPECT_EQ(TextOn({212, 208, 200}), controls::colors::Black);
}

}  // namespace
}  // namespace tamix::win32
