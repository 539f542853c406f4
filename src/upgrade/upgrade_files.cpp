#include "upgrade/upgrade_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/files.h"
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
    std::tm parts{};
    ::localtime_r(&when, &parts);
    return base::DateTimeText(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                              parts.tm_sec);
}

bool CopyFileAtomically(const std::string& from, const std::string& to, std::string& error) {
    // Not blocking: a pipe named as the source must not hang the launcher.
    base::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat source {};
    if (in.get() < 0 || ::fstat(in.get(), &source) != 0) {
        return Fail(error, "cannot read", from, Reason(errno));
    }
    if (!S_ISREG(source.st_mode)) {
        return Fail(error, "cannot read", from, "not a regular file");
    }
    if (::fcntl(in.get(), F_SETFL, 0) != 0) {
        return Fail(error, "cannot read", from, Reason(errno));
    }
    // A link in the root is replaced by the new file itself: an upgrade never writes outside the root.
    base::ReplaceOptions options;
    options.NewFileMode = source.st_mode & 07777;
    options.SourceFd = in.get();
    options.KeepSourceTimes = true;
    options.FollowLinks = false;
    options.RequireOwner = true;
    const base::FileResult result = base::ReplaceFile(to, "", options);
    if (result) {
        return true;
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
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DiskUpgradeFiles::FolderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DiskUpgradeFiles::LastModified(const std::string& path, std::string& text, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return Fail(error, "cannot read the time of", path, Reason(errno));
    }
    text = LocalDateTimeText(st.st_mtime);
    return true;
}

bool DiskUpgradeFiles::CreateFolder(const std::string& path, std::string& error) {
    if (::mkdir(path.c_str(), 0777) != 0) {
        return Fail(error, "cannot create folder", path, Reason(errno));
    }
    return true;
}

bool DiskUpgradeFiles::CopyReplacing(const std::string& from, const std::string& to, std::string& error) {
    return CopyFileAtomically(from, to, error);
}

}  // namespace tamix
