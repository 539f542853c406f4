#pragma once
#include <ctime>
#include <string>

namespace tamix {

// The file operations of the upgrade, so that its decisions can be tested without a disk. Every
// operation that can fail gives its reason as one line that names the file ("cannot read
// /srv/new/login-server: Permission denied").
class UpgradeFiles {
  public:
    virtual ~UpgradeFiles() = default;
    // True when something other than a folder is at the path (links followed).
    virtual bool FileExists(const std::string& path) = 0;
    virtual bool FolderExists(const std::string& path) = 0;
    // The file's last-modified time as "YYYY-MM-DD HH:MM:SS", local time.
    virtual bool LastModified(const std::string& path, std::string& text, std::string& error) = 0;
    virtual bool CreateFolder(const std::string& path, std::string& error) = 0;
    // Whether the file can be an executable's new build: a regular file that can be read and that
    // starts as a program of this system does.
    virtual bool SourceUsable(const std::string& path, std::string& error) = 0;
    // Whether backups can go to folder: nothing is there yet, or a folder that is inside root (a link
    // to a folder outside it is refused: the backups would be written there).
    virtual bool BackupFolderUsable(const std::string& folder, const std::string& root,
                                    std::string& error) = 0;
    // Copies from over to as one step: a failed copy leaves to as it was. The copy gets from's time
    // stamps, and the mode bits and owner of the file it replaces (from's mode bits when there is none).
    virtual bool CopyReplacing(const std::string& from, const std::string& to, std::string& error) = 0;
    // Copies from to a new file to, never over anything already there, not even something that
    // appears meanwhile: then taken is set and nothing is written.
    virtual bool CopyAsNew(const std::string& from, const std::string& to, bool& taken,
                           std::string& error) = 0;
};

// The real file system.
class DiskUpgradeFiles : public UpgradeFiles {
  public:
    bool FileExists(const std::string& path) override;
    bool FolderExists(const std::string& path) override;
    bool LastModified(const std::string& path, std::string& text, std::string& error) override;
    bool CreateFolder(const std::string& path, std::string& error) override;
    bool SourceUsable(const std::string& path, std::string& error) override;
    bool BackupFolderUsable(const std::string& folder, const std::string& root, std::string& error) override;
    bool CopyReplacing(const std::string& from, const std::string& to, std::string& error) override;
    bool CopyAsNew(const std::string& from, const std::string& to, bool& taken, std::string& error) override;
};

// The replace itself, through base::ReplaceFile: from is streamed to a temporary file beside to,
// given the replaced file's mode and owner (a failure when the owner cannot be kept) and from's times,
// flushed and renamed over to. Only regular files are copied. A link at to is replaced by the file
// itself, so a copy never writes outside to's folder. With replace false nothing at to is ever
// replaced: the copy fails with the error EEXIST instead (in existing, when given).
bool CopyFileAtomically(const std::string& from, const std::string& to, std::string& error,
                        bool replace = true, bool* existing = nullptr);

// "YYYY-MM-DD HH:MM:SS" of a moment in local time.
std::string LocalDateTimeText(std::time_t when);

}  // namespace tamix
