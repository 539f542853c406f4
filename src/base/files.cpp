#include "base/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/system_files.h"

namespace base {

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit on a path's links

FileResult Failed(FileStep step, int error) {
    return FileResult{error, step};
}

// This system's path separators: "/", and on Windows "\" as well.
constexpr char kSeparators[] = {'/', static_cast<char>(std::filesystem::path::preferred_separator), '\0'};
constexpr bool kDrivePaths = std::filesystem::path::preferred_separator == '\\';

size_t LastSeparator(const std::string& path) {
    return path.find_last_of(kSeparators);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    if (slash == std::string::npos) {
        return ".";
    }
    // The root keeps its separator: "/", "C:\".
    const bool root = slash == 0 || (kDrivePaths && slash == 2 && path[1] == ':');
    return path.substr(0, root ? slash + 1 : slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/...", and where paths have drives "\..." and "C:/..." too.
bool IsAbsolute(const std::string& path) {
    if (path.starts_with('/')) {
        return true;
    }
    if (!kDrivePaths) {
        return false;
    }
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
    return path.starts_with('\\') || drive;
}

bool IsLink(const std::string& path) {
    FileInfo info;
    return PathInfo(path, Links::NotFollowed, info) == 0 && info.Type == FileType::Link;
}

// The file a path names once its symbolic links are followed. A link that points nowhere still names
// the file to create, so the link survives the first write too.
FileResult FollowLinks(std::string& path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        if (!IsLink(path)) {
            return {};
        }
        std::string target;
        if (const int error = ReadLink(path, target); error != 0) {
            return Failed(FileStep::Open, error);
        }
        if (target.empty()) {
            return Failed(FileStep::Open, ENOENT);
        }
        path = IsAbsolute(target) ? target : FolderOf(path) + "/" + target;
    }
    return Failed(FileStep::Open, ELOOP);
}

// The temporary lies in the target's folder because a rename cannot cross file systems. Each
// thread has its own generator, so no lock is needed. For "a.conf" the name is ".a.conf.tmp."
// followed by 16 hex digits.
std::string TemporaryName(const std::string& folder, const std::string& name) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(generator()));
    return folder + "/." + name + ".tmp" + suffix;
}

// The content, or the source file's bytes from its offset on; the step that failed.
FileResult WriteContent(const File& file, std::string_view content, const File* source) {
    if (source == nullptr) {
        const int error = WriteAll(file, content);
        return error == 0 ? FileResult{} : Failed(FileStep::Write, error);
    }
    char buffer[1 << 16];
    for (;;) {
        int error = 0;
        const std::int64_t got = ReadSome(*source, buffer, sizeof buffer, error);
        if (got == 0) {
            return {};
        }
        if (got < 0) {
            return Failed(FileStep::Read, error);
        }
        const int written = WriteAll(file, std::string_view(buffer, static_cast<size_t>(got)));
        if (written != 0) {
            return Failed(FileStep::Write, written);
        }
    }
}

FileResult WriteInPlace(const std::string& path, std::string_view content, const File* source) {
    int error = 0;
    const File file = OpenFile(path, {.Mode = OpenMode::Write}, error);
    if (!file.IsOpen()) {
        return Failed(FileStep::Open, error);
    }
    return WriteContent(file, content, source);
}

}  // namespace

File CreateTemporaryBeside(const std::string& path, unsigned mode, std::string& temporary, int& error) {
    const std::string folder = FolderOf(path);
    const std::string name = NameOf(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(folder, name);
        File file = CreateNewFile(temporary, mode, error);
        if (file.IsOpen() || error != EEXIST) {
            return file;
        }
    }
    return File();
}

