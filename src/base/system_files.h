#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// The file calls the shared code makes of the operating system, one implementation per system.
// Errors are the <cerrno> numbers (0 for none); a system whose own codes differ maps them, so callers
// and their messages (ErrorText) stay the same everywhere.

// The text of one of those numbers, as glibc words it: Windows' C runtime has no text for some the
// file calls give (ELOOP, EOVERFLOW...), and says "Unknown error" there.
std::string ErrorText(int error);

// The system's handle of an open file: a descriptor on Linux, a HANDLE's value on Windows.
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoFile = -1;

// An open file, closed when it goes. Opening and closing are the system's; the rest is the same everywhere.
class File {
  public:
    File() = default;
    explicit File(NativeFile native) : native_(native) {}
    ~File();
    File(File&& other) noexcept : native_(other.Release()) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            Close();
            native_ = other.Release();
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool IsOpen() const { return native_ != kNoFile; }
    NativeFile Native() const { return native_; }
    // The handle, which this object no longer closes.
    NativeFile Release() {
        const NativeFile native = native_;
        native_ = kNoFile;
        return native;
    }
    // Closes it now: 0, or the error (on some file systems a failed close means lost data).
    int Close();

  private:
    NativeFile native_ = kNoFile;
};

enum class FileType { Regular, Folder, Link, Other };

// Which file it is, whatever name reached it: (device, inode) on Linux, (volume serial, file index) on
// Windows. Some systems give no index (0 for every file); then it tells nothing.
struct FileIdentity {
    std::uint64_t Volume = 0;
    std::uint64_t Index = 0;

    bool Known() const { return Index != 0; }
    auto operator<=>(const FileIdentity&) const = default;
};

// Who owns a file, where the system has owners (user and group ids); kept through a replace.
struct FileOwner {
    std::uint32_t User = 0;
    std::uint32_t Group = 0;
};

struct FileInfo {
    FileType Type = FileType::Other;
    std::uint64_t Size = 0;
    unsigned Mode = 0;  // permission bits with the set-id and sticky bits (07777)
    FileOwner Owner;
    std::int64_t ModifiedSeconds = 0;  // since the epoch
    FileIdentity Identity;
};

enum class Links { Follow, NotFollowed };

// What is at a path; a link itself when links are not followed.
int PathInfo(const std::string& path, Links links, FileInfo& info);
int OpenedInfo(const File& file, FileInfo& info);
// Where a symbolic link points, as written in it.
int ReadLink(const std::string& path, std::string& target);

enum class OpenMode {
    Read,
    Write,   // an existing file, emptied first
    Append,  // created with the user's default mode when missing
};

struct OpenOptions {
    OpenMode Mode = OpenMode::Read;
    // false: a link at the path is not opened (ELOOP).
    bool FollowLinks = true;
    // Opened without waiting (a FIFO has no writer, a device) and kept only when it is a regular file,
    // else closed again with kNotRegular; the file is then blocking as usual.
    bool RegularOnly = false;
};

// The error of OpenFile with RegularOnly when what it opened was not a regular file.
inline constexpr int kNotRegular = -1;

File OpenFile(const std::string& path, const OpenOptions& options, int& error);
// A file that did not exist before (EEXIST when one does), for writing, its permissions mode under
// the user's mask.
File CreateNewFile(const std::string& path, unsigned mode, int& error);

// Bytes read into buffer (0 at the end), or -1 with error set; interruptions are retried.
std::int64_t ReadSome(const File& file, char* buffer, std::size_t size, int& error);
// The same from a given offset, not moving the file's own position.
std::int64_t ReadAt(const File& file, std::uint64_t offset, char* buffer, std::size_t size, int& error);
// All of data, going on after short writes and interruptions.
int WriteAll(const File& file, std::string_view data);
// Copies length bytes of from, starting at offset (its own position unmoved), to where to's position
// is; less at from's end. Done by the system where it can, else in small chunks: never the whole in
// memory. The bytes copied, or -1 with error set.
std::int64_t CopyRange(const File& from, std::uint64_t offset, const File& to, std::uint64_t length,
                       int& error);
// Cuts the file to nothing.
int Truncate(const File& file);
// Cuts the file back to its first size bytes.
int TruncateTo(const File& file, std::uint64_t size);

// Until the file is closed, takes a lock that others asking the same way see; false when someone
// holds it. Only advisory: it keeps out those who ask, nobody else.
bool TryLock(const File& file);
int SetOwner(const File& file, const FileOwner& owner);
int SetMode(const File& file, unsigned mode);
// Gives to the access and modification times of from.
int CopyTimes(const File& from, const File& to);
// Waits until what was written is on the disk.
int FlushToDisk(const File& file);

// Renames from to to in one step. Without replace an existing to is never replaced (EEXIST), not even
// one that appears meanwhile.
int RenameFile(const std::string& from, const std::string& to, bool replace);
int RemoveFile(const std::string& path);
// Makes the folder's entries (a rename into it) last on the disk; where the system has no such step,
// nothing.
void FlushFolder(const std::string& folder);
// One folder whose parent exists, with permissions mode under the user's mask.
int MakeFolder(const std::string& path, unsigned mode);

// The permission bits a new file gets by default: 0666 less the user's mask.
unsigned DefaultFileMode();

// How many first bytes of a file IsProgramHeader needs (fewer when the file is shorter).
inline constexpr std::size_t kProgramHeaderSize = 4;
// Whether a file starting with `head` is a program this system can run: on Linux an ELF executable
// or a "#!" script.
bool IsProgramHeader(std::string_view head);

}  // namespace base
