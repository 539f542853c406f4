#include "curl_loader/curl_library.h"

#include <gtest/gtest.h>

#include <string>

namespace curl_loader {
namespace {

// A library that is not there, and one that is there but is not libcurl: the reason names the
// library and what is missing, and nothing is returned half filled.
TEST(CurlLibraryTest, AMissingLibraryOrFunctionIsAClearErrorAndNoLibrary) {
    struct Case {
        std::string soname;
        std::string start;   // the error begins with this
        std::string reason;  // and holds the loader's reason
    };
    for (const Case& c :
         {Case{"libtamix-no-such-curl.so.4",
               "libtamix-no-such-curl.so.4 could not be loaded: ", "No such file or directory"},
          Case{"libc.so.6", "libc.so.6 has no curl_global_init: ", "curl_global_init"}}) {
        std::string error;
        EXPECT_FALSE(OpenCurlLibrary(c.soname, error).has_value()) << c.soname;
        EXPECT_EQ(error.rfind(c.start, 0), 0u) << error;
        EXPECT_NE(error.find(c.reason, c.start.size()), std::string::npos) << error;
    }
}

TEST(CurlLibraryTest, TheSystemsLibraryIsLoadedOnceAndWorks) {
    std::string error;
    const CurlLibrary* curl = Curl(error);
    ASSERT_NE(curl, nullptr) << error;
    EXPECT_EQ(Curl(error), curl);
    CURL* easy = curl->easy_init();
    ASSERT_NE(easy, nullptr);
    EXPECT_EQ(curl->easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:1/"), CURLE_OK);
    curl->easy_cleanup(easy);
    EXPECT_STREQ(curl->easy_strerror(CURLE_OK), "No error");
}

}  // namespace
}  // namespace curl_loader
