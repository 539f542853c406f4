#include "docstore/file_helpers.h"

#include <cerrno>
#include <string>

#include "base/files.h"
#include "base/system_files.h"
#include "docstore/event_log.h"

namespace docstore {

bool StringToFile(std::string_view FileName, std::string_view Text, bool Overwrite) {
    std::string path(FileName);
    base::FileInfo info;
    if (!Overwrite && base::PathInfo(path, base::Links::NotFollowed, info) == 0) {
        WriteEventLog("StringToFile: File already exists (" + path + ")");
        return false;
    }
    const base::FileResult result = base::ReplaceFile(path, Text, {.Overwrite = Overwrite});
    if (result) {
        return true;
    }
    if (!Overwrite && result.Error == EEXIST) {
        WriteEventLog("StringToFile: File already exists (" + path + ")");
    } else {
        WriteEventLog("StringToFile: Error " + std::to_string(result.Error) + "\r\n" + result.Reason());
    }
    return false;
}

}  // namespace docstore
