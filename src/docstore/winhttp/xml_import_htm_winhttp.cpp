// Fetching a document by URL on Windows (WinHTTP), standing in for the system's Internet transfer
// control. Redirects are followed here rather than by WinHTTP, so that each one's scheme is checked
// and the credentials go to the URL's own host only, as with libcurl on Linux.
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <memory>
#include <string>

#include "docstore/document.h"
#include "docstore/fetch_url.h"
#include "docstore/store_error.h"
#include "platform/win32/system/wide_text.h"

namespace docstore {

namespace {

constexpr const char* kFetchSource = "XMLImportHTM";

using Clock = std::chrono::steady_clock;

struct CloseInternet {
    void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, CloseInternet>;

[[noreturn]] void Fail(int32_t number, const std::string& description) {
    throw StoreError(number, kFetchSource, description);
}

// WinHTTP's own texts live in its module, not the system's table.
std::string ErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length = ::FormatMessageW(flags, ::GetModuleHandleW(L"winhttp.dll"), code, 0,
                                          reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length == 0 ? "" : base::Narrow(std::wstring_view(buffer, length));
    if (buffer != nullptr) {
        ::LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? "WinHTTP error " + std::to_string(code) : text;
}

[[noreturn]] void FailWith(DWORD code) {
    // WinHTTP under Wine reports a timeout as the socket's (WSAETIMEDOUT); Windows as its own.
    constexpr DWORD kSocketTimedOut = 10060;
    if (code == kSocketTimedOut) {
        code = ERROR_WINHTTP_TIMEOUT;
    }
    Fail(static_cast<int32_t>(code), ErrorText(code));
}

[[noreturn]] void FailLast() {
    FailWith(::GetLastError());
}

struct Target {
    std::wstring host;
    INTERNET_PORT port = 0;
    bool https = false;
    std::wstring path;  // with the query
};

Target Parse(const std::string& url, bool ssl) {
    const std::string scheme = SchemeOf(url);
    if (!IsAllowedScheme(scheme, ssl)) {
        Fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME,
             "Unsupported protocol" + (scheme.empty() ? std::string() : ": " + scheme));
    }
    const std::wstring wide = base::Widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
        FailLast();
    }
    Target target;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.port = parts.nPort;
    target.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
    target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo != nullptr) {
        // The fragment stays on this side.
        std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        target.path += extra.substr(0, extra.find(L'#'));
    }
    if (target.path.empty()) {
        target.path = L"/";
    }
    return target;
}

// "host:port" as WinHTTP takes a named proxy; only an HTTP proxy can be named.
std::wstring ProxyName(std::string_view proxy) {
    const std::string scheme = SchemeOf(proxy);
    if (!scheme.empty() && scheme != "http" && scheme != "HTTP") {
        Fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "Unsupported proxy protocol: " + scheme);
    }
    if (!scheme.empty()) {
        proxy.remove_prefix(scheme.size() + 3);
    }
    while (!proxy.empty() && proxy.back() == '/') {
        proxy.remove_suffix(1);
    }
    return base::Widen(proxy);
}

// The strongest scheme the server offers.
DWORD ChosenAuthScheme(DWORD supported) {
    for (const DWORD scheme : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM,
                               WINHTTP_AUTH_SCHEME_DIGEST, WINHTTP_AUTH_SCHEME_BASIC}) {
        if ((supported & scheme) != 0) {
            return scheme;
        }
    }
    return 0;
}

bool IsRedirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

DWORD StatusOf(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        FailLast();
    }
    return status;
}

std::string LocationOf(HINTERNET request) {
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                          WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return "";
    }
    std::wstring location(size / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location.data(),
                               &size, WINHTTP_NO_HEADER_INDEX)) {
        return "";
    }
    location.resize(size / sizeof(wchar_t));
    return base::Narrow(location);
}

// The whole fetch ends by its deadline: each blocking step gets only the time that is left.
class Deadline {
  public:
    explicit Deadline(int32_t seconds)
        : limited_(seconds > 0), end_(Clock::now() + std::chrono::seconds(seconds)) {}

