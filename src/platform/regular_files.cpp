#include "platform/regular_files.h"

#include <cerrno>
#include <cstring>

#include "base/system_files.h"

namespace platform {
namespace {

base::File OpenRegular(const std::string& path, base::OpenMode mode, FileOutcome& outcome) {
    outcome = FileOutcome{};
    int error = 0;
    base::File file = base::OpenFile(path, {.Mode = mode, .FollowLinks = false, .RegularOnly = true}, error);
    if (!file.IsOpen()) {
        // A link at the path is refused as ELOOP; a FIFO without a reader as ENXIO.
        if (error == ELOOP || error == ENXIO || error == base::kNotRegular) {
            outcome.Refused = true;
            outcome.Reason = error == ELOOP ? "it is a symbolic link" : "it is not a regular file";
        } else {
            outcome.Reason = base::ErrorText(error);
        }
        return file;
    }
    outcome.Ok = true;
    return file;
}

}  // namespace

int OpenForAppend(const std::string& path, FileOutcome& outcome) {
    return static_cast<int>(OpenRegular(path, base::OpenMode::Append, outcome).Release());
}

int OpenForReading(const std::string& path, FileOutcome& outcome) {
    return static_cast<int>(OpenRegular(path, base::OpenMode::Read, outcome).Release());
}

FileOutcome AppendToFile(const std::string& path, std::string_view data) {
    FileOutcome outcome;
    base::File file = OpenRegular(path, base::OpenMode::Append, outcome);
    if (!file.IsOpen()) {
        return outcome;
    }
    // What a failed write left of data (a full disk takes part of it) is cut off again, so the file
    // never ends in a torn piece.
    base::FileInfo before;
    const bool sized = base::OpenedInfo(file, before) == 0;
    if (const int error = base::WriteAll(file, data); error != 0) {
        outcome.Ok = false;
        outcome.Reason = base::ErrorText(error);
        if (sized) {
            base::TruncateTo(file, before.Size);
        }
    }
    if (const int error = file.Close(); error != 0 && outcome.Ok) {
        outcome.Ok = false;
        outcome.Reason = base::ErrorText(error);
    }
    return outcome;
}

bool IsRegularFile(const std::string& path) {
    base::FileInfo info;
    return base::PathInfo(path, base::Links::NotFollowed, info) == 0 && info.Type == base::FileType::Regular;
}

unsigned UserFileMode() {
    return base::DefaultFileMode();
}

bool MakePrivateFolders(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    std::string path;
    size_t start = 0;
    while (start <= folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos) {
            end = folder.size();
        }
        path = folder.substr(0, end);
        if (!path.empty() && end > start) {
            if (const int error = base::MakeFolder(path, 0700); error != 0 && error != EEXIST) {
                errno = error;  // the reason a caller reports
                return false;
            }
        }
        start = end + 1;
    }
    base::FileInfo info;
    if (const int error = base::PathInfo(folder, base::Links::Follow, info); error != 0) {
        errno = error;
        return false;
    }
    if (info.Type != base::FileType::Folder) {
        errno = ENOTDIR;  // the reason a caller reports
        return false;
    }
    return true;
}

}  // namespace platform
