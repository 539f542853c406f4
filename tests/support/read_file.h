#pragma once
#include <filesystem>
#include <string>

namespace tamix::testing {

// The whole file as bytes; "" when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);

}  // namespace tamix::testing
