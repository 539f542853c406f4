#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace docstore {

// The store's one error type: refused names and template errors. File failures are not errors here;
// they give a false result and an event-log line.
struct StoreError : std::runtime_error {
    StoreError(int32_t number, std::string source, std::string description)
        : std::runtime_error(description),
          Number(number),
          Source(std::move(source)),
          Description(std::move(description)) {}

    int32_t Number;
    std::string Source;
    std::string Description;
};

// Numbers, sources and descriptions of the name rules.
inline constexpr int32_t kDocumentNameError = 10007;
inline constexpr const char* kDocumentNameSource = "xDocument.Name";
inline constexpr const char* kDocumentNameDescription = "Spaces found in name";
inline constexpr int32_t kItemNameError = 1;
inline constexpr const char* kItemNameSource = "Name";
inline constexpr const char* kItemNameDescription = "Spaces found in the name";

}  // namespace docstore
