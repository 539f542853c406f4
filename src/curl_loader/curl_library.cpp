#include "curl_loader/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace curl_loader {

namespace {

constexpr const char* kSoname = "libcurl.so.4";

// dlerror()'s text of the last failure, or a stand-in when it has none.
std::string LoaderError() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "no reason given";
}

template <typename Function>
bool Find(void* library, const std::string& soname, const char* name, Function& function,
          std::string& error) {
    ::dlerror();
    void* found = ::dlsym(library, name);
    if (found == nullptr) {
        error = soname + " has no " + name + ": " + LoaderError();
        return false;
    }
    function = reinterpret_cast<Function>(found);
    return true;
}

}  // namespace

std::optional<CurlLibrary> OpenCurlLibrary(const std::string& soname, std::string& error) {
    void* library = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error = soname + " could not be loaded: " + LoaderError();
        return std::nullopt;
    }
    CurlLibrary curl{};
    const bool found = Find(library, soname, "curl_global_init", curl.global_init, error) &&
                       Find(library, soname, "curl_easy_init", curl.easy_init, error) &&
                       Find(library, soname, "curl_easy_setopt", curl.easy_setopt, error) &&
                       Find(library, soname, "curl_easy_perform", curl.easy_perform, error) &&
                       Find(library, soname, "curl_easy_getinfo", curl.easy_getinfo, error) &&
                       Find(library, soname, "curl_easy_cleanup", curl.easy_cleanup, error) &&
                       Find(library, soname, "curl_easy_strerror", curl.easy_strerror, error) &&
                       Find(library, soname, "curl_slist_append", curl.slist_append, error) &&
                       Find(library, soname, "curl_slist_free_all", curl.slist_free_all, error) &&
                       Find(library, soname, "curl_multi_init", curl.multi_init, error) &&
                       Find(library, soname, "curl_multi_setopt", curl.multi_setopt, error) &&
                       Find(library, soname, "curl_multi_add_handle", curl.multi_add_handle, error) &&
                       Find(library, soname, "curl_multi_remove_handle", curl.multi_remove_handle, error) &&
                       Find(library, soname, "curl_multi_socket_action", curl.multi_socket_action, error) &&
                       Find(library, soname, "curl_multi_info_read", curl.multi_info_read, error) &&
                       Find(library, soname, "curl_multi_cleanup", curl.multi_cleanup, error);
    if (!found) {
        ::dlclose(library);
        return std::nullopt;
    }
    return curl;
}

const CurlLibrary* Curl(std::string& error) {
    static std::once_flag loaded;
    static std::optional<CurlLibrary> curl;
    static std::string failure;
    std::call_once(loaded, [] {
        curl = OpenCurlLibrary(kSoname, failure);
        if (!curl) {
            return;
        }
        const CURLcode code = curl->global_init(CURL_GLOBAL_DEFAULT);
        if (code != CURLE_OK) {
            failure = std::string(kSoname) + " could not be started: " + curl->easy_strerror(code);
            curl.reset();
        }
    });
    if (!curl) {
        error = failure;
        return nullptr;
    }
    return &*curl;
}

}  // namespace curl_loader
