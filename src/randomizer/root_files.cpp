#include "randomizer/root_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/system_files.h"
#include "core/conf_imports.h"

namespace tamix {

namespace {

namespace fs = std::filesystem;

bool Inside(const fs::path& root, const fs::path& path) {
    const std::string r = root.string();
    const std::string p = path.string();
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r.back() == '/' || p[r.size()] == '/');
}

}  // namespace

RootWrite CheckRootWrite(const std::string& serverRoot, const std::string& path) {
    RootWrite write;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(serverRoot, error);
    if (error) {
        write.refusal = "the server root cannot be resolved: " + error.message();
        return write;
    }
    base::FileInfo info;
    const int status = base::PathInfo(path, base::Links::NotFollowed, info);
    if (status == ENOENT) {
        // A new file: its folder decides, the name itself is created there.
        const fs::path folder = fs::canonical(fs::path(path).parent_path(), error);
        if (error) {
            write.refusal = "its folder cannot be resolved: " + error.message();
        } else if (folder != root && !Inside(root, folder)) {
            write.refusal = "its folder lies outside the server root";
        } else {
            write.path = (folder / fs::path(path).filename()).string();
        }
        return write;
    }
    if (status != 0) {
        write.refusal = std::strerror(status);
        return write;
    }
    const bool link = info.Type == base::FileType::Link;
    if (info.Type != base::FileType::Regular && !link) {
        write.refusal = "it is not a regular file";
        return write;
    }
    const fs::path target = fs::canonical(path, error);
    if (error) {
        write.refusal =
            link ? "it is a symbolic link that leads nowhere" : "it cannot be resolved: " + error.message();
        return write;
    }
    if (!Inside(root, target)) {
        write.refusal = link ? "it is a symbolic link that leads outside the server root"
                             : "it lies outside the server root";
        return write;
    }
    if (base::PathInfo(target.string(), base::Links::NotFollowed, info) != 0 ||
        info.Type != base::FileType::Regular) {
        write.refusal = link ? "it is a symbolic link to something that is not a regular file"
                             : "it is not a regular file";
        return write;
    }
    write.path = target.string();
    return write;
}

int ReadRootFile(const std::string& path, std::string& text) {
    int error = 0;
    const base::File file = base::OpenFile(path, {.RegularOnly = true}, error);
    if (!file.IsOpen()) {
        return error;
    }
    std::string content;
    char block[16384];
    for (;;) {
        const std::int64_t got = base::ReadSome(file, block, sizeof block, error);
        if (got < 0) {
            return error;
        }
        if (got == 0) {
            break;
        }
        content.append(block, static_cast<size_t>(got));
        if (content.size() > kConfFileLimit) {
            return EFBIG;
        }
    }
    text = std::move(content);
    return 0;
}

}  // namespace tamix
