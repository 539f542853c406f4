#include "platform/linux/registry_hive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <unordered_map>

#include "platform/regular_files.h"

#include "base/files.h"
#include "base/text.h"

namespace platform {

namespace {

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// The key is given without its root: "\Software\\App\" becomes "HKEY_LOCAL_MACHINE\Software\App",
// and an empty key means the root itself.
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
    // pos moves only when the closing quote is found. On failure out may hold part of the text, so
    // callers must not use it.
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

// The reverse of ReadQuoted: C:\a is written as "C:\\a". Line ends must be escaped because the
// hive is read line by line, and a raw one would split the value in two.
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
    // Text such as "abc" x starts with a quoted string but has more after it. It is no string, so
    // the half-read data is dropped and Raw alone carries the value.
    if (!value.IsString) {
        value.Data.clear();
    }
}

bool ParseValueLine(std::string_view line, HiveValue& value) {
    size_t pos = 0;
    // "@" is the key's default value, held under an empty name; FormatHive turns an empty name
    // back into "@".
    if (line.starts_with('@')) {
        value.Name.clear();
        pos = 1;
    } else if (!ReadQuoted(line, pos, value.Name)) {
        return false;
    }
    while (pos < line.size() && line[pos] == ' ') {
        ++pos;
    }
    // Returning false here leaves value half filled; ParseHive then throws it away and keeps the
    // line as it stood.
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
        // A kept key holds a raw header line in Path, not a key path, so it must not match. The
        // pointer returned is good until Keys next grows.
        if (!key.Kept && base::EqualsIgnoreCase(key.Path, fullPath)) {
            return &key;
        }
    }
    return nullptr;
}

const HiveKey* FindKey(const HiveText& hive, const std::string& fullPath) {
    // The cast is sound because the other overload changes nothing, and its result goes out as
    // const again.
    return FindKey(const_cast<HiveText&>(hive), fullPath);
}

