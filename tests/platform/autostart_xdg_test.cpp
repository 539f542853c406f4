/*
 * Runs XdgAutostart against a temporary folder and reads back the desktop files it leaves there.
 * Write turns a key, a server name and a quoted command into one entry, and Delete takes it away
 * again. Two file names matter throughout: EntryPath builds one from the key, NamedEntryPath the
 * other from the server name, and the tests pin down when each file may exist. The rest concerns
 * escaping, file modes and keeping each path inside the folder.
 */
#include "platform/linux/autostart_xdg.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

class XdgAutostartTest : public ::testing::Test {
  protected:
    static std::string Read(const std::string& path) { return TempFolder::Read(path); }
    TempFolder temp_{"tamix-autostart"};
    // Members are initialised in the order they are declared, so temp_ has to stay above folder_,
    // whose value comes from temp_.Path().
    std::string folder_ = temp_.Path().string();
};

// Logging in starts the entry here; the Windows words stay with the Windows Run list.
TEST_F(XdgAutostartTest, TheBoxThatTurnsItOnSaysLogIn) {
    XdgAutostart autostart(folder_ + "/autostart");
    EXPECT_EQ(autostart.ChoiceTip(), "Run when you log in?");
    // Overrides no ChoiceTip, so the call below gets the wording of the Autostart base itself.
    struct WindowsRunList : Autostart {
        bool Write(std::string_view, std::string_view, std::string_view) override { return true; }
        void Delete(std::string_view, std::string_view, std::string_view) override {}
    } windows;
    EXPECT_EQ(windows.ChoiceTip(), "Run when Windows startup?");
}

TEST_F(XdgAutostartTest, WritesADesktopEntryWithTheQuotedPath) {
    XdgAutostart autostart(folder_ + "/autostart");
    // Nothing has created the autostart folder yet, so Write has to make it.
    ASSERT_TRUE(autostart.Write("0A1B", "My Server", "\"/srv/my root/tamix-launcher\""));
    const std::string path = autostart.EntryPath("0a1b");  // keys compare ignoring case
    EXPECT_EQ(path, folder_ + "/autostart/tamix-launcher.0a1b.desktop");
    // The whole file is compared, so an added key or a changed order fails here. Without a --root
    // the Path line is the launcher's own folder.
    EXPECT_EQ(Read(path),
              "[Desktop Entry]\nType=Application\nName=My Server\n"
              "Exec=\"/srv/my root/tamix-launcher\"\nPath=/srv/my root\nX-GNOME-Autostart-enabled=true\n");
    autostart.Delete("0A1B", "My Server", "\"/srv/my root/tamix-launcher\"");
    EXPECT_FALSE(fs::exists(path));
}

// An installed launcher on a root of its own: the entry starts it with the root, which is also where
// it starts; the root's characters reach the launcher as they are.
TEST_F(XdgAutostartTest, AnInstalledLauncherStartsWithItsRoot) {
    struct Case {
        const char* command;
        const char* exec;
        const char* path;
    };
    // The root runs to the last quote of the command, so in the third case the quote after /srv/a
    // belongs to the root. The second shows that a root with nothing to protect loses its quotes.
    // In the last, Exec doubles the percent sign and turns one backslash into four, while Path
    // keeps the percent sign single and only doubles the backslash.
    const Case cases[] = {
        {"\"/usr/bin/tamix-launcher\" --root \"/srv/my root\"",
         "\"/usr/bin/tamix-launcher\" --root \"/srv/my root\"", "/srv/my root"},
        {"\"/usr/bin/tamix-launcher\" --root \"/srv/a\"", "\"/usr/bin/tamix-launcher\" --root /srv/a",
         "/srv/a"},
        {"\"/usr/bin/tamix-launcher\" --root \"/srv/a\" b\"",
         "\"/usr/bin/tamix-launcher\" --root \"/srv/a\\\\\" b\"", "/srv/a\" b"},
        {"\"/opt/tl/tamix-launcher\" --root \"/srv/100% $x\\y\"",
         "\"/opt/tl/tamix-launcher\" --root \"/srv/100%% \\\\$x\\\\\\\\y\"", "/srv/100% $x\\\\y"},
    };
    XdgAutostart autostart(folder_ + "/autostart");
    for (const Case& c : cases) {
        ASSERT_TRUE(autostart.Write("K", "x", c.command));
        const std::string text = Read(autostart.EntryPath("K"));
        // The line breaks at both ends make this match two whole lines, with Path directly after
        // Exec.
        EXPECT_NE(text.find(std::string("\nExec=") + c.exec + "\nPath=" + c.path + "\n"), std::string::npos)
            << c.command << "\n"
            << text;
    }
}

// Two installations whose servers have the same name keep one entry each.
TEST_F(XdgAutostartTest, InstallationsWithOneServerNameKeepTheirOwnEntries) {
    XdgAutostart autostart(folder_);
    ASSERT_TRUE(autostart.Write("AAAA", "eAthena", "\"/srv/a/tamix-launcher\""));
    ASSERT_TRUE(autostart.Write("BBBB", "eAthena", "\"/srv/b/tamix-launcher\""));
    autostart.Delete("AAAA", "eAthena", "\"/srv/a/tamix-launcher\"");
    EXPECT_FALSE(fs::exists(autostart.EntryPath("AAAA")));
    EXPECT_NE(Read(autostart.EntryPath("BBBB")).find("Exec=\"/srv/b/tamix-launcher\"\n"), std::string::npos);
}

