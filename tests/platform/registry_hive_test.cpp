#include "platform/linux/registry_hive.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

class RegistryHiveTest : public ::testing::Test {
  protected:
    std::string Content() const { return TempFolder::Read(path_); }
    void Put(const std::string& text) {
        fs::create_directories(fs::path(path_).parent_path());
        TempFolder::Write(path_, text);
    }
    TempFolder temp_{"tamix-hive"};
    std::string folder_ = temp_.Path().string(), path_ = folder_ + "/sub/registry.reg";
};

TEST_F(RegistryHiveTest, WrittenValuesReadBackIgnoringCase) {
    RegistryHive hive(path_);
    // No file exists yet: the value is simply missing.
    EXPECT_FALSE(hive.ReadString("Software\\Tamix", "A").has_value());
    ASSERT_TRUE(hive.WriteString("Software\\Tamix\\Servers\\ABC", "LoginExe", "login-server"));
    EXPECT_EQ(hive.ReadString("software\\TAMIX\\servers\\abc", "loginexe"), "login-server");
    EXPECT_EQ(hive.ReadString("Software\\Tamix\\Servers\\ABC\\", "LoginExe"), "login-server");
    ASSERT_TRUE(hive.WriteString("Software\\Tamix\\Servers\\abc", "LOGINEXE", "other"));
    EXPECT_EQ(hive.ReadString("Software\\Tamix\\Servers\\ABC", "LoginExe"), "other");
    // The first spelling wins: the write under abc and LOGINEXE changed the data but left ABC and
    // LoginExe as they were. Callers leave out the HKEY_LOCAL_MACHINE root, which the file spells
    // out.
    EXPECT_EQ(Content(),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Tamix\\Servers\\ABC]\n"
              "\"LoginExe\"=\"other\"\n\n");
}

TEST_F(RegistryHiveTest, QuotesBackslashesAndLineBreaksSurviveTheFile) {
    RegistryHive hive(path_);
    const std::string tricky = "C:\\a \"b\"\nc\rd";
    ASSERT_TRUE(hive.WriteString("K", "Na\"me\\", tricky));
    ASSERT_TRUE(hive.WriteString("K", "", "unnamed"));
    EXPECT_EQ(hive.ReadString("K", "Na\"me\\"), tricky);
    EXPECT_EQ(hive.ReadString("K", ""), "unnamed");
    // Quotes and backslashes get a backslash in front, and line breaks become the two characters
    // \n or \r, so a value never spreads over several lines. The empty name is written as @
    // without quotes.
    EXPECT_NE(Content().find("\"Na\\\"me\\\\\"=\"C:\\\\a \\\"b\\\"\\nc\\rd\""), std::string::npos);
    EXPECT_NE(Content().find("@=\"unnamed\""), std::string::npos);
}

TEST_F(RegistryHiveTest, OtherTypesAreKeptAndReadAsMissing) {
    // The hex data runs over two lines, joined by the backslash at the end of the first. The
    // section with a minus sign marks a key for deletion, so Lost must not be read as a value of
    // that key.
    Put("REGEDIT4\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Tamix]\r\n"
        "\"Count\"=dword:00000010\r\n"
        "\"Blob\"=hex:01,02,\\\r\n"
        "  03,04\r\n"
        "\"Name\"=\"x\"\r\n"
        "; a comment\r\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\Gone]\r\n"
        "\"Lost\"=\"y\"\r\n");
    RegistryHive hive(path_);
    EXPECT_FALSE(hive.ReadString("Software\\Tamix", "Count").has_value());
    EXPECT_FALSE(hive.ReadString("Software\\Tamix", "Blob").has_value());
    EXPECT_EQ(hive.ReadString("Software\\Tamix", "Name"), "x");
    EXPECT_FALSE(hive.ReadString("Software\\Gone", "Lost").has_value());
    ASSERT_TRUE(hive.WriteString("Software\\Tamix", "New", "1"));
    const std::string text = Content();
    // Saving turns CRLF into LF, but values of other types keep their text, including the line
    // break and indent inside the hex data.
    EXPECT_NE(text.find("\"Count\"=dword:00000010\n"), std::string::npos);
    EXPECT_NE(text.find("\"Blob\"=hex:01,02,\\\n  03,04\n"), std::string::npos);
    EXPECT_EQ(hive.ReadString("Software\\Tamix", "Name"), "x");
}

