#pragma once
#include <string>
#include <string_view>

namespace platform {

// How the system built for names files and ends lines, for the shared code. The constants come from
// one source per system (platform/linux/names, platform/win32/names), chosen in CMake.

// The folder separator of the paths the launcher builds and shows: "/" on Linux, "\" on Windows.
extern const char kPathSeparator;
// The end of a line of the text files the launcher writes itself (the daily log): LF on Linux,
// CR LF on Windows.
extern const std::string_view kTextLineEnd;
// The ending of a program's file name: "" on Linux, ".exe" on Windows.
extern const std::string_view kProgramSuffix;
// Whether a file's mode bits say it is a program (Linux); on Windows only its name does.
extern const bool kModeBitsMarkPrograms;
// Whether file names ignore letter case (Windows) or not (Linux).
extern const bool kNamesIgnoreCase;
// Whether two names of the same folder name the same file.
bool SameFileName(std::string_view a, std::string_view b);
// Whether a regular file of the server root is offered as a server program: on Linux one with an
// execute bit or a name ending in ".exe"; on Windows a name ending in ".exe", letter case aside.
bool ListedAsProgram(std::string_view name, bool executeBit);

// path with "/" made the system's separator (unchanged on Linux).
std::string SystemSeparators(std::string path);
// folder, the separator and relative (written with "/"), in the system's form. An empty folder is
// the file system's root, as AppFolder gives it on Linux.
std::string JoinPath(std::string_view folder, std::string_view relative);

}  // namespace platform