bool IsReplaceTemporary(std::string_view name) {
    constexpr std::string_view kMark = ".tmp.";
    constexpr size_t kHex = 16;
    if (name.size() < 1 + 1 + kMark.size() + kHex || name.front() != '.') {
        return false;
    }
    const std::string_view suffix = name.substr(name.size() - kHex);
    const bool hex = std::all_of(suffix.begin(), suffix.end(),
                                 [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    return hex && name.substr(name.size() - kHex - kMark.size(), kMark.size()) == kMark;
}

std::vector<std::string> RemoveStaleTemporaries(
    const std::string& folder, const std::function<bool(std::string_view name)>& isTemporary) {
    std::vector<std::string> removed;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code kind;
        if (!isTemporary(name) || !entry.is_regular_file(kind) || entry.is_symlink(kind)) {
            continue;
        }
        int openError = 0;
        const File file =
            OpenFile(entry.path().string(), {.FollowLinks = false, .RegularOnly = true}, openError);
        // Its writer still holds it: a write under way, not a leftover.
        if (!file.IsOpen() || !TryLock(file)) {
            continue;
        }
        if (RemoveFile(entry.path().string()) == 0) {
            removed.push_back(name);
        }
    }
    return removed;
}

std::string FileResult::Reason() const {
    return std::strerror(Error);
}

FileResult ReadWholeFile(const std::string& path, std::string& text) {
    int error = 0;
    const File file = OpenFile(path, {}, error);
    if (!file.IsOpen()) {
        return Failed(FileStep::Open, error);
    }
    std::string content;
    FileInfo info;
    if (OpenedInfo(file, info) == 0 && info.Type == FileType::Regular && info.Size > 0) {
        content.reserve(size_t{info.Size});
    }
    char chunk[65536];
    for (;;) {
        const std::int64_t got = ReadSome(file, chunk, sizeof chunk, error);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            return Failed(FileStep::Read, error);
        }
        content.append(chunk, static_cast<size_t>(got));
    }
    text = std::move(content);
    return {};
}

FileResult ReplaceFile(const std::string& path, std::string_view content, const ReplaceOptions& options) {
    if (path.empty()) {
        return Failed(FileStep::Open, ENOENT);
    }
    std::string target = path;
    const bool isLink = IsLink(path);
    if (options.FollowLinks || !isLink) {
        if (FileResult followed = FollowLinks(target); !followed) {
            return followed;
        }
    }
    bool hasOld = false;
    FileInfo old;
    if (PathInfo(target, Links::Follow, old) == 0) {
        if (old.Type == FileType::Folder && (options.FollowLinks || !isLink)) {
            return Failed(FileStep::Open, EISDIR);
        }
        if (!options.Overwrite) {
            return Failed(FileStep::Open, EEXIST);
        }
        if (isLink && !options.FollowLinks) {
            // The link's own place is replaced; what it pointed to only lends its mode and owner.
            hasOld = old.Type == FileType::Regular;
        } else if (old.Type != FileType::Regular) {
            return WriteInPlace(target, content, options.Source);
        } else {
            hasOld = true;
        }
    } else if (!options.Overwrite && isLink) {
        return Failed(FileStep::Open, EEXIST);
    }
    const std::string folder = FolderOf(target);
    const std::string name = NameOf(target);
    if (name.empty()) {
        return Failed(FileStep::Open, EISDIR);
    }

    std::string temporary;
    int created = 0;
    File file = CreateTemporaryBeside(target, options.NewFileMode, temporary, created);
    if (!file.IsOpen()) {
        return Failed(FileStep::Open, created);
    }
    // Held while the temporary exists, so a cleaner of stale temporaries leaves this one alone.
    TryLock(file);
    auto abandon = [&](FileStep step, int error) {
        file.Close();
        RemoveFile(temporary);
        return Failed(step, error);
    };
    if (hasOld) {
        // chown clears the set-id bits, so the mode comes after it; without the owner they are dropped.
        const int owner = SetOwner(file, old.Owner);
        if (owner != 0 && options.RequireOwner) {
            return abandon(FileStep::Owner, owner);
        }
        if (const int mode = SetMode(file, old.Mode & (owner == 0 ? 07777 : 0777)); mode != 0) {
            return abandon(FileStep::Write, mode);
        }
    }
    if (FileResult written = WriteContent(file, content, options.Source); !written) {
        return abandon(written.Step, written.Error);
    }
    if (options.Source != nullptr && options.KeepSourceTimes) {
        FileInfo source;
        if (const int error = OpenedInfo(*options.Source, source); error != 0) {
            return abandon(FileStep::Read, error);
        }
        if (const int error = CopyTimes(*options.Source, file); error != 0) {
            return abandon(FileStep::Write, error);
        }
    }
    if (const int error = FlushToDisk(file); error != 0) {
        return abandon(FileStep::Write, error);
    }
    if (const int error = file.Close(); error != 0) {
        return abandon(FileStep::Write, error);
    }
    if (const int error = RenameFile(temporary, target, options.Overwrite); error != 0) {
        return abandon(FileStep::Rename, error);
    }
    FlushFolder(folder);
    return {};
}

}  // namespace base
