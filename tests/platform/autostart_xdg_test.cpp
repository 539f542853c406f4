#include "platform/linux/autostart_xdg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

class XdgAutostartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tamix-autostart-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string Read(const std::string& path) const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string folder_;
};

TEST_F(XdgAutostartTest, WritesADesktopEntryWithTheQuotedPath) {
    XdgAutostart autostart(folder_ + "/autostart");
    ASSERT_TRUE(autostart.Write("My Server", "\"/srv/my root/tamix-launcher\""));
    const std::string path = autostart.EntryPath("My Server");
    EXPECT_EQ(path, folder_ + "/autostart/tamix-launcher-my_20server.desktop");
    EXPECT_EQ(Read(path),
              "[Desktop Entry]\nType=Application\nName=My Server\n"
              "Exec=\"/srv/my root/tamix-launcher\"\nX-GNOME-Autostart-enabled=true\n");
    autostart.Delete("my server");  // names compare ignoring case
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(XdgAutostartTest, NoNameCanLeaveTheFolder) {
    XdgAutostart autostart(folder_);
    for (const char* name : {"../../etc/x", "/abs", "a/b", "..", ".", "a_b", "a b", "\n"}) {
        const fs::path path = autostart.EntryPath(name);
        EXPECT_EQ(path.parent_path(), fs::path(folder_)) << name;
        EXPECT_EQ(path.filename().string().find('/'), std::string::npos);
    }
    // Different names, different files.
    EXPECT_NE(autostart.EntryPath("a_b"), autostart.EntryPath("a b"));
    EXPECT_NE(autostart.EntryPath("a_20b"), autostart.EntryPath("a b"));
    EXPECT_EQ(autostart.EntryPath(""), folder_ + "/tamix-launcher.desktop");
}

TEST(DesktopExecValueTest, EscapesWhatTheShellQuotingWouldSee) {
    EXPECT_EQ(DesktopExecValue("\"/a b/tamix-launcher\""), "\"/a b/tamix-launcher\"");
    EXPECT_EQ(DesktopExecValue("/a/x"), "\"/a/x\"");
    // $ ` " \ take a backslash inside the quotes (written doubled as a desktop string), % doubles.
    EXPECT_EQ(DesktopExecValue("\"/a$b`c\\d%e\"f\""), "\"/a\\\\$b\\\\`c\\\\\\\\d%%e\\\\\"f\"");
}

TEST_F(XdgAutostartTest, NameLineCannotInjectKeys) {
    XdgAutostart autostart(folder_);
    ASSERT_TRUE(autostart.Write("x\nExec=evil", "\"/bin/tamix-launcher\""));
    const std::string text = Read(autostart.EntryPath("x\nExec=evil"));
    EXPECT_NE(text.find("Name=x\\nExec=evil\n"), std::string::npos);
    EXPECT_EQ(text.find("\nExec=evil"), std::string::npos);
}

}  // namespace
}  // namespace platform
