// Fetching a document by URL on Windows (WinHTTP).
#include <string>

#include "docstore/document.h"
#include "docstore/store_error.h"

namespace docstore {

bool Document::XMLImportHTM(std::string_view, bool, std::string_view, std::string_view, std::string_view,
                            int32_t) {
    throw StoreError(1, "XMLImportHTM", "The HTTP client is not built into this program yet");
}

}  // namespace docstore
