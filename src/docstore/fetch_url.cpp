#include "docstore/fetch_url.h"

#include <algorithm>

#include "base/text.h"

namespace docstore {

namespace {

// The end of the scheme's "://", npos when the text before it is no scheme (a path or a query).
size_t SchemeEnd(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0 ||
        url.substr(0, scheme).find_first_of("/?#") != std::string_view::npos) {
        return std::string_view::npos;
    }
    return scheme;
}

}  // namespace

std::string EffectiveUrl(std::string_view url, bool ssl) {
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return std::string(ssl ? "https://" : "http://") + std::string(url);
    }
    if (ssl && base::EqualsIgnoreCase(url.substr(0, scheme), "http")) {
        return "https" + std::string(url.substr(scheme));
    }
    return std::string(url);
}

std::string SchemeOf(std::string_view url) {
    const size_t scheme = SchemeEnd(url);
    return scheme == std::string_view::npos ? "" : std::string(url.substr(0, scheme));
}

bool IsAllowedScheme(std::string_view scheme, bool ssl) {
    return base::EqualsIgnoreCase(scheme, "https") || (!ssl && base::EqualsIgnoreCase(scheme, "http"));
}

std::string RedirectTarget(std::string_view url, std::string_view location) {
    if (SchemeEnd(location) != std::string_view::npos) {
        return std::string(location);
    }
    const size_t scheme = SchemeEnd(url);
    if (scheme == std::string_view::npos) {
        return std::string(location);
    }
    if (location.starts_with("//")) {
        return std::string(url.substr(0, scheme + 1)) + std::string(location);
    }
    const size_t authority = scheme + 3;
    const size_t pathStart = std::min(url.find_first_of("/?#", authority), url.size());
    const std::string origin(url.substr(0, pathStart));
    if (location.starts_with('/')) {
        return origin + std::string(location);
    }
    // Relative: beside the last segment of url's path (its query and fragment left out).
    const std::string_view path = url.substr(pathStart, url.find_first_of("?#", pathStart) - pathStart);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash + 1));
    return origin + folder + std::string(location);
}

}  // namespace docstore
