#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "docstore/docstore.h"
#include "event_log_capture.h"
#include "support/test_system.h"
#include "test_sockets.h"

using docstore::Document;
using docstore::StoreError;

namespace {

// The HTTP client's own numbers for its failures: libcurl's, or WinHTTP's on Windows.
struct ClientErrors {
    int timeout, unsupported, cannotConnect, tooManyRedirects;
};
constexpr ClientErrors kClient =
    test_system::kWindows ? ClientErrors{12002, 12006, 12029, 12156} : ClientErrors{28, 1, 7, 47};

const char* const kDocument = "<?xml version=\"1.0\"?>\r\n<r>\r\n\t<f>1</f>\r\n</r>\r\n";

std::string Base64(const std::string& text) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(text[i]) << 16 |
                     static_cast<unsigned char>(text[i + 1]) << 8 | static_cast<unsigned char>(text[i + 2]);
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
    }
    if (i + 1 == text.size()) {
        unsigned v = static_cast<unsigned char>(text[i]) << 16;
        out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == text.size()) {
        unsigned v = static_cast<unsigned char>(text[i]) << 16 | static_cast<unsigned char>(text[i + 1]) << 8;
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
    }
    return out;
}

// A one-thread HTTP server on 127.0.0.1 that answers by the request's path:
// /doc the document, /auth the document for user:secret only, /slow after 5 s, anything else 404.
class TinyHttpServer {
  public:
    TinyHttpServer() {
        listener_ = test_sockets::ListenOnLoopback(port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TinyHttpServer() {
        stop_ = true;
        thread_.join();
        test_sockets::Close(listener_);
    }

    int Port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    // /moved goes to /doc, /loop to itself, /ftp to another scheme, /other-host to /auth by the name
    // localhost.
    std::string Redirect(const std::string& path) const {
        if (path == "/moved") {
            return "/doc";
        }
        if (path == "/loop") {
            return "/loop";
        }
        if (path == "/ftp") {
            return "ftp://127.0.0.1:" + std::to_string(port_) + "/doc";
        }
        if (path == "/other-host") {
            return "http://localhost:" + std::to_string(port_) + "/auth";
        }
        return "";
    }

    void Serve() {
        while (!stop_) {
            if (!test_sockets::WaitReadable(listener_, 50)) {
                continue;
            }
            const test_sockets::Socket connection = test_sockets::Accept(listener_);
            if (connection != test_sockets::kNoSocket) {
                Answer(connection);
                test_sockets::Close(connection);
            }
        }
    }

    void Answer(test_sockets::Socket connection) {
        std::string request;
        char chunk[4096];
        while (request.find("\r\n\r\n") == std::string::npos &&
               test_sockets::WaitReadable(connection, 2000)) {
            const long got = test_sockets::Receive(connection, chunk, sizeof chunk);
            if (got <= 0) {
                return;
            }
            request.append(chunk, static_cast<size_t>(got));
            if (static_cast<unsigned char>(request[0]) == 0x16) {
                return;  // a TLS handshake: this server speaks plain HTTP only
            }
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        std::string target = request.substr(0, request.find("\r\n"));
        std::string path = target.substr(target.find(' ') + 1);
        path = path.substr(0, path.find(' '));
        if (size_t scheme = path.find("://"); scheme != std::string::npos) {
            path = path.substr(path.find('/', scheme + 3));  // absolute form, as sent to a proxy
        }
        std::string status = "200 OK", extra, body = kDocument;
        if (path == "/auth" &&
            request.find("Authorization: Basic " + Base64("user:secret") + "\r\n") == std::string::npos) {
            status = "401 Unauthorized";
            extra = "WWW-Authenticate: Basic realm=\"tamix\"\r\n";
            body = "denied";
        } else if (path == "/slow") {
            // A slow server is what the timeout is tested against; the test's end cuts it short.
            for (int i = 0; i < 100 && !stop_; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        } else if (const std::string location = Redirect(path); !location.empty()) {
            status = "302 Found";
            extra = "Location: " + location + "\r\n";
            body = "moved";
        } else if (path != "/doc" && path != "/auth") {
            status = "404 Not Found";
            body = "<html>missing</html>";
        }
        std::string response = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n" + extra + "\r\n" + body;
        test_sockets::SendAll(connection, response);
    }

    test_sockets::Socket listener_ = test_sockets::kNoSocket;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

class XmlImportHtmTest : public testing::Test {
  protected:
    void SetUp() override {
        // Nothing may leave this machine through a proxy from the environment.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            test_system::UnsetEnv(name);
        }
        test_system::SetEnv("no_proxy", "127.0.0.1,localhost");
    }

    template <typename Fn>
    StoreError FetchError(Fn fn) {
        try {
            fn();
        } catch (const StoreError& error) {
            return error;
        }
        ADD_FAILURE() << "the fetch did not fail";
        return StoreError(0, "", "");
    }

    TinyHttpServer server_;
    EventLogCapture log_;
};

}  // namespace

TEST_F(XmlImportHtmTest, FetchesAndImports) {
    Document node;
    ASSERT_TRUE(node.XMLImportHTM(server_.Url("/doc"), false, "", "", ""));
    EXPECT_EQ(node.Name(), "r");
    EXPECT_EQ(node.Fields().Field("f")->Value(), "1");
}

TEST_F(XmlImportHtmTest, UrlWithoutSchemeUsesHttpWhenSslIsOff) {
    Document node;
    ASSERT_TRUE(
        node.XMLImportHTM("127.0.0.1:" + std::to_string(server_.Port()) + "/doc", false, "", "", "", 5));
    EXPECT_EQ(node.Fields().Field("f")->Value(), "1");
}

TEST_F(XmlImportHtmTest, SendsUserAndPasswordAndNeverLogsThem) {
    Document node;
    ASSERT_TRUE(node.XMLImportHTM(server_.Url("/auth"), false, "user", "secret", "", 5));
    EXPECT_EQ(node.Fields().Field("f")->Value(), "1");

    Document refused;
    StoreError error =
        FetchError([&] { refused.XMLImportHTM(server_.Url("/auth"), false, "user", "wrong", "", 5); });
    EXPECT_EQ(error.Number, 401);
    EXPECT_EQ(error.Source, "XMLImportHTM");
    EXPECT_EQ(std::string(error.what()).find("wrong"), std::string::npos);
    EXPECT_EQ(refused.Fields().Count(), 0);
    for (const std::string& line : log_.Lines()) {
        EXPECT_EQ(line.find("secret"), std::string::npos);
    }
}

TEST_F(XmlImportHtmTest, TimeOutEndsASlowFetch) {
    Document node;
    auto started = std::chrono::steady_clock::now();
    StoreError error = FetchError([&] { node.XMLImportHTM(server_.Url("/slow"), false, "", "", "", 1); });
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(error.Number, kClient.timeout);
    EXPECT_LT(took, std::chrono::seconds(4));
}

TEST_F(XmlImportHtmTest, HttpErrorIsRaisedAndNothingIsImported) {
    Document node;
    StoreError error = FetchError([&] { node.XMLImportHTM(server_.Url("/nothing"), false, "", "", "", 5); });
    EXPECT_EQ(error.Number, 404);
    EXPECT_EQ(node.Name(), "");
}

TEST_F(XmlImportHtmTest, GoesThroughTheGivenProxy) {
    Document node;
    std::string proxy = "http://127.0.0.1:" + std::to_string(server_.Port());
    ASSERT_TRUE(node.XMLImportHTM("http://docs.example.invalid/doc", false, "", "", proxy, 5));
    EXPECT_EQ(node.Fields().Field("f")->Value(), "1");
    std::vector<std::string> requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The absolute form a proxy gets; WinHTTP under Wine names the default port too.
    const std::string line = requests[0].substr(0, requests[0].find("\r\n"));
    EXPECT_TRUE(line == "GET http://docs.example.invalid/doc HTTP/1.1" ||
                line == "GET http://docs.example.invalid:80/doc HTTP/1.1")
        << line;
}

TEST_F(XmlImportHtmTest, SslAsksForHttpsEvenForAnHttpUrl) {
    // The plain server cannot answer a TLS handshake, so the fetch fails instead of going out in the clear.
    Document node;
    StoreError error =
        FetchError([&] { node.XMLImportHTM(server_.Url("/doc"), true, "user", "secret", "", 5); });
    EXPECT_NE(error.Number, 0);
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_EQ(node.Name(), "");
}

TEST_F(XmlImportHtmTest, OtherSchemesAreRefused) {
    Document node;
    StoreError error = FetchError([&] { node.XMLImportHTM("file:///etc/hostname", false, "", "", "", 5); });
    EXPECT_EQ(error.Number, kClient.unsupported);
}

TEST_F(XmlImportHtmTest, ConnectionRefusedIsRaised) {
    int port = 0;
    {
        TinyHttpServer gone;
        port = gone.Port();
    }
    Document node;
    StoreError error = FetchError([&] {
        node.XMLImportHTM("http://127.0.0.1:" + std::to_string(port) + "/doc", false, "", "", "", 5);
    });
    EXPECT_EQ(error.Number, kClient.cannotConnect);
}

TEST_F(XmlImportHtmTest, RedirectsAreFollowedALimitedWayWithinTheAllowedSchemes) {
    Document node;
    ASSERT_TRUE(node.XMLImportHTM(server_.Url("/moved"), false, "", "", "", 5));
    EXPECT_EQ(node.Fields().Field("f")->Value(), "1");

    Document loop;
    EXPECT_EQ(FetchError([&] { loop.XMLImportHTM(server_.Url("/loop"), false, "", "", "", 5); }).Number,
              kClient.tooManyRedirects);
    EXPECT_EQ(server_.Requests().size(), 2u + 11u) << "/moved and /doc, then /loop and ten redirects of it";
    Document ftp;
    EXPECT_EQ(FetchError([&] { ftp.XMLImportHTM(server_.Url("/ftp"), false, "", "", "", 5); }).Number,
              kClient.unsupported);
    EXPECT_EQ(loop.Name() + ftp.Name(), "");
}

TEST_F(XmlImportHtmTest, CredentialsStayWithTheUrlsOwnHost) {
    Document node;
    StoreError error =
        FetchError([&] { node.XMLImportHTM(server_.Url("/other-host"), false, "user", "secret", "", 5); });
    EXPECT_EQ(error.Number, 401);
    // The first host may get them (libcurl sends them unasked); the one redirected to never does.
    int redirected = 0;
    for (const std::string& request : server_.Requests()) {
        if (request.starts_with("GET /auth ")) {
            ++redirected;
            EXPECT_EQ(request.find("Authorization"), std::string::npos) << request;
        }
    }
    EXPECT_GE(redirected, 1);
}