TEST_F(RegistryHiveTest, DeleteRemovesOnlyThatValue) {
    RegistryHive hive(path_);
    hive.WriteString("K", "A", "1");
    hive.WriteString("K", "B", "2");
    // Deleting ignores case as reading does, and a key that does not exist is passed over.
    hive.DeleteValue("k", "a");
    hive.DeleteValue("Missing", "A");
    EXPECT_FALSE(hive.ReadString("K", "A").has_value());
    EXPECT_EQ(hive.ReadString("K", "B"), "2");
}

TEST_F(RegistryHiveTest, DataEndsAtItsFirstNul) {
    RegistryHive hive(path_);
    // The length of 5 is needed to get the NUL into the string; without it the constructor itself
    // would stop at ab and the hive would have nothing to cut.
    hive.WriteString("K", "A", std::string("ab\0cd", 5));
    EXPECT_EQ(hive.ReadString("K", "A"), "ab");
}

TEST_F(RegistryHiveTest, RewriteKeepsPermissionsAndLeavesNoTemporaryFiles) {
    RegistryHive hive(path_);
    hive.WriteString("K", "A", "1");
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    // The mask drops the file type bits. A new file is readable by its owner alone, while a later
    // save takes over the mode it finds, here 0640.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::chmod(path_.c_str(), 0640);
    hive.WriteString("K", "A", "2");
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before the comparison. The lock file
    // stays beside the hive after a save.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST_F(RegistryHiveTest, AHiveThatIsASymbolicLinkStaysALink) {
    // Operators keep the settings with their server files and link them into ~/.config.
    Put("Windows Registry Editor Version 5.00\r\n");
    const std::string link = folder_ + "/registry.reg";
    // A relative target is resolved from the link's own folder, so this link leads to path_. A
    // save that renamed its new file over the link would leave a plain file here and the real
    // settings unchanged.
    fs::create_symlink("sub/registry.reg", link);
    RegistryHive hive(link);
    hive.WriteString("K", "A", "1");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(Content().find("\"A\"=\"1\""), std::string::npos);
}

TEST_F(RegistryHiveTest, ChangesByAnotherWriterAreSeenAtOnce) {
    RegistryHive first(path_), second(path_);
    first.WriteString("K", "A", "1");
    EXPECT_EQ(second.ReadString("K", "A"), "1");
    second.WriteString("K", "B", "2");
    // The first hive has not read B when it writes C. It must add C to the file as it now stands,
    // since writing back its own older copy would lose B.
    first.WriteString("K", "C", "3");
    EXPECT_EQ(second.ReadString("K", "B"), "2");
    EXPECT_EQ(first.ReadString("K", "B"), "2");
    EXPECT_EQ(first.ReadString("K", "C"), "3");
}

