#include "core/conf_imports.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>
#include <variant>

#include "base/path_text.h"
#include "base/text.h"
#include "platform/system_names.h"

namespace tamix {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::string JoinRoot(const std::string& root, const std::string& path) {
    if (root.empty() || base::PathOf(path).has_root_path()) {
        return platform::SystemSeparators(path);
    }
    return platform::JoinPath(root, path);
}

// A file of the chain: the system's identity where it has one, else the file's canonical path.
using FileKey = std::variant<base::FileIdentity, std::string>;

FileKey KeyOf(const base::FileIdentity& identity, const std::string& fullPath) {
    if (identity.Known()) {
        return identity;
    }
    // Without an identity (Windows' st_ino is 0 for every file) the canonical path tells files apart,
    // in letter case too where the system ignores it.
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(base::PathOf(fullPath), error);
    if (error) {
        canonical = std::filesystem::absolute(base::PathOf(fullPath), error).lexically_normal();
    }
    const std::string key = base::TextOf(canonical.make_preferred());
    return platform::kNamesIgnoreCase ? base::LowerCase(key) : key;
}

// Why a file was not read; an empty reason means it was.
struct Refusal {
    std::string reason;
    std::string detail;
};

Refusal SystemRefusal(int error) {
    return {error == ENOENT || error == ENOTDIR ? "missing" : "unreadable", std::strerror(error)};
}

Refusal NotRegular() {
    return {"not a regular file", "it is not a regular file"};
}

Refusal TooLarge() {
    return {"too large", "it is larger than " + std::to_string(kConfFileLimit >> 20) + " MiB"};
}

// Reads a regular file of at most kConfFileLimit bytes without ever blocking on it.
Refusal ReadBounded(const std::string& path, std::string& bytes, base::FileInfo& opened) {
    base::FileInfo info;
    // Nothing but a regular file is even opened: opening a device may do something by itself.
    if (const int error = base::PathInfo(path, base::Links::Follow, info); error != 0) {
        return SystemRefusal(error);
    }
    if (info.Type != base::FileType::Regular) {
        return NotRegular();
    }
    // Regular only: should a FIFO take the file's place meanwhile, opening it must not wait for a writer.
    int error = 0;
    const base::File file = base::OpenFile(path, {.RegularOnly = true}, error);
    if (!file.IsOpen()) {
        return error == base::kNotRegular ? NotRegular() : SystemRefusal(error);
    }
    if (const int statError = base::OpenedInfo(file, opened); statError != 0) {
        return SystemRefusal(statError);
    }
    if (opened.Size > kConfFileLimit) {
        return TooLarge();
    }
    std::string content;
    char block[16384];
    for (;;) {
        const std::int64_t got = base::ReadSome(file, block, sizeof block, error);
        if (got < 0) {
            return SystemRefusal(error);
        }
        if (got == 0) {
            break;
        }
        content.append(block, static_cast<size_t>(got));
        if (content.size() > kConfFileLimit) {  // it grew while we read
            return TooLarge();
        }
    }
    bytes = std::move(content);
    return {};
}

}  // namespace

bool IsConfComment(std::string_view content) {
    return content.size() >= 2 && content[0] == '/' && content[1] == '/';
}

std::optional<std::string> ImportPath(std::string_view content) {
    if (IsConfComment(content)) {
        return std::nullopt;
    }
    const size_t colon = content.find(':');
    if (colon == std::string_view::npos || !EqualsIgnoringCase(content.substr(0, colon), "import")) {
        return std::nullopt;
    }
    std::string_view rest = content.substr(colon + 1);
    while (!rest.empty() && IsBlank(rest.front())) {
        rest.remove_prefix(1);
    }
    size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end]) && rest[end] != '\r') {
        ++end;
    }
    if (end == 0) {
        return std::nullopt;
    }
    return std::string(rest.substr(0, end));
}

const ConfLine* ConfChain::Find(std::string_view key) const {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        std::string_view content = Content(*it);
        if (IsConfComment(content) || ImportPath(content)) {
            continue;
        }
        const size_t colon = content.find(':');
        if (colon == std::string_view::npos || !EqualsIgnoringCase(content.substr(0, colon), key)) {
            continue;
        }
        // The servers' "%[^:]: %[^\r\n]" needs something after the blanks that follow the colon.
        if (content.find_first_not_of(" \t\v\f\r", colon + 1) == std::string_view::npos) {
            continue;
        }
        return &*it;
    }
    return nullptr;
}

std::string_view ConfChain::ValueOf(const ConfLine& line) const {
    const std::string_view content = Content(line);
    const size_t colon = content.find(':');
    return colon == std::string_view::npos ? std::string_view() : content.substr(colon + 1);
}

std::optional<std::string> ConfChain::Lookup(std::string_view key) const {
    const ConfLine* line = Find(key);
    if (line == nullptr) {
        return std::nullopt;
    }
    return std::string(ValueOf(*line));
}

ConfChain ReadConfChain(const std::string& serverRoot, const std::string& relativePath,
                        const ConfFileIdentity& identityOf) {
    ConfChain chain;
    std::set<FileKey> seen;

    // Opens a file of the chain; its index, or nullopt when it is skipped.
    auto open = [&](const std::string& path) -> std::optional<size_t> {
        ConfFile file;
        file.path = path;
        file.fullPath = JoinRoot(serverRoot, path);
        base::FileInfo opened;
        Refusal refusal = ReadBounded(file.fullPath, file.bytes, opened);
        if (refusal.reason.empty() &&
            !seen.insert(KeyOf(identityOf ? identityOf(opened) : opened.Identity, file.fullPath)).second) {
            refusal.reason = "already read";
        }
        if (!refusal.reason.empty()) {
            chain.skipped.push_back({path, refusal.reason, refusal.detail});
            return std::nullopt;
        }
        chain.files.push_back(std::move(file));
        return chain.files.size() - 1;
    };

    struct Frame {
        size_t file;
        size_t position = 0;
        size_t lf = 0, crlf = 0;
    };
    // An explicit stack: a long chain of imports must not exhaust the call stack.
    std::vector<Frame> stack;
    if (auto first = open(relativePath)) {
        stack.push_back({*first});
    }
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const std::string& bytes = chain.files[frame.file].bytes;
        if (frame.position >= bytes.size()) {
            LineEnds& ends = chain.files[frame.file].lineEnds;
            ends = frame.crlf == 0 ? (frame.lf == 0 ? LineEnds::None : LineEnds::LF)
                                   : (frame.lf == 0 ? LineEnds::CRLF : LineEnds::Mixed);
            stack.pop_back();
            continue;
        }
        ConfLine line;
        line.file = frame.file;
        line.offset = frame.position;
        const size_t lf = bytes.find('\n', frame.position);
        if (lf == std::string::npos) {
            line.length = bytes.size() - frame.position;
            frame.position = bytes.size();
        } else {
            const bool cr = lf > frame.position && bytes[lf - 1] == '\r';
            line.length = lf - frame.position - (cr ? 1 : 0);
            line.endLength = cr ? 2 : 1;
            ++(cr ? frame.crlf : frame.lf);
            frame.position = lf + 1;
        }
        chain.lines.push_back(line);
        if (auto path = ImportPath(chain.Content(line))) {
            if (auto index = open(*path)) {
                stack.push_back({*index});  // frame is not used after this
            }
        }
    }
    return chain;
}

}  // namespace tamix
