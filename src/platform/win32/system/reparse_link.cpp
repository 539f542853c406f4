#include "platform/win32/system/reparse_link.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/win32/system/wide_text.h"

namespace base {

namespace {

// The start of a link's reparse data; a symbolic link's flags follow, then the names.
struct ReparseHeader {
    DWORD Tag;
    WORD DataLength;
    WORD Reserved;
    WORD SubstituteNameOffset;
    WORD SubstituteNameLength;
    WORD PrintNameOffset;
    WORD PrintNameLength;
};

}  // namespace

int ParseLinkReparseData(const char* data, std::size_t length, std::string& target) {
    ReparseHeader header{};
    if (length < sizeof header) {
        return EINVAL;
    }
    std::memcpy(&header, data, sizeof header);
    std::size_t names = sizeof header;
    if (header.Tag == IO_REPARSE_TAG_SYMLINK) {
        names += sizeof(ULONG);
    } else if (header.Tag != IO_REPARSE_TAG_MOUNT_POINT) {
        return EINVAL;
    }
    auto name = [&](WORD offset, WORD bytes, std::wstring& text) {
        if (names + offset + bytes > length || bytes % sizeof(wchar_t) != 0) {
            return false;
        }
        text.resize(bytes / sizeof(wchar_t));
        std::memcpy(text.data(), data + names + offset, bytes);
        return true;
    };
    std::wstring wide;
    if (!name(header.PrintNameOffset, header.PrintNameLength, wide)) {
        return EINVAL;
    }
    if (wide.empty()) {
        // No name for people: the system's own, less its "\??\" prefix.
        if (!name(header.SubstituteNameOffset, header.SubstituteNameLength, wide) || wide.empty()) {
            return EINVAL;
        }
        if (wide.starts_with(L"\\??\\UNC\\")) {
            wide.replace(0, 8, L"\\\\");
        } else if (wide.starts_with(L"\\??\\")) {
            wide.erase(0, 4);
        }
    }
    target = Narrow(wide);
    std::replace(target.begin(), target.end(), '\\', '/');
    return 0;
}

}  // namespace base
