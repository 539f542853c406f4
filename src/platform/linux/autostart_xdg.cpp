#include "platform/linux/autostart_xdg.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/product.h"
#include "base/text.h"
#include "platform/regular_files.h"

namespace platform {

namespace {

// Desktop entry string values: backslash, newline and the like are written as escapes.
std::string EscapeValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// The words of a Run-list command line: "PROGRAM" or "PROGRAM" --root "ROOT", as the settings write
// it. A path may hold any character, quotes too, so the words are cut only at that one separator.
std::vector<std::string> CommandWords(std::string_view command) {
    constexpr std::string_view kRoot = "\" --root \"";
    if (command.size() >= 2 && command.front() == '"' && command.back() == '"') {
        command = command.substr(1, command.size() - 2);
        if (const std::size_t at = command.find(kRoot); at != std::string_view::npos) {
            return {std::string(command.substr(0, at)), "--root",
                    std::string(command.substr(at + kRoot.size()))};
        }
    }
    return {std::string(command)};
}

// One argument of an Exec line. The program is always quoted; other words only when they need it.
std::string ExecArgument(std::string_view word, bool program) {
    if (!program && !word.empty() &&
        word.find_first_of(" \t\n\"'\\><~|&;$*?#()`%=") == std::string_view::npos) {
        return std::string(word);
    }
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash; '%' is doubled as a field code.
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::string DesktopExecValue(std::string_view command) {
    std::string exec;
    for (const std::string& word : CommandWords(command)) {
        exec += (exec.empty() ? "" : " ") + ExecArgument(word, exec.empty());
    }
    return EscapeValue(exec);
}

// Where the launcher starts: the root it is given, else the folder of its program.
std::string StartFolder(std::string_view command) {
    const std::vector<std::string> words = CommandWords(command);
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        if (words[i] == "--root") {
            return words[i + 1];
        }
    }
    if (words.empty()) {
        return {};
    }
    const std::size_t slash = words[0].rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? "/" : words[0].substr(0, slash);
}

XdgAutostart::XdgAutostart(std::string folder) : folder_(std::move(folder)) {}

std::string XdgAutostart::DefaultFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        return std::string(xdg) + "/autostart";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::string(home) + "/.config/autostart";
    }
    return ".config/autostart";
}

namespace {

// Only letters, digits, "-" and "." stay (letters in lower case); other bytes become "_XX".
std::string SafeFilePart(std::string_view text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string part;
    for (char raw : text) {
        const char c = base::LowerChar(raw);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (plain) {
            part += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            part += '_';
            part += kHex[byte >> 4];
            part += kHex[byte & 15];
        }
    }
    return part;
}

// The Exec= line of a small regular desktop entry, empty when there is none.
std::string ExecLineOf(const std::string& path) {
    FileOutcome outcome;
    const int fd = OpenForReading(path, outcome);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char buffer[4096];
    while (text.size() < 64 * 1024) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const auto at = text.find("\nExec=");
    if (at == std::string::npos) {
        return {};
    }
    const auto end = text.find('\n', at + 1);
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

}  // namespace

std::string XdgAutostart::EntryPath(std::string_view key) const {
    return folder_ + "/tamix-launcher." + SafeFilePart(key) + ".desktop";
}

std::string XdgAutostart::NamedEntryPath(std::string_view name) const {
    return folder_ + "/tamix-launcher" + (name.empty() ? "" : "-") + SafeFilePart(name) + ".desktop";
}

bool XdgAutostart::Write(std::string_view key, std::string_view name, std::string_view command) {
    MakePrivateFolders(folder_);
    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + EscapeValue(name.empty() ? std::string_view(base::kProductName) : name) + "\n";
    entry += "Exec=" + DesktopExecValue(command) + "\n";
    // The servers are found relative to the root; at logon the launcher would start in the home folder.
    if (const std::string folder = StartFolder(command); !folder.empty()) {
        entry += "Path=" + EscapeValue(folder) + "\n";
    }
    entry += "X-GNOME-Autostart-enabled=true\n";
    lastError_.clear();
    const std::string path = EntryPath(key);
    if (const base::FileResult written = base::ReplaceFile(path, entry); !written) {
        lastError_ = path + ": " + written.Reason();
        return false;
    }
    // Both would start the launcher at logon.
    Delete(std::string_view(), name, command);
    return true;
}

void XdgAutostart::Delete(std::string_view key, std::string_view name, std::string_view command) {
    if (!key.empty()) {
        ::unlink(EntryPath(key).c_str());
    }
    const std::string named = NamedEntryPath(name);
    if (ExecLineOf(named) == "Exec=" + DesktopExecValue(command)) {
        ::unlink(named.c_str());
    }
}

}  // namespace platform
