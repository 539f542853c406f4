#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/system_files.h"
#include "docstore/docstore.h"
#include "randomizer/randomizer.h"
#include "randomizer/root_files.h"

namespace tamix {

namespace {

constexpr int kWarning = 1;
constexpr int kError = 2;

bool IsBlankText(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The file of an empty node: one empty element (after an optional declaration), which the strict
// reading calls truncated since no tag follows it.
bool IsEmptyElementForm(std::string_view text) {
    auto trim = [&text] {
        while (!text.empty() && IsBlankText(text.front())) {
            text.remove_prefix(1);
        }
        while (!text.empty() && IsBlankText(text.back())) {
            text.remove_suffix(1);
        }
    };
    trim();
    if (text.starts_with("<?")) {
        const size_t end = text.find("?>");
        if (end == std::string_view::npos) {
            return false;
        }
        text.remove_prefix(end + 2);
        trim();
    }
    return text.starts_with('<') && text.ends_with("/>") && text.find('<', 1) == std::string_view::npos;
}

}  // namespace

Randomizer::XmlRead Randomizer::ReadRootXml(const std::string& path, docstore::Document& node) {
    // What may not be written is not read either: a link that leads out, a FIFO, a device.
    const RootWrite target = CheckRootWrite(links_.appFolder, path);
    std::string text;
    const int error = target.refusal.empty() ? ReadRootFile(target.path, text) : base::kNotRegular;
    if (error == ENOENT || error == ENOTDIR) {
        return XmlRead::Missing;
    }
    if (error == base::kNotRegular) {
        links_.log.AddLogEntry("Randomizer Warning: " + path + " was not read: " +
                                   (target.refusal.empty() ? "it is not a regular file" : target.refusal),
                               kWarning);
        return XmlRead::NotRead;
    }
    if (error != 0) {
        return XmlRead::NotRead;
    }
    docstore::Document strict;
    strict.StopOnLoadError(true);
    const bool whole = strict.XMLImport(text) || IsEmptyElementForm(text);
    node.XMLImport(text);
    return whole ? XmlRead::Read : XmlRead::Damaged;
}

void Randomizer::SetAside(const std::string& path, const std::string& why, size_t itemsRead) {
    const platform::LocalTime now = links_.clock.Now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.Year, now.Month, now.Day, now.Hour,
                  now.Minute, now.Second);
    std::string aside;
    int error = EEXIST;
    for (int n = 0; n < 100 && error == EEXIST; ++n) {
        aside = path + ".bad-" + stamp + (n > 0 ? "-" + std::to_string(n) : std::string());
        error = base::RenameFile(path, aside, false);
    }
    const std::string read = std::to_string(itemsRead) + " item(s) were read from it";
    if (error != 0) {
        unwritable_.insert(path);
        links_.log.AddLogEntry("Randomizer Warning: " + path + " " + why + "; " + read +
                                   "; it could not be set aside (" + base::ErrorText(error) +
                                   "), so it is never replaced",
                               kWarning);
        return;
    }
    links_.log.AddLogEntry(
        "Randomizer Warning: " + path + " " + why + "; " + read + "; the file was set aside as " + aside,
        kWarning);
}

bool Randomizer::WriteRootXml(docstore::Document& node, const std::string& path) {
    saveRefusal_.clear();
    RootWrite target;
    if (unwritable_.contains(path)) {
        target.refusal = "the damaged file could not be set aside";
    } else {
        target = CheckRootWrite(links_.appFolder, path);
    }
    if (!target.refusal.empty()) {
        saveRefusal_ = "can't write " + path + ": " + target.refusal;
        links_.log.AddLogEntry("Randomizer Error: " + saveRefusal_ + "; it is not written", kError);
        return false;
    }
    node.XMLExportFile(target.path);  // a failed write is the store's event-log line, as always
    return true;
}

std::string Randomizer::Saved(std::string answer) const {
    return saveRefusal_.empty() ? answer : answer + "; not saved: " + saveRefusal_;
}

}  // namespace tamix
