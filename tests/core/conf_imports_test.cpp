#include "core/conf_imports.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "platform/system_names.h"
#include "support/special_files.h"
#include "support/temp_folder.h"

namespace tamix {
namespace {

namespace fs = std::filesystem;

struct ChainCase {
    const char* title;
    std::map<std::string, std::string> files;   // relative path -> content
    std::vector<std::string> read;              // paths in the order read
    std::map<std::string, std::string> values;  // key -> expected Lookup ("<none>" for nullopt)
    std::vector<std::string> skipped;           // "path: reason"
};

const std::vector<ChainCase>& Cases() {
    static const std::vector<ChainCase> cases = {
        // Greek letters: outside the ANSI code page, where a narrow path would make both "?".
        {"names outside the system's code page stay two files",
         {{"conf/a.conf", "import: conf/\xce\xb1.conf\nimport: conf/\xce\xb2.conf\n"},
          {"conf/\xce\xb1.conf", "x: 1\n"},
          {"conf/\xce\xb2.conf", "y: 2\n"}},
         {"conf/a.conf", "conf/\xce\xb1.conf", "conf/\xce\xb2.conf"},
         {{"x", " 1"}, {"y", " 2"}},
         {}},
        {"each import is read at its place, later values override earlier ones",
         {{"conf/main.conf", "a: 1\nimport: conf/x.conf\nb: 2\n"}, {"conf/x.conf", "a: 10\nb: 20\nc: 30\n"}},
         {"conf/main.conf", "conf/x.conf"},
         {{"a", " 10"}, {"b", " 2"}, {"c", " 30"}, {"A", " 10"}, {"d", "<none>"}},
         {}},
        {"imports nest, and a name is compared ignoring case",
         {{"conf/main.conf", "Import: conf/one.conf\nimport: conf/three.conf\n"},
          {"conf/one.conf", "v: 1\nIMPORT: conf/two.conf\n"},
          {"conf/two.conf", "v: 2\n"},
          {"conf/three.conf", "w: 3"}},
         {"conf/main.conf", "conf/one.conf", "conf/two.conf", "conf/three.conf"},
         {{"v", " 2"}, {"w", " 3"}},
         {}},
        {"a cycle is cut: every file is read once",
         {{"conf/a.conf", "k: a\nimport: conf/b.conf\n"}, {"conf/b.conf", "import: conf/a.conf\nk: b\n"}},
         {"conf/a.conf", "conf/b.conf"},
         {{"k", " b"}},
         {"conf/a.conf: already read"}},
        {"a cycle through three files is cut where it closes",
         {{"conf/a.conf", "import: conf/b.conf\n"},
          {"conf/b.conf", "k: b\nimport: conf/c.conf\n"},
          {"conf/c.conf", "k: c\nimport: conf/a.conf\n"}},
         {"conf/a.conf", "conf/b.conf", "conf/c.conf"},
         {{"k", " c"}},
         {"conf/a.conf: already read"}},
        {"the same file under another name is still read once",
         {{"conf/a.conf", "import: conf/b.conf\nimport: ./conf/b.conf\n"}, {"conf/b.conf", "k: 1\n"}},
         {"conf/a.conf", "conf/b.conf"},
         {{"k", " 1"}},
         {"./conf/b.conf: already read"}},
        {"a missing import is skipped and reading goes on",
         {{"conf/a.conf", "import: conf/none.conf\nk: 5\n"}},
         {"conf/a.conf"},
         {{"k", " 5"}},
         {"conf/none.conf: missing"}},
        {"CR LF and LF end lines alike; the value is given exactly as written",
         {{"conf/a.conf", "server_name: My  Server \r\nimport: conf/b.conf\r\n"}, {"conf/b.conf", "p:\t7\n"}},
         {"conf/a.conf", "conf/b.conf"},
         {{"server_name", " My  Server "}, {"p", "\t7"}},
         {}},
        {"comments and indented or odd import lines are not followed",
         {{"conf/a.conf",
           "//import: conf/b.conf\n import: conf/b.conf\nimport : conf/b.conf\nimport:\nk: 1\n"},
          {"conf/b.conf", "k: 2\n"}},
         {"conf/a.conf"},
         {{"k", " 1"}, {"//import", "<none>"}},
         {}},
        {"the import path is its first word",
         {{"conf/a.conf", "import: conf/b.conf  // the rest\n"}, {"conf/b.conf", "k: 2"}},
         {"conf/a.conf", "conf/b.conf"},
         {{"k", " 2"}},
         {}},
        {"a value of blanks only sets nothing, as the servers' scan needs a value",
         {{"conf/a.conf", "k: 1\nk:\nk: \t\r\nj:\nimport: conf/b.conf\n"}, {"conf/b.conf", "k:  \n"}},
         {"conf/a.conf", "conf/b.conf"},
         {{"k", " 1"}, {"j", "<none>"}},
         {}},
        {"a missing first file reads nothing", {}, {}, {{"k", "<none>"}}, {"conf/a.conf: missing"}},
    };
    return cases;
}

void ExpectChain(const ChainCase& c, const ConfFileIdentity& identityOf) {
    SCOPED_TRACE(c.title);
    TempFolder root;
    for (const auto& [path, content] : c.files) {
        fs::create_directories((root.Path() / path).parent_path());
        TempFolder::Write(root.File(path), content);
    }
    // Each case starts from the first file it expects read (conf/a.conf when none is).
    const std::string first = c.read.empty() ? "conf/a.conf" : c.read.front();
    const ConfChain chain = ReadConfChain(root.Path().string(), first, identityOf);
    std::vector<std::string> read;
    for (const ConfFile& file : chain.files) {
        read.push_back(file.path);
        EXPECT_EQ(file.bytes, TempFolder::Read(root.File(file.path)));
        EXPECT_EQ(file.fullPath, platform::JoinPath(base::TextOf(root.Path()), file.path));
    }
    EXPECT_EQ(read, c.read);
    for (const auto& [key, expected] : c.values) {
        EXPECT_EQ(chain.Lookup(key).value_or("<none>"), expected) << key;
    }
    std::vector<std::string> skipped;
    for (const SkippedConfFile& s : chain.skipped) {
        skipped.push_back(s.path + ": " + s.reason);
    }
    EXPECT_EQ(skipped, c.skipped);
}

TEST(ConfImports, ReadsTheChainAsTheServersDo) {
    for (const ChainCase& c : Cases()) {
        ExpectChain(c, {});
    }
}

// A system that numbers no file (every index 0): the chains read the same, whole, and a cycle or a
// second name of one file is still cut, by the files' canonical paths.
TEST(ConfImports, WithoutFileIndexesEachFileIsStillReadOnce) {
    const ConfFileIdentity noIndex = [](const base::FileInfo& opened) {
        return base::FileIdentity{opened.Identity.Volume, 0};
    };
    for (const ChainCase& c : Cases()) {
        ExpectChain(c, noIndex);
    }
}

// Windows' servers: CR LF files, and names that ignore letter case, so one file imported under two
// spellings is read once, by its identity or (without one) by its canonical path.
TEST(ConfImports, OneFileUnderTwoSpellingsIsReadOnceWhereNamesIgnoreCase) {
    if (!platform::kNamesIgnoreCase) {
        GTEST_SKIP() << "letter case tells two files apart on this system";
    }
    const ConfFileIdentity noIndex = [](const base::FileInfo& opened) {
        return base::FileIdentity{opened.Identity.Volume, 0};
    };
    for (const ConfFileIdentity& identityOf : {ConfFileIdentity{}, noIndex}) {
        ExpectChain({"two spellings",
                     {{"conf/a.conf", "import: conf/B.conf\r\nimport: conf/b.conf\r\nk: 1\r\n"},
                      {"conf/b.conf", "x: 2\r\n"}},
                     {"conf/a.conf", "conf/B.conf"},
                     {{"k", " 1"}, {"x", " 2"}},
                     {"conf/b.conf: already read"}},
                    identityOf);
    }
}

TEST(ConfImports, LinesComeInReadingOrderWithTheirOwnEnds) {
    TempFolder root;
    fs::create_directories(root.Path() / "conf");
    TempFolder::Write(root.File("conf/a.conf"), "one\r\nimport: conf/b.conf\nthree");
    TempFolder::Write(root.File("conf/b.conf"), "two\n\n");
    const ConfChain chain = ReadConfChain(root.Path().string() + "/", "conf/a.conf");
    std::vector<std::string> lines;
    std::vector<size_t> ends;
    for (const ConfLine& line : chain.lines) {
        lines.emplace_back(chain.Content(line));
        ends.push_back(line.endLength);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "import: conf/b.conf", "two", "", "three"}));
    EXPECT_EQ(ends, (std::vector<size_t>{2, 1, 1, 1, 0}));
    ASSERT_EQ(chain.files.size(), 2u);
    EXPECT_EQ(chain.files[0].lineEnds, LineEnds::Mixed);
    EXPECT_EQ(chain.files[1].lineEnds, LineEnds::LF);
}