// Start-up sets many values to what they are: the file is then neither rewritten nor flushed again.
TEST_F(RegistryHiveTest, WritingTheStoredValueAgainLeavesTheFileAlone) {
    RegistryHive hive(path_);
    ASSERT_TRUE(hive.WriteString("K", "Mode", "0"));
    // A save replaces the file, so a changed inode number shows that one took place. Zero stands
    // for a failed stat.
    auto inode = [this] {
        struct stat info {};
        return ::stat(path_.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    const auto first = inode();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(hive.WriteString("k", "MODE", "0"));
    {
        // The batch ends with its block, before the inode is compared, so a batch that changed
        // nothing must not save either.
        RegistryBatch batch(&hive);
        EXPECT_TRUE(hive.WriteString("K", "Mode", "0"));
    }
    EXPECT_EQ(inode(), first);
    EXPECT_TRUE(hive.WriteString("K", "Mode", "1"));
    EXPECT_NE(inode(), first);
    EXPECT_EQ(hive.ReadString("K", "Mode"), "1");
}

TEST_F(RegistryHiveTest, BatchStoresItsWritesOnceAtItsEnd) {
    RegistryHive hive(path_), other(path_);
    hive.WriteString("K", "Old", "1");
    {
        // Batches nest, and the end of the inner one stores nothing. Both of its changes are still
        // pending when the other hive looks, and reach the file together with B when the outer
        // batch ends.
        RegistryBatch outer(&hive);
        {
            RegistryBatch inner(&hive);
            EXPECT_TRUE(hive.WriteString("K", "A", "1"));
            hive.DeleteValue("K", "Old");
        }
        EXPECT_TRUE(hive.WriteString("K", "B", "2"));
        EXPECT_EQ(hive.ReadString("K", "A"), "1");             // the batch sees its own writes
        EXPECT_FALSE(other.ReadString("K", "A").has_value());  // the file does not yet
        EXPECT_EQ(other.ReadString("K", "Old"), "1");
    }
    EXPECT_EQ(other.ReadString("K", "A"), "1");
    EXPECT_EQ(other.ReadString("K", "B"), "2");
    EXPECT_FALSE(other.ReadString("K", "Old").has_value());
}

TEST_F(RegistryHiveTest, BatchWithoutAFolderStoresNothing) {
    // No folder can be made under /proc, even by root, so this path fails whoever runs the test.
    RegistryHive hive("/proc/tamix-none/registry.reg");
    RegistryBatch batch(&hive);
    // The write fails at once and not only when the batch ends, and the refused value is not held
    // in memory for later reads.
    EXPECT_FALSE(hive.WriteString("K", "A", "1"));
    EXPECT_FALSE(hive.ReadString("K", "A").has_value());
}

TEST_F(RegistryHiveTest, UnwritableFolderFailsSilently) {
    RegistryHive hive("/proc/tamix-none/registry.reg");
    EXPECT_FALSE(hive.WriteString("K", "A", "1"));
    hive.DeleteValue("K", "A");
    EXPECT_FALSE(hive.ReadString("K", "A").has_value());
}

TEST(RegistryHivePathTest, FollowsTheEnvironment) {
    const char* oldRegistry = std::getenv("TAMIX_REGISTRY");
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    // setenv and unsetenv may invalidate what getenv returned, so the texts are copied first.
    // Afterwards the old pointers serve only to tell a variable that was unset from one that was
    // empty.
    const std::string keepRegistry = oldRegistry ? oldRegistry : "", keepXdg = oldXdg ? oldXdg : "";
    ::setenv("TAMIX_REGISTRY", "/x/hive.reg", 1);
    // This variable names the file itself, while XDG_CONFIG_HOME names only a base folder to which
    // the launcher's own folder and file name are added.
    EXPECT_EQ(RegistryHive::DefaultPath(), "/x/hive.reg");
    ::unsetenv("TAMIX_REGISTRY");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(RegistryHive::DefaultPath(), "/cfg/tamix-launcher/registry.reg");
    oldRegistry ? ::setenv("TAMIX_REGISTRY", keepRegistry.c_str(), 1) : ::unsetenv("TAMIX_REGISTRY");
    oldXdg ? ::setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

TEST(HiveTextTest, NormalKeyPathDropsEmptyParts) {
    EXPECT_EQ(NormalKeyPath("\\Software\\\\Tamix\\"), "Software\\Tamix");
    EXPECT_EQ(NormalKeyPath(""), "");
}

// A save keeps every line it cannot read where it stood: it may hold another installation's settings.
TEST_F(RegistryHiveTest, DamagedLinesSurviveASaveInPlace) {
    const std::string head = "Windows Registry Editor Version 5.00\n\n";
    struct Case {
        const char* what;
        std::string before, after;
    };
    // Each case gives a file and the exact text expected after one write of New to K. A save
    // writes the current header in place of an old or absent one, uses LF, and ends each section
    // with a blank line. New goes after the last value of K, not at the end of the file, as the
    // deletion case shows.
    const Case cases[] = {
        {"a key header without its ]",
         "[HKEY_LOCAL_MACHINE\\Other\n\"LoginExe\"=\"theirs\"\n\n[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"1\"\n",
         head + "[HKEY_LOCAL_MACHINE\\Other\n\"LoginExe\"=\"theirs\"\n\n"
                "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"1\"\n\"New\"=\"x\"\n\n"},
        {"comments before and inside keys",
         "; exported by hand\r\n[HKEY_LOCAL_MACHINE\\K]\r\n; keep me\r\n\"A\"=\"1\"\r\n",
         head + "; exported by hand\n\n[HKEY_LOCAL_MACHINE\\K]\n; keep me\n\"A\"=\"1\"\n\"New\"=\"x\"\n\n"},
        {"garbage lines inside a key", "[HKEY_LOCAL_MACHINE\\K]\n\"b\n=\"x\"\nnot a value\n\"A\"=\"1\"\n",
         head + "[HKEY_LOCAL_MACHINE\\K]\n\"b\n=\"x\"\nnot a value\n\"A\"=\"1\"\n\"New\"=\"x\"\n\n"},
        {"a deletion section",
         "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"1\"\n[-HKEY_LOCAL_MACHINE\\Gone]\n\"Lost\"=\"y\"\n",
         head + "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"1\"\n\"New\"=\"x\"\n\n"
                "[-HKEY_LOCAL_MACHINE\\Gone]\n\"Lost\"=\"y\"\n\n"},
        {"garbage before the first key", "REGEDIT4\n#!junk\n[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"1\"\n",
         head + "#!junk\n\n[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"1\"\n\"New\"=\"x\"\n\n"},
    };
    for (const auto& c : cases) {
        Put(c.before);
        RegistryHive hive(path_);
        ASSERT_TRUE(hive.WriteString("K", "New", "x")) << c.what;
        EXPECT_EQ(Content(), c.after) << c.what;
        EXPECT_EQ(hive.ReadString("K", "A"), "1") << c.what;
        // The lines under a broken header stay with it, so they count neither as values of Other
        // nor as values of another key.
        EXPECT_FALSE(hive.ReadString("Other", "LoginExe").has_value()) << c.what;
        EXPECT_FALSE(hive.ReadString("K", "Lost").has_value()) << c.what;
        // Parsing and formatting saved text must give the same text again, or repeated saves would
        // slowly shift blank lines and kept lines.
        EXPECT_EQ(FormatHive(ParseHive(c.after)), c.after) << c.what;
    }
}

TEST_F(RegistryHiveTest, AFileThatIsNoHiveIsKeptAsideWithOneWarning) {
    // The explicit length carries the NUL into the string. The literal is split after \x7f because
    // the E of ELF is a hex digit and would be read as part of the escape.
    const std::string garbage = std::string(
        "\x7f"
        "ELF\x01\x02 binary\nmore\0junk\n",
        22);
    Put(garbage);
    RegistryHive hive(path_);
    std::vector<std::string> warnings;
    hive.OnWarning([&](const std::string& text) { warnings.push_back(text); });
    EXPECT_FALSE(hive.ReadString("K", "A").has_value());
    {
        // The read, the batch and the later write all meet the same path, yet only one copy and
        // one warning may result: once the batch has saved, the file is a proper hive.
        RegistryBatch batch(&hive);
        EXPECT_TRUE(hive.WriteString("K", "A", "1"));
    }
    ASSERT_TRUE(hive.WriteString("K", "B", "2"));
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
        if (entry.path().filename().string().starts_with("registry.reg.bad-")) {
            aside.push_back(entry.path());
        }
    }
    ASSERT_EQ(aside.size(), 1u);
    // Only the length is compared, as the fourteen characters after the dash are not known
    // beforehand.
    EXPECT_EQ(aside[0].filename().string().size(), std::string("registry.reg.bad-20261218205500").size());
    std::ifstream in(aside[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "The settings file " + path_ + " could not be read and was kept as " +
                               aside[0].string() + "; a new one is written");
    EXPECT_EQ(hive.ReadString("K", "A"), "1");
    EXPECT_EQ(hive.ReadString("K", "B"), "2");
}

// Killed saves leave their temporaries; the next save removes those, and only those.
TEST_F(RegistryHiveTest, StaleTemporariesAreRemovedAtTheNextSave) {
    RegistryHive hive(path_);
    ASSERT_TRUE(hive.WriteString("K", "A", "1"));
    const fs::path folder = fs::path(path_).parent_path();
    // A temporary is the hive's file name, a dot and six more characters. The first two names fit
    // and must go. The third fits too but will be locked, toolong1 has eight characters, the bad-
    // copy is longer still, and the last belongs to another hive.
    for (const char* name :
         {"registry.reg.a1B2c3", "registry.reg.zzzzzz", "registry.reg.held01",
          "registry.reg.bad-20260101000000", "registry.reg.toolong1", "other.reg.abcdef"}) {
        std::ofstream(folder / name) << "x";
    }
    // This name has the right form, but it is a link and not a regular file, so it stays.
    fs::create_symlink("/nonexistent", folder / "registry.reg.linkxx");
    // A save under way elsewhere holds its temporary locked.
    const int held = ::open((folder / "registry.reg.held01").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file description, so the hive's own attempt on this file is
    // refused even within one process. It must last until the write below is done.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_TRUE(hive.WriteString("K", "B", "2"));
    ::close(held);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"other.reg.abcdef", "registry.reg", "registry.reg.bad-20260101000000",
                                        "registry.reg.held01", "registry.reg.linkxx", "registry.reg.lock",
                                        "registry.reg.toolong1"}));
}

TEST_F(RegistryHiveTest, SettingsFoldersAreCreatedPrivate) {
    const std::string deep = folder_ + "/cfg/tamix-launcher/registry.reg";
    RegistryHive hive(deep);
    ASSERT_TRUE(hive.WriteString("K", "A", "1"));
    // Both new levels are checked, because creating the parents with default permissions would
    // leave the outer folder open to others.
    for (const std::string& dir : {folder_ + "/cfg", folder_ + "/cfg/tamix-launcher"}) {
        struct stat info {};
        ASSERT_EQ(::stat(dir.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
    }
}

// Another launcher's save, or an edit by hand, is seen at the next read.
TEST_F(RegistryHiveTest, AChangedFileIsReadAgain) {
    RegistryHive hive(path_), other(path_);
    ASSERT_TRUE(other.WriteString("K", "A", "1"));
    EXPECT_EQ(hive.ReadString("K", "A"), "1");
    ASSERT_TRUE(other.WriteString("K", "A", "2"));
    EXPECT_EQ(hive.ReadString("K", "A"), "2");
    // Put keeps the inode, so a hive that looked only for a replaced file would go on returning 2.
    Put("[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"3\"\n");  // rewritten in place, same size
    EXPECT_EQ(hive.ReadString("K", "A"), "3");
}

TEST(HiveTextTest, ParseSurvivesBrokenLines) {
    // The unclosed header and the line after it form one kept block. K follows with four entries:
    // a name without its closing quote, data without its closing quote, the good value d, and a
    // line with no name.
    const HiveText hive = ParseHive("[unclosed\n\"a\"=\"1\"\n[K]\n\"b\n\"c\"=\"open\n\"d\"=\"2\"\n=\"x\"\n");
    // These counts are fatal checks because the lines after them index into the lists.
    ASSERT_EQ(hive.Keys.size(), 2u);
    EXPECT_TRUE(hive.Keys[0].Kept);
    const auto& values = hive.Keys[1].Values;
    ASSERT_EQ(values.size(), 4u);
    EXPECT_TRUE(values[0].Kept);
    EXPECT_FALSE(values[1].IsString);  // "c"="open is kept as it stood
    EXPECT_EQ(values[2].Data, "2");
    EXPECT_TRUE(values[3].Kept);
    EXPECT_FALSE(hive.NotAHive);
    // Text without any key marks a file as no hive, but a file of blank lines counts as an empty
    // one and needs no copy set aside.
    EXPECT_TRUE(ParseHive("garbage\n; only\n").NotAHive);
    EXPECT_FALSE(ParseHive("\n \n").NotAHive);
}

}  // namespace
}  // namespace platform
