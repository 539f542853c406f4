#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conf_file.h"

namespace standin {

std::optional<std::string> ReadRegularFile(const std::string& path, FileId& id) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    id = {std::uint64_t{info.st_dev}, std::uint64_t{info.st_ino}};
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0 || text.size() + static_cast<size_t>(n) > kMaxConfFileBytes) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace standin
