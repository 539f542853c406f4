// The file calls of base/system_files.h on Windows: wide calls, Win32 errors mapped to <cerrno>.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/system_files.h"
#include "platform/win32/system/errno_of.h"
#include "platform/win32/system/reparse_link.h"
#include "platform/win32/system/wide_text.h"

namespace base {

namespace {

// Others may read, write, rename and delete what the launcher holds open: a server keeps writing the
// log the launcher reads, and a file renamed over stays renamable while it is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The byte TryLock takes: far past any real content, since a Windows lock also blocks I/O on its range.
constexpr ULONGLONG kLockOffset = 0x7FFFFFFFFFFFFFFEull;

constexpr std::size_t kChunk = 64 * 1024;
constexpr DWORD kMaxTransfer = 1u << 30;

HANDLE Handle(const File& file) {
    return reinterpret_cast<HANDLE>(file.Native());
}

NativeFile Native(HANDLE handle) {
    return reinterpret_cast<NativeFile>(handle);
}

int LastError() {
    return ErrnoOf(::GetLastError());
}

int Result(BOOL ok) {
    return ok ? 0 : LastError();
}

std::int64_t EpochSeconds(const FILETIME& time) {
    constexpr std::int64_t kTicksPerSecond = 10000000;
    constexpr std::int64_t kEpochTicks = 116444736000000000LL;  // 1601-01-01 to 1970-01-01
    const auto ticks = static_cast<std::int64_t>((ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    const std::int64_t since = ticks - kEpochTicks;
    return since >= 0 ? since / kTicksPerSecond : -((-since + kTicksPerSecond - 1) / kTicksPerSecond);
}

// No permission bits on Windows: what a Unix listing would show for the attributes there are.
unsigned ModeOf(FileType type, DWORD attributes) {
    switch (type) {
        case FileType::Folder:
            return 0755;
        case FileType::Link:
            return 0777;
        case FileType::Regular:
            return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
        case FileType::Other:
            break;
    }
    return 0666;
}

// A symbolic link or a junction: a reparse point that names another file. Other reparse points
// (deduplicated or cloud files) are the files themselves.
bool IsNameSurrogate(HANDLE handle, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return false;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
           IsReparseTagNameSurrogate(tag.ReparseTag);
}

// What an open handle is; otherReparse says it is a reparse point that is no link.
int Describe(HANDLE handle, FileInfo& info, bool* otherReparse = nullptr) {
    info = FileInfo{};
    if (otherReparse != nullptr) {
        *otherReparse = false;
    }
    const DWORD kind = ::GetFileType(handle);
    if (kind != FILE_TYPE_DISK) {
        if (kind == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
            return LastError();
        }
        info.Type = FileType::Other;  // a device, a pipe, a console
        info.Mode = ModeOf(info.Type, 0);
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(handle, &data)) {
        return LastError();
    }
    const DWORD attributes = data.dwFileAttributes;
    if (IsNameSurrogate(handle, attributes)) {
        info.Type = FileType::Link;
    } else {
        info.Type = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileType::Folder : FileType::Regular;
        if (otherReparse != nullptr) {
            *otherReparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        }
    }
    if (info.Type == FileType::Regular) {
        info.Size = (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
    info.Mode = ModeOf(info.Type, attributes);
    info.ModifiedSeconds = EpochSeconds(data.ftLastWriteTime);
    info.Identity = {data.dwVolumeSerialNumber, (ULONGLONG{data.nFileIndexHigh} << 32) | data.nFileIndexLow};
    return 0;
}

// For a path no handle may be opened on (a file its holder shares with nobody): its directory entry.
int DescribeEntry(const std::wstring& path, Links links, FileInfo& info) {
    if (path.find_first_of(L"*?") != std::wstring::npos) {
        return ENOENT;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    ::FindClose(search);
    info = FileInfo{};
    const DWORD attributes = found.dwFileAttributes;
    const bool link =
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(found.dwReserved0);
    if (link && links == Links::NotFollowed) {
        info.Type = FileType::Link;
    } else {
        info.Type = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileType::Folder : FileType::Regular;
    }
    if (info.Type == FileType::Regular) {
        info.Size = (ULONGLONG{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
    }
    info.Mode = ModeOf(info.Type, attributes);
    info.ModifiedSeconds = EpochSeconds(found.ftLastWriteTime);
    return 0;  // no identity: that needs a handle
}

DWORD AttributesAt(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str());
}

bool IsFolderAt(const std::wstring& path) {
    const DWORD attributes = AttributesAt(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A folder cannot be opened for writing; Linux says EISDIR there, Windows "access denied".
int OpenError(const std::wstring& path, DWORD code) {
    if (code == ERROR_ACCESS_DENIED && IsFolderAt(path)) {
        return EISDIR;
    }
    return ErrnoOf(code);
}

HANDLE OpenHandle(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
    return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags | FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

// Reads at offset, moving the handle's position (a synchronous handle's position follows the read).
std::int64_t ReadAtMoving(HANDLE handle, std::uint64_t offset, char* buffer, std::size_t size, int& error) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(size, kMaxTransfer));
    if (::ReadFile(handle, buffer, want, &got, &at)) {
        return got;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) {
        return 0;
    }
    FileInfo info;
    error = Describe(handle, info) == 0 && info.Type == FileType::Folder ? EISDIR : ErrnoOf(code);
    return -1;
}

std::uint64_t PositionOf(HANDLE handle, bool& known) {
    LARGE_INTEGER position{};
    known = ::SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) != 0;
    return known ? static_cast<std::uint64_t>(position.QuadPart) : 0;
}

void MoveTo(HANDLE handle, std::uint64_t position) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(position);
    ::SetFilePointerEx(handle, to, nullptr, FILE_BEGIN);
}

// Sets the end of file; a handle opened for appending only may not, so a writing one is opened beside.
int SetSize(HANDLE handle, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end)) {
        return 0;
    }
    if (::GetLastError() != ERROR_ACCESS_DENIED) {
        return LastError();
    }
    const HANDLE writer = ::ReOpenFile(handle, GENERIC_WRITE, kShareAll, 0);
    if (writer == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    const int result = Result(::SetFileInformationByHandle(writer, FileEndOfFileInfo, &end, sizeof end));
    ::CloseHandle(writer);
    return result;
}

// Why a rename could not replace `to`: a folder, a read-only file, or one another program holds.
int WhyNotReplaced(const std::wstring& to, DWORD code) {
    if (code == ERROR_SHARING_VIOLATION) {
        return EBUSY;
    }
    const DWORD attributes = AttributesAt(to);
    if (code != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES) {
        return ErrnoOf(code);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return EACCES;
    }
    // Open elsewhere: an exclusive open fails then. A file replaced while a server writes it would
    // lose what the server writes next, so it is reported instead.
    const HANDLE probe = ::CreateFileW(to.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_SHARING_VIOLATION ? EBUSY : EACCES;
    }
    ::CloseHandle(probe);
    return EACCES;
}

}  // namespace

File::~File() {
    if (native_ != kNoFile) {
        ::CloseHandle(Handle(*this));
    }
}

int File::Close() {
    if (native_ == kNoFile) {
        return 0;
    }
    const HANDLE handle = Handle(*this);
    native_ = kNoFile;
    return Result(::CloseHandle(handle));
}

int PathInfo(const std::string& path, Links links, FileInfo& info) {
    const std::wstring wide = WidePath(path);
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (links == Links::NotFollowed ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE handle = OpenHandle(wide, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED) {
            return DescribeEntry(wide, links, info);
        }
        return ErrnoOf(code);
    }
    const int result = Describe(handle, info);
    ::CloseHandle(handle);
    return result;
}

int OpenedInfo(const File& file, FileInfo& info) {
    return Describe(Handle(file), info);
}

int ReadLink(const std::string& path, std::string& target) {
    const HANDLE handle = OpenHandle(WidePath(path), FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    auto data = std::make_unique<char[]>(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD length = 0;
    const BOOL got = ::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.get(),
                                       MAXIMUM_REPARSE_DATA_BUFFER_SIZE, &length, nullptr);
    const DWORD code = ::GetLastError();
    ::CloseHandle(handle);
    if (!got) {
        return code == ERROR_NOT_A_REPARSE_POINT ? EINVAL : ErrnoOf(code);
    }
    return ParseLinkReparseData(data.get(), length, target);
}

File OpenFile(const std::string& path, const OpenOptions& options, int& error) {
    const std::wstring wide = WidePath(path);
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    // A folder opens for reading only (as on Linux, where reading it then fails).
    DWORD flags = options.Mode == OpenMode::Read ? FILE_FLAG_BACKUP_SEMANTICS : 0;
    if (options.Mode == OpenMode::Write) {
        access = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
    } else if (options.Mode == OpenMode::Append) {
        // Append data only: every write goes to the end as it is then, also after a truncate.
        access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
        disposition = OPEN_ALWAYS;
    }
    if (!options.FollowLinks) {
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    }
    File file(Native(OpenHandle(wide, access, disposition, flags)));
    if (!file.IsOpen()) {
        error = OpenError(wide, ::GetLastError());
        return file;
    }
    FileInfo info;
    bool otherReparse = false;
    if (const int failed = Describe(Handle(file), info, &otherReparse); failed != 0) {
        error = failed;
        return File();
    }
    if (info.Type == FileType::Link) {
        error = ELOOP;
        return File();
    }
    if (otherReparse && !options.FollowLinks) {
        // Not a link, but opened as its reparse point: opened again as the file it is, and only if
        // the path still names that same file.
        File real(Native(OpenHandle(wide, access, OPEN_EXISTING, flags & ~FILE_FLAG_OPEN_REPARSE_POINT)));
        FileInfo realInfo;
        if (!real.IsOpen()) {
            error = OpenError(wide, ::GetLastError());
            return File();
        }
        if (Describe(Handle(real), realInfo) != 0 || realInfo.Identity != info.Identity) {
            error = ELOOP;
            return File();
        }
        file = std::move(real);
    }
    if (options.RegularOnly && info.Type != FileType::Regular) {
        error = kNotRegular;
        return File();
    }
    if (options.Mode == OpenMode::Write && info.Type == FileType::Regular) {
        if (const int failed = SetSize(Handle(file), 0); failed != 0) {
            error = failed;
            return File();
        }
    }
    error = 0;
    return file;
}

File CreateNewFile(const std::string& path, unsigned, int& error) {
    const std::wstring wide = WidePath(path);
    File file(Native(OpenHandle(wide, GENERIC_WRITE | FILE_READ_ATTRIBUTES, CREATE_NEW, 0)));
    if (file.IsOpen()) {
        error = 0;
        return file;
    }
    const DWORD code = ::GetLastError();
    // A folder, or a file being deleted, of that name: still a name that exists.
    error =
        code == ERROR_ACCESS_DENIED && AttributesAt(wide) != INVALID_FILE_ATTRIBUTES ? EEXIST : ErrnoOf(code);
    return file;
}

std::int64_t ReadSome(const File& file, char* buffer, std::size_t size, int& error) {
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(size, kMaxTransfer));
    if (::ReadFile(Handle(file), buffer, want, &got, nullptr)) {
        return got;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) {
        return 0;
    }
    FileInfo info;
    error = Describe(Handle(file), info) == 0 && info.Type == FileType::Folder ? EISDIR : ErrnoOf(code);
    return -1;
}

std::int64_t ReadAt(const File& file, std::uint64_t offset, char* buffer, std::size_t size, int& error) {
    bool known = false;
    const std::uint64_t position = PositionOf(Handle(file), known);
    const std::int64_t got = ReadAtMoving(Handle(file), offset, buffer, size, error);
    if (known) {
        MoveTo(Handle(file), position);
    }
    return got;
}

int WriteAll(const File& file, std::string_view data) {
    while (!data.empty()) {
        DWORD written = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(data.size(), kMaxTransfer));
        if (!::WriteFile(Handle(file), data.data(), want, &written, nullptr)) {
            return LastError();
        }
        if (written == 0) {
            return EIO;
        }
        data.remove_prefix(written);
    }
    return 0;
}

std::int64_t CopyRange(const File& from, std::uint64_t offset, const File& to, std::uint64_t length,
                       int& error) {
    auto buffer = std::make_unique<char[]>(kChunk);
    bool known = false;
    const std::uint64_t position = PositionOf(Handle(from), known);
    std::uint64_t copied = 0;
    std::int64_t result = 0;
    while (copied < length) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length - copied, kChunk));
        const std::int64_t got = ReadAtMoving(Handle(from), offset + copied, buffer.get(), want, error);
        if (got < 0) {
            result = -1;
            break;
        }
        if (got == 0) {
            break;
        }
        if (const int failed = WriteAll(to, std::string_view(buffer.get(), static_cast<std::size_t>(got)));
            failed != 0) {
            error = failed;
            result = -1;
            break;
        }
        copied += static_cast<std::uint64_t>(got);
    }
    if (known) {
        MoveTo(Handle(from), position);
    }
    return result < 0 ? result : static_cast<std::int64_t>(copied);
}

int Truncate(const File& file) {
    return SetSize(Handle(file), 0);
}

int TruncateTo(const File& file, std::uint64_t size) {
    return SetSize(Handle(file), size);
}

bool TryLock(const File& file) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(kLockOffset);
    at.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
    return ::LockFileEx(Handle(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// Windows has neither the owners nor the permission bits these carry over; the new file gets the
// folder's inherited access rights, as any file made there.
int SetOwner(const File&, const FileOwner&) {
    return 0;
}

int SetMode(const File&, unsigned) {
    return 0;
}

int CopyTimes(const File& from, const File& to) {
    FILETIME accessed{}, modified{};
    if (!::GetFileTime(Handle(from), nullptr, &accessed, &modified)) {
        return LastError();
    }
    return Result(::SetFileTime(Handle(to), nullptr, &accessed, &modified));
}

int FlushToDisk(const File& file) {
    return Result(::FlushFileBuffers(Handle(file)));
}

int RenameFile(const std::string& from, const std::string& to, bool replace) {
    const std::wstring target = WidePath(to);
    // A file marked read-only stays, as Windows itself keeps it (Wine would replace it).
    if (const DWORD attributes = AttributesAt(target);
        replace && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return EACCES;
    }
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (::MoveFileExW(WidePath(from).c_str(), target.c_str(), flags)) {
        return 0;
    }
    const DWORD code = ::GetLastError();
    return replace ? WhyNotReplaced(target, code) : ErrnoOf(code);
}

int RemoveFile(const std::string& path) {
    const std::wstring wide = WidePath(path);
    if (::DeleteFileW(wide.c_str())) {
        return 0;
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_ACCESS_DENIED || !IsFolderAt(wide)) {
        return ErrnoOf(code);
    }
    // A link to a folder is removed as a folder is, which leaves what it points to alone.
    FileInfo info;
    if (PathInfo(path, Links::NotFollowed, info) == 0 && info.Type == FileType::Link) {
        return Result(::RemoveDirectoryW(wide.c_str()));
    }
    return EISDIR;
}

void FlushFolder(const std::string&) {
    // NTFS logs its directory entries itself; MoveFileExW's write-through covers the rename.
}

int MakeFolder(const std::string& path, unsigned) {
    return Result(::CreateDirectoryW(WidePath(path).c_str(), nullptr));
}

bool IsProgramHeader(std::string_view head) {
    return head.starts_with("MZ");
}

unsigned DefaultFileMode() {
    return ModeOf(FileType::Regular, 0);
}

}  // namespace base
