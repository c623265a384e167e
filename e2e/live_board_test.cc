// The built tolvek as a sysop runs it on a board in use: a break pressed
// while a line is read, and a board that writes the base meanwhile.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "testing/board.h"
#include "testing/fake_platform.h"
#include "testing/pty_process.h"
#include "testing/temp_directory.h"
#include "testing/vt_screen.h"

namespace tolvek {
namespace {

using testing::PtyProcess;
using testing::TempDirectory;
using testing::VtScreen;

struct Board {
  explicit Board(const std::vector<board::User>& users) {
    board::WriteBoard(dir.path(), users, 9, false);
    before = board::ReadFileBytes(dir / "USERS.BBS");
  }
  std::vector<std::string> Environment() const {
    return {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8",
            "RA=" + dir.path()};
  }
  std::string after() const { return board::ReadFileBytes(dir / "USERS.BBS"); }

  TempDirectory dir;
  std::string before;
};

const board::User kBoth{"Both", "5551234567", "5551234", 10};

// Ctrl-C on seeing the voice number's line: the run ends there, at once,
// with the data number as it was, "^C" under the line, and the cursor for
// the shell's prompt below it.
TEST(LiveBoard, CtrlCInAVoicePauseWritesNothingMore) {
  Board board({kBoth, kBoth});
  PtyProcess process(TOLVEK_BINARY, board.Environment(), board.dir.path());
  ASSERT_TRUE(process.ReadUntil(
      [](const std::string& out) {
        return out.find("555-123-4567]") != std::string::npos;
      },
      10000));
  const auto pressed = std::chrono::steady_clock::now();
  process.Type("\x03");
  ASSERT_TRUE(process.WaitForExit(20000));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - pressed);
  EXPECT_EQ(process.status(), 255);
  // The pause was cut: the run did not wait out the line's 1.5 s.
  EXPECT_LT(took.count(), 1400);
  const std::string after = board.after();
  EXPECT_EQ(after.substr(403, 13), "\x0c" "555-123-4567");
  EXPECT_EQ(after.substr(387, 8), "\x07" "5551234");
  EXPECT_EQ(after.substr(1016), board.before.substr(1016));
  VtScreen screen(80, 25);
  std::string words;
  screen.Feed(testing::WithoutPassWords(process.output(), &words));
  // The pass's words below: where it stopped, and no journal here.
  EXPECT_TRUE(words.starts_with("tolvek: the pass stopped at User #0; it "
                                "changed 1 number in 1 record"))
      << words;
  EXPECT_NE(screen.RowText(10).find("Voice number formatted to 555-123-4567]"),
            std::string::npos);
  EXPECT_EQ(screen.RowText(11).substr(0, 3), "^C ");
  EXPECT_EQ(screen.CursorRow(), 12);
  EXPECT_EQ(process.output().find("Data number"), std::string::npos);
}

// A board writing every record's security word every 50 ms while the pass
// runs: every number is still changed, and the last word the board wrote
// stands in every record.
TEST(LiveBoard, ABoardBumpingAFieldLosesNoChangeAndKeepsItsField) {
  const int records = 4;
  Board board(std::vector<board::User>(records, kBoth));
  std::atomic<bool> done = false;
  std::atomic<uint16_t> last = 0;
  const std::string path = board.dir.path() + "/USERS.BBS";
  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (uint16_t word = 1000; !done; ++word) {
      for (int r = 0; r < records; ++r) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(word & 0xFF),
                                  static_cast<uint8_t>(word >> 8)};
        ASSERT_EQ(::pwrite(fd, bytes, 2, r * 1016 + 450), 2);
      }
      last = word;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(fd);
  });
  PtyProcess process(TOLVEK_BINARY, board.Environment(), board.dir.path());
  const bool exited = process.WaitForExit(60000);
  done = true;
  writer.join();
  ASSERT_TRUE(exited);
  EXPECT_EQ(process.status(), 0);
  const std::string after = board.after();
  for (int r = 0; r < records; ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    const std::string record = after.substr(r * 1016, 1016);
    EXPECT_EQ(record.substr(403, 13), "\x0c" "555-123-4567");
    EXPECT_EQ(record.substr(387, 9), "\x08" "555-1234");
    const uint16_t word = static_cast<uint16_t>(
        static_cast<uint8_t>(record[450]) |
        static_cast<uint8_t>(record[451]) << 8);
    EXPECT_EQ(word, last.load());
  }
}

