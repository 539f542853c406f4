#include <cerrno>
#include <cstring>
#include <string>

#include "base/system_files.h"

namespace base {

std::string ErrorText(int error) {
    // The numbers whose text a C runtime may lack, worded as glibc words them so messages match.
    struct Known {
        int number;
        const char* text;
    };
    static constexpr Known kKnown[] = {
        {ELOOP, "Too many levels of symbolic links"}, {EOVERFLOW, "Value too large for defined data type"},
        {ENOTSUP, "Operation not supported"},         {ETIMEDOUT, "Connection timed out"},
        {ECONNREFUSED, "Connection refused"},         {EWOULDBLOCK, "Resource temporarily unavailable"},
        {EBUSY, "Device or resource busy"},
    };
    for (const Known& known : kKnown) {
        if (known.number == error) {
            return known.text;
        }
    }
    return std::strerror(error);
}

}  // namespace base