// An exclusive lock on path + ".lock": its descriptor, or -1 when it could not be had within a few
// seconds, with the reason. Closing the descriptor releases it.
int LockHive(const std::string& hivePath, std::string& reason) {
    const std::string folder = std::filesystem::path(hivePath).parent_path().string();
    if (!folder.empty() && !MakePrivateFolders(folder)) {
        reason = "the folder " + folder + " cannot be made: " + std::strerror(errno);
        return -1;
    }
    // The lock sits on a file of its own because a save puts a new file in the hive's place; a
    // lock on the hive would stay with the replaced one. O_NOFOLLOW refuses a symbolic link at
    // that name.
    const int fd = ::open((hivePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    reason = "another launcher holds its lock";
    // 500 tries with 10 ms of sleep give about 5 seconds. Asking without blocking is what keeps
    // the wait bounded.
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
        // The caller's variable is reset so that a second call cannot close a descriptor number
        // that has been given out again.
        fd = -1;
    }
}

enum class HiveFile { Read, Missing, Unreadable };

HiveFile ReadHiveText(const std::string& path, std::string& text) {
    const base::FileResult read = base::ReadWholeFile(path, text);
    if (read) {
        return HiveFile::Read;
    }
    // Part of a failed read must not be parsed as if it were the whole hive. Missing and
    // Unreadable are kept apart because the first counts as an empty hive and the second stops
    // writes.
    text.clear();
    return read.Error == ENOENT ? HiveFile::Missing : HiveFile::Unreadable;
}

// Whether the hive changed: false when the value was stored already.
bool SetString(HiveText& hive, std::string_view key, std::string_view name, std::string_view data) {
    const std::string fullPath = FullKeyPath(key);
    HiveKey* target = FindKey(hive, fullPath);
    if (target == nullptr) {
        hive.Keys.push_back(HiveKey{fullPath, {}});
        // The pointer is taken after the push, as growing the list may move its elements.
        target = &hive.Keys.back();
    }
    HiveValue value;
    value.Name = std::string(name);
    value.IsString = true;
    // The stored string ends at its first NUL, as a registry string does.
    value.Data = std::string(data.substr(0, data.find('\0')));
    auto same = [&](const HiveValue& v) { return !v.Kept && base::EqualsIgnoreCase(v.Name, name); };
    auto found = std::find_if(target->Values.begin(), target->Values.end(), same);
    if (found != target->Values.end()) {
        // Names match without regard to case, but data must match exactly. A value of another type
        // is replaced even if its text looks alike.
        if (found->IsString && found->Data == value.Data) {
            return false;
        }
        value.Name = found->Name;  // keep the stored spelling
        *found = std::move(value);
    } else {
        target->Values.push_back(std::move(value));
    }
    return true;
}

// Returns whether something was removed, so that callers can leave the file alone otherwise. The
// key stays, even with no values left.
bool EraseValue(HiveText& hive, std::string_view key, std::string_view name) {
    HiveKey* target = FindKey(hive, FullKeyPath(key));
    if (target == nullptr) {
        return false;
    }
    const auto before = target->Values.size();
    std::erase_if(target->Values,
                  [&](const HiveValue& v) { return !v.Kept && base::EqualsIgnoreCase(v.Name, name); });
    return target->Values.size() != before;
}

std::optional<std::string> FindString(const HiveText& hive, std::string_view key, std::string_view name) {
    const HiveKey* found = FindKey(hive, FullKeyPath(key));
    if (found == nullptr) {
        return std::nullopt;
    }
    for (const HiveValue& value : found->Values) {
        if (!value.Kept && base::EqualsIgnoreCase(value.Name, name)) {
            // A value that is not a string, such as hex data, reads the same as a missing one.
            return value.IsString ? std::optional<std::string>(value.Data) : std::nullopt;
        }
    }
    return std::nullopt;
}

// A temporary of a save: the shared replace's ".<name>.tmp.<16 hex digits>", or the
// "<name>.XXXXXX" of mkstemp that earlier versions left.
bool IsTemporaryOf(std::string_view name, std::string_view file) {
    auto allOf = [](std::string_view text, auto accept) {
        return std::all_of(text.begin(), text.end(), accept);
    };
    auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    auto hex = [](char c) { return (c >= 'a' && c <= 'f') || (c >= '0' && c <= '9'); };
    if (name.size() == file.size() + 7 && name.starts_with(file) && name[file.size()] == '.') {
        return allOf(name.substr(file.size() + 1), alnum);
    }
    const std::string prefix = "." + std::string(file) + ".tmp.";
    return name.size() == prefix.size() + 16 && name.starts_with(prefix) &&
           allOf(name.substr(prefix.size()), hex);
}

// Removes the temporaries that killed saves left beside the hive. Called with the hive's lock held,
// so no save of a launcher that takes that lock is under way; a writer still holding its own lock on
// a temporary keeps it.
void RemoveStaleTemporaries(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string hive = file.filename().string();
    base::RemoveStaleTemporaries(file.parent_path().empty() ? "." : file.parent_path().string(),
                                 [&hive](std::string_view name) { return IsTemporaryOf(name, hive); });
}

// Settings are the user's own: a new hive is readable by its user only. Temporaries that killed
// saves left go first. The reason when it failed.
bool ReplaceFile(const std::string& path, std::string_view content, std::string& reason) {
    RemoveStaleTemporaries(path);
    const base::FileResult result = base::ReplaceFile(path, content, {.NewFileMode = 0600});
    if (!result) {
        reason = result.Reason();
    }
    return static_cast<bool>(result);
}

// Renames a damaged hive to "<path>.bad-<YYYYMMDDHHMMSS>" (with "-N" when that exists); the new name,
// empty when it could not be renamed.
std::string SetAside(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    // rename would silently replace an existing file, so a free name is looked for first. lstat
    // also sees a dangling link as taken. With all 100 names in use the result is empty, and Store
    // then refuses to write.
    for (int n = 0; n < 100; ++n) {
        std::string aside = path + ".bad-" + stamp;
        if (n > 0) {
            aside += "-" + std::to_string(n);
        }
        struct stat info {};
        if (::lstat(aside.c_str(), &info) == 0) {
            continue;
        }
        return ::rename(path.c_str(), aside.c_str()) == 0 ? aside : std::string();
    }
    return {};
}

}  // namespace

// Empty parts are dropped, so "\A\\B\" becomes "A\B"; the spelling is left alone, since comparing
// without case is done elsewhere.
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
        // With end at the text's size this makes start one more than the size, which ends the
        // loop.
        start = end + 1;
    }
    return out;
}

namespace {

// The lines of a text without their line ends (LF, CR LF, and stray CRs before the LF).
class LineReader {
  public:
    // The text is borrowed, and so are the lines handed out: it must outlive both.
    explicit LineReader(std::string_view text) : text_(text) {}
    bool Done() const { return pos_ >= text_.size(); }
    std::string_view Peek() const { return Cut(pos_).first; }
    std::string_view Next() {
        auto [line, next] = Cut(pos_);
        pos_ = next;
        return line;
    }

