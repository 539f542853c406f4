#include "platform/server_root.h"

#include <filesystem>

namespace platform {

namespace fs = std::filesystem;

void ServerRootMembership::Root(const std::string& serverRoot) {
    if (serverRoot == rootFor_ && !rootPath_.empty()) {
        return;
    }
    rootFor_ = serverRoot;
    std::error_code ec;
    fs::path root = fs::weakly_canonical(serverRoot, ec);
    if (ec) {
        root = fs::path(serverRoot).lexically_normal();
    }
    std::string text = root.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    rootPath_ = text;
}

std::string ServerRootMembership::Resolved(std::string_view exeName) const {
    if (rootPath_.empty() || exeName.empty() || exeName.find('/') != std::string_view::npos) {
        return {};
    }
    std::error_code ec;
    const fs::path target = fs::canonical(fs::path(rootPath_) / exeName, ec);
    return ec ? std::string() : target.string();
}

bool ServerRootMembership::HoldsResolved(const ProcessEntry& entry, const std::string& resolved) const {
    if (entry.ByThisLauncher) {
        return true;
    }
    if (rootPath_.empty()) {
        return false;
    }
    if (!entry.ExePath.empty()) {
        return fs::path(entry.ExePath).parent_path().string() == rootPath_ ||
               (!resolved.empty() && entry.ExePath == resolved);
    }
    if (!entry.OwnerIsLauncherUser || entry.WorkingDir.empty()) {
        return false;
    }
    std::error_code ec;
    const fs::path cwd = fs::weakly_canonical(entry.WorkingDir, ec);
    return !ec && cwd.string() == rootPath_;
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
        const std::string base = fs::path(w.resolved).filename().string();
        if (!w.resolved.empty() && !SameExeName(base, name)) {
            w.targetName = base;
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
                                  entry.ExePath == w.resolved;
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
