#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/system_files.h"
#include "docstore/docstore.h"
#include "event_log_capture.h"
#include "support/temp_folder.h"
#include "support/test_system.h"

using docstore::Document;

namespace {

class XmlFileTest : public testing::Test {
  protected:
    // Names in the folder other than the ones given: a leftover temporary file shows up here.
    size_t EntryCount() const {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            ++count;
        }
        return count;
    }

    TempFolder folder_;
    EventLogCapture log_;
};

unsigned ModeOf(const std::string& file) {
    base::FileInfo info;
    EXPECT_EQ(base::PathInfo(file, base::Links::Follow, info), 0) << file;
    return info.Mode;
}

}  // namespace

TEST_F(XmlFileTest, ExportFileReplacesAnExistingFileAndKeepsItsPermissions) {
    std::string file = folder_.File("randomize.xml");
    TempFolder::Write(file, "old content that is longer than the new one ........................");
    std::filesystem::permissions(file, static_cast<std::filesystem::perms>(0640),
                                 std::filesystem::perm_options::replace);
    Document node;
    node.Name("Rules");
    node.Fields().AddField("f", "1");
    ASSERT_TRUE(node.XMLExportFile(file));
    EXPECT_EQ(TempFolder::Read(file), node.XMLExport());
    if (test_system::HasPermissionBits()) {
        EXPECT_EQ(ModeOf(file), 0640u);
    }
    EXPECT_EQ(EntryCount(), 1u);
    EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(XmlFileTest, ExportFileRoundTripsThroughImportFile) {
    std::string file = folder_.File("rndcalendar.xml");
    Document calendar;
    calendar.Name("Calendar");
    calendar.Childs().AddChild("Day");
    calendar.Childs().Child(0)->Parameters().AddParameter("n", "1");
    calendar.Childs().Child(0)->Fields().AddField("Time", "10:00");
    ASSERT_TRUE(calendar.XMLExportFile(file));
    Document copy;
    copy.Name("Calendar");
    ASSERT_TRUE(copy.XMLImportFile(file));
    EXPECT_EQ(copy.XMLExport(), calendar.XMLExport());
}

TEST_F(XmlFileTest, ExportIntoAMissingFolderFailsWithOneLogLine) {
    Document node;
    node.Name("r");
    EXPECT_FALSE(node.XMLExportFile(folder_.File("missing/x.xml")));
    ASSERT_EQ(log_.Lines().size(), 1u);
    EXPECT_EQ(log_.Lines()[0], "Error en función StringtoFile");
}

TEST_F(XmlFileTest, FailedWriteLeavesTheOldFileWhole) {
    std::string file = folder_.File("battle_athena.conf");
    TempFolder::Write(file, "old");
    if (!test_system::HasFileSizeLimit()) {
        GTEST_SKIP() << test_system::kNoSizeLimit;
    }
    Document node;
    {
        test_system::FileSizeLimit limit(64);
        EXPECT_FALSE(docstore::StringToFile(file, std::string(4096, 'n'), true));
        EXPECT_FALSE(node.StringtoFile(std::string(4096, 'n'), file));
    }
    EXPECT_EQ(TempFolder::Read(file), "old");
    EXPECT_EQ(EntryCount(), 1u);
    ASSERT_EQ(log_.Lines().size(), 2u);
    EXPECT_EQ(log_.Lines()[0], "StringToFile: Error 27\r\nFile too large");
    EXPECT_EQ(log_.Lines()[1], "Error en función StringtoFile");
}

TEST_F(XmlFileTest, StringToFileWithoutOverwriteNeverTouchesAnExistingFile) {
    std::string file = folder_.File("a.txt");
    TempFolder::Write(file, "keep");
    EXPECT_FALSE(docstore::StringToFile(file, "new", false));
    EXPECT_EQ(TempFolder::Read(file), "keep");
    ASSERT_EQ(log_.Lines().size(), 1u);
    EXPECT_EQ(log_.Lines()[0], "StringToFile: File already exists (" + file + ")");
    EXPECT_TRUE(docstore::StringToFile(file, "new", true));
    EXPECT_EQ(TempFolder::Read(file), "new");
    std::string fresh = folder_.File("b.txt");
    EXPECT_TRUE(docstore::StringToFile(fresh, "line\r\n", false));
    EXPECT_EQ(TempFolder::Read(fresh), "line\r\n");
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(XmlFileTest, StringToFileReportsTheFailureNumberAndText) {
    EXPECT_FALSE(docstore::StringToFile(folder_.File("no/such/file"), "x", true));
    ASSERT_EQ(log_.Lines().size(), 1u);
    EXPECT_EQ(log_.Lines()[0], "StringToFile: Error 2\r\nNo such file or directory");
    EXPECT_FALSE(docstore::StringToFile(folder_.Path().string(), "x", true));
    EXPECT_EQ(log_.Lines().back(), "StringToFile: Error 21\r\nIs a directory");
}

TEST_F(XmlFileTest, NewFileGetsTheUsualPermissions) {
    if (!test_system::HasUmask()) {
        GTEST_SKIP() << test_system::kNoUmask;
    }
    const unsigned previous = test_system::SetUmask(022);
    std::string file = folder_.File("new.txt");
    EXPECT_TRUE(docstore::StringToFile(file, "x", true));
    test_system::SetUmask(previous);
    EXPECT_EQ(ModeOf(file) & 0777, 0644u);
}

TEST_F(XmlFileTest, WritingThroughASymbolicLinkKeepsTheLink) {
    std::string target = folder_.File("real.xml");
    std::string link = folder_.File("link.xml");
    TempFolder::Write(target, "old");
    if (!test_system::MakeSymlink(target, link)) {
        GTEST_SKIP() << test_system::kNoSymlinks;
    }
    EXPECT_TRUE(docstore::StringToFile(link, "new", true));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempFolder::Read(target), "new");
}

TEST_F(XmlFileTest, ASpecialFileIsWrittenToNotReplaced) {
    std::string pipe = folder_.File("pipe");
    if (!test_system::MakeFifo(pipe)) {
        GTEST_SKIP() << test_system::kNoFifos;
    }
    int reader = test_system::OpenFifoReader(pipe);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(docstore::StringToFile(pipe, "through", true));
    EXPECT_EQ(test_system::ReadAndClose(reader), "through");
    EXPECT_TRUE(test_system::IsFifo(pipe));
}

TEST_F(XmlFileTest, ImportFileFailuresLeaveTheNodeAlone) {
    Document node;
    node.Name("r");
    std::string missing = folder_.File("missing.xml");
    EXPECT_FALSE(node.XMLImportFile(missing));
    EXPECT_FALSE(node.XMLImportFile(folder_.Path().string()));
    ASSERT_EQ(log_.Lines().size(), 2u);
    EXPECT_EQ(log_.Lines()[0], "File not found: " + missing);
    EXPECT_EQ(log_.Lines()[1], "I/O error: " + folder_.Path().string());
    EXPECT_EQ(node.Fields().Count() + node.Childs().Count() + node.Parameters().Count(), 0);
}

TEST_F(XmlFileTest, ImportFileKeepsBytesAsTheyAre) {
    std::string file = folder_.File("latin1.xml");
    TempFolder::Write(file, std::string("<r><f>caf\xe9</f></r>"));
    Document node;
    ASSERT_TRUE(node.XMLImportFile(file));
    EXPECT_EQ(node.Fields().Field("f")->Value(), "caf\xe9");
}
