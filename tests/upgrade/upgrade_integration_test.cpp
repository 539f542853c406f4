// The upgrade over real files in a temporary root: copies, backups, modes, owners, times, failures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/read_file.h"
#include "support/temp_folder.h"
#include "upgrade_fakes.h"

namespace tamix::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr uid_t kOwner = 1234;
constexpr gid_t kGroup = 2345;

// A new build as the upgrade takes it: a script, which is a program on every system with "#!".
std::string Build(const std::string& what) {
    return "#!/bin/sh\n# " + what + "\n";
}

void Write(const fs::path& path, const std::string& content, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

struct stat Stat(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
    return st;
}

// A root with three old executables (mode 0750, owned by another user when we may give them away,
// modified in 2009) and three new builds elsewhere (mode 0644).
struct DiskScene {
    DiskScene() {
        base_ = fs::canonical(temp_.Path());
        root_ = base_ / "root";
        fs::create_directories(root_);
        fs::create_directories(base_ / "new");
        for (int i = 0; i < 3; ++i) {
            Write(Old(i), std::string("old ") + kServerExe[i], 0750);
            if (asRoot_) {
                EXPECT_EQ(::chown(Old(i).c_str(), kOwner, kGroup), 0);
            }
            const struct timespec times[2] = {{1230768000, 500}, {1230768000, 123456789}};  // 2009-01-01
            EXPECT_EQ(::utimensat(AT_FDCWD, Old(i).c_str(), times, 0), 0);
            Write(New(i), Build(std::string("new ") + kServerExe[i]), 0644);
        }
        h = std::make_unique<UpgradeHarness>(root_.string(), nullptr);
        for (int i = 0; i < 3; ++i) {
            h->nPath(i).Text(New(i).string());
        }
    }

    fs::path Old(int i) const { return root_ / kServerExe[i]; }
    fs::path New(int i) const { return base_ / "new" / kServerExe[i]; }
    fs::path Backup(int i) const {
        return root_ / "LBackup" / (std::string("201003031407_") + kServerExe[i]);
    }
    Lines Listing(const fs::path& folder) const {
        Lines names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    bool HasLine(const std::string& text) const {
        return std::find(h->log.Texts.begin(), h->log.Texts.end(), text) != h->log.Texts.end();
    }
    void ExpectOldExecutablesInPlace() const {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ReadAll(Old(i)), std::string("old ") + kServerExe[i]);
            EXPECT_EQ(Stat(Old(i)).st_mode & 07777, 0750u);
        }
    }

    const bool asRoot_ = ::geteuid() == 0;
    TempFolder temp_{"tamix-upg"};
    fs::path base_, root_;
    std::unique_ptr<UpgradeHarness> h;
};

// One scene per test; tables build one per case.
class UpgradeOnDisk : public ::testing::Test, public DiskScene {};

TEST_F(UpgradeOnDisk, FullUpgradeWithBackupWhileTheServersRun) {
    h->servers.Pids = {101, 102, 103};
    ASSERT_EQ(h->upgrade->RunUpgrade(0), 0);

    EXPECT_EQ(h->servers.Calls,
              (Lines{"stopping 1", "stop 0 (upgrade stopping)", "stop 1 (upgrade stopping)",
                     "stop 2 (upgrade stopping)", "stopping 0", "start 0", "start 1", "start 2"}));
    EXPECT_EQ(Listing(root_), (Lines{"LBackup", "char-server", "login-server", "map-server"}))
        << "no temporary file is left behind";
    EXPECT_EQ(Listing(root_ / "LBackup"),
              (Lines{"201003031407_char-server", "201003031407_login-server", "201003031407_map-server"}));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kServerExe[i]);
        const struct stat now = Stat(Old(i));
        EXPECT_EQ(ReadAll(Old(i)), Build(std::string("new ") + kServerExe[i]));
        EXPECT_TRUE(S_ISREG(now.st_mode));
        EXPECT_EQ(now.st_mode & 07777, 0750u) << "the replaced executable's mode is kept";
        if (asRoot_) {
            EXPECT_EQ(now.st_uid, kOwner);
            EXPECT_EQ(now.st_gid, kGroup);
        }
        const struct stat backup = Stat(Backup(i));
        EXPECT_EQ(ReadAll(Backup(i)), std::string("old ") + kServerExe[i]);
        EXPECT_EQ(backup.st_mode & 07777, 0750u);
        EXPECT_EQ(backup.st_mtim.tv_sec, 1230768000);
        EXPECT_EQ(backup.st_mtim.tv_nsec, 123456789);
    }
    EXPECT_EQ(h->settings.Value("LDATE"), LocalDateTimeText(Stat(New(0)).st_mtime));
    EXPECT_EQ(h->settings.Value("LASTUPDATE"), "2010-03-03 14:07:30");
    EXPECT_TRUE(HasLine("Creating LBackup folder (first time)"));

    h->log.Clear();
    h->servers.Calls.clear();
    EXPECT_EQ(h->upgrade->RunUpgrade(0), 1) << "the same FROM files a second time";
    EXPECT_TRUE(h->log.Texts.empty());
    EXPECT_TRUE(h->servers.Calls.empty());
}

