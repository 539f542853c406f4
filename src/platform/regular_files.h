#pragma once
#include <string>
#include <string_view>

namespace platform {

// Files in folders that others can write into (the server root): a planted symbolic link, FIFO or
// device must never make the launcher write (or wait) anywhere else. Such files are opened without
// following a link, without blocking, and only when they are regular files.

struct FileOutcome {
    bool Ok = false;
    bool Refused = false;  // there is something at the path that is not a regular file (a link, ...)
    std::string Reason;    // why it failed, for a message; empty when Ok
};

// A descriptor of `path` for appending, the file created with the user's umask when missing; -1 on
// failure, with the outcome saying why.
int OpenForAppend(const std::string& path, FileOutcome& outcome);
// A descriptor of `path` for reading; -1 on failure, with the outcome saying why.
int OpenForReading(const std::string& path, FileOutcome& outcome);
// Appends `data` to `path` in one open, write and close: all of it or, when a write fails, none.
FileOutcome AppendToFile(const std::string& path, std::string_view data);

// Whether `path` itself (not what a link there points to) is a regular file.
bool IsRegularFile(const std::string& path);

// The permission bits a new file gets from the user's umask (0666 less the umask).
unsigned UserFileMode();

// Creates the missing folders of `folder`, each only for its owner (0700): they hold settings.
// Folders that exist are left as they are. True when `folder` is a folder afterwards.
bool MakePrivateFolders(const std::string& folder);

}  // namespace platform
