#include <windows.h>

#include <string>

#include "conf_file.h"

namespace standin {
namespace {

// The servers name their files in the ANSI code page; UTF-8 is taken when it is valid, else the bytes
// as that code page.
std::wstring WideName(const std::string& path) {
    for (const UINT page : {UINT{CP_UTF8}, UINT{CP_ACP}}) {
        const DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int size =
            ::MultiByteToWideChar(page, flags, path.data(), static_cast<int>(path.size()), nullptr, 0);
        if (size > 0) {
            std::wstring wide(static_cast<size_t>(size), L'\0');
            ::MultiByteToWideChar(page, flags, path.data(), static_cast<int>(path.size()), wide.data(), size);
            return wide;
        }
    }
    return {};
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, FileId& id) {
    const std::wstring name = WideName(path);
    if (name.empty()) {
        return std::nullopt;
    }
    const HANDLE file =
        ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(file);
        return std::nullopt;
    }
    id = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    std::string text;
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &n, nullptr) || n == 0 ||
            text.size() + n > kMaxConfFileBytes) {
            break;
        }
        text.append(buffer, n);
    }
    ::CloseHandle(file);
    return text;
}

}  // namespace standin
