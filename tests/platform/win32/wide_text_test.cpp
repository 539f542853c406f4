#include "platform/win32/system/wide_text.h"

#include <gtest/gtest.h>

namespace {

TEST(WideText, RoundTripsUtf8AndKeepsSingleByteTextByteForByte) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"map-server.exe", L"map-server.exe"},
        {"C:/Servers/Jos\xC3\xA9/conf", L"C:/Servers/Jos\u00E9/conf"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::Widen(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(base::Narrow(c.wide), c.utf8) << c.utf8;
    }
    // A Latin-1 byte that is no UTF-8 is kept as its own character, never dropped or merged.
    EXPECT_EQ(base::Widen("Jos\xE9"), L"Jos\u00E9");
    EXPECT_EQ(base::Widen("\xED\xA0\x80"), std::wstring(L"\u00ED\u00A0\u0080"));  // an encoded surrogate
}

TEST(WideText, PathsGetBackslashesAndALongOneTheLongPathPrefix) {
    EXPECT_EQ(base::WidePath("C:/Servers/conf/map_athena.conf"), L"C:\\Servers\\conf\\map_athena.conf");
    const std::string longPath = "C:/" + std::string(300, 'a');
    EXPECT_EQ(base::WidePath(longPath).rfind(L"\\\\?\\C:\\", 0), 0u);
}

}  // namespace
