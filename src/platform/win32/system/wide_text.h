#pragma once
#include <string>
#include <string_view>

namespace base {

// Text is UTF-8 inside the launcher and UTF-16 at every Win32 call. Invalid UTF-8 (bytes of a
// single-byte code page) is taken byte by byte as Latin-1, so no name is ever lost or merged with
// another; an unpaired UTF-16 surrogate becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// A path for the wide file calls: "/" becomes "\", and a long absolute path gets the "\\?\" prefix
// (past MAX_PATH the plain form fails).
std::wstring WidePath(std::string_view utf8Path);

// The text of a Win32 error code (GetLastError()), without its trailing line end.
std::string SystemErrorText(unsigned long code);

}  // namespace base
