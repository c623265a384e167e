// The built tolvek in the surroundings a user base really lives in: a cron
// line that closed standard output, a file-size limit, a FIFO or a device
// where a board file should be, nohup, a terminal resized in a pause or
// smaller than the screen.  None of them may corrupt the base, hang the
// run, or put a report inside a drawn row.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/fake_platform.h"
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
  auto run =
      RunProgram({kStrace, "-f", "-qq", "-o", "/dev/null", "-e",
                  "trace=fdatasync", "-e", "inject=fdatasync:error=EIO",
                  "/bin/sh", "-c", "exec \"$0\" --no-pause >&-", TOLVEK_BINARY},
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
  auto run = RunProgram(
      {"/usr/bin/prlimit", "--fsize=1425", TOLVEK_BINARY, "--no-pause"},
      board.Environment(), board.dir.path());
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.output, "Runtime error 101 at 0000:00B4.\r\n");
  EXPECT_EQ(board.after(), board.before);
}

// A FIFO or a device where a board file should be counts as not found, in
// the pass and in the dry run, and neither waits on it.
TEST(Surroundings, FifoOrDeviceAsABoardFileIsNotFoundAtOnce) {
  enum Kind { kFifo, kZero, kDirectory };
  const struct {
    const char* what;
    const char* file;
    Kind kind;
    const char* screen;
  } cases[] = {
      {"CONFIG.RA a FIFO", "CONFIG.RA", kFifo,
       "■ Cannot find Environmental Variable for RemoteAccess"},
      {"USERS.BBS a FIFO", "USERS.BBS", kFifo, "■ Cannot find USERS.BBS in "},
      {"USERS.BBS /dev/zero", "USERS.BBS", kZero,
       "■ Cannot find USERS.BBS in "},
      {"USERS.BBS a directory", "USERS.BBS", kDirectory,
       "■ Cannot find USERS.BBS in "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board({kBoth});
    std::string path = board.dir / c.file;
    std::filesystem::remove(path);
    if (c.kind == kFifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    } else if (c.kind == kZero) {
      std::filesystem::create_symlink("/dev/zero", path);
    } else {
      std::filesystem::create_directory(path);
    }
    for (bool dry_run : {false, true}) {
      SCOPED_TRACE(dry_run ? "dry run" : "pass");
      std::vector<std::string> args;
      if (dry_run) args.push_back("--dry-run");
      PtyProcess process(TOLVEK_BINARY, board.Environment(), board.dir.path(),
                         80, 25, args);
      ASSERT_TRUE(process.WaitForExit(3000)) << "waited on " << c.file;
      // Either way a failure, and the cause in words.
      EXPECT_EQ(process.status(), 1);
      if (!dry_run) {
        VtScreen screen(80, 25);
        screen.Feed(testing::Unwrapped(process.output()));
        EXPECT_EQ(screen.RowText(1).rfind(c.screen, 0), 0u)
            << screen.RowText(1);
        EXPECT_NE(
            testing::Unwrapped(process.output())
                .find(c.kind == kDirectory
                          ? "): Is a directory; nothing was changed\r\n"
                          : "): not a regular file (a FIFO, a device or a "
                            "socket); nothing was changed\r\n"),
            std::string::npos)
            << process.output();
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
  EXPECT_EQ(after.substr(403, 13),
            "\x0c"
            "555-123-4567");
  EXPECT_EQ(after.substr(387, 9),
            "\x08"
            "555-1234");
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
  EXPECT_EQ(since(testing::Unwrapped(process.output())).find("[Data number"),
            std::string::npos);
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
  screen.Feed(testing::WithoutPassWords(testing::Unwrapped(process.output())));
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

// The dry run, --help and --version exist for their output: to a full disk
// or a closed standard output they fail with one line, never status 0.
TEST(Surroundings, OutputThatTakesNothingIsAWriteError) {
  Board board({kBoth, kNone});
  const struct {
    const char* redirect;
    const char* message;
  } outputs[] = {{">/dev/full", "No space left on device"},
                 {">&-", "Bad file descriptor"}};
  for (const auto& output : outputs) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--dry-run"},
          std::vector<std::string>{"--dry-run", "--csv"},
          std::vector<std::string>{"--help"},
          std::vector<std::string>{"--version"}}) {
      SCOPED_TRACE(args[0] + " " + output.redirect);
      std::vector<std::string> argv = {
          "/bin/sh", "-c",
          std::string("exec \"$0\" \"$@\" 2>&1 ") + output.redirect,
          TOLVEK_BINARY};
      argv.insert(argv.end(), args.begin(), args.end());
      auto run = RunProgram(argv, board.Environment(), board.dir.path());
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.output,
                std::string("tolvek: write error: ") + output.message + "\n");
    }
  }
  EXPECT_EQ(board.after(), board.before);
}

// A reader that sets its pipe non-blocking and reads slowly still gets the
// whole listing: "try again" is waited out, not taken as the end.
TEST(Surroundings, SlowNonBlockingPipeGetsTheWholeListing) {
  std::mt19937 rng(12);
  TempDirectory dir;
  board::WriteBoard(dir.path(), board::RandomUsers(3000, rng), 4, true);
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                  "RA=" + dir.path()};
  auto whole = RunProgram({TOLVEK_BINARY, "--dry-run"}, env, dir.path());
  ASSERT_EQ(whole.status, 0);
  ASSERT_GT(whole.output.size(), 100000u);  // more than a pipe holds

  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::fcntl(out[1], F_SETFL, ::fcntl(out[1], F_GETFL) | O_NONBLOCK);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<std::string> strings = env;
    std::vector<char*> envp;
    for (std::string& e : strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(TOLVEK_BINARY),
                    const_cast<char*>("--dry-run"), nullptr};
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got.append(buffer, static_cast<size_t>(n));
    ::usleep(2000);
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(got.size(), whole.output.size());
  EXPECT_TRUE(got == whole.output);
}

}  // namespace
}  // namespace tolvek