TEST(ConfImports, LineEndFormsOfAFile) {
    const std::vector<std::pair<std::string, LineEnds>> forms = {{"a: 1", LineEnds::None},
                                                                 {"a: 1\nb: 2\n", LineEnds::LF},
                                                                 {"a: 1\r\nb: 2\r\n", LineEnds::CRLF},
                                                                 {"a: 1\r\nb: 2\n", LineEnds::Mixed},
                                                                 {"a\rb\n", LineEnds::LF}};
    for (const auto& [text, form] : forms) {
        TempFolder root;
        TempFolder::Write(root.File("x.conf"), text);
        const ConfChain chain = ReadConfChain(root.Path().string(), "x.conf");
        ASSERT_TRUE(chain.FirstRead());
        EXPECT_EQ(chain.files[0].lineEnds, form) << text;
    }
}

TEST(ConfImports, OnlyRegularFilesWithinTheBoundAreRead) {
    TempFolder root;
    fs::create_directories(root.Path() / "conf" / "folder");
    // Where the system has no FIFOs or links, the cases it can make.
    const bool fifo = testing::MakeFifo(root.File("conf/pipe.conf"));
    {
        std::ofstream big(root.File("conf/big.conf"), std::ios::binary);
        big.seekp(static_cast<std::streamoff>(kConfFileLimit));
        big.put('x');
    }
    const bool link = testing::MakeSymlink("/dev/zero", root.File("conf/zero.conf"));
    TempFolder::Write(root.File("conf/a.conf"), std::string(fifo ? "import: conf/pipe.conf\n" : "") +
                                                    "import: conf/folder\nimport: conf/big.conf\n" +
                                                    (link ? "import: conf/zero.conf\n" : "") +
                                                    "import: conf/none.conf\nk: 1\n");
    const ConfChain chain = ReadConfChain(root.Path().string(), "conf/a.conf");  // must not block
    ASSERT_EQ(chain.files.size(), 1u);
    std::vector<std::string> skipped;
    for (const SkippedConfFile& s : chain.skipped) {
        skipped.push_back(s.path + ": " + s.reason + " (" + s.detail + ")");
    }
    std::vector<std::string> expected;
    if (fifo) {
        expected.push_back("conf/pipe.conf: not a regular file (it is not a regular file)");
    }
    expected.push_back("conf/folder: not a regular file (it is not a regular file)");
    expected.push_back("conf/big.conf: too large (it is larger than 16 MiB)");
    if (link) {
        expected.push_back("conf/zero.conf: not a regular file (it is not a regular file)");
    }
    expected.push_back("conf/none.conf: missing (No such file or directory)");
    EXPECT_EQ(skipped, expected);
    EXPECT_EQ(chain.Lookup("k").value_or(""), " 1");
}

