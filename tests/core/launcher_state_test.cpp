#include "core/launcher_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system_names.h"
#include "support/launcher_fixture.h"

namespace tamix {
namespace {

// The folder the launcher names in its log lines and paths: the system's separators, none trailing
// (a drive's root on Windows is its letter and colon, as the root's files then join with "\").
TEST(LauncherState, TheAppFolderIsInTheSystemsFormWithoutATrailingSeparator) {
    struct Case {
        std::string given, appFolder, file;
    };
    const std::vector<Case> cases =
        platform::kPathSeparator == '/'
            ? std::vector<Case>{{"/srv/root/", "/srv/root", "/srv/root/login-server"},
                                {"/srv/root", "/srv/root", "/srv/root/login-server"},
                                {"/", "", "/login-server"}}
            : std::vector<Case>{{"C:/Games/root/", "C:\\Games\\root", "C:\\Games\\root\\login-server"},
                                {"C:\\Games\\root\\", "C:\\Games\\root", "C:\\Games\\root\\login-server"},
                                {"C:\\", "C:", "C:\\login-server"}};
    for (const Case& c : cases) {
        testing::LauncherFixture f;  // its fakes
        const LauncherState state(f.platform, f.scheduler(), c.given);
        EXPECT_EQ(state.AppFolder(), c.appFolder) << c.given;
        EXPECT_EQ(platform::JoinPath(state.AppFolder(), "login-server"), c.file) << c.given;
    }
}

}  // namespace
}  // namespace tamix
