// The built tolvek in the surroundings a user base really lives in: a cron
// line that closed standard output, a file-size limit, a FIFO or a device
// where a board file should be, nohup, a terminal resized in a pause or
// smaller than the screen.  None of them may corrupt the base, hang the
// run, or put a report inside a drawn row.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/pass_invariants.h"
#include "testing/pty_process.h"
#include "testing/temp_directory.h"
#include "testing/vt_screen.h"

namespace tolvek {
namespace {

using testing::PtyProcess;
using testing::RunProgram;
using testing::TempDirectory;
using testing::VtScreen;

const char* const kStrace = "/usr/bin/strace";

struct Board {
  explicit Board(const std::vector<board::User>& users) {
    board::WriteBoard(dir.path(), users, 9, false);
    before = board::ReadFileBytes(dir / "USERS.BBS");
  }
  std::vector<std::string> Environment() const {
    // The leak checker of a sanitizer build cannot run under strace.
    return {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8",
            "RA=" + dir.path(), "ASAN_OPTIONS=detect_leaks=0"};
  }
  std::string after() const { return board::ReadFileBytes(dir / "USERS.BBS"); }

  TempDirectory dir;
  std::string before;
};

const board::User kBoth{"Both", "5551234567", "5551234", 10};
const board::User kNone{"None", "555-123-4567", "555-1234", 20};

// Started from cron with ">&-" and no terminal, the board's files would
// take descriptor 1, and the report of a failed sync would be written into
// the first record.
TEST(Surroundings, ClosedStandardOutputNeverReceivesTheReport) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed for this test";
  Board board({kBoth, kNone});
  auto run = RunProgram(
      {kStrace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=fdatasync", "-e",
       "inject=fdatasync:error=EIO", "/bin/sh", "-c",
       "exec \"$0\" --no-pause >&-", TOLVEK_BINARY},
      board.Environment(), board.dir.path());
  EXPECT_EQ(run.status, 162);
  const std::string after = board.after();
  EXPECT_EQ(after.find("Runtime error"), std::string::npos);
  EXPECT_EQ(after.size(), board.before.size());
  EXPECT_EQ(testing::PassOffence(board.before, after, false), "");
}

// Under a file-size limit that cuts the write-back of record 1 inside its
// voice slot, the record goes back whole as it was, and the run stops with
// 101 rather than die of SIGXFSZ with the slot half old, half new.
TEST(Surroundings, WriteBackCutByAFileSizeLimitLeavesTheRecordWhole) {
  Board board({kNone, kBoth});
  auto run = RunProgram({"/usr/bin/prlimit", "--fsize=1425", TOLVEK_BINARY,
                         "--no-pause"},
                        board.Environment(), board.dir.path());
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.output, "Runtime error 101 at 0000:00B4.\r\n");
  EXPECT_EQ(board.after(), board.before);
}

// A FIFO or a device where a board file should be counts as not found, in
// the pass and in the dry run, and neither waits on it.
TEST(Surroundings, FifoOrDeviceAsABoardFileIsNotFoundAtOnce) {
  const struct {
    const char* what;
    const char* file;
    bool fifo;  // else a symlink to /dev/zero
    const char* screen;
  } cases[] = {
      {"CONFIG.RA a FIFO", "CONFIG.RA", true,
       "■ Cannot find Environmental Variable for RemoteAccess"},
      {"USERS.BBS a FIFO", "USERS.BBS", true, "■ Cannot find USERS.BBS in "},
      {"USERS.BBS /dev/zero", "USERS.BBS", false,
       "■ Cannot find USERS.BBS in "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board({kBoth});
    std::string path = board.dir / c.file;
    std::filesystem::remove(path);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    } else {
      std::filesystem::create_symlink("/dev/zero", path);
    }
    for (bool dry_run : {false, true}) {
      SCOPED_TRACE(dry_run ? "dry run" : "pass");
      std::vector<std::string> args;
      if (dry_run) args.push_back("--dry-run");
      PtyProcess process(TOLVEK_BINARY, board.Environment(), board.dir.path(),
                         80, 25, args);
      ASSERT_TRUE(process.WaitForExit(3000)) << "waited on " << c.file;
      if (dry_run) {
        EXPECT_EQ(process.status(), 1);
      } else {
        EXPECT_EQ(process.status(), 0);
        VtScreen screen(80, 25);
        screen.Feed(process.output());
        EXPECT_EQ(screen.RowText(1).rfind(c.screen, 0), 0u)
            << screen.RowText(1);
      }
    }
  }
}

// nohup asks that a hang-up not end the program: the pass runs on.
TEST(Surroundings, NohupKeepsThePassThroughAHangUp) {
  Board board({kBoth, kNone});
  PtyProcess process("/usr/bin/nohup", board.Environment(), board.dir.path(),
                     80, 25, {TOLVEK_BINARY});
  ASSERT_TRUE(process.ReadUntil(
      [](const std::string& out) {
        return out.find("555-123-4567]") != std::string::npos;
      },
      10000));
  process.Signal(SIGHUP);
  ASSERT_TRUE(process.WaitForExit(20000));
  EXPECT_EQ(process.status(), 0);
  const std::string after = board.after();
  EXPECT_EQ(after.substr(403, 13), "\x0c" "555-123-4567");
  EXPECT_EQ(after.substr(387, 9), "\x08" "555-1234");
}

// A resize in the middle of a 1.5 s pause repaints the screen then, not
// when the pause ends with the next line.
TEST(Surroundings, ResizeInAPauseRepaintsAtOnce) {
  Board board({kBoth, kNone});
  PtyProcess process(TOLVEK_BINARY, board.Environment(), board.dir.path());
  ASSERT_TRUE(process.ReadUntil(
      [](const std::string& out) {
        return out.find("555-123-4567]") != std::string::npos;
      },
      10000));
  const size_t before = process.output().size();
  process.Resize(80, 30);
  auto since = [&](const std::string& out) { return out.substr(before); };
  ASSERT_TRUE(process.ReadUntil(
      [&](const std::string& out) {
        return since(out).find("\x1b[2J") != std::string::npos;
      },
      1000))
      << "no repaint within the pause";
  // The voice number's pause still runs: the data number's line has not
  // come yet, so the repaint was not the next line's frame.
  process.ReadUntil([](const std::string&) { return false; }, 150);
  EXPECT_EQ(since(process.output()).find("[Data number"), std::string::npos);
  ASSERT_TRUE(process.WaitForExit(20000));
  EXPECT_EQ(process.status(), 0);
}

// On a terminal smaller than the screen, the report starts a line of its
// own below what is shown, not after the completion figure.
TEST(Surroundings, ReportOnASmallTerminalStartsOnALineOfItsOwn) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed for this test";
  Board board({kBoth, kNone});
  PtyProcess process(kStrace, board.Environment(), board.dir.path(), 40, 8,
                     {"-qq", "-o", "/dev/null", "-e", "trace=fdatasync", "-e",
                      "inject=fdatasync:error=EIO", TOLVEK_BINARY});
  ASSERT_TRUE(process.WaitForExit(20000));
  EXPECT_EQ(process.status(), 162);
  VtScreen screen(40, 8);
  screen.Feed(process.output());
  int report_row = 0;
  for (int row = 1; row <= 8; ++row) {
    if (screen.RowText(row).find("Runtime") != std::string::npos) {
      report_row = row;
    }
  }
  ASSERT_GT(report_row, 0) << "no report on the screen";
  EXPECT_EQ(screen.RowText(report_row).rfind("Runtime error 162", 0), 0u)
      << screen.RowText(report_row);
}

}  // namespace
}  // namespace tolvek
