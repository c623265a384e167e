#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <string>
#include <thread>

#include "platform/posix.h"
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

TEST_F(PosixFilesTest, RulesOfOpening) {
  // A write bit for the group alone is a write bit: not read-only.
  Make("GROUP.BBS", "g");
  ::chmod((dir_ + "/GROUP.BBS").c_str(), 0464);
  int error = -1;
  EXPECT_TRUE(Open("GROUP.BBS", &error)) << error;

  // Of several names that match without regard to case, the first in byte
  // order: "Users.bbs" before "users.bbs".
  Make("users.bbs", "second");
  Make("Users.bbs", "first");
  auto file = Open("USERS.BBS", &error);
  ASSERT_TRUE(file);
  char buffer[8] = {};
  EXPECT_EQ(file->Read(buffer, 5).value, 5);
  EXPECT_EQ(std::string(buffer, 5), "first");

  // Only A to Z have a case, whatever the locale: a Latin-1 "caf\xE9" is
  // not "CAF\xC9", where a Latin-1 locale folds the two.  The locale is
  // made for the test, since a machine seldom has one installed.
  testing::TempDirectory locales;
  ASSERT_EQ(std::system(("localedef -i en_US -f ISO-8859-1 " +
                         (locales / "en_US.ISO-8859-1") + " 2>/dev/null")
                            .c_str()),
            0)
      << "localedef and Debian's locales are needed for this test";
  ::setenv("LOCPATH", locales.path().c_str(), 1);
  ASSERT_NE(std::setlocale(LC_CTYPE, "en_US.ISO-8859-1"), nullptr);
  ASSERT_EQ(std::toupper(0xE9), 0xC9);  // the locale folds Latin-1
  Make("caf\xE9", "x");
  EXPECT_FALSE(Open("CAF\xC9", &error));
  EXPECT_TRUE(Open("CAF\xE9", &error));
  std::setlocale(LC_CTYPE, "C");
  ::unsetenv("LOCPATH");
}

TEST_F(PosixFilesTest, FifosAndDevicesAreNotBoardFiles) {
  ASSERT_EQ(::mkfifo((dir_ + "/FIFO").c_str(), 0666), 0);
  std::filesystem::create_symlink("/dev/zero", dir_ + "/ZERO");
  for (const char* name : {"FIFO", "ZERO"}) {
    for (Access access : {Access::kReadWrite, Access::kReadOnly}) {
      SCOPED_TRACE(name);
      OpenFailure failure;
      // Returns at once: nothing waits for a writer on the FIFO.
      EXPECT_FALSE(
          PosixPlatform().OpenExisting(temp_ / name, access, &failure));
      EXPECT_TRUE(failure.not_regular);
    }
  }
  // A symlink to a regular file is followed: the path is the sysop's.
  Make("REAL.BBS", "r");
  std::filesystem::create_symlink(dir_ + "/REAL.BBS", dir_ + "/LINK.BBS");
  int error = -1;
  EXPECT_TRUE(Open("LINK.BBS", &error)) << error;
}

TEST_F(PosixFilesTest, ReadAtLeavesThePositionAlone) {
  Make("F", "0123456789");
  int error = 0;
  auto file = Open("F", &error);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Seek(2).value, 2);
  char buffer[8] = {};
  EXPECT_EQ(file->ReadAt(6, buffer, 8).value, 4);  // short at the end
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(file->Tell().value, 2);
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
// The one bounded read of a user's file (a plan, a journal): a file of
// exactly the limit is read whole, one a byte larger is refused unread, and
// one that grows past the limit while it is read is refused as grown.
TEST_F(PosixFilesTest, ABoundedReadTakesTheLimitAndNoMore) {
  constexpr int64_t kLimit = 100000;  // more than one chunk of 64 KiB
  const struct {
    const char* why;
    size_t size;
    size_t grows_by;  // appended once the first chunk is taken
    bool too_large;
    bool grew;
    size_t taken;
  } cases[] = {
      {"exactly the limit", kLimit, 0, false, false, kLimit},
      {"a byte past it", kLimit + 1, 0, true, false, 0},
      {"grown to the limit while read", kLimit - 10, 10, false, false, kLimit},
      {"grown past it while read", kLimit - 10, 11, false, true, 64 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Make("file", std::string(c.size, 'x'));
    int error = 0;
    std::unique_ptr<File> file = PosixPlatform().OpenToRead(temp_ / "file", &error);
    ASSERT_NE(file, nullptr);
    size_t taken = 0;
    bool grown = false;
    const BoundedRead read =
        ReadBounded(*file, kLimit, [&](std::string_view chunk) {
          taken += chunk.size();
          if (!grown && c.grows_by > 0) {
            grown = true;
            std::ofstream(temp_ / "file", std::ios::binary | std::ios::app)
                << std::string(c.grows_by, 'y');
          }
          return true;
        });
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(read.too_large, c.too_large);
    EXPECT_EQ(read.grew, c.grew);
    EXPECT_EQ(taken, c.taken);
  }
}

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

// A signal ignored at start (SIGHUP under nohup) stays ignored while the
// terminal is open, and each handled signal gets back what it had.
TEST(PosixTerminalTest, IgnoredSignalsStayIgnoredAndEachGetsItsOwnBack) {
  auto handler = [](int sig) {
    struct sigaction now;
    ::sigaction(sig, nullptr, &now);
    return now.sa_handler;
  };
  void (*own)(int) = [](int) {};
  const int handled[] = {SIGINT,  SIGWINCH, SIGTSTP, SIGCONT,
                         SIGTERM, SIGQUIT,  SIGSEGV, SIGBUS,
                         SIGFPE,  SIGILL,   SIGABRT};
  struct sigaction before[std::size(handled)];
  for (size_t i = 0; i < std::size(handled); ++i) {
    ::sigaction(handled[i], nullptr, &before[i]);
    ::signal(handled[i], own);
  }
  ::signal(SIGHUP, SIG_IGN);
  Platform& host = PosixPlatform();
  host.OpenTerminal();
  EXPECT_EQ(handler(SIGHUP), SIG_IGN);
  for (int sig : handled) EXPECT_NE(handler(sig), own) << sig;
  host.ReleaseTerminal();
  EXPECT_EQ(handler(SIGHUP), SIG_IGN);
  for (int sig : handled) EXPECT_EQ(handler(sig), own) << sig;
  ::signal(SIGHUP, SIG_DFL);
  for (size_t i = 0; i < std::size(handled); ++i) {
    ::sigaction(handled[i], &before[i], nullptr);
  }
}

// A pause lasts at least as long as asked, from when it began: the long
// wait aims early, and the one after it goes to the deadline; what went
// before the wait itself (the frame drawn) is part of the pause.
TEST(PosixSleepTest, APauseLastsItsLengthFromWhenItBegan) {
  const struct {
    unsigned ms;
    int64_t begun_ms_ago;
    int64_t at_least_ms, under_ms;  // of the wait itself
  } cases[] = {
      {5, 0, 5, 1000},
      {300, 0, 300, 10000},
      {300, 200, 100, 290},  // the 200 ms gone are not waited again
      {300, 1000, 0, 250},   // all of it gone: no wait at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ms << " ms, " << c.begun_ms_ago);
    const int64_t began = posix::MonotonicUs() - c.begun_ms_ago * 1000;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(posix::Sleep(c.ms, began), 0u);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(c.at_least_ms));
    EXPECT_LT(waited, std::chrono::milliseconds(c.under_ms));
    EXPECT_GE(posix::MonotonicUs() - began, int64_t{c.ms} * 1000);
  }
}

