// What base's file calls do on Windows where its behaviour is the system's: identity, sharing with a
// server that holds a file, reparse points, append-only handles, wide names.
#include <windows.h>
#include <winioctl.h>
#undef ReplaceFile

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/system_files.h"
#include "base/system_log.h"
#include "platform/win32/system/wide_text.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Win32FilesTest : public ::testing::Test {
  protected:
    std::string File(const std::string& name) const { return folder_ + "/" + name; }
    static std::string Read(const std::string& file) { return TempFolder::Read(file); }
    static void Write(const std::string& file, const std::string& text) { TempFolder::Write(file, text); }

    // The names in the folder: a temporary left behind shows here.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp_.Path())) {
            names.push_back(base::Narrow(entry.path().filename().wstring()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Another program's handle on the file, shared as it says.
    static HANDLE Hold(const std::string& file, DWORD access, DWORD share) {
        return ::CreateFileW(base::WidePath(file).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    TempFolder temp_{"win32-files-test"};
    const std::string folder_ = base::Narrow(temp_.Path().wstring());
};

TEST_F(Win32FilesTest, EveryNameOfAFileHasItsIdentityAndOtherFilesAnother) {
    Write(File("login_athena.conf"), "content");
    Write(File("other.conf"), "content");
    ASSERT_TRUE(::CreateHardLinkW(base::WidePath(File("hard.conf")).c_str(),
                                  base::WidePath(File("login_athena.conf")).c_str(), nullptr));
    auto identity = [&](const std::string& name) {
        base::FileInfo info;
        EXPECT_EQ(base::PathInfo(File(name), base::Links::NotFollowed, info), 0) << name;
        EXPECT_EQ(info.Type, base::FileType::Regular) << name;
        return info.Identity;
    };
    EXPECT_TRUE(identity("login_athena.conf").Known());
    EXPECT_EQ(identity("hard.conf"), identity("login_athena.conf"));
    EXPECT_NE(identity("other.conf"), identity("login_athena.conf"));

    int error = 0;
    const base::File opened = base::OpenFile(File("hard.conf"), {}, error);
    base::FileInfo info;
    ASSERT_EQ(base::OpenedInfo(opened, info), 0);
    EXPECT_EQ(info.Identity, identity("login_athena.conf"));
    EXPECT_EQ(info.Size, 7u);
    EXPECT_EQ(info.Mode, 0644u);
    EXPECT_GT(info.ModifiedSeconds, 1700000000);
}

// A server keeps its files open while it runs: the replace says so and leaves the file as it was.
TEST_F(Win32FilesTest, AFileAnotherProgramHoldsIsReportedNotReplaced) {
    const std::string file = File("map_athena.conf");
    Write(file, "old");
    for (const DWORD share : {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}, kShareAll}) {
        const HANDLE server = Hold(file, GENERIC_READ | GENERIC_WRITE, share);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        const base::FileResult result = base::ReplaceFile(file, "new");
        ::CloseHandle(server);
        EXPECT_EQ(result.Error, EBUSY) << "share " << share;
        EXPECT_EQ(result.Step, base::FileStep::Rename);
        EXPECT_EQ(Read(file), "old");
        EXPECT_EQ(Names(), std::vector<std::string>{"map_athena.conf"});
    }
    ASSERT_TRUE(base::ReplaceFile(file, "new"));
    EXPECT_EQ(Read(file), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"map_athena.conf"});
}

TEST_F(Win32FilesTest, AReadOnlyFileIsLeftAloneAndSaysSo) {
    const std::string file = File("char_athena.conf");
    Write(file, "old");
    ASSERT_TRUE(::SetFileAttributesW(base::WidePath(file).c_str(), FILE_ATTRIBUTE_READONLY));
    base::FileInfo info;
    ASSERT_EQ(base::PathInfo(file, base::Links::Follow, info), 0);
    EXPECT_EQ(info.Mode, 0444u);
    const base::FileResult result = base::ReplaceFile(file, "new");
    EXPECT_EQ(result.Error, EACCES);
    EXPECT_EQ(result.Step, base::FileStep::Rename);
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"char_athena.conf"});
    ::SetFileAttributesW(base::WidePath(file).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// What the launcher reads while a server writes it (its console log): opened, read and looked at
// without disturbing the writer, also when the writer shares nothing but reading and writing.
TEST_F(Win32FilesTest, AFileAServerWritesCanBeReadMeanwhile) {
    const std::string file = File("map-server.exe.console.log");
    Write(file, "first\n");
    const HANDLE server = Hold(file, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    int error = 0;
    base::File reader = base::OpenFile(file, {.FollowLinks = false, .RegularOnly = true}, error);
    ASSERT_TRUE(reader.IsOpen()) << error;
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(server, "second\n", 7, &written, nullptr));
    char buffer[64];
    const std::int64_t got = base::ReadAt(reader, 0, buffer, sizeof buffer, error);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), "first\nsecond\n");
    base::FileInfo info;
    EXPECT_EQ(base::PathInfo(file, base::Links::NotFollowed, info), 0);
    EXPECT_EQ(info.Size, 13u);
    ::CloseHandle(server);
    reader.Close();

    // One that shares nothing can still be looked at, though not opened.
    const HANDLE exclusive = Hold(file, GENERIC_READ, 0);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    EXPECT_EQ(base::PathInfo(file, base::Links::Follow, info), 0);
    EXPECT_EQ(info.Type, base::FileType::Regular);
    EXPECT_EQ(info.Size, 13u);
    EXPECT_FALSE(base::OpenFile(file, {}, error).IsOpen());
    EXPECT_EQ(error, EBUSY);
    ::CloseHandle(exclusive);
}

