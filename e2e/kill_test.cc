// The built tolvek stopped at random moments of a real pass, many times, in
// the four ways a sysop's session can end it: every record must be either
// as it was or as the rule makes it, and after every stop but SIGKILL the
// terminal must have its modes back.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/board.h"
#include "testing/pass_invariants.h"
#include "testing/pty_process.h"
#include "testing/temp_directory.h"

namespace tolvek {
namespace {

enum class Stop { kKill, kTerm, kHangUp, kCtrlC };

void StopAtRandomMoments(Stop how) {
  std::random_device entropy;
  const unsigned seed = entropy();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int attempt = 0; attempt < 6; ++attempt) {
    testing::TempDirectory temp;
    const std::string& dir = temp.path();
    // Every number changes: a write-back, then 1.5 s, at every step.
    std::vector<board::User> users = board::RandomUsers(12, rng);
    for (auto& user : users) {
      user.voice = "55512" + std::to_string(10000 + rng() % 90000);
      user.data = std::to_string(1000000 + rng() % 9000000);
    }
    board::WriteBoard(dir, users, seed + attempt, true);
    const std::string before = board::ReadFileBytes(dir + "/USERS.BBS");

    testing::PtyProcess process(
        TOLVEK_BINARY,
        {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm", "RA=" + dir}, dir);
    // From the first drawing on, the pass is under way.
    ASSERT_TRUE(process.ReadUntil(
        [](const std::string& out) { return !out.empty(); }, 20000));
    const int delay = static_cast<int>(rng() % 4000);
    SCOPED_TRACE("stopped " + std::to_string(delay) + " ms into the pass");
    process.ReadUntil([](const std::string&) { return false; }, delay);
    switch (how) {
      case Stop::kKill:
        process.Signal(SIGKILL);
        break;
      case Stop::kTerm:
        process.Signal(SIGTERM);
        break;
      case Stop::kHangUp:
        process.Signal(SIGHUP);
        break;
      case Stop::kCtrlC:
        process.Type("\x03");
        break;
    }
    ASSERT_TRUE(process.WaitForExit(20000));
    EXPECT_NE(process.status(), -1);
    EXPECT_EQ(testing::PassOffence(
                  before, board::ReadFileBytes(dir + "/USERS.BBS"), false),
              "");
    if (how != Stop::kKill) {
      EXPECT_TRUE(process.Modes().c_lflag & ECHO) << "echo left off";
    }
    if (how == Stop::kCtrlC) {
      EXPECT_EQ(process.status(), 255);
    }
  }
}

TEST(KillTest, SigkillLeavesEveryRecordWhole) {
  StopAtRandomMoments(Stop::kKill);
}
TEST(KillTest, SigtermLeavesEveryRecordWholeAndTheTerminalRestored) {
  StopAtRandomMoments(Stop::kTerm);
}
TEST(KillTest, SighupLeavesEveryRecordWholeAndTheTerminalRestored) {
  StopAtRandomMoments(Stop::kHangUp);
}
TEST(KillTest, CtrlCLeavesEveryRecordWholeAndTheTerminalRestored) {
  StopAtRandomMoments(Stop::kCtrlC);
}

}  // namespace
}  // namespace tolvek
