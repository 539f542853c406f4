#pragma once
#include <curl/curl.h>

#include <optional>
#include <string>

namespace curl_loader {

// The libcurl functions the launcher calls, found in the library at run time: most operators never
// post a webhook or fetch a URL, and libcurl with its TLS and other libraries costs about a
// megabyte of memory once mapped.
struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_setopt) multi_setopt;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_socket_action) multi_socket_action;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_cleanup) multi_cleanup;
};

// The system's libcurl: loaded and curl_global_init called on the first call from any thread, never
// unloaded. Null when it cannot be, with the reason in `error` (the same on every later call).
const CurlLibrary* Curl(std::string& error);

// Loads the library `soname` and finds every function; nothing with the reason (naming the library
// and the loader's text) when it or a function is missing. Calls no libcurl function.
std::optional<CurlLibrary> OpenCurlLibrary(const std::string& soname, std::string& error);

}  // namespace curl_loader
