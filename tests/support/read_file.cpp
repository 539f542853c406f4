/*
 * Copies a file's bytes unchanged, without asking for its size first, which suits /proc files.
 */
#include "support/read_file.h"

#include <fstream>
#include <sstream>

namespace tamix::testing {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tamix::testing
