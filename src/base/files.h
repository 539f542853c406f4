#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_files.h"

namespace base {

// Which step of a file operation failed.
enum class FileStep { None, Open, Read, Write, Rename, Owner };

// The outcome of a file operation: Error is 0, or the errno of the step that failed.
struct FileResult {
    int Error = 0;
    FileStep Step = FileStep::None;

    explicit operator bool() const { return Error == 0; }
    // The system's text for Error, e.g. "Permission denied".
    std::string Reason() const;
};

// Reads the whole file into text; on failure text is left as it was.
FileResult ReadWholeFile(const std::string& path, std::string& text);

struct ReplaceOptions {
    // false: an existing file is never replaced (EEXIST), not even one that appears during the write.
    bool Overwrite = true;
    // Permissions of a file that did not exist yet, before the umask takes its share.
    unsigned NewFileMode = 0666;
    // Not null: the content is streamed from this open file (from its current offset to its end)
    // instead of the content argument; a failed read of it is FileStep::Read. The caller keeps it.
    const File* Source = nullptr;
    // With Source: the new file gets the source's access and modification times.
    bool KeepSourceTimes = false;
    // false: a symbolic link at path is itself replaced by a regular file (which gets the mode and
    // owner of the file it pointed to); nothing is written where it pointed.
    bool FollowLinks = true;
    // true: when the old file's owner cannot be given to the new one, nothing is replaced (Owner).
    bool RequireOwner = false;
};

// A new file for writing beside path (in its folder, under a hidden name made of path's own and a
// random part), with permissions mode under the user's mask; its name in temporary. For a caller that
// renames it over path once it is written.
File CreateTemporaryBeside(const std::string& path, unsigned mode, std::string& temporary, int& error);

// Makes content the whole file at path, atomically. The one policy for every file the launcher
// rewrites:
// - content goes to a new temporary file in the target's own folder, is written in full and flushed to
//   disk, then renamed over the target, and the folder is flushed: a reader sees the old file or the
//   new one, never a part, also after a crash or a full disk;
// - the old file's permissions and, where the process may set it, its owner are kept (set-id bits only
//   with the owner); a new file gets NewFileMode under the umask;
// - a symbolic link stays a link: the file it points to (at the end of a chain) is the one replaced
//   (unless FollowLinks is false);
// - a special file (a pipe, a device) is written to in place, as there is nothing to rename over;
// - a failure leaves the old file as it was, removes the temporary file and returns the errno.
FileResult ReplaceFile(const std::string& path, std::string_view content, const ReplaceOptions& options = {});

// Whether name is one CreateTemporaryBeside makes (".<name>.tmp.<16 hex digits>").
bool IsReplaceTemporary(std::string_view name);
// Removes from folder the temporaries that writes killed midway left behind: regular files whose
// names isTemporary accepts (CreateTemporaryBeside's by default) that no live writer holds (a writer
// keeps its lock on its temporary until it renames it). Links are neither followed nor removed. The
// names removed.
std::vector<std::string> RemoveStaleTemporaries(
    const std::string& folder,
    const std::function<bool(std::string_view name)>& isTemporary = IsReplaceTemporary);

}  // namespace base
