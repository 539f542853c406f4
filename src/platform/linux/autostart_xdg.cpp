#include "platform/linux/autostart_xdg.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "base/files.h"
#include "base/product.h"
#include "base/text.h"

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

std::string DesktopExecValue(std::string_view command) {
    if (command.size() >= 2 && command.front() == '"' && command.back() == '"') {
        command = command.substr(1, command.size() - 2);
    }
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash; '%' is doubled as a field code.
    std::string quoted = "\"";
    for (char c : command) {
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
    return EscapeValue(quoted);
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

std::string XdgAutostart::EntryPath(std::string_view name) const {
    static const char* kHex = "0123456789ABCDEF";
    std::string file = "tamix-launcher";
    if (!name.empty()) {
        file += '-';
    }
    for (char raw : name) {
        const char c = base::LowerChar(raw);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (plain) {
            file += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            file += '_';
            file += kHex[byte >> 4];
            file += kHex[byte & 15];
        }
    }
    return folder_ + "/" + file + ".desktop";
}

bool XdgAutostart::Write(std::string_view name, std::string_view command) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + EscapeValue(name.empty() ? std::string_view(base::kProductName) : name) + "\n";
    entry += "Exec=" + DesktopExecValue(command) + "\n";
    entry += "X-GNOME-Autostart-enabled=true\n";
    return static_cast<bool>(base::ReplaceFile(EntryPath(name), entry));
}

void XdgAutostart::Delete(std::string_view name) {
    ::unlink(EntryPath(name).c_str());
}

}  // namespace platform
