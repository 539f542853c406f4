#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace standin {

// Which file it is, whatever name reached it: (device, inode) on Linux, (volume serial, file index)
// on Windows, where stat's inode is 0 for every file.
using FileId = std::pair<std::uint64_t, std::uint64_t>;

// The content of `path` when it is a regular file (never waiting on a FIFO, never eating a device),
// at most 16 MiB of it, and its identity; nullopt when it cannot be read as one.
std::optional<std::string> ReadRegularFile(const std::string& path, FileId& id);

// Bigger files are not configuration.
inline constexpr std::size_t kMaxConfFileBytes = 16u << 20;

}  // namespace standin