TEST_F(UpgradeOnDisk, ASecondUpgradeInTheSameMinuteKeepsBothBackups) {
    ASSERT_EQ(h->upgrade->RunUpgrade(0), 0) << ::testing::PrintToString(h->log.Texts);
    // A rebuilt map server, upgraded again 48 seconds later.
    Write(New(2), Build("rebuilt map-server"), 0644);
    const struct timespec later[2] = {{1262304000, 0}, {1262304000, 0}};  // 2010-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, New(2).c_str(), later, 0), 0);
    h->clock.SetNow(2010, 3, 3, 14, 7, 48);
    h->chk_Opts(1).Value(0);
    ASSERT_EQ(h->upgrade->RunUpgrade(0), 0) << ::testing::PrintToString(h->log.Texts);

    EXPECT_EQ(Listing(root_ / "LBackup"),
              (Lines{"201003031407-2_char-server", "201003031407-2_login-server", "201003031407-2_map-server",
                     "201003031407_char-server", "201003031407_login-server", "201003031407_map-server"}));
    EXPECT_EQ(ReadAll(Backup(2)), "old map-server") << "the original executable is kept";
    EXPECT_EQ(ReadAll(root_ / "LBackup" / "201003031407-2_map-server"), Build("new map-server"));
    EXPECT_EQ(ReadAll(Old(2)), Build("rebuilt map-server"));
    EXPECT_TRUE(HasLine("Saving map-server as /LBackup/201003031407-2_map-server"));
}

TEST_F(UpgradeOnDisk, CopyAsNewNeverReplacesWhatIsThere) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a file", [](const fs::path& p) { Write(p, "kept", 0644); }},
        {"a link to nowhere", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
    };
    DiskUpgradeFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path to = base_ / c.what;
        c.make(to);
        bool taken = false;
        std::string error;
        EXPECT_FALSE(files.CopyAsNew(Old(0).string(), to.string(), taken, error));
        EXPECT_TRUE(taken) << error;
        if (fs::is_regular_file(to)) {
            EXPECT_EQ(ReadAll(to), "kept");
        }
    }
    bool taken = true;
    std::string error;
    EXPECT_TRUE(files.CopyAsNew(Old(0).string(), (base_ / "fresh").string(), taken, error)) << error;
    EXPECT_FALSE(taken);
    EXPECT_EQ(ReadAll(base_ / "fresh"), "old login-server");
}

