#pragma once
#include <string>

namespace tamix {

// The randomizer's files in the server root, a folder others may write into: a planted link, FIFO or
// device must never make it write anywhere else, nor wait.

// Where a file of the root may be rewritten. Empty refusal: path is where to write (links resolved,
// so nothing is followed any more). Otherwise the refusal says why it is left alone ("it is a symbolic
// link that leads outside the server root", ...).
struct RootWrite {
    std::string path;
    std::string refusal;
};
// serverRoot without its trailing "/"; a missing file may be created when its folder is in the root.
RootWrite CheckRootWrite(const std::string& serverRoot, const std::string& path);

// Reads a regular file without ever blocking on it. 0, ENOENT when there is none, base::kNotRegular
// when something else is there (a FIFO, a device, a folder), or the system's error; text is left as it
// was on failure.
int ReadRootFile(const std::string& path, std::string& text);

}  // namespace tamix
