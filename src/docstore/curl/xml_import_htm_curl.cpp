// Fetching a document by URL, standing in for the system's Internet transfer control.
#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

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
    static std::once_flag initialized;
    std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        Fail(CURLE_FAILED_INIT, "The HTTP client could not be started");
    }
    CURL* handle = curl.get();
    std::string url = EffectiveUrl(URL, SSL);
    std::string body;
    char errorText[CURL_ERROR_SIZE] = "";
    const char* protocols = SSL ? "https" : "http,https";

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, long{kMaxRedirects});
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    if (TimeOut > 0) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(TimeOut));
    }
    // Credentials go to the URL's own host only (libcurl's default on redirects) and are never logged.
    std::string user(User), password(Password), proxy(Proxy);
    if (!user.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
    }
    if (!password.empty()) {
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
    }
    // Without a proxy the system default applies (the usual proxy environment variables).
    if (!proxy.empty()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    }

    CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        Fail(static_cast<int32_t>(status), "HTTP error " + std::to_string(status));
    }
    if (code != CURLE_OK) {
        std::string description = curl_easy_strerror(code);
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
