#include "platform/win32/system/reparse_link.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kSymlink = 0xA000000C;
constexpr std::uint32_t kJunction = 0xA0000003;

// Reparse data as the system gives it: tag, length, the names' offsets and lengths, a symbolic
// link's flags, then the substitute and the print name.
std::vector<char> Data(std::uint32_t tag, const std::wstring& substitute, const std::wstring& print) {
    std::vector<char> data;
    auto put = [&data](const void* bytes, size_t size) {
        const auto* from = static_cast<const char*>(bytes);
        data.insert(data.end(), from, from + size);
    };
    const auto substituteBytes = static_cast<std::uint16_t>(substitute.size() * 2);
    const auto printBytes = static_cast<std::uint16_t>(print.size() * 2);
    const std::uint16_t length = 8 + substituteBytes + printBytes + (tag == kSymlink ? 4 : 0);
    const std::uint16_t fields[6] = {length, 0, 0, substituteBytes, substituteBytes, printBytes};
    put(&tag, 4);
    put(fields, sizeof fields);
    if (tag == kSymlink) {
        const std::uint32_t flags = 0;
        put(&flags, 4);
    }
    put(substitute.data(), substituteBytes);
    put(print.data(), printBytes);
    return data;
}

TEST(ReparseLink, TheLinksTargetIsItsNameForPeople) {
    struct Case {
        std::uint32_t tag;
        std::wstring substitute, print;
        const char* target;
    };
    const std::vector<Case> cases = {
        {kSymlink, L"\\??\\C:\\srv\\conf\\map_athena.conf", L"C:\\srv\\conf\\map_athena.conf",
         "C:/srv/conf/map_athena.conf"},
        {kSymlink, L"..\\import\\x.conf", L"..\\import\\x.conf", "../import/x.conf"},
        {kJunction, L"\\??\\D:\\servers\\root", L"", "D:/servers/root"},
        {kJunction, L"\\??\\UNC\\host\\share\\root", L"", "//host/share/root"},
        {kSymlink, L"\\??\\C:\\caf\u00e9", L"C:\\caf\u00e9", "C:/caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        const std::vector<char> data = Data(c.tag, c.substitute, c.print);
        std::string target = "unchanged";
        ASSERT_EQ(base::ParseLinkReparseData(data.data(), data.size(), target), 0) << c.target;
        EXPECT_EQ(target, c.target);
    }
}

TEST(ReparseLink, OtherReparsePointsAndShortDataAreNoLink) {
    std::string target = "unchanged";
    std::vector<char> dedup = Data(kSymlink, L"x", L"x");
    const std::uint32_t other = 0x80000013;
    std::memcpy(dedup.data(), &other, 4);
    EXPECT_EQ(base::ParseLinkReparseData(dedup.data(), dedup.size(), target), EINVAL);
    const std::vector<char> link = Data(kSymlink, L"\\??\\C:\\x", L"C:\\x");
    for (size_t cut : {size_t{0}, size_t{6}, size_t{19}, link.size() - 1}) {
        EXPECT_EQ(base::ParseLinkReparseData(link.data(), cut, target), EINVAL) << cut;
    }
    const std::vector<char> empty = Data(kJunction, L"", L"");
    EXPECT_EQ(base::ParseLinkReparseData(empty.data(), empty.size(), target), EINVAL);
    EXPECT_EQ(target, "unchanged");
}

}  // namespace