  private:
    std::pair<std::string_view, size_t> Cut(size_t from) const {
        size_t end = text_.find('\n', from);
        if (end == std::string_view::npos) {
            end = text_.size();
        }
        std::string_view line = text_.substr(from, end - from);
        while (line.ends_with('\r')) {  // CR LF files; a stray CR more is no content either
            line.remove_suffix(1);
        }
        // The next position is just past the LF, or size + 1 when the last line has none; Done()
        // holds for both ends. Ask Done() before Peek() or Next(), because substr throws for a
        // start beyond the size.
        return {line, end + 1};
    }
    std::string_view text_;
    size_t pos_ = 0;
};

// Both headers are accepted on reading, but FormatHive writes kHeader, so a REGEDIT4 file changes
// its header at its first save.
bool IsHeaderLine(std::string_view line) {
    return line == kHeader || line == "REGEDIT4";
}

bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// A key's values by lower-cased name, so that a key with many values is read in linear time too.
struct KeyIndex {
    // A position in Keys rather than a pointer, because it stays right when the list grows.
    size_t key = 0;
    std::unordered_map<std::string, size_t> values;
};

}  // namespace

HiveText ParseHive(std::string_view text) {
    HiveText hive;
    std::unordered_map<std::string, KeyIndex> keys;  // by lower-cased path
    HiveKey* current = nullptr;
    KeyIndex* currentIndex = nullptr;
    bool sawHeader = false, sawKey = false, sawText = false;
    LineReader reader(text);
    auto keep = [&](std::string_view line) {
        if (current != nullptr) {
            current->Values.push_back(HiveValue{{}, false, {}, std::string(line), true});
        } else {
            hive.Preamble.emplace_back(line);
        }
    };
    while (!reader.Done()) {
        const std::string_view line = reader.Next();
        if (IsBlank(line)) {
            continue;
        }
        if (!sawText && IsHeaderLine(line)) {
            sawHeader = sawText = true;
            continue;
        }
        sawText = true;
        if (line.starts_with('[')) {
            const size_t close = line.rfind(']');
            const std::string path =
                close == std::string_view::npos ? std::string() : NormalKeyPath(line.substr(1, close - 1));
            // A header without its "]", or "[-KEY]" (a deletion in a .reg file): nothing to read, all
            // kept as it stood.
            if (close == std::string_view::npos || line.starts_with("[-") || path.starts_with('-')) {
                hive.Keys.push_back(HiveKey{std::string(line), {}, true});
                current = &hive.Keys.back();
                currentIndex = nullptr;
                continue;
            }
            sawKey = true;
            auto [found, added] = keys.try_emplace(base::LowerCase(path));
            if (added) {
                found->second.key = hive.Keys.size();
                hive.Keys.push_back(HiveKey{path, {}, false});
            }
            current = &hive.Keys[found->second.key];
            currentIndex = &found->second;
            continue;
        }
        HiveValue value;
        if (currentIndex == nullptr || !ParseValueLine(line, value)) {
            keep(line);
            continue;
        }
        // Hex values go on over lines that end with a backslash, up to a blank line.
        while (!value.IsString && value.Raw.ends_with('\\') && !reader.Done() && !reader.Peek().empty()) {
            value.Raw += '\n';
            value.Raw.append(reader.Next());
        }
        // A continuation mark with nothing after it would swallow the next line once written back.
        if (!value.IsString && value.Raw.ends_with('\\')) {
            while (value.Raw.ends_with('\\') || value.Raw.ends_with('\n') || value.Raw.ends_with('\r')) {
                value.Raw.pop_back();
            }
            ClassifyValue(value);
        }
        auto [found, added] =
            currentIndex->values.try_emplace(base::LowerCase(value.Name), current->Values.size());
        if (added) {
            current->Values.push_back(std::move(value));
        } else {
            current->Values[found->second] = std::move(value);
        }
    }
    hive.NotAHive = sawText && !sawHeader && !sawKey;
    return hive;
}

