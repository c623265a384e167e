#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/temp_directory.h"

namespace tolvek {
namespace {

// The real host's files, in a directory of the test's own.
class PosixFilesTest : public ::testing::Test {
 protected:
  void Make(const std::string& name, const std::string& bytes) {
    std::ofstream(temp_ / name, std::ios::binary) << bytes;
  }
  std::unique_ptr<File> Open(const std::string& name, int* error,
                             Access access = Access::kReadWrite) {
    OpenFailure failure;
    auto file = PosixPlatform().OpenExisting(temp_ / name, access, &failure);
    *error = failure.error;
    return file;
  }

  testing::TempDirectory temp_;
  const std::string& dir_ = temp_.path();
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

// A test that forgets its fake host stops loudly instead of running on the
// real terminal and files.
TEST(CurrentPlatformDeathTest, StopsWithAMessageWhenNoneIsSet) {
  SetPlatform(nullptr);
  EXPECT_DEATH(CurrentPlatform(), "no platform set");
}

// Every start of the console opens the terminal afresh, so a second pass in
// the same process has its break handling again.
TEST(PosixTerminalTest, ReleasedTerminalOpensAgainWithItsBreakHandling) {
  auto break_handler = [] {
    struct sigaction now;
    ::sigaction(SIGINT, nullptr, &now);
    return now.sa_handler;
  };
  Platform& host = PosixPlatform();
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    host.OpenTerminal();
    EXPECT_NE(break_handler(), SIG_DFL);
    ::raise(SIGINT);
    EXPECT_TRUE(host.TakeBreak());
    host.ReleaseTerminal();
    EXPECT_EQ(break_handler(), SIG_DFL);
  }
}

}  // namespace
}  // namespace tolvek
