#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_files.h"

namespace tamix {

// A configuration file and the files its `import:` lines name, read the way the eAthena-family
// servers read them: each import at its place, paths relative to the server root, recursively.
// Every file is read once (a cycle is cut), missing files are skipped, CR LF and LF both end a line.

// A file larger than this is not read (it would not be a configuration file).
inline constexpr size_t kConfFileLimit = 16 * 1024 * 1024;

enum class LineEnds { None, LF, CRLF, Mixed };

struct ConfFile {
    std::string path;      // as named: the path given or the text of the import line
    std::string fullPath;  // the root joined with path (an absolute path stays as it is)
    std::string bytes;     // the whole file
    LineEnds lineEnds = LineEnds::None;
};

// One line of one file. content is bytes[offset, offset + length); the line end follows it.
struct ConfLine {
    size_t file = 0;
    size_t offset = 0;
    size_t length = 0;
    size_t endLength = 0;  // 0 (last line without end), 1 (LF) or 2 (CR LF)
};

struct SkippedConfFile {
    std::string path;
    std::string reason;  // "missing", "not a regular file", "too large", "unreadable", "already read"
    std::string detail;  // the system's reason in words, for a message ("Permission denied")
};

struct ConfChain {
    std::vector<ConfFile> files;  // in the order opened; files[0] is the first one when it was read
    std::vector<ConfLine> lines;  // every line, in the order the server reads them: an import line
                                  // is followed by the lines of the file it names
    std::vector<SkippedConfFile> skipped;

    bool FirstRead() const { return !files.empty(); }
    std::string_view Content(const ConfLine& line) const {
        return std::string_view(files[line.file].bytes).substr(line.offset, line.length);
    }
    // The last setting line named key (compared ignoring ASCII case, as the servers do), or nullptr.
    // A line whose value is only blanks sets nothing, as for the servers. A later line overrides.
    const ConfLine* Find(std::string_view key) const;
    // The value of Find(key): the text after its first ":" exactly as written, blanks included
    // (callers trim as their key needs; start-up shows some values as read).
    std::optional<std::string> Lookup(std::string_view key) const;
    // A setting line's value: the text after its first ":".
    std::string_view ValueOf(const ConfLine& line) const;
    // The path of the file a line came from, as named (the first file's path or an import's text).
    const std::string& PathOf(const ConfLine& line) const { return files[line.file].path; }
};

// A line the servers skip: it begins with "//".
bool IsConfComment(std::string_view content);
// For an `import:` line, the path it names (the first word after the colon); nullopt otherwise.
std::optional<std::string> ImportPath(std::string_view content);

// Which file an opened one is, for "every file read once": by default what the system says. Where it
// gives no file index (0 for every file), the canonical path stands in, so that a chain is not cut
// at its first file.
using ConfFileIdentity = std::function<base::FileIdentity(const base::FileInfo& opened)>;

// serverRoot with or without its trailing "/"; relativePath like "conf/battle_athena.conf".
ConfChain ReadConfChain(const std::string& serverRoot, const std::string& relativePath,
                        const ConfFileIdentity& identityOf = {});

}  // namespace tamix
