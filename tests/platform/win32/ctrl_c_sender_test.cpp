#include "platform/win32/ctrl_c_sender.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Only what is decided before any console is touched: a helper mode that runs would take this
// test program off its own console.
TEST(RunHelperMode, RunsOnlyForItsOptionsAndRefusesABadPid) {
    struct Case {
        std::vector<const wchar_t*> argv;
        std::optional<int> exitCode;
    };
    const Case cases[] = {
        {{L"tamix-launcher.exe"}, std::nullopt},
        {{L"tamix-launcher.exe", L"--console"}, std::nullopt},
        {{L"tamix-launcher.exe", L"--SEND-CTRL-C", L"12"}, std::nullopt},
        {{L"tamix-launcher.exe", L"--send-ctrl-c"}, 1},
        {{L"tamix-launcher.exe", L"--send-ctrl-c", L"0"}, 1},
        {{L"tamix-launcher.exe", L"--send-ctrl-c", L"-4"}, 1},
        {{L"tamix-launcher.exe", L"--send-ctrl-c", L"12x"}, 1},
        {{L"tamix-launcher.exe", L"--send-ctrl-c", L"4294967296"}, 1},
        {{L"tamix-launcher.exe", L"--send-ctrl-c", L"12", L"13"}, 1},
        {{L"tamix-launcher.exe", L"--console-window", L""}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::RunHelperMode(static_cast<int>(c.argv.size()), c.argv.data()), c.exitCode)
            << (c.argv.size() > 1 ? c.argv[1] : L"");
    }
}

}  // namespace