    // Milliseconds left (at least 1); the timeout error once none are.
    int Left() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
        if (left <= 0) {
            FailWith(ERROR_WINHTTP_TIMEOUT);
        }
        return static_cast<int>(left);
    }
    void Apply(HINTERNET request) const {
        if (limited_) {
            const int left = Left();
            ::WinHttpSetTimeouts(request, left, left, left, left);
            // The wait for the response's headers has a timeout of its own.
            DWORD response = static_cast<DWORD>(left);
            ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response, sizeof response);
        }
    }

  private:
    bool limited_;
    Clock::time_point end_;
};

std::string ReadBody(HINTERNET request, const Deadline& deadline) {
    std::string body;
    for (;;) {
        deadline.Apply(request);
        DWORD available = 0;
        if (!::WinHttpQueryDataAvailable(request, &available)) {
            FailLast();
        }
        if (available == 0) {
            return body;
        }
        const size_t had = body.size();
        body.resize(had + available);
        DWORD got = 0;
        if (!::WinHttpReadData(request, body.data() + had, available, &got)) {
            FailLast();
        }
        body.resize(had + got);
        if (got == 0) {
            return body;
        }
    }
}

}  // namespace

bool Document::XMLImportHTM(std::string_view URL, bool SSL, std::string_view User, std::string_view Password,
                            std::string_view Proxy, int32_t TimeOut) {
    const Deadline deadline(TimeOut);
    // Without a proxy the system default applies (the WinHTTP proxy setting).
    const std::wstring proxy = Proxy.empty() ? std::wstring() : ProxyName(Proxy);
    Internet session(
        ::WinHttpOpen(L"Tamix Launcher",
                      proxy.empty() ? WINHTTP_ACCESS_TYPE_DEFAULT_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                      proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        FailLast();
    }
    const std::wstring user = base::Widen(User);
    const std::wstring password = base::Widen(Password);
    std::string url = EffectiveUrl(URL, SSL);
    const Target first = Parse(url, SSL);
    std::string body;
    for (int hop = 0;; ++hop) {
        const Target target = Parse(url, SSL);
        // Credentials go to the URL's own host only and are never logged.
        const bool ownHost =
            target.host == first.host && target.port == first.port && target.https == first.https;
        Internet connection(::WinHttpConnect(session.get(), target.host.c_str(), target.port, 0));
        if (!connection) {
            FailLast();
        }
        Internet request(::WinHttpOpenRequest(connection.get(), L"GET", target.path.c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              target.https ? WINHTTP_FLAG_SECURE : 0));
        if (!request) {
            FailLast();
        }
        DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        ::WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
        // The user's own Windows logon goes to no server unasked.
        DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
        ::WinHttpSetOption(request.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon);
        DWORD status = 0;
        for (bool authenticated = false;;) {
            deadline.Apply(request.get());
            if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                      WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
                !::WinHttpReceiveResponse(request.get(), nullptr)) {
                FailLast();
            }
            status = StatusOf(request.get());
            if (status != 401 || authenticated || !ownHost || (user.empty() && password.empty())) {
                break;
            }
            // Asked for credentials: once more with them, in the strongest scheme the server offers.
            DWORD supported = 0, preferred = 0, asked = 0;
            const DWORD scheme = ::WinHttpQueryAuthSchemes(request.get(), &supported, &preferred, &asked)
                                     ? ChosenAuthScheme(supported)
                                     : 0;
            if (scheme == 0 || !::WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_SERVER, scheme,
                                                        user.c_str(), password.c_str(), nullptr)) {
                break;
            }
            authenticated = true;
        }
        if (IsRedirect(status)) {
            const std::string location = LocationOf(request.get());
            if (!location.empty()) {
                if (hop >= kMaxRedirects) {
                    Fail(ERROR_WINHTTP_REDIRECT_FAILED, "Too many redirects");
                }
                url = RedirectTarget(url, location);
                continue;
            }
        }
        if (status >= 400) {
            Fail(static_cast<int32_t>(status), "HTTP error " + std::to_string(status));
        }
        body = ReadBody(request.get(), deadline);
        break;
    }
    return XMLImport(body);
}

}  // namespace docstore
