#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The values of one server's configuration, read as the eAthena servers read theirs: "key: value"
// lines (key compared without case), `//` comment lines, LF or CR LF, and `import: path` read at its
// place (path relative to the working directory, recursively, each file once, missing ones skipped).
// A later value overrides an earlier one.
struct ServerConf {
    std::map<std::string, std::string> values;  // lower-case key -> raw value (after the blanks)
    std::vector<std::string> skippedImports;    // imports that could not be read, in order

    // The value as the servers' atoi takes it: the leading number after blanks and tabs (0 when
    // there is none), stored in their 16-bit port field. nullopt when the key is missing.
    std::optional<uint16_t> Port(const std::string& key) const;
    // The first word of the value (a host ends at a blank, a tab or a comment), "" when missing.
    std::string Host(const std::string& key) const;
};

// Reads `path` and its imports. nullopt when `path` itself cannot be read as a regular file.
std::optional<ServerConf> ReadServerConf(const std::string& path);

}  // namespace standin
