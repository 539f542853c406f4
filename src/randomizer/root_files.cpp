#include "randomizer/root_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/path_text.h"
#include "base/system_files.h"
#include "core/conf_imports.h"
#include "platform/system_names.h"

namespace tamix {

namespace {

namespace fs = std::filesystem;

// Whether path is below root (or root itself unless strictly), name by name, letter case aside where
// the system ignores it.
bool Within(const fs::path& root, const fs::path& path, bool strictly) {
    auto p = path.begin();
    for (const fs::path& part : root) {
        if (part.empty()) {
            continue;  // a trailing separator
        }
        if (p == path.end() || !platform::SameFileName(base::TextOf(part), base::TextOf(*p))) {
            return false;
        }
        ++p;
    }
    return !strictly || (p != path.end() && !p->empty());
}

}  // namespace

RootWrite CheckRootWrite(const std::string& serverRoot, const std::string& path) {
    RootWrite write;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(base::PathOf(serverRoot), error);
    if (error) {
        write.refusal = "the server root cannot be resolved: " + error.message();
        return write;
    }
    base::FileInfo info;
    const int status = base::PathInfo(path, base::Links::NotFollowed, info);
    if (status == ENOENT) {
        // A new file: its folder decides, the name itself is created there.
        const fs::path folder = fs::canonical(base::PathOf(path).parent_path(), error);
        if (error) {
            write.refusal = "its folder cannot be resolved: " + error.message();
        } else if (!Within(root, folder, false)) {
            write.refusal = "its folder lies outside the server root";
        } else {
            write.path = base::TextOf(folder / base::PathOf(path).filename());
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
    const fs::path target = fs::canonical(base::PathOf(path), error);
    if (error) {
        write.refusal =
            link ? "it is a symbolic link that leads nowhere" : "it cannot be resolved: " + error.message();
        return write;
    }
    if (!Within(root, target, true)) {
        write.refusal = link ? "it is a symbolic link that leads outside the server root"
                             : "it lies outside the server root";
        return write;
    }
    if (base::PathInfo(base::TextOf(target), base::Links::NotFollowed, info) != 0 ||
        info.Type != base::FileType::Regular) {
        write.refusal = link ? "it is a symbolic link to something that is not a regular file"
                             : "it is not a regular file";
        return write;
    }
    write.path = base::TextOf(target);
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
