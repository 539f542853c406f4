#include "platform/server_root.h"

#include <filesystem>

#include "base/path_text.h"
#include "platform/system_names.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// A path as the system spells it: its separators, no trailing one but at a root.
std::string PathText(fs::path path) {
    path.make_preferred();
    if (!path.has_filename() && path.has_relative_path()) {
        path = path.parent_path();
    }
    return base::TextOf(path);
}

}  // namespace

void ServerRootMembership::Root(const std::string& serverRoot) {
    if (serverRoot == rootFor_ && !rootPath_.empty()) {
        return;
    }
    rootFor_ = serverRoot;
    std::error_code ec;
    fs::path root = fs::weakly_canonical(base::PathOf(serverRoot), ec);
    if (ec) {
        root = base::PathOf(serverRoot).lexically_normal();
    }
    rootPath_ = PathText(root);
}

std::string ServerRootMembership::Resolved(std::string_view exeName) const {
    if (rootPath_.empty() || exeName.empty() || exeName.find('/') != std::string_view::npos ||
        exeName.find(kPathSeparator) != std::string_view::npos) {
        return {};
    }
    std::error_code ec;
    const fs::path target = fs::canonical(base::PathOf(rootPath_) / base::PathOf(exeName), ec);
    return ec ? std::string() : PathText(target);
}

bool ServerRootMembership::HoldsResolved(const ProcessEntry& entry, const std::string& resolved) const {
    if (entry.ByThisLauncher) {
        return true;
    }
    if (rootPath_.empty()) {
        return false;
    }
    if (!entry.ExePath.empty()) {
        return SameFileName(PathText(base::PathOf(entry.ExePath).parent_path()), rootPath_) ||
               (!resolved.empty() && SameFileName(PathText(base::PathOf(entry.ExePath)), resolved));
    }
    if (!entry.OwnerIsLauncherUser || entry.WorkingDir.empty()) {
        return false;
    }
    std::error_code ec;
    const fs::path cwd = fs::weakly_canonical(base::PathOf(entry.WorkingDir), ec);
    return !ec && SameFileName(PathText(cwd), rootPath_);
}

bool ServerRootMembership::Holds(const ProcessEntry& entry, std::string_view exeName) const {
    return HoldsResolved(entry, Resolved(exeName));
}

std::vector<ProcessEntry> ServerRootMembership::Find(Processes& processes,
                                                     std::span<const std::string_view> exeNames) const {
    struct Wanted {
        std::string_view name;
        std::string resolved;
        std::string targetName;  // the resolved file's name, when it differs
    };
    std::vector<Wanted> wanted;
    std::vector<std::string_view> lookFor;
    for (std::string_view name : exeNames) {
        Wanted w{name, Resolved(name), {}};
        const std::string targetName = base::TextOf(base::PathOf(w.resolved).filename());
        if (!w.resolved.empty() && !SameExeName(targetName, name)) {
            w.targetName = targetName;
        }
        wanted.push_back(std::move(w));
    }
    for (const Wanted& w : wanted) {
        lookFor.push_back(w.name);
        if (!w.targetName.empty()) {
            lookFor.push_back(w.targetName);
        }
    }
    std::vector<ProcessEntry> found;
    for (ProcessEntry& entry : processes.FindByNames(lookFor)) {
        for (const Wanted& w : wanted) {
            const bool byName = SameExeName(entry.ExeName, w.name);
            const bool byTarget = !w.targetName.empty() && SameExeName(entry.ExeName, w.targetName) &&
                                  SameFileName(PathText(base::PathOf(entry.ExePath)), w.resolved);
            if ((byName || byTarget) && HoldsResolved(entry, w.resolved)) {
                if (byTarget) {
                    entry.ExeName = std::string(w.name);
                }
                found.push_back(std::move(entry));
                break;
            }
        }
    }
    return found;
}

}  // namespace platform
