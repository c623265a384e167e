#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace tolvek {
namespace {

TEST(DosToHostPathTest, BackslashesDrivesAndRelativePaths) {
  const struct {
    const char* dos;
    const char* host;
  } cases[] = {
      {"C:\\BBS\\RA", "/BBS/RA"},
      {"\\BBS\\RA", "/BBS/RA"},
      {"c:\\ra\\CONFIG.RA", "/ra/CONFIG.RA"},
      {"C:USERS.BBS", "USERS.BBS"},
      {"RA\\CONFIG.RA", "RA/CONFIG.RA"},
      {"\\CONFIG.RA", "/CONFIG.RA"},
      {"USERS.BBS", "USERS.BBS"},
      {"/srv/bbs\\CONFIG.RA", "/srv/bbs/CONFIG.RA"},
      {"1:\\X", "1:/X"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosToHostPath(c.dos), c.host) << c.dos;
  }
}

TEST(FailureCodeTest, DeviceErrorsMapAbove150) {
  EXPECT_EQ(FailureCode(EROFS), 150);
  EXPECT_EQ(FailureCode(ENOMEDIUM), 152);
  EXPECT_EQ(FailureCode(ENXIO), 152);
  EXPECT_EQ(FailureCode(EIO), 162);
  EXPECT_EQ(FailureCode(ENOSPC), ENOSPC);
  EXPECT_EQ(FailureCode(EBADF), EBADF);
}

TEST(FatalStopTest, ReportHasThreeDigitsAndTheSitesPair) {
  try {
    FatalStop(5, Site::kUserClose);
    FAIL() << "FatalStop returned";
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.status, 5);
    EXPECT_EQ(end.report, "Runtime error 005 at 0000:02C9.\r\n");
  }
  // Every site has a pair of its own.
  std::set<std::string> seen;
  for (int s = 0; s <= static_cast<int>(Site::kCompletionDivide); ++s) {
    std::string location = SiteLocation(static_cast<Site>(s));
    EXPECT_EQ(location.size(), 9u);
    EXPECT_TRUE(seen.insert(location).second) << location;
  }
}

// The real host's files, in a directory of the test's own.
class PosixFilesTest : public ::testing::Test {
 protected:
  PosixFilesTest() {
    char name[] = "/tmp/tvpXXXXXX";
    dir_ = ::mkdtemp(name);
  }
  ~PosixFilesTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  void Make(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::unique_ptr<File> Open(const std::string& name, int* error) {
    return PosixPlatform().OpenExisting(dir_ + "/" + name, error);
  }

  std::string dir_;
};

TEST_F(PosixFilesTest, NamesAreFoundWhateverTheirCase) {
  std::filesystem::create_directory(dir_ + "/board");
  Make("board/users.bbs", "lower");
  int error = -1;
  auto file = Open("BOARD/USERS.BBS", &error);
  ASSERT_TRUE(file) << error;
  char buffer[8] = {};
  EXPECT_EQ(file->Read(buffer, sizeof buffer).value, 5);
  EXPECT_STREQ(buffer, "lower");

  // The exact spelling wins over another case.
  Make("board/USERS.BBS", "UPPER");
  file = Open("board/USERS.BBS", &error);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Read(buffer, 5).value, 5);
  EXPECT_EQ(std::string(buffer, 5), "UPPER");
  file = Open("board/users.bbs", &error);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Read(buffer, 5).value, 5);
  EXPECT_EQ(std::string(buffer, 5), "lower");
}

TEST_F(PosixFilesTest, ReadOnlyMissingAndDirectoriesAreNotFound) {
  Make("RO.BBS", "x");
  ::chmod((dir_ + "/RO.BBS").c_str(), 0444);
  std::filesystem::create_directory(dir_ + "/DIR");
  const struct {
    const char* name;
    int error;
  } cases[] = {{"RO.BBS", EACCES}, {"MISSING.BBS", ENOENT}, {"DIR", EISDIR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int error = 0;
    EXPECT_FALSE(Open(c.name, &error));
    EXPECT_EQ(error, c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/MISSING.BBS"));  // not created
}

TEST_F(PosixFilesTest, ReadWriteSeekAndSize) {
  Make("F", std::string(3000, 'a'));
  int error = 0;
  auto file = Open("F", &error);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Seek(1016).value, 1016);
  EXPECT_EQ(file->Write("bbbb", 4).value, 4);
  EXPECT_EQ(file->Tell().value, 1020);
  EXPECT_EQ(file->SeekEnd().value, 3000);
  EXPECT_EQ(file->Seek(2990).value, 2990);
  char buffer[16];
  EXPECT_EQ(file->Read(buffer, 16).value, 10);  // short at the end
  EXPECT_EQ(file->Close().error, 0);
  std::ifstream in(dir_ + "/F", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.size(), 3000u);
  EXPECT_EQ(bytes.substr(1014, 8), "aabbbbaa");
}

}  // namespace
}  // namespace tolvek
