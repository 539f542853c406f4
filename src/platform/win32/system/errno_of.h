#pragma once

namespace base {

// The <cerrno> number for a Win32 error code (GetLastError()), so that the shared code's messages
// (std::strerror) read the same as on Linux; EIO for a code without a close match.
int ErrnoOf(unsigned long code);

}  // namespace base
