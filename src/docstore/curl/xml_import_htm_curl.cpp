// Fetching a document by URL, standing in for the system's Internet transfer control.
#include <memory>
#include <string>

#include "curl_loader/curl_library.h"
#include "docstore/document.h"
#include "docstore/fetch_url.h"
#include "docstore/store_error.h"

namespace docstore {

namespace {

constexpr const char* kFetchSource = "XMLImportHTM";

size_t CollectBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

[[noreturn]] void Fail(int32_t number, const std::string& description) {
    throw StoreError(number, kFetchSource, description);
}

}  // namespace

bool Document::XMLImportHTM(std::string_view URL, bool SSL, std::string_view User, std::string_view Password,
                            std::string_view Proxy, int32_t TimeOut) {
    // Loaded on the first fetch, not at start.
    std::string loadError;
    const curl_loader::CurlLibrary* library = curl_loader::Curl(loadError);
    if (library == nullptr) {
        Fail(CURLE_FAILED_INIT, "The HTTP client could not be started: " + loadError);
    }
    const curl_loader::CurlLibrary& api = *library;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(api.easy_init(), api.easy_cleanup);
    if (!curl) {
        Fail(CURLE_FAILED_INIT, "The HTTP client could not be started");
    }
    CURL* handle = curl.get();
    std::string url = EffectiveUrl(URL, SSL);
    std::string body;
    char errorText[CURL_ERROR_SIZE] = "";
    const char* protocols = SSL ? "https" : "http,https";

    api.easy_setopt(handle, CURLOPT_URL, url.c_str());
    api.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
    api.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    api.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(handle, CURLOPT_MAXREDIRS, long{kMaxRedirects});
    api.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    api.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    api.easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    api.easy_setopt(handle, CURLOPT_WRITEFUNCTION, CollectBody);
    api.easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    if (TimeOut > 0) {
        api.easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(TimeOut));
    }
    // Credentials go to the URL's own host only (libcurl's default on redirects) and are never logged.
    std::string user(User), password(Password), proxy(Proxy);
    if (!user.empty()) {
        api.easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
    }
    if (!password.empty()) {
        api.easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
    }
    // Without a proxy the system default applies (the usual proxy environment variables).
    if (!proxy.empty()) {
        api.easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    }

    CURLcode code = api.easy_perform(handle);
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        api.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        Fail(static_cast<int32_t>(status), "HTTP error " + std::to_string(status));
    }
    if (code != CURLE_OK) {
        std::string description = api.easy_strerror(code);
        if (errorText[0] != '\0') {
            description += ": ";
            description += errorText;
        }
        Fail(static_cast<int32_t>(code), description);
    }
    curl.reset();
    return XMLImport(body);
}

}  // namespace docstore