// The capture's rotation: an append handle is cut back, and the next write lands at the new end
// (no hole of zeros where the old content was).
TEST_F(Win32FilesTest, AnAppendHandleWritesAtTheEndAlsoAfterATruncate) {
    const std::string file = File("login-server.exe.console.log");
    int error = 0;
    const base::File log = base::OpenFile(file, {.Mode = base::OpenMode::Append}, error);
    ASSERT_TRUE(log.IsOpen()) << error;
    ASSERT_EQ(base::WriteAll(log, "0123456789"), 0);
    ASSERT_EQ(base::TruncateTo(log, 4), 0);
    ASSERT_EQ(base::WriteAll(log, "ab"), 0);
    EXPECT_EQ(Read(file), "0123ab");
    ASSERT_EQ(base::Truncate(log), 0);
    ASSERT_EQ(base::WriteAll(log, "c"), 0);
    EXPECT_EQ(Read(file), "c");

    const base::File again = base::OpenFile(file, {.Mode = base::OpenMode::Append}, error);
    ASSERT_EQ(base::WriteAll(again, "d"), 0);
    EXPECT_EQ(Read(file), "cd");
}

TEST_F(Win32FilesTest, AReadAtLeavesThePositionAndACopyGoesInChunks) {
    std::string content(200000, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>('a' + i % 26);
    }
    Write(File("source"), content);
    int error = 0;
    const base::File source = base::OpenFile(File("source"), {}, error);
    char buffer[4];
    ASSERT_EQ(base::ReadSome(source, buffer, 2, error), 2);
    ASSERT_EQ(base::ReadAt(source, 100, buffer, 4, error), 4);
    EXPECT_EQ(std::string(buffer, 4), content.substr(100, 4));
    ASSERT_EQ(base::ReadSome(source, buffer, 2, error), 2);
    EXPECT_EQ(std::string(buffer, 2), "cd");

    std::string temporary;
    base::File copy = base::CreateTemporaryBeside(File("copy"), 0644, temporary, error);
    ASSERT_TRUE(copy.IsOpen()) << error;
    EXPECT_EQ(base::CopyRange(source, 10, copy, 150000, error), 150000);
    EXPECT_EQ(base::CopyRange(source, 190000, copy, 50000, error), 10000) << "less at the source's end";
    ASSERT_EQ(base::ReadSome(source, buffer, 2, error), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef") << "the source's position is its own";
    ASSERT_EQ(copy.Close(), 0);
    EXPECT_EQ(Read(temporary), content.substr(10, 150000) + content.substr(190000));
}

// A writer's lock on its temporary keeps the stale-temporary cleaner away, and nothing else.
TEST_F(Win32FilesTest, ALockKeepsOutOtherLockersButNotReaders) {
    const std::string held = ".randomize.xml.tmp.0123456789abcdef";
    Write(File(held), "content");
    int error = 0;
    base::File writer = base::OpenFile(File(held), {}, error);
    const base::File second = base::OpenFile(File(held), {}, error);
    ASSERT_TRUE(base::TryLock(writer));
    EXPECT_FALSE(base::TryLock(second));
    char buffer[16];
    EXPECT_EQ(base::ReadSome(second, buffer, sizeof buffer, error), 7);
    EXPECT_EQ(base::RemoveStaleTemporaries(folder_), std::vector<std::string>{});
    ASSERT_EQ(writer.Close(), 0);
    EXPECT_TRUE(base::TryLock(second));
}

TEST_F(Win32FilesTest, ALeftoverTemporaryNobodyHoldsIsRemoved) {
    const std::string stale = ".battle_athena.conf.tmp.0123456789abcdef";
    Write(File(stale), "half");
    const HANDLE reader = Hold(File(stale), GENERIC_READ, kShareAll);
    EXPECT_EQ(base::RemoveStaleTemporaries(folder_), std::vector<std::string>{stale});
    ::CloseHandle(reader);
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(Win32FilesTest, NamesAreNeverReplacedUnasked) {
    Write(File("a"), "a");
    Write(File("b"), "b");
    int error = 0;
    EXPECT_FALSE(base::CreateNewFile(File("a"), 0644, error).IsOpen());
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(base::RenameFile(File("b"), File("a"), false), EEXIST);
    EXPECT_EQ(Read(File("a")), "a");
    EXPECT_EQ(base::MakeFolder(File("folder"), 0755), 0);
    EXPECT_EQ(base::MakeFolder(File("folder"), 0755), EEXIST);
    EXPECT_EQ(base::MakeFolder(File("missing/folder"), 0755), ENOENT);
    EXPECT_EQ(base::RemoveFile(File("folder")), EISDIR);
    EXPECT_EQ(base::RemoveFile(File("missing")), ENOENT);
    EXPECT_EQ(base::RenameFile(File("b"), File("a"), true), 0);
    EXPECT_EQ(Read(File("a")), "b");
    std::string target;
    EXPECT_EQ(base::ReadLink(File("a"), target), EINVAL) << "not a link";
}

// Devices answer to their names in every folder; a regular-only open takes none of them.
TEST_F(Win32FilesTest, ARegularOnlyOpenTakesNoDeviceAndNoFolder) {
    for (const std::string& path : {std::string("NUL"), File("NUL"), File("con"), folder_}) {
        int error = 0;
        const base::File file = base::OpenFile(path, {.RegularOnly = true}, error);
        EXPECT_FALSE(file.IsOpen()) << path;
        // The console cannot be opened at all without one.
        EXPECT_TRUE(error == base::kNotRegular || (path.ends_with("con") && error != 0))
            << path << ": " << error;
    }
    int error = 0;
    EXPECT_FALSE(base::OpenFile(folder_, {.Mode = base::OpenMode::Append}, error).IsOpen());
    EXPECT_EQ(error, EISDIR);
    std::string text;
    const base::FileResult folder = base::ReadWholeFile(folder_, text);
    EXPECT_EQ(folder.Error, EISDIR);
    EXPECT_EQ(folder.Step, base::FileStep::Read);
}

// UTF-8 inside, UTF-16 at the calls: a name outside the code page survives the replace, and a path
// past MAX_PATH works as well.
TEST_F(Win32FilesTest, WideAndLongNamesWork) {
    const std::string name = "caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.conf";
    ASSERT_TRUE(base::ReplaceFile(File(name), "wide"));
    EXPECT_TRUE(fs::exists(temp_.Path() / fs::path(L"caf\u00e9-\u65e5\u672c.conf")));
    EXPECT_EQ(Names(), std::vector<std::string>{name});
    std::string read;
    ASSERT_TRUE(base::ReadWholeFile(File(name), read));
    EXPECT_EQ(read, "wide");

    std::string deep = folder_;
    while (deep.size() < 300) {
        deep += "/" + std::string(40, 'd');
        ASSERT_EQ(base::MakeFolder(deep, 0755), 0) << deep.size();
    }
    const std::string file = deep + "/battle_athena.conf";
    ASSERT_TRUE(base::ReplaceFile(file, "deep"));
    ASSERT_TRUE(base::ReplaceFile(file, "deeper"));
    ASSERT_TRUE(base::ReadWholeFile(file, read));
    EXPECT_EQ(read, "deeper");
}

// A symbolic link (or a junction) is a name-surrogate reparse point: a link, never opened when
// links are not followed. Under Wine none can be made, so this runs on Windows only.
TEST_F(Win32FilesTest, AReparsePointLinkIsALinkAndNotFollowedWhenAsked) {
    Write(File("real.conf"), "real");
    const std::wstring link = base::WidePath(File("link.conf"));
    ::CreateSymbolicLinkW(link.c_str(), base::WidePath(File("real.conf")).c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    if (::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "this system made no symbolic link (Wine's CreateSymbolicLinkW does nothing)";
    }
    base::FileInfo info;
    ASSERT_EQ(base::PathInfo(File("link.conf"), base::Links::NotFollowed, info), 0);
    EXPECT_EQ(info.Type, base::FileType::Link);
    ASSERT_EQ(base::PathInfo(File("link.conf"), base::Links::Follow, info), 0);
    EXPECT_EQ(info.Type, base::FileType::Regular);
    int error = 0;
    EXPECT_FALSE(base::OpenFile(File("link.conf"), {.FollowLinks = false}, error).IsOpen());
    EXPECT_EQ(error, ELOOP);
    EXPECT_TRUE(base::OpenFile(File("link.conf"), {}, error).IsOpen());
    std::string target;
    ASSERT_EQ(base::ReadLink(File("link.conf"), target), 0);
    std::string expected = File("real.conf");
    std::replace(expected.begin(), expected.end(), '\\', '/');
    EXPECT_EQ(target, expected);

    // The replace goes to the file the link names, and the link stays.
    ASSERT_TRUE(base::ReplaceFile(File("link.conf"), "new"));
    EXPECT_EQ(Read(File("real.conf")), "new");
    ASSERT_EQ(base::PathInfo(File("link.conf"), base::Links::NotFollowed, info), 0);
    EXPECT_EQ(info.Type, base::FileType::Link);
}

// A junction: the folder link any user may make. Wine 8 makes none (FSCTL_SET_REPARSE_POINT is not
// supported there), so this runs on Windows only.
bool MakeJunction(const std::wstring& junction, const std::wstring& target) {
    if (!::CreateDirectoryW(junction.c_str(), nullptr)) {
        return false;
    }
    const HANDLE folder = ::CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::wstring substitute = L"\\??\\" + target;
    // Tag, data length, reserved; then the two names' offsets and lengths, then the names.
    const size_t names = (substitute.size() + 1 + 1) * sizeof(wchar_t);
    std::vector<char> data(8 + 8 + names, '\0');
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const WORD header[6] = {static_cast<WORD>(8 + names),
                            0,
                            0,
                            static_cast<WORD>(substitute.size() * sizeof(wchar_t)),
                            static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t)),
                            0};
    std::memcpy(data.data(), &tag, sizeof tag);
    std::memcpy(data.data() + 4, header, sizeof header);
    std::memcpy(data.data() + 16, substitute.c_str(), substitute.size() * sizeof(wchar_t));
    DWORD returned = 0;
    const BOOL made = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(),
                                        static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
    ::CloseHandle(folder);
    if (!made) {
        ::RemoveDirectoryW(junction.c_str());
    }
    return made;
}

TEST_F(Win32FilesTest, AJunctionIsALinkAndRemovingItLeavesItsFolder) {
    ASSERT_EQ(base::MakeFolder(File("real"), 0755), 0);
    Write(File("real/inside.conf"), "kept");
    if (!MakeJunction(base::WidePath(File("junction")), base::WidePath(File("real")))) {
        GTEST_SKIP() << "this system made no junction (Wine 8 cannot set reparse points)";
    }
    base::FileInfo info;
    ASSERT_EQ(base::PathInfo(File("junction"), base::Links::NotFollowed, info), 0);
    EXPECT_EQ(info.Type, base::FileType::Link);
    ASSERT_EQ(base::PathInfo(File("junction"), base::Links::Follow, info), 0);
    EXPECT_EQ(info.Type, base::FileType::Folder);
    int error = 0;
    // Only the last name is checked, as on Linux.
    EXPECT_TRUE(base::OpenFile(File("junction/inside.conf"), {.FollowLinks = false}, error).IsOpen());
    EXPECT_FALSE(base::OpenFile(File("junction"), {.FollowLinks = false}, error).IsOpen());
    EXPECT_EQ(error, ELOOP);
    std::string target;
    ASSERT_EQ(base::ReadLink(File("junction"), target), 0);
    std::string expected = File("real");
    std::replace(expected.begin(), expected.end(), '\\', '/');
    EXPECT_EQ(target, expected);
    EXPECT_EQ(base::RemoveFile(File("junction")), 0);
    EXPECT_EQ(Read(File("real/inside.conf")), "kept");
}

TEST(Win32SystemLog, ALineGoesToTheEventLogOrTheDebugger) {
    base::WriteSystemLog("tamix-launcher test line");
    SUCCEED();
}

}  // namespace
