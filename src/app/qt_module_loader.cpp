#include "app/qt_module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/qt/module/qt_module.h"

namespace tamix {

namespace {

// Root's group, or the owner's own group (a user private group, as a umask of 002 gives every file
// its owner makes: named as the user and with nobody else in it).
bool TrustedGroup(gid_t gid, uid_t owner) {
    if (gid == 0) {
        return true;
    }
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    passwd user{};
    passwd* who = nullptr;
    std::vector<char> userBuffer(16384);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        ::getpwuid_r(owner, &user, userBuffer.data(), userBuffer.size(), &who) != 0 || who == nullptr) {
        return false;
    }
    const bool alone = found->gr_mem == nullptr || found->gr_mem[0] == nullptr ||
                       (std::string(found->gr_mem[0]) == who->pw_name && found->gr_mem[1] == nullptr);
    return who->pw_gid == gid && std::string(found->gr_name) == who->pw_name && alone;
}

std::string FolderName(const std::string& folder) {
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

std::vector<std::string> CandidatePaths(const std::string& executableFolder) {
    std::vector<std::string> paths{executableFolder + "/" + kQtModuleFileName};
    // An install under another prefix than the configured one: bin/ and its library folder beside it.
    if (FolderName(executableFolder) == TAMIX_INSTALL_BIN_FOLDER) {
        paths.push_back(executableFolder + "/" + TAMIX_QT_MODULE_FROM_BIN + "/" + kQtModuleFileName);
    }
    paths.push_back(std::string(TAMIX_QT_MODULE_FOLDER) + "/" + kQtModuleFileName);
    return paths;
}

void Say(const std::string& why) {
    std::fprintf(stderr, "tamix-launcher: %s; running in console mode\n", why.c_str());
}

// What the loader says, without the descriptor's name it gives for the module itself (the message
// names the module by its path already).
std::string LoaderError(const std::string& fdPath) {
    const char* raw = ::dlerror();
    std::string text = raw != nullptr ? raw : "unknown error";
    if (text.rfind(fdPath + ": ", 0) == 0) {
        text.erase(0, fdPath.size() + 2);
    }
    return text;
}

}  // namespace

std::optional<int> RunQtModule(int argc, char** argv, platform::Platform& platform,
                               const std::string& appFolder, const std::string& executableFolder) {
    std::string path;
    int fd = -1;
    // The module belongs to this executable, not to the root it watches.
    for (const std::string& candidate : CandidatePaths(executableFolder)) {
        fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) {
            path = candidate;
            break;
        }
    }
    if (path.empty()) {
        Say(std::string("the window module ") + kQtModuleFileName +
            " is neither beside the launcher nor in " TAMIX_QT_MODULE_FOLDER);
        return std::nullopt;
    }
    if (fd < 0) {
        Say("the window module " + path + " cannot be opened (" + std::strerror(errno) + ")");
        return std::nullopt;
    }
    // Code that another user could have put there is not run. The checks hold for the file that is
    // loaded: it is loaded through the descriptor they were made on.
    struct stat info {};
    std::string refused;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        refused = "is not a regular file";
    } else if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        refused = "belongs to another user";
    } else if ((info.st_mode & S_IWOTH) != 0) {
        refused = "is writable by every user";
    } else if ((info.st_mode & S_IWGRP) != 0 && !TrustedGroup(info.st_gid, info.st_uid)) {
        // Anyone of the group could change the code this launcher runs.
        refused = "is writable by its group";
    }
    if (!refused.empty()) {
        ::close(fd);
        Say("the window module " + path + " " + refused + ", so it is not loaded");
        return std::nullopt;
    }
    const std::string fdPath = "/proc/self/fd/" + std::to_string(fd);
    void* module = ::dlopen(fdPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    if (module == nullptr) {
        Say("the window module " + path + " cannot be loaded (" + LoaderError(fdPath) + ")");
        return std::nullopt;
    }
    // Left loaded even when refused: unloading Qt again is not safe.
    auto stamp = reinterpret_cast<QtModuleStampFunction>(::dlsym(module, kQtModuleStampSymbol));
    auto run = reinterpret_cast<QtModuleRunFunction>(::dlsym(module, kQtModuleRunSymbol));
    const std::string expected = QtModuleStamp();
    if (stamp == nullptr || run == nullptr) {
        Say("the window module " + path + " is not one of this launcher");
        return std::nullopt;
    }
    if (expected != stamp()) {
        Say("the window module " + path + " is of another build (" + stamp() + ", the launcher is " +
            expected + ")");
        return std::nullopt;
    }
    const QtModuleCall call{argc, argv, &platform, appFolder.c_str()};
    return run(&call);
}

}  // namespace tamix
