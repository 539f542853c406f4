#include "control/control_protocol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "control/control_paths.h"

namespace {

TEST(ControlProtocol, FramesComeBackWhole) {
    for (const control::Answer& answer : {control::Answer{"", 0}, control::Answer{"ok 3\n\n\nrefused 1\n", 1},
                                          control::Answer{std::string(100000, 'a'), 0}}) {
        const std::string frame = control::FrameAnswer(answer) + "ok 0\n";
        control::Answer parsed;
        const std::size_t used = control::ParseAnswer(frame, parsed);
        EXPECT_EQ(used, frame.size() - 5);
        EXPECT_EQ(parsed.text, answer.text);
        EXPECT_EQ(parsed.status, answer.status);
        // Every cut short of the end waits for more.
        for (std::size_t cut : {std::size_t{0}, std::size_t{2}, used / 2, used - 1}) {
            EXPECT_EQ(control::ParseAnswer(std::string_view(frame).substr(0, cut), parsed), 0u) << cut;
        }
    }
}

TEST(ControlProtocol, BrokenFramesAreNotWaitedFor) {
    for (const char* broken : {"OK 3\nabc", "ok\nabc", "ok -1\n", "ok 3x\nabc", "ok 99999999999\n",
                               "no line end in a long header......."}) {
        control::Answer parsed;
        EXPECT_EQ(control::ParseAnswer(broken, parsed), std::string::npos) << broken;
    }
}

TEST(ControlProtocol, JsonQuoteEscapesWhatJsonMust) {
    EXPECT_EQ(control::JsonQuote("Map"), "\"Map\"");
    EXPECT_EQ(control::JsonQuote("a\"b\\c\nd\te\x01\x7f\xe9"),
              "\"a\\\"b\\\\c\\nd\\te\\u0001\\u007f\\u00e9\"");
}

TEST(ControlPaths, KeysAndRoots) {
    EXPECT_TRUE(control::LooksLikeSettingsKey("0123456789abcdefABCDEF0123456789"));
    EXPECT_FALSE(control::LooksLikeSettingsKey("0123456789abcdef0123456789abcde"));
    EXPECT_FALSE(control::LooksLikeSettingsKey("0123456789abcdef0123456789abcdeg"));
    EXPECT_FALSE(control::LooksLikeSettingsKey("/srv/ro"));
    if (std::filesystem::path::preferred_separator == '\\') {
        // Windows: backslashes, whatever the folder was written with; a drive's root keeps its own.
        EXPECT_EQ(control::ServerRootOf("C:/windows//./"), "C:\\windows\\");
        EXPECT_EQ(control::ServerRootOf("C:\\"), "C:\\");
    } else {
        EXPECT_EQ(control::ServerRootOf("/tmp/"), "/tmp/");
        EXPECT_EQ(control::ServerRootOf("/tmp//./"), "/tmp/");
        EXPECT_EQ(control::ServerRootOf("/"), "/");
    }
}

}  // namespace
