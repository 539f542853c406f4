#pragma once

#include <string>
#include <string_view>

namespace docstore {

// The URL rules of XMLImportHTM, the same whichever HTTP client fetches.

// SSL true asks for HTTPS: a URL without a scheme gets it, and an http:// URL is upgraded. A URL that
// already says https:// is never downgraded.
std::string EffectiveUrl(std::string_view url, bool ssl);

// The scheme of a URL ("http"), empty when it has none.
std::string SchemeOf(std::string_view url);

// Whether the fetch, and every redirect it follows, may use the scheme: with SSL https only, else
// http or https.
bool IsAllowedScheme(std::string_view scheme, bool ssl);

// Where a redirect's Location leads from url: an absolute URL, "//host/...", "/path" or a path
// relative to url's folder.
std::string RedirectTarget(std::string_view url, std::string_view location);

// The most redirects one fetch follows.
inline constexpr int kMaxRedirects = 10;

}  // namespace docstore