// A second tolvek on the same base while one runs is refused at its start,
// naming the other, and changes nothing; the first one's pass is whole.
TEST(LiveBoard, ASecondTolvekOnTheSameBaseIsRefused) {
  Board board({kBoth, kBoth});
  TempDirectory state;
  std::vector<std::string> env = board.Environment();
  env.push_back("XDG_STATE_HOME=" + state.path());
  PtyProcess first(TOLVEK_BINARY, env, board.dir.path());
  ASSERT_TRUE(first.ReadUntil(
      [](const std::string& out) {
        return out.find("555-123-4567]") != std::string::npos;
      },
      10000));
  const std::string during = board.after();
  PtyProcess second(TOLVEK_BINARY, env, board.dir.path());
  ASSERT_TRUE(second.WaitForExit(10000));
  EXPECT_EQ(second.status(), 1);
  const std::string said = testing::Unwrapped(second.output());
  EXPECT_NE(said.find("tolvek: another tolvek is making a pass of "),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("its pass began "), std::string::npos) << said;
  EXPECT_NE(said.find(", its journal " + state.path() + "/tolvek/"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("the pass changed"), std::string::npos) << said;
  ASSERT_TRUE(first.WaitForExit(20000));
  EXPECT_EQ(first.status(), 0);
  const std::string after = board.after();
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(after.substr(r * 1016 + 403, 13), "\x0c" "555-123-4567");
    EXPECT_EQ(after.substr(r * 1016 + 387, 9), "\x08" "555-1234");
  }
  // Once the first has ended, the base is free again.
  PtyProcess third(TOLVEK_BINARY, env, board.dir.path(), 80, 25,
                   {"--no-pause"});
  ASSERT_TRUE(third.WaitForExit(20000));
  EXPECT_EQ(third.status(), 0);
}

// A pass ended by a signal in a pause says, from the signal's handler,
// what it did and the command that finishes it; that command changes no
// number twice (a plain second pass would make "12-" of "12" into "12--").
TEST(LiveBoard, ASignalLeavesTheCommandThatFinishesThePass) {
  const std::vector<board::User> users = {{"Ken", "12", "1", 10},
                                          {"Dennis", "5551234", "12", 10}};
  Board board(users);
  Board whole(users);
  TempDirectory state;
  std::vector<std::string> env = board.Environment();
  env.push_back("XDG_STATE_HOME=" + state.path());
  {
    std::vector<std::string> whole_env = whole.Environment();
    whole_env.push_back("XDG_STATE_HOME=" + state.path() + "/whole");
    PtyProcess once(TOLVEK_BINARY, whole_env, whole.dir.path(), 80, 25,
                    {"--no-pause"});
    ASSERT_TRUE(once.WaitForExit(20000));
    ASSERT_EQ(once.status(), 0);
  }
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
    ASSERT_TRUE(board::WriteBoard(board.dir.path(), users, 9, false));
    PtyProcess process(TOLVEK_BINARY, env, board.dir.path());
    ASSERT_TRUE(process.ReadUntil(
        [](const std::string& out) {
          return out.find("formatted to 12-]") != std::string::npos;
        },
        10000));
    process.Signal(sig);
    ASSERT_TRUE(process.WaitForExit(10000));
    EXPECT_EQ(process.status(), 128 + sig);
    const std::string said = testing::Unwrapped(process.output());
    const std::string finish =
        "; to finish it, changing no number twice: tolvek --resume=";
    const size_t at = said.find(finish);
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_NE(said.find("tolvek: the pass stopped at User #0; it changed 1 "
                        "number in 1 record"),
              std::string::npos)
        << said;
    std::string journal = said.substr(at + finish.size());
    journal = journal.substr(0, journal.find_first_of("\r\n"));
    PtyProcess resumed(TOLVEK_BINARY, env, board.dir.path(), 80, 25,
                       {"--no-pause", "--resume=" + journal});
    ASSERT_TRUE(resumed.WaitForExit(20000));
    EXPECT_EQ(resumed.status(), 0) << resumed.output();
    EXPECT_EQ(board.after(), whole.after());
  }
}

}  // namespace
}  // namespace tolvek