// The result parses back to the same keys, values and kept lines. Blank lines are not remembered
// by ParseHive; they are laid out anew here.
std::string FormatHive(const HiveText& hive) {
    std::string out(kHeader);
    out += "\n\n";
    for (const std::string& line : hive.Preamble) {
        out += line;
        out += '\n';
    }
    if (!hive.Preamble.empty()) {
        out += '\n';
    }
    for (const HiveKey& key : hive.Keys) {
        if (key.Kept) {
            // Path is the whole header line here, with its own brackets if it had them.
            out += key.Path;
            out += '\n';
        } else {
            out += '[';
            out += key.Path;
            out += "]\n";
        }
        for (const HiveValue& value : key.Values) {
            if (value.Kept) {
                out += value.Raw;
            } else {
                out += value.Name.empty() ? std::string("@") : Quoted(value.Name);
                out += '=';
                // Raw may span lines, with its continuation marks still in it, and must go out
                // untouched.
                out += value.IsString ? Quoted(value.Data) : value.Raw;
            }
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

RegistryHive::RegistryHive(std::string path) : path_(std::move(path)) {}

std::string RegistryHive::DefaultPath() {
    // A variable that is set but empty counts as unset. With just HOME=/root the result is
    // "/root/.config/tamix-launcher/registry.reg"; with none of the three set, the path is
    // relative to the working directory.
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
        // Whatever the nesting, one EndBatch must now finish the batch. At a depth of 3 it would
        // only count down to 2, and the changes would be lost.
        batchDepth_ = 1;
        EndBatch();
    }
}

bool RegistryHive::Load(HiveText& hive, std::string& reason) {
    const HiveText* current = Current();
    // A copy, so that the caller can edit it while the cache goes on matching the file.
    hive = current != nullptr ? *current : HiveText{};
    if (current == nullptr) {
        reason = "it cannot be read: " + std::string(std::strerror(errno));
    }
    return current != nullptr;
}

// A missing file gives an empty hive, while null means the file is there but cannot be had. The
// pointer leads into the cache, so it must not be held across a later call, which may parse anew.
const HiveText* RegistryHive::Current() {
    static const HiveText kEmpty;
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
        cache_.valid = false;
        return errno == ENOENT ? &kEmpty : nullptr;
    }
    // A save renames a new file into place, so a changed hive has another inode or times.
    const bool same = cache_.valid && cache_.dev == info.st_dev && cache_.ino == info.st_ino &&
                      cache_.size == static_cast<unsigned long long>(info.st_size) &&
                      cache_.mtimeSec == info.st_mtim.tv_sec && cache_.mtimeNsec == info.st_mtim.tv_nsec &&
                      cache_.ctimeSec == info.st_ctim.tv_sec && cache_.ctimeNsec == info.st_ctim.tv_nsec;
    if (!same) {
        std::string text;
        // The file is read after the stat. If a save comes in between, the older stat is stored
        // with the newer text, and the next call sees a difference and reads again.
        const HiveFile file = ReadHiveText(path_, text);
        if (file == HiveFile::Unreadable) {
            cache_.valid = false;
            return nullptr;
        }
        cache_.hive = ParseHive(text);
        // A file that vanished after the stat parses as empty, but is not remembered, so the next
        // call looks again.
        cache_.valid = file == HiveFile::Read;
        cache_.dev = info.st_dev;
        cache_.ino = info.st_ino;
        cache_.size = static_cast<unsigned long long>(info.st_size);
        cache_.mtimeSec = info.st_mtim.tv_sec;
        cache_.mtimeNsec = info.st_mtim.tv_nsec;
        cache_.ctimeSec = info.st_ctim.tv_sec;
        cache_.ctimeNsec = info.st_ctim.tv_nsec;
    }
    return &cache_.hive;
}

bool RegistryHive::Store(const HiveText& hive, bool damaged, std::string& reason) {
    if (damaged) {
        // The old file must be out of the way before the new one takes its name, or its content
        // would be gone.
        const std::string aside = SetAside(path_);
        if (aside.empty()) {
            reason = "it could not be read, and could not be kept aside";
            return false;  // never write over a file that could not be kept
        }
        Warn("The settings file " + path_ + " could not be read and was kept as " + aside +
             "; a new one is written");
    }
    // Dropped before the replace, so the next read goes to the disk whether the save worked or
    // not.
    cache_.valid = false;
    return ReplaceFile(path_, FormatHive(hive), reason);
}

void RegistryHive::NotStored(const std::string& reason) {
    Fail("The settings could not be saved to " + path_ + ": " + reason);
}

std::optional<std::string> RegistryHive::ReadString(std::string_view key, std::string_view name) {
    // Within a batch a read sees the changes not yet saved. If the batch could not load the hive,
    // the file is tried again below.
    if (batchDepth_ > 0 && batchReadable_) {
        return FindString(batchHive_, key, name);
    }
    const HiveText* hive = Current();
    if (hive == nullptr) {
        return std::nullopt;
    }
    return FindString(*hive, key, name);
}

bool RegistryHive::WriteString(std::string_view key, std::string_view name, std::string_view data) {
    if (batchDepth_ > 0) {
        if (batchLockFd_ < 0 || !batchReadable_) {
            // The refusal is only noted here; EndBatch reports it once for the whole batch.
            batchRefused_ = true;
            return false;
        }
        // SetString stands before the ||, since the other order would skip it once the batch is
        // dirty. True means that the change is in the batch copy, not on disk.
        batchDirty_ = SetString(batchHive_, key, name, data) || batchDirty_;
        return true;
    }
    std::string reason;
    int lock = LockHive(path_, reason);
    HiveText hive;
    // Never replace a hive that could not be read; one that is no hive at all is set aside first.
    bool ok = lock >= 0 && Load(hive, reason);
    if (ok) {
        const bool damaged = hive.NotAHive;
        if (damaged) {
            // Text that is no hive is not carried over; the new file starts from an empty one.
            hive = HiveText{};
        }
        // A value that is stored already leaves the file alone (start-up sets many to what they are).
        ok = !SetString(hive, key, name, data) || Store(hive, damaged, reason);
    }
    Unlock(lock);
    if (!ok) {
        NotStored(reason);
    }
    return ok;
}

void RegistryHive::DeleteValue(std::string_view key, std::string_view name) {
    if (batchDepth_ > 0) {
        if (batchLockFd_ >= 0 && batchReadable_) {
            // The erase must run even when the batch is dirty already, so it comes first.
            batchDirty_ = EraseValue(batchHive_, key, name) || batchDirty_;
        }
        return;
    }
    std::string reason;
    int lock = LockHive(path_, reason);
    HiveText hive;
    // The order matters: the hive is loaded under the lock, so the copy written back is not older
    // than another launcher's save. Nothing is written when the value was not there.
    if (lock >= 0 && Load(hive, reason) && !hive.NotAHive && EraseValue(hive, key, name)) {
        Store(hive, false, reason);
    }
    Unlock(lock);
}

void RegistryHive::BeginBatch() {
    // An inner batch just counts; it shares the lock and the copy of the outermost one.
    if (batchDepth_++ > 0) {
        return;
    }
    batchReason_.clear();
    batchLockFd_ = LockHive(path_, batchReason_);
    std::string unreadable;
    // Loaded even without the lock, so that reads in the batch still work; writes are refused
    // then.
    batchReadable_ = Load(batchHive_, unreadable);
    // The lock's own reason is kept when locking failed, as that is what stops the writes.
    if (batchLockFd_ >= 0) {
        batchReason_ = unreadable;
    }
    batchRefused_ = false;
    // Remembered before the copy is emptied below, because EndBatch must still tell Store to set
    // the old file aside.
    batchDamaged_ = batchReadable_ && batchHive_.NotAHive;
    if (batchDamaged_) {
        batchHive_ = HiveText{};
    }
    batchDirty_ = false;
}

void RegistryHive::EndBatch() {
    // An EndBatch without a batch does nothing, and an inner one only lowers the depth: from 2 it
    // leaves 1 and saves nothing.
    if (batchDepth_ == 0 || --batchDepth_ > 0) {
        return;
    }
    std::string reason = batchReason_;
    // A batch that changed nothing leaves the file untouched.
    if (batchDirty_ && batchLockFd_ >= 0 && batchReadable_) {
        if (!Store(batchHive_, batchDamaged_, reason)) {
            NotStored(reason);
        }
    } else if (batchRefused_) {
        NotStored(reason);
    }
    // Released after the save; any earlier, another launcher could load the old file and write
    // over this one's changes.
    Unlock(batchLockFd_);
    batchHive_ = HiveText{};
    batchDirty_ = false;
    batchDamaged_ = false;
}

bool RegistryHive::KeepPrivate(std::string& reason) {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return true;  // a new hive is made owner-only
        }
        reason = std::strerror(errno);
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(path_.c_str(), info.st_mode & 07700) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace platform
