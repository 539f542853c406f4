// A disk that fills up in the middle of a line: the file keeps whole lines only.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <string>

#include "platform/regular_files.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

// The file-size limit fails a write part way as a full disk does (EFBIG for ENOSPC), unprivileged.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &oldAction_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    struct sigaction oldAction_ {};
};

TEST(AppendToFileTest, AWriteThatFailsPartWayLeavesNothingOfItsData) {
    TempFolder folder;
    const std::string log = folder.File("20270103.log");
    const std::string first = "2027-01-03 06:00:00: first\n";
    const std::string second = "2027-01-03 06:00:01: the second line, which does not fit\n";
    ASSERT_TRUE(AppendToFile(log, first).Ok);
    FileOutcome outcome;
    {
        const FileSizeLimit limit(first.size() + 10);
        outcome = AppendToFile(log, second);
    }
    EXPECT_FALSE(outcome.Ok);
    EXPECT_FALSE(outcome.Refused);
    EXPECT_EQ(outcome.Reason, std::strerror(EFBIG));
    EXPECT_EQ(TempFolder::Read(log), first);
    ASSERT_TRUE(AppendToFile(log, second).Ok);
    EXPECT_EQ(TempFolder::Read(log), first + second);
}

}  // namespace
}  // namespace platform