TEST(ConfImports, AFoundSettingNamesTheFileItCameFrom) {
    TempFolder root;
    fs::create_directories(root.Path() / "conf" / "import");
    TempFolder::Write(root.File("conf/map.conf"),
                      "map_port: 5121\nimport: conf/import/map_conf.txt\nmap_ip: x\n");
    TempFolder::Write(root.File("conf/import/map_conf.txt"), "map_port:\t5122 // game port\n");
    const ConfChain chain = ReadConfChain(root.Path().string(), "conf/map.conf");
    const ConfLine* port = chain.Find("map_port");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(chain.PathOf(*port), "conf/import/map_conf.txt");
    EXPECT_EQ(chain.ValueOf(*port), "\t5122 // game port");
    const ConfLine* ip = chain.Find("map_ip");
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(chain.PathOf(*ip), "conf/map.conf");
    EXPECT_EQ(chain.Find("bind_ip"), nullptr);
}

TEST(ConfImports, AbsoluteImportPathsStayAsTheyAre) {
    TempFolder root, elsewhere;
    TempFolder::Write(elsewhere.File("shared.conf"), "k: 9\n");
    TempFolder::Write(root.File("a.conf"), "import: " + elsewhere.File("shared.conf") + "\n");
    const ConfChain chain = ReadConfChain(root.Path().string(), "a.conf");
    ASSERT_EQ(chain.files.size(), 2u);
    EXPECT_EQ(chain.files[1].fullPath, elsewhere.File("shared.conf"));
    EXPECT_EQ(chain.Lookup("k").value_or(""), " 9");
}

}  // namespace
}  // namespace tamix