// A resize cuts a pause short, and what it still owes is all that was left
// when the signal came, the early aim of the wait it cut included.
TEST(PosixSleepTest, AResizeCutsAPauseAndItOwesTheRest) {
  PosixPlatform().OpenTerminal();  // installs the resize's handler
  const pthread_t sleeper = ::pthread_self();
  std::thread resize([sleeper] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::pthread_kill(sleeper, SIGWINCH);
  });
  const auto start = std::chrono::steady_clock::now();
  const unsigned owed = posix::Sleep(1000, posix::MonotonicUs());
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  resize.join();
  PosixPlatform().ReleaseTerminal();
  EXPECT_GT(owed, 0u);
  EXPECT_LT(owed, 1000u);
  // Waited and owed together are the whole pause.
  EXPECT_GE(static_cast<int64_t>(owed) + waited, 1000);
}

// A resize or a continue that comes after the pause began but before its
// wait (let in as the frame went out) owes the whole pause: how long a stop
// lasted is not known there, and is never counted as waited.
TEST(PosixSleepTest, ASignalBeforeTheWaitOwesTheWholePause) {
  PosixPlatform().OpenTerminal();  // installs the resize's handler
  const int64_t began = posix::MonotonicUs() - 200000;
  ::raise(SIGWINCH);
  const unsigned owed = posix::Sleep(300, began);
  PosixPlatform().ReleaseTerminal();
  EXPECT_EQ(owed, 300u);
}

// A break that is pending when a pause begins, even one held off by the
// caller's own mask until then, ends the pause at once: the pause lets the
// break in while it waits.
TEST(PosixSleepTest, ABreakPendingAtItsStartEndsAPauseAtOnce) {
  PosixPlatform().OpenTerminal();  // installs the break's handler
  sigset_t only_break, before;
  sigemptyset(&only_break);
  sigaddset(&only_break, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &only_break, &before);
  ::raise(SIGINT);
  const auto start = std::chrono::steady_clock::now();
  const unsigned owed = posix::Sleep(3000, posix::MonotonicUs());
  const auto waited = std::chrono::steady_clock::now() - start;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  const bool taken = posix::TakeBreak();
  PosixPlatform().ReleaseTerminal();
  EXPECT_EQ(owed, 0u);
  EXPECT_TRUE(taken);
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
}

// A line on standard error fits the 80 columns of the screen above it:
// broken at blanks, each later part indented; a path too long for any line
// stands alone; a glyph of several bytes is one column.
TEST(FitToColumnsTest, LinesAreBrokenAtBlanksToFit) {
  const std::string long_path = "/" + std::string(90, 'p');
  const struct {
    std::string text;
    size_t columns;
    std::string fitted;
  } cases[] = {
      {"short line\n", 80, "short line\n"},
      {"one two three four\n", 9, "one two\n  three\n  four\n"},
      {"no line feed at the end", 12, "no line feed\n  at the end"},
      {"a " + long_path + " b\n", 20, "a\n  " + long_path + "\n  b\n"},
      {"\xE2\x94\x80\xE2\x94\x80 ab cd\n", 5,
       "\xE2\x94\x80\xE2\x94\x80 ab\n  cd\n"},
      {"first\nsecond line here\n", 10, "first\nsecond\n  line\n  here\n"},
      // Only the blank broken at goes: joined again, the line is whole.
      {"ab  cd ef\n", 4, "ab \n  cd\n  ef\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FitToColumns(c.text, c.columns), c.fitted);
  }
}

}  // namespace
}  // namespace tolvek
