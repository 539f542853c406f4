#include "platform/win32/capture_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/console_capture.h"
#include "platform/win32/system/wide_text.h"

namespace platform::win32 {
namespace {

// base's temporaries beside a file find its folder at the last "/"; Windows takes "/" as "\".
std::string SlashPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

bool RotateIfFull(const std::string& captureFile, uint64_t limit, uint64_t keepAtMost) {
    return RotateCaptureIfFull(SlashPath(captureFile), limit, keepAtMost);
}

std::string LocalTimeText() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    return text;
}

std::optional<uint64_t> FileSize(const std::string& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(base::WidePath(file).c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

CaptureOpen OpenCaptureForAppend(const std::string& captureFile) {
    CaptureOpen open;
    open.file = INVALID_HANDLE_VALUE;
    const std::wstring name = base::WidePath(captureFile);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        open.refused = true;
        open.reason = "it is not a regular file";
        return open;
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    // Appending only: every write lands at the end, also after the rotation has cut the file.
    const HANDLE file =
        ::CreateFileW(name.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        open.reason = base::SystemErrorText(::GetLastError());
        return open;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        ::CloseHandle(file);
        open.refused = true;
        open.reason = "it is not a regular file";
        return open;
    }
    open.file = file;
    return open;
}

bool EndsWithLineEnd(const std::string& captureFile) {
    const HANDLE file =
        ::CreateFileW(base::WidePath(captureFile).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return true;
    }
    LARGE_INTEGER size{};
    char last = '\n';
    DWORD got = 0;
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        OVERLAPPED at{};
        const uint64_t offset = static_cast<uint64_t>(size.QuadPart - 1);
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        if (!::ReadFile(file, &last, 1, &got, &at) || got != 1) {
            last = '\n';
        }
    }
    ::CloseHandle(file);
    return last == '\n';
}

bool WriteAllTo(void* file, const std::string& text) {
    DWORD written = 0;
    return ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

}  // namespace platform::win32
