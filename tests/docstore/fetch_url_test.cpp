#include "docstore/fetch_url.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FetchUrl, SslUpgradesHttpAndNeverDowngrades) {
    struct Case {
        const char* url;
        bool ssl;
        const char* effective;
    };
    const std::vector<Case> cases = {
        {"example.org/doc", false, "http://example.org/doc"},
        {"example.org/doc", true, "https://example.org/doc"},
        {"http://example.org/doc", false, "http://example.org/doc"},
        {"http://example.org/doc", true, "https://example.org/doc"},
        {"HTTP://example.org/doc", true, "https://example.org/doc"},
        {"https://example.org/doc", false, "https://example.org/doc"},
        {"ftp://example.org/doc", true, "ftp://example.org/doc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(docstore::EffectiveUrl(c.url, c.ssl), c.effective) << c.url << " ssl " << c.ssl;
    }
}

TEST(FetchUrl, OnlyHttpsWithSslElseHttpOrHttps) {
    EXPECT_TRUE(docstore::IsAllowedScheme("https", true));
    EXPECT_TRUE(docstore::IsAllowedScheme("HTTPS", false));
    EXPECT_TRUE(docstore::IsAllowedScheme("http", false));
    EXPECT_FALSE(docstore::IsAllowedScheme("http", true));
    EXPECT_FALSE(docstore::IsAllowedScheme("file", false));
    EXPECT_FALSE(docstore::IsAllowedScheme("", false));
    EXPECT_EQ(docstore::SchemeOf("file:///etc/hostname"), "file");
    EXPECT_EQ(docstore::SchemeOf("/path?next=http://x"), "");
}

TEST(FetchUrl, ARedirectIsResolvedFromTheUrlItCameFrom) {
    struct Case {
        const char* url;
        const char* location;
        const char* target;
    };
    const std::vector<Case> cases = {
        {"http://a.example/x/doc", "https://b.example/y", "https://b.example/y"},
        {"https://a.example/x/doc", "//b.example/y", "https://b.example/y"},
        {"http://a.example:8080/x/doc?q=1", "/y/other", "http://a.example:8080/y/other"},
        {"http://a.example/x/doc?q=/z", "other.xml", "http://a.example/x/other.xml"},
        {"http://a.example", "other.xml", "http://a.example/other.xml"},
        {"http://a.example/x/", "../up", "http://a.example/x/../up"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(docstore::RedirectTarget(c.url, c.location), c.target) << c.url << " -> " << c.location;
    }
}

}  // namespace