// An entry an earlier version named by the server name goes when it is this installation's.
TEST_F(XdgAutostartTest, TheServerNamedEntryOfThisInstallationIsReplaced) {
    XdgAutostart autostart(folder_);
    const std::string named = autostart.NamedEntryPath("eAthena");
    EXPECT_EQ(named, folder_ + "/tamix-launcher-eathena.desktop");
    std::ofstream(named) << "[Desktop Entry]\nName=eAthena\nExec=\"/srv/a/tamix-launcher\"\n";
    // The planted file and this call share the server name and differ in the Exec path, /srv/a
    // against /srv/b, so the name alone must not be enough to remove it.
    ASSERT_TRUE(autostart.Write("BBBB", "eAthena", "\"/srv/b/tamix-launcher\""));
    EXPECT_TRUE(fs::exists(named)) << "another installation's entry";
    ASSERT_TRUE(autostart.Write("AAAA", "eAthena", "\"/srv/a/tamix-launcher\""));
    EXPECT_FALSE(fs::exists(named));
    // Planted once more so that Delete, and not only Write, is seen to clear it.
    std::ofstream(named) << "[Desktop Entry]\nName=eAthena\nExec=\"/srv/a/tamix-launcher\"\n";
    autostart.Delete("AAAA", "eAthena", "\"/srv/a/tamix-launcher\"");
    EXPECT_FALSE(fs::exists(named));
    EXPECT_TRUE(fs::exists(autostart.EntryPath("BBBB")));
}

TEST_F(XdgAutostartTest, TheEntryFollowsTheUmaskAndNewFoldersArePrivate) {
    const std::string folder = folder_ + "/config/autostart";
    XdgAutostart autostart(folder);
    for (mode_t mask : {022, 077}) {
        // A new entry follows the umask; an existing one keeps its mode.
        fs::remove(autostart.EntryPath("K"));
        // The umask belongs to the whole process. It is put back before the first ASSERT, which
        // would leave the function on failure and pass the changed mask on to later tests.
        const mode_t old = ::umask(mask);
        const bool written = autostart.Write("K", "x", "\"/a/tamix-launcher\"");
        ::umask(old);
        ASSERT_TRUE(written);
        struct stat info {};
        ASSERT_EQ(::stat(autostart.EntryPath("K").c_str(), &info), 0);
        // Mask 022 gives 0644 and mask 077 gives 0600.
        EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask) << std::oct << mask;
    }
    // Both folders were made in the first round under mask 022, where a plain mkdir with 0777
    // would have given 0755. Finding 0700 shows that the mode is asked for explicitly, for the
    // parent too.
    for (const std::string& dir : {folder_ + "/config", folder}) {
        struct stat info {};
        ASSERT_EQ(::stat(dir.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
    }
}

TEST_F(XdgAutostartTest, NoKeyCanLeaveTheFolder) {
    XdgAutostart autostart(folder_);
    for (const char* key : {"../../etc/x", "/abs", "a/b", "..", ".", "a_b", "a b", "\n"}) {
        for (const fs::path path : {autostart.EntryPath(key), autostart.NamedEntryPath(key)}) {
            EXPECT_EQ(path.parent_path(), fs::path(folder_)) << key;
            EXPECT_EQ(path.filename().string().find('/'), std::string::npos);
        }
    }
    // Different keys, different files.
    EXPECT_NE(autostart.EntryPath("a_b"), autostart.EntryPath("a b"));
    // Catches an encoding that writes a space as _20 but leaves underscores alone: both keys would
    // then share a file.
    EXPECT_NE(autostart.EntryPath("a_20b"), autostart.EntryPath("a b"));
    EXPECT_EQ(autostart.NamedEntryPath(""), folder_ + "/tamix-launcher.desktop");
}

// Only the outer pair of quotes is taken off. The one before the f is part of the path and comes
// out escaped.
TEST(DesktopExecValueTest, EscapesWhatTheShellQuotingWouldSee) {
    EXPECT_EQ(DesktopExecValue("\"/a b/tamix-launcher\""), "\"/a b/tamix-launcher\"");
    EXPECT_EQ(DesktopExecValue("/a/x"), "\"/a/x\"");
    // $ ` " \ take a backslash inside the quotes (written doubled as a desktop string), % doubles.
    EXPECT_EQ(DesktopExecValue("\"/a$b`c\\d%e\"f\""), "\"/a\\\\$b\\\\`c\\\\\\\\d%%e\\\\\"f\"");
}

TEST_F(XdgAutostartTest, NameLineCannotInjectKeys) {
    XdgAutostart autostart(folder_);
    ASSERT_TRUE(autostart.Write("K", "x\nExec=evil", "\"/bin/tamix-launcher\""));
    const std::string text = Read(autostart.EntryPath("K"));
    // The line break is written as a backslash and an n, which keeps the rest of the name on the
    // Name line.
    EXPECT_NE(text.find("Name=x\\nExec=evil\n"), std::string::npos);
    EXPECT_EQ(text.find("\nExec=evil"), std::string::npos);
}

}  // namespace
}  // namespace platform
