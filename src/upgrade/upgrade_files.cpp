#include "upgrade/upgrade_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/files.h"
#include "base/local_time.h"
#include "base/path_text.h"
#include "base/system_files.h"
#include "base/text.h"

namespace tamix {

namespace {

std::string Reason(int err) {
    return std::strerror(err);
}

bool Fail(std::string& error, const char* what, const std::string& path, const std::string& reason) {
    error = std::string(what) + " " + path + ": " + reason;
    return false;
}

}  // namespace

std::string LocalDateTimeText(std::time_t when) {
    const base::LocalTime t = base::LocalTimeAt(std::int64_t{when});
    return base::DateTimeText(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
}

bool CopyFileAtomically(const std::string& from, const std::string& to, std::string& error, bool replace,
                        bool* existing) {
    if (existing != nullptr) {
        *existing = false;
    }
    // Regular only, opened without waiting: a pipe named as the source must not hang the launcher.
    int openError = 0;
    const base::File in = base::OpenFile(from, {.RegularOnly = true}, openError);
    if (!in.IsOpen()) {
        return Fail(error, "cannot read", from,
                    openError == base::kNotRegular ? "not a regular file" : Reason(openError));
    }
    base::FileInfo source;
    if (const int statError = base::OpenedInfo(in, source); statError != 0) {
        return Fail(error, "cannot read", from, Reason(statError));
    }
    // A link in the root is replaced by the new file itself: an upgrade never writes outside the root.
    base::ReplaceOptions options;
    options.NewFileMode = source.Mode;
    options.Source = &in;
    options.KeepSourceTimes = true;
    options.FollowLinks = false;
    options.RequireOwner = true;
    options.Overwrite = replace;
    const base::FileResult result = base::ReplaceFile(to, "", options);
    if (result) {
        return true;
    }
    // A folder at to is something there as well.
    if (!replace && existing != nullptr &&
        (result.Error == EEXIST || (result.Error == EISDIR && result.Step == base::FileStep::Open))) {
        *existing = true;
    }
    switch (result.Step) {
        case base::FileStep::Read:
            return Fail(error, "cannot read", from, result.Reason());
        case base::FileStep::Owner:
            return Fail(error, "cannot keep the owner of", to, result.Reason());
        case base::FileStep::Rename:
            return Fail(error, "cannot replace", to, result.Reason());
        case base::FileStep::Open:
            if (result.Error == EISDIR) {
                return Fail(error, "cannot replace", to, result.Reason());
            }
            [[fallthrough]];
        default:
            return Fail(error, "cannot write", to, result.Reason());
    }
}

bool DiskUpgradeFiles::FileExists(const std::string& path) {
    base::FileInfo info;
    return !path.empty() && base::PathInfo(path, base::Links::Follow, info) == 0 &&
           info.Type != base::FileType::Folder;
}

bool DiskUpgradeFiles::FolderExists(const std::string& path) {
    base::FileInfo info;
    return !path.empty() && base::PathInfo(path, base::Links::Follow, info) == 0 &&
           info.Type == base::FileType::Folder;
}

bool DiskUpgradeFiles::LastModified(const std::string& path, std::string& text, std::string& error) {
    base::FileInfo info;
    if (const int statError = base::PathInfo(path, base::Links::Follow, info); statError != 0) {
        return Fail(error, "cannot read the time of", path, Reason(statError));
    }
    text = LocalDateTimeText(std::time_t{info.ModifiedSeconds});
    return true;
}

bool DiskUpgradeFiles::CreateFolder(const std::string& path, std::string& error) {
    if (const int made = base::MakeFolder(path, 0777); made != 0) {
        return Fail(error, "cannot create folder", path, Reason(made));
    }
    return true;
}

bool DiskUpgradeFiles::SourceUsable(const std::string& path, std::string& error) {
    // Opened without waiting and only when regular: a pipe or a device is refused, never read.
    int openError = 0;
    const base::File in = base::OpenFile(path, {.RegularOnly = true}, openError);
    if (!in.IsOpen()) {
        return Fail(error, "cannot read", path,
                    openError == base::kNotRegular ? "not a regular file" : Reason(openError));
    }
    char head[base::kProgramHeaderSize] = {};
    std::size_t got = 0;
    while (got < sizeof head) {
        int readError = 0;
        const std::int64_t n = base::ReadSome(in, head + got, sizeof head - got, readError);
        if (n < 0) {
            return Fail(error, "cannot read", path, Reason(readError));
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (!base::IsProgramHeader(std::string_view(head, got))) {
        return Fail(error, "cannot use", path, "not an executable for this system");
    }
    return true;
}

bool DiskUpgradeFiles::BackupFolderUsable(const std::string& folder, const std::string& root,
                                          std::string& error) {
    base::FileInfo info;
    const int statError = base::PathInfo(folder, base::Links::NotFollowed, info);
    if (statError == ENOENT) {
        return true;  // made on the first backup
    }
    if (statError != 0) {
        return Fail(error, "cannot back up into", folder, Reason(statError));
    }
    if (info.Type == base::FileType::Folder) {
        return true;
    }
    if (info.Type != base::FileType::Link) {
        return Fail(error, "cannot back up into", folder, "not a folder");
    }
    namespace fs = std::filesystem;
    std::error_code failed;
    const fs::path target = fs::canonical(base::PathOf(folder), failed);
    if (failed || !fs::is_directory(target, failed)) {
        return Fail(error, "cannot back up into", folder, "a link that does not lead to a folder");
    }
    const fs::path inside = fs::canonical(base::PathOf(root), failed);
    if (failed) {
        return Fail(error, "cannot back up into", folder, failed.message());
    }
    const auto [end, rest] = std::mismatch(inside.begin(), inside.end(), target.begin(), target.end());
    if (end != inside.end()) {
        return Fail(error, "cannot back up into", folder, "a link to a folder outside the server root");
    }
    return true;
}

bool DiskUpgradeFiles::CopyReplacing(const std::string& from, const std::string& to, std::string& error) {
    return CopyFileAtomically(from, to, error);
}

bool DiskUpgradeFiles::CopyAsNew(const std::string& from, const std::string& to, bool& taken,
                                 std::string& error) {
    return CopyFileAtomically(from, to, error, false, &taken);
}

}  // namespace tamix