// What cannot be used is found before anything is stopped: a refusal stops, starts and writes nothing.
TEST_F(UpgradeOnDisk, UnusableSourceOrBackupFolderIsRefusedBeforeAnyServerStops) {
    struct Case {
        const char* what;
        bool needsNonRoot;
        std::function<void(DiskScene&)> spoil;
        std::function<std::string(DiskScene&)> error;
    };
    const Case cases[] = {
        {"no read permission", true, [](auto& t) { ::chmod(t.New(0).c_str(), 0); },
         [](auto& t) { return "cannot read " + t.New(0).string() + ": Permission denied"; }},
        {"a pipe", false,
         [](auto& t) {
             fs::remove(t.New(0));
             ASSERT_EQ(::mkfifo(t.New(0).c_str(), 0644), 0);
         },
         [](auto& t) { return "cannot read " + t.New(0).string() + ": not a regular file"; }},
        {"a device", false, [](auto& t) { t.h->nPath(1).Text("/dev/zero"); },
         [](auto&) { return std::string("cannot read /dev/zero: not a regular file"); }},
        {"a file of zeros", false, [](auto& t) { Write(t.New(2), std::string(4096, '\0'), 0755); },
         [](auto& t) { return "cannot use " + t.New(2).string() + ": not an executable for this system"; }},
        {"an empty file", false, [](auto& t) { Write(t.New(2), "", 0755); },
         [](auto& t) { return "cannot use " + t.New(2).string() + ": not an executable for this system"; }},
        {"LBackup is a file", false, [](auto& t) { Write(t.root_ / "LBackup", "", 0644); },
         [](auto& t) { return "cannot back up into " + (t.root_ / "LBackup").string() + ": not a folder"; }},
        {"LBackup links out of the root", false,
         [](auto& t) {
             fs::create_directories(t.base_ / "elsewhere");
             fs::create_directory_symlink(t.base_ / "elsewhere", t.root_ / "LBackup");
         },
         [](auto& t) {
             return "cannot back up into " + (t.root_ / "LBackup").string() +
                    ": a link to a folder outside the server root";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && asRoot_) {
            continue;  // root reads anything
        }
        DiskScene t;
        t.h->servers.Pids = {101, 0, 103};
        c.spoil(t);
        const Lines before = t.Listing(t.root_);
        EXPECT_EQ(t.h->upgrade->RunUpgrade(0), kSourceUnusable);
        EXPECT_TRUE(t.HasLine("Update Error: " + c.error(t))) << ::testing::PrintToString(t.h->log.Texts);
        EXPECT_TRUE(t.h->servers.Calls.empty()) << ::testing::PrintToString(t.h->servers.Calls);
        t.ExpectOldExecutablesInPlace();
        EXPECT_EQ(t.Listing(t.root_), before);
        EXPECT_EQ(t.h->settings.Value("LDATE"), "<missing>");
        if (fs::exists(t.base_ / "elsewhere")) {
            EXPECT_TRUE(t.Listing(t.base_ / "elsewhere").empty());
        }
    }
}

TEST_F(UpgradeOnDisk, BackupFolderLinkedInsideTheRootIsUsed) {
    fs::create_directories(root_ / "kept");
    fs::create_directory_symlink(root_ / "kept", root_ / "LBackup");
    ASSERT_EQ(h->upgrade->RunUpgrade(0), 0) << ::testing::PrintToString(h->log.Texts);
    EXPECT_EQ(Listing(root_ / "kept"),
              (Lines{"201003031407_char-server", "201003031407_login-server", "201003031407_map-server"}));
}

TEST_F(UpgradeOnDisk, FailedBackupReplacesNoExecutable) {
    struct Case {
        const char* what;
        std::function<void(DiskScene&)> spoil;
        std::function<std::string(DiskScene&)> error;
    };
    const Case cases[] = {
        {"map executable missing", [](auto& t) { fs::remove(t.Old(2)); },
         [](auto& t) { return "cannot read " + t.Old(2).string() + ": No such file or directory"; }},
        {"no map executable selected", [](auto& t) { t.h->servers.Exes[2] = ""; },
         [](auto& t) { return "cannot read " + t.root_.string() + "/: not a regular file"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiskScene t;
        t.h->servers.Pids = {101, 102, 103};
        c.spoil(t);
        EXPECT_EQ(t.h->upgrade->RunUpgrade(0), 3);
        EXPECT_TRUE(t.HasLine("Upgrade Error: " + c.error(t))) << ::testing::PrintToString(t.h->log.Texts);
        for (int i = 0; i < 3; ++i) {
            if (fs::exists(t.Old(i))) {
                EXPECT_EQ(ReadAll(t.Old(i)), std::string("old ") + kServerExe[i]);
            }
        }
        EXPECT_EQ(t.h->servers.Calls.back(), "start 2");
        for (const std::string& line : t.h->log.Texts) {
            EXPECT_EQ(line.find("Upgrading"), std::string::npos) << line;
        }
    }
}

// An executable of the root that is a link to a file elsewhere (a shared build, or a planted link):
// the upgrade replaces the link in the root with the new file and never writes where it pointed.
TEST_F(UpgradeOnDisk, ALinkedExecutableIsReplacedInTheRootAndNothingOutsideIsWritten) {
    const fs::path outside = base_ / "shared" / "map-server";
    fs::create_directories(outside.parent_path());
    Write(outside, "shared map-server", 0755);
    fs::remove(Old(2));
    fs::create_symlink(outside, Old(2));
    ASSERT_EQ(h->upgrade->RunUpgrade(0), 0) << ::testing::PrintToString(h->log.Texts);
    EXPECT_FALSE(fs::is_symlink(Old(2)));
    EXPECT_EQ(ReadAll(Old(2)), Build("new map-server"));
    EXPECT_EQ(Stat(Old(2)).st_mode & 07777, 0755u) << "the mode of the executable it replaced";
    EXPECT_EQ(ReadAll(outside), "shared map-server");
    EXPECT_EQ(ReadAll(Backup(2)), "shared map-server") << "the backup holds what ran";
    EXPECT_EQ(Listing(outside.parent_path()), (Lines{"map-server"}));
}

TEST_F(UpgradeOnDisk, AtomicCopyLeavesTheTargetWhenItFails) {
    std::string error;
    // Over itself: a copy in place would have emptied it.
    ASSERT_TRUE(CopyFileAtomically(Old(0), Old(0), error)) << error;
    EXPECT_EQ(ReadAll(Old(0)), "old login-server");

    struct Case {
        const char* what;
        fs::path from, to;
        std::string error;
    };
    fs::create_directories(root_ / "folder");
    const Case cases[] = {
        {"source missing", root_ / "nothing", Old(1),
         "cannot read " + (root_ / "nothing").string() + ": No such file or directory"},
        {"target is a folder", New(1), root_ / "folder",
         "cannot replace " + (root_ / "folder").string() + ": Is a directory"},
        {"target folder missing", New(1), root_ / "gone" / "char-server",
         "cannot write " + (root_ / "gone" / "char-server").string() + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        error.clear();
        EXPECT_FALSE(CopyFileAtomically(c.from.string(), c.to.string(), error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ReadAll(Old(1)), "old char-server");
        EXPECT_EQ(Listing(root_), (Lines{"char-server", "folder", "login-server", "map-server"}));
    }
}

}  // namespace
}  // namespace tamix::testing
