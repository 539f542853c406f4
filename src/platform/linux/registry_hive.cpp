#include "platform/linux/registry_hive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/files.h"
#include "base/text.h"

namespace platform {

namespace {

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

std::string FullKeyPath(std::string_view key) {
    const std::string normal = NormalKeyPath(key);
    return normal.empty() ? std::string(kRoot) : std::string(kRoot) + "\\" + normal;
}

// Reads a quoted .reg string starting at text[pos] == '"'. On success pos is just past the closing
// quote.
bool ReadQuoted(std::string_view text, size_t& pos, std::string& out) {
    if (pos >= text.size() || text[pos] != '"') {
        return false;
    }
    out.clear();
    for (size_t i = pos + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += c;
        }
    }
    return false;
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// A value is a string when its text is one quoted string and blanks.
void ClassifyValue(HiveValue& value) {
    size_t end = 0;
    value.IsString =
        ReadQuoted(value.Raw, end, value.Data) &&
        std::string_view(value.Raw).substr(end).find_first_not_of(" \t") == std::string_view::npos;
    if (!value.IsString) {
        value.Data.clear();
    }
}

bool ParseValueLine(std::string_view line, HiveValue& value) {
    size_t pos = 0;
    if (line.starts_with('@')) {
        value.Name.clear();
        pos = 1;
    } else if (!ReadQuoted(line, pos, value.Name)) {
        return false;
    }
    while (pos < line.size() && line[pos] == ' ') {
        ++pos;
    }
    if (pos >= line.size() || line[pos] != '=') {
        return false;
    }
    ++pos;
    while (pos < line.size() && line[pos] == ' ') {
        ++pos;
    }
    value.Raw = std::string(line.substr(pos));
    ClassifyValue(value);
    return true;
}

HiveKey* FindKey(HiveText& hive, const std::string& fullPath) {
    for (HiveKey& key : hive.Keys) {
        if (base::EqualsIgnoreCase(key.Path, fullPath)) {
            return &key;
        }
    }
    return nullptr;
}

// An exclusive lock on path + ".lock": its descriptor, or -1 when it could not be had within a few
// seconds. Closing the descriptor releases it.
int LockHive(const std::string& hivePath) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(hivePath).parent_path(), ignored);
    const int fd = ::open((hivePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return fd;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    return -1;
}

void Unlock(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The hive's text read into `hive`; a missing file is an empty hive. False when the file exists but
// cannot be read.
bool ReadHive(const std::string& path, HiveText& hive) {
    std::string text;
    const base::FileResult read = base::ReadWholeFile(path, text);
    if (read) {
        hive = ParseHive(text);
        return true;
    }
    hive = HiveText{};
    return read.Error == ENOENT;
}

bool SetString(HiveText& hive, std::string_view key, std::string_view name, std::string_view data) {
    const std::string fullPath = FullKeyPath(key);
    HiveKey* target = FindKey(hive, fullPath);
    if (target == nullptr) {
        hive.Keys.push_back(HiveKey{fullPath, {}});
        target = &hive.Keys.back();
    }
    HiveValue value;
    value.Name = std::string(name);
    value.IsString = true;
    // The stored string ends at its first NUL, as a registry string does.
    value.Data = std::string(data.substr(0, data.find('\0')));
    auto same = [&](const HiveValue& v) { return base::EqualsIgnoreCase(v.Name, name); };
    auto found = std::find_if(target->Values.begin(), target->Values.end(), same);
    if (found != target->Values.end()) {
        value.Name = found->Name;  // keep the stored spelling
        *found = std::move(value);
    } else {
        target->Values.push_back(std::move(value));
    }
    return true;
}

bool EraseValue(HiveText& hive, std::string_view key, std::string_view name) {
    HiveKey* target = FindKey(hive, FullKeyPath(key));
    if (target == nullptr) {
        return false;
    }
    const auto before = target->Values.size();
    std::erase_if(target->Values, [&](const HiveValue& v) { return base::EqualsIgnoreCase(v.Name, name); });
    return target->Values.size() != before;
}

std::optional<std::string> FindString(HiveText& hive, std::string_view key, std::string_view name) {
    const HiveKey* found = FindKey(hive, FullKeyPath(key));
    if (found == nullptr) {
        return std::nullopt;
    }
    for (const HiveValue& value : found->Values) {
        if (base::EqualsIgnoreCase(value.Name, name)) {
            return value.IsString ? std::optional<std::string>(value.Data) : std::nullopt;
        }
    }
    return std::nullopt;
}

// Settings are the user's own: a new hive is readable by its user only.
bool ReplaceFile(const std::string& path, std::string_view content) {
    return static_cast<bool>(base::ReplaceFile(path, content, {.NewFileMode = 0600}));
}

}  // namespace

std::string NormalKeyPath(std::string_view key) {
    std::string out;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string_view::npos) {
            end = key.size();
        }
        if (end > start) {
            if (!out.empty()) {
                out += '\\';
            }
            out.append(key.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

HiveText ParseHive(std::string_view text) {
    HiveText hive;
    HiveKey* current = nullptr;
    bool skipping = true;  // outside any key, or inside a "[-...]" deletion section
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (line.ends_with('\r')) {  // CR LF files; a stray CR more is no content either
            line.remove_suffix(1);
        }
        if (line.starts_with('[')) {
            const size_t close = line.rfind(']');
            const std::string path =
                close == std::string_view::npos ? std::string() : NormalKeyPath(line.substr(1, close - 1));
            // "[-KEY]" deletes a key in a .reg file; it holds nothing to read.
            if (close == std::string_view::npos || line.starts_with("[-") || path.starts_with('-')) {
                skipping = true;
                continue;
            }
            current = FindKey(hive, path);
            if (current == nullptr) {
                hive.Keys.push_back(HiveKey{path, {}});
                current = &hive.Keys.back();
            }
            skipping = false;
            continue;
        }
        if (skipping || current == nullptr) {
            continue;
        }
        HiveValue value;
        if (!ParseValueLine(line, value)) {
            continue;
        }
        // Hex values go on over lines that end with a backslash, up to a blank line.
        while (!value.IsString && value.Raw.ends_with('\\') && start < text.size()) {
            end = text.find('\n', start);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            std::string_view more = text.substr(start, end - start);
            while (more.ends_with('\r')) {
                more.remove_suffix(1);
            }
            if (more.empty()) {
                break;
            }
            start = end + 1;
            value.Raw += '\n';
            value.Raw.append(more);
        }
        // A continuation mark with nothing after it would swallow the next line once written back.
        if (!value.IsString && value.Raw.ends_with('\\')) {
            while (value.Raw.ends_with('\\') || value.Raw.ends_with('\n') || value.Raw.ends_with('\r')) {
                value.Raw.pop_back();
            }
            ClassifyValue(value);
        }
        auto same = [&](const HiveValue& v) { return base::EqualsIgnoreCase(v.Name, value.Name); };
        auto found = std::find_if(current->Values.begin(), current->Values.end(), same);
        if (found != current->Values.end()) {
            *found = std::move(value);
        } else {
            current->Values.push_back(std::move(value));
        }
    }
    return hive;
}

std::string FormatHive(const HiveText& hive) {
    std::string out(kHeader);
    out += "\n\n";
    for (const HiveKey& key : hive.Keys) {
        out += '[';
        out += key.Path;
        out += "]\n";
        for (const HiveValue& value : key.Values) {
            out += value.Name.empty() ? std::string("@") : Quoted(value.Name);
            out += '=';
            out += value.IsString ? Quoted(value.Data) : value.Raw;
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

RegistryHive::RegistryHive(std::string path) : path_(std::move(path)) {}

std::string RegistryHive::DefaultPath() {
    if (const char* explicitPath = std::getenv("TAMIX_REGISTRY"); explicitPath && *explicitPath) {
        return explicitPath;
    }
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        config = std::string(home) + "/.config";
    } else {
        config = ".config";
    }
    return config + "/tamix-launcher/registry.reg";
}

RegistryHive::~RegistryHive() {
    if (batchDepth_ > 0) {
        batchDepth_ = 1;
        EndBatch();
    }
}

std::optional<std::string> RegistryHive::ReadString(std::string_view key, std::string_view name) {
    if (batchDepth_ > 0 && batchReadable_) {
        return FindString(batchHive_, key, name);
    }
    HiveText hive;
    if (!ReadHive(path_, hive)) {
        return std::nullopt;
    }
    return FindString(hive, key, name);
}

bool RegistryHive::WriteString(std::string_view key, std::string_view name, std::string_view data) {
    if (batchDepth_ > 0) {
        if (batchLockFd_ < 0 || !batchReadable_) {
            return false;
        }
        batchDirty_ = SetString(batchHive_, key, name, data) || batchDirty_;
        return true;
    }
    int lock = LockHive(path_);
    HiveText hive;
    // Never replace a hive that could not be read.
    const bool ok = lock >= 0 && ReadHive(path_, hive) && SetString(hive, key, name, data) &&
                    ReplaceFile(path_, FormatHive(hive));
    Unlock(lock);
    return ok;
}

void RegistryHive::DeleteValue(std::string_view key, std::string_view name) {
    if (batchDepth_ > 0) {
        if (batchLockFd_ >= 0 && batchReadable_) {
            batchDirty_ = EraseValue(batchHive_, key, name) || batchDirty_;
        }
        return;
    }
    int lock = LockHive(path_);
    HiveText hive;
    if (lock >= 0 && ReadHive(path_, hive) && EraseValue(hive, key, name)) {
        ReplaceFile(path_, FormatHive(hive));
    }
    Unlock(lock);
}

void RegistryHive::BeginBatch() {
    if (batchDepth_++ > 0) {
        return;
    }
    batchLockFd_ = LockHive(path_);
    batchReadable_ = ReadHive(path_, batchHive_);
    batchDirty_ = false;
}

void RegistryHive::EndBatch() {
    if (batchDepth_ == 0 || --batchDepth_ > 0) {
        return;
    }
    if (batchDirty_ && batchLockFd_ >= 0 && batchReadable_) {
        ReplaceFile(path_, FormatHive(batchHive_));
    }
    Unlock(batchLockFd_);
    batchHive_ = HiveText{};
    batchDirty_ = false;
}

}  // namespace platform
