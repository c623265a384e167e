// The built tolvek in the surroundings a user base really lives in: a cron
// line that closed standard output, a file-size limit, a FIFO or a device
// where a board file should be, nohup, a terminal resized in a pause or
// smaller than the screen, a break pressed while a line is read, a signal,
// a board that writes the base meanwhile, a second tolvek on the same base.  None of them may corrupt the base, hang the
// run, or put a report inside a drawn row.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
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

// Reads the run's terminal until its first voice line, a changed number's,
// is shown: the run is then in that line's 1.5 s pause.
bool ShowsTheVoiceLine(PtyProcess& process) {
  return process.ReadUntil(
      [](const std::string& out) {
        return out.find("555-123-4567]") != std::string::npos;
      },
      10000);
}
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
  ASSERT_TRUE(ShowsTheVoiceLine(process));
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
  ASSERT_TRUE(ShowsTheVoiceLine(process));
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

// Ctrl-C on seeing the voice number's line: the run ends there, at once,
// with the data number as it was, "^C" under the line, and the cursor for
// the shell's prompt below it.
TEST(Surroundings, CtrlCInAVoicePauseWritesNothingMore) {
  Board board({kBoth, kBoth});
  PtyProcess process(TOLVEK_BINARY, board.Environment(), board.dir.path());
  ASSERT_TRUE(ShowsTheVoiceLine(process));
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
TEST(Surroundings, ABoardBumpingAFieldLosesNoChangeAndKeepsItsField) {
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
TEST(Surroundings, ASecondTolvekOnTheSameBaseIsRefused) {
  Board board({kBoth, kBoth});
  TempDirectory state;
  std::vector<std::string> env = board.Environment();
  env.push_back("XDG_STATE_HOME=" + state.path());
  PtyProcess first(TOLVEK_BINARY, env, board.dir.path());
  ASSERT_TRUE(ShowsTheVoiceLine(first));
  const std::string during = board.after();
  PtyProcess second(TOLVEK_BINARY, env, board.dir.path());
  ASSERT_TRUE(second.WaitForExit(10000));
  EXPECT_EQ(second.status(), 4);
  const std::string said = testing::Unwrapped(second.output());
  EXPECT_NE(said.find("tolvek: another tolvek is at work on "),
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
TEST(Surroundings, ASignalLeavesTheCommandThatFinishesThePass) {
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
    const auto sent = std::chrono::steady_clock::now();
    process.Signal(sig);
    ASSERT_TRUE(process.WaitForExit(10000));
    // Let in inside the pause: the run ends then, not when the pause would.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - sent)
                  .count(),
              700);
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

// A pass with no pauses lets the ending signals in after every frame: a
// SIGTERM ends it at once, not once it has written the whole base.
TEST(Surroundings, ASignalEndsAPassWithoutPausesAtOnce) {
  Board board(std::vector<board::User>(32000, kBoth));
  PtyProcess process(TOLVEK_BINARY, board.Environment(), board.dir.path(), 80,
                     25, {"--no-pause"});
  ASSERT_TRUE(ShowsTheVoiceLine(process));
  const auto sent = std::chrono::steady_clock::now();
  process.Signal(SIGTERM);
  ASSERT_TRUE(process.WaitForExit(60000));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - sent)
                .count(),
            3000);
  EXPECT_EQ(process.status(), 128 + SIGTERM);
  // Far from the whole base: the last record is as it was.
  EXPECT_EQ(board.after().substr(31999 * 1016), board.before.substr(31999 * 1016));
}

// Ctrl-C between records, where the pass only waits the record's own
// 50 ms: "^C" where the cursor stood, under the record's lines, and the
// shell's prompt below the screen, never over it.
TEST(Surroundings, CtrlCBetweenRecordsLeavesThePromptBelowTheScreen) {
  Board board(std::vector<board::User>(200, kNone));
  PtyProcess process(TOLVEK_BINARY, board.Environment(), board.dir.path());
  ASSERT_TRUE(process.ReadUntil(
      [](const std::string& out) {
        return out.find("User #") != std::string::npos;
      },
      10000));
  process.ReadUntil([](const std::string&) { return false; }, 300);
  process.Type("\x03");
  ASSERT_TRUE(process.WaitForExit(10000));
  EXPECT_EQ(process.status(), 255);
  EXPECT_EQ(board.after(), board.before);
  VtScreen screen(80, 25);
  screen.Feed(testing::WithoutPassWords(testing::Unwrapped(process.output())));
  int caret = 0, last_drawn = 0;
  for (int row = 1; row <= 25; ++row) {
    const std::string text = screen.RowText(row);
    if (text.find("^C") != std::string::npos) caret = row;
    if (text.find_first_not_of(' ') != std::string::npos) last_drawn = row;
  }
  ASSERT_GT(caret, 0) << "no ^C on the screen";
  // Every record's lines are above it; the prompt comes on the next row.
  EXPECT_NE(screen.RowText(caret - 1).find("Data number does not need"),
            std::string::npos)
      << screen.RowText(caret - 1);
  EXPECT_EQ(caret, last_drawn);
  EXPECT_EQ(screen.CursorRow(), caret + 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

}  // namespace
}  // namespace tolvek
