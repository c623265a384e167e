// The built tolvek, run in a pseudo-terminal as a sysop runs it, its output
// read back through a real terminal emulator.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "testing/board.h"
#include "testing/fake_board.h"
#include "testing/fake_platform.h"
#include "testing/golden.h"
#include "testing/pty_process.h"
#include "testing/shown_rows.h"
#include "testing/temp_directory.h"
#include "testing/vt_screen.h"

namespace tolvek {
namespace {

using testing::GoldenScreen;
using testing::PtyProcess;
using testing::TempDirectory;
using testing::VtScreen;

// A run: its status, what it sent to the terminal before the words a pass
// ends with, those words, and the terminal's screen and modes after it.
struct Outcome {
  int status;
  std::string output;
  std::unique_ptr<VtScreen> screen;
  struct termios modes;
  std::string words;
  // The user's state directory the run was given, as a sysop's session
  // has one, where the pass keeps its journal.
  std::unique_ptr<TempDirectory> state;
};

std::vector<std::string> Environment(const std::string& ra,
                                     const std::string& lang = "C.UTF-8") {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=xterm",
                                  "LANG=" + lang};
  if (!ra.empty()) env.push_back("RA=" + ra);
  return env;
}

Outcome RunTolvek(const std::vector<std::string>& env, const std::string& cwd,
                  int columns = 80, int rows = 25,
                  const std::vector<std::string>& args = {}) {
  auto state = std::make_unique<TempDirectory>();
  std::vector<std::string> with_state = env;
  with_state.push_back("XDG_STATE_HOME=" + state->path());
  PtyProcess process(TOLVEK_BINARY, with_state, cwd, columns, rows, args);
  EXPECT_TRUE(process.WaitForExit(60000)) << "tolvek did not end";
  Outcome run{process.status(), "", std::make_unique<VtScreen>(columns, rows),
              process.Modes(), "", std::move(state)};
  run.output = testing::WithoutPassWords(testing::Unwrapped(process.output()),
                                         &run.words);
  run.screen->Feed(run.output);
  return run;
}

std::string Trimmed(const VtScreen& screen, int row) {
  std::string text = screen.RowText(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

bool Echoes(const struct termios& modes) { return (modes.c_lflag & ECHO) != 0; }

TEST(EndToEnd, ConfigurationFailureScreen) {
  TempDirectory dir;
  Outcome run = RunTolvek(Environment(dir / "NOWHERE"), dir.path());
  // A board that could not be found is a failure; after the screen, one
  // line gives the real cause.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Trimmed(*run.screen, 1),
            "■ Cannot find Environmental Variable for RemoteAccess");
  EXPECT_EQ(Trimmed(*run.screen, 2), "  Include this in your AUTOEXEC.BAT:");
  EXPECT_EQ(Trimmed(*run.screen, 3), "     SET RA=<path to RemoteAccess>");
  EXPECT_EQ(run.screen->At(1, 1).foreground, kLightGrey);
  EXPECT_EQ(run.screen->At(1, 1).background, kBlack);
  const std::string config = dir / "NOWHERE";
  EXPECT_TRUE(run.output.ends_with(
      "tolvek: cannot open " + config + "\\CONFIG.RA (" + config +
      "/CONFIG.RA): No such file or directory; nothing was changed\r\n"))
      << run.output;
  EXPECT_EQ(Trimmed(*run.screen, 4).rfind("tolvek: cannot open ", 0), 0u);
  EXPECT_EQ(run.screen->CursorColumn(), 1);
  EXPECT_TRUE(Echoes(run.modes));
}

TEST(EndToEnd, CannotFindUserBaseNamesTheDirectory) {
  TempDirectory dir;
  std::string users_dir = board::DosDirectoryOf(dir / "MISSING");
  ASSERT_TRUE(
      board::WriteFileBytes(dir / "CONFIG.RA", board::ConfigBytes(users_dir)));
  Outcome run = RunTolvek(Environment(dir.path()), dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Trimmed(*run.screen, 1), "■ Cannot find USERS.BBS in " + users_dir);
  // Its cause, and where the sysop looks: CONFIG.RA names a directory that
  // is not there.
  EXPECT_TRUE(
      testing::Unwrapped(run.output)
          .ends_with(
              "tolvek: cannot open " + users_dir + "USERS.BBS (" +
              dir / "MISSING/USERS.BBS): No such file or directory; the user "
                    "directory in CONFIG.RA, " +
              users_dir + " (" + dir / "MISSING/" +
              "), names no directory; nothing was changed\r\n"))
      << run.output;
}

// Every start-up cause that keeps the board from being found, with its line
// in words: what the sysop sees, and what to do about it.
TEST(EndToEnd, EveryStartUpCauseSaysWhatToDo) {
  TempDirectory dir;
  ASSERT_TRUE(
      board::WriteBoard(dir.path(), {{"Ann", "5551234", "", 1}}, 1, false));
  const std::string board_dir = board::DosDirectoryOf(dir.path());
  const struct {
    const char* what;
    std::vector<std::string> env;
    std::string config_directory;  // empty: as written
    std::string says;
  } cases[] = {
      {"RA not set",
       {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8"},
       "",
       "tolvek: cannot open \\CONFIG.RA (/CONFIG.RA): No such file or "
       "directory; the RA environment variable is not set; set it to the "
       "board's system directory, the one that holds CONFIG.RA (RA=/srv/bbs/ra "
       "tolvek); nothing was changed\r\n"},
      {"RA empty",
       {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8", "RA="},
       "",
       "tolvek: cannot open \\CONFIG.RA (/CONFIG.RA): No such file or "
       "directory; the RA environment variable is empty; set it to the "
       "board's system directory, the one that holds CONFIG.RA (RA=/srv/bbs/ra "
       "tolvek); nothing was changed\r\n"},
      {"a user directory without its backslash", Environment(dir.path()),
       board_dir.substr(0, board_dir.size() - 1),
       "; the user directory in CONFIG.RA, " +
           board_dir.substr(0, board_dir.size() - 1) +
           ", does not end in a backslash; nothing was changed\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.config_directory.empty()) {
      ASSERT_TRUE(board::WriteFileBytes(
          dir / "CONFIG.RA", board::ConfigBytes(c.config_directory)));
    }
    Outcome run = RunTolvek(c.env, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(testing::Unwrapped(run.output).ends_with(c.says)) << run.output;
  }
}

TEST(EndToEnd, ReadOnlyUserBaseCountsAsNotFoundEvenForRoot) {
  TempDirectory dir;
  ASSERT_TRUE(board::WriteBoard(dir.path(), board::DemoUsers(), 1, false));
  std::string before = board::ReadFileBytes(dir / "USERS.BBS");
  ::chmod((dir / "USERS.BBS").c_str(), 0444);
  Outcome run = RunTolvek(Environment(dir.path()), dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.output.ends_with("/USERS.BBS): no write bit; nothing was "
                                   "changed\r\n"))
      << run.output;
  EXPECT_EQ(Trimmed(*run.screen, 1),
            "■ Cannot find USERS.BBS in " + board::DosDirectoryOf(dir.path()));
  EXPECT_EQ(board::ReadFileBytes(dir / "USERS.BBS"), before);
}

TEST(EndToEnd, EmptyUserBaseLeavesABlankScreen) {
  TempDirectory dir;
  ASSERT_TRUE(board::WriteBoard(dir.path(), {}, 1, false));
  Outcome run = RunTolvek(Environment(dir.path()), dir.path());
  EXPECT_EQ(run.status, 0);
  // Nothing drawn but the line that says why, where the cursor stood.
  EXPECT_TRUE(testing::Unwrapped(run.output)
                  .ends_with("USERS.BBS) holds no record; nothing to do\r\n"))
      << run.output;
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(Trimmed(*run.screen, row), "");
  EXPECT_EQ(board::ReadFileBytes(dir / "USERS.BBS"), "");
}

TEST(EndToEnd, ShortConfigurationReportsError100AndDrawsNothing) {
  TempDirectory dir;
  ASSERT_TRUE(board::WriteFileBytes(dir / "CONFIG.RA",
                                    board::ConfigBytes("x").substr(0, 6330)));
  Outcome run = RunTolvek(Environment(dir.path()), dir.path());
  EXPECT_EQ(run.status, 100);
  // The terminal adds its own carriage return to the line feed.  Then the
  // same in words.
  EXPECT_EQ(run.output, "Runtime error 100 at 0001:0112.\r\r\n"
                        "tolvek: reading " + dir.path() + "\\CONFIG.RA (" +
                        dir.path() + "/CONFIG.RA): it is shorter than one "
                        "6,331-byte record\r\n");
  EXPECT_TRUE(Echoes(run.modes));
}

TEST(EndToEnd, SmallBoardEndsOnTheLastRecordsScreen) {
  // Two records and 500 trailing bytes; the second record's numbers both
  // change.  Lower-case host names, found from the upper-case DOS names.
  TempDirectory dir;
  ::mkdir((dir / "board").c_str(), 0755);
  std::string board_dir = dir / "board";
  std::string dos_dir = board::DosDirectoryOf(board_dir);
  for (char& c : dos_dir)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<board::User> users = {
      {"Ada Lovelace", "555-123-4567", "1-5551234", 100},
      {"Grace Hopper", "5551234567", "5551234", 65535}};
  std::string tail(500, '\xEE');
  ASSERT_TRUE(board::WriteFileBytes(board_dir + "/config.ra",
                                    board::ConfigBytes(dos_dir)));
  ASSERT_TRUE(board::WriteFileBytes(
      board_dir + "/users.bbs", board::UserBaseBytes(users, 4, false) + tail));
  std::string before = board::ReadFileBytes(board_dir + "/users.bbs");

  Outcome run =
      RunTolvek(Environment(dos_dir.substr(0, dos_dir.size() - 1)), dir.path());
  ASSERT_EQ(run.status, 0);

  GoldenScreen expected;
  testing::PaintRecordScreen(expected, {0, 100, users[0].name, users[0].voice,
                                        users[0].data, "50.0", 5});
  testing::PaintRecordScreen(expected, {1, 65535, users[1].name, users[1].voice,
                                        users[1].data, "100.0", 10});
  testing::PaintLine(expected, 10, "[Voice number formatted to 555-123-4567]",
                     kLightRed);
  testing::PaintLine(expected, 11, "[Data number formatted to 555-1234]",
                     kLightRed);
  EXPECT_TRUE(testing::MatchesTerminal(expected, *run.screen, 1, 11));
  EXPECT_EQ(Trimmed(*run.screen, 12), "");
  EXPECT_EQ(run.screen->CursorRow(), 12);
  EXPECT_EQ(run.screen->CursorColumn(), 1);
  EXPECT_TRUE(Echoes(run.modes));

  std::string after = board::ReadFileBytes(board_dir + "/users.bbs");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 1016), before.substr(0, 1016));
  EXPECT_EQ(after.substr(1016 + 403, 13),
            "\x0c"
            "555-123-4567");
  EXPECT_EQ(after.substr(1016 + 387, 9),
            "\x08"
            "555-1234");
  EXPECT_EQ(after.substr(2 * 1016), tail);
}

TEST(EndToEnd, WiderTerminalGetsAnEightyByTwentyFiveScreenClearedAtStart) {
  TempDirectory dir;
  ASSERT_TRUE(
      board::WriteBoard(dir.path(), {{"Wide", "555-1234", "", 5}}, 1, false));
  Outcome run = RunTolvek(Environment(dir.path()), dir.path(), 120, 40);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.output.starts_with("\x1b[0m\x1b[H\x1b[2J"));
  EXPECT_EQ(Trimmed(*run.screen, 1).substr(0, 11), "TOLVEK v1.0");
  for (int row = 1; row <= 40; ++row) {
    for (int column = 81; column <= 120; ++column) {
      ASSERT_EQ(run.screen->At(column, row).background, -1)
          << "column " << column << " row " << row;
    }
  }
  for (int row = 26; row <= 40; ++row) EXPECT_EQ(Trimmed(*run.screen, row), "");
  EXPECT_EQ(run.screen->CursorRow(), 12);
}

TEST(EndToEnd, AsciiLookAlikesOutsideAUtf8Locale) {
  TempDirectory dir;
  ASSERT_TRUE(
      board::WriteBoard(dir.path(), {{"Ken", "555-1234", "", 5}}, 1, false));
  Outcome run = RunTolvek(Environment(dir.path(), "C"), dir.path());
  EXPECT_EQ(run.status, 0);
  for (unsigned char b : run.output) ASSERT_LT(b, 0x80);
  EXPECT_EQ(Trimmed(*run.screen, 4), std::string(79, '-'));
}

TEST(EndToEnd, PassRunsTheSameWithNoTerminalAtAll) {
  TempDirectory dir;
  ASSERT_TRUE(board::WriteBoard(
      dir.path(), {{"Cron", "5551234", "555-1234", 1}}, 1, false));
  testing::ProgramRun run =
      testing::RunProgram({TOLVEK_BINARY}, Environment(dir.path()), dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(board::ReadFileBytes(dir / "USERS.BBS").substr(403, 9),
            "\x08"
            "555-1234");
}

// A fresh terminal's modes, as the shell hands them over.
struct termios ShellModes() {
  PtyProcess shell("/bin/true", {}, "/");
  shell.WaitForExit(5000);
  return shell.Modes();
}

bool SameModes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

TEST(EndToEnd, HelpAndDryRunLeaveTheTerminalAsTheyFoundIt) {
  TempDirectory dir;
  ASSERT_TRUE(board::WriteBoard(dir.path(), board::DemoUsers(), 1, false));
  const std::string before = board::ReadFileBytes(dir / "USERS.BBS");
  const struct termios shell = ShellModes();
  for (const char* option : {"--help", "--dry-run"}) {
    SCOPED_TRACE(option);
    Outcome run =
        RunTolvek(Environment(dir.path()), dir.path(), 80, 25, {option});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(SameModes(run.modes, shell));
    // Plain lines of text from the top of the screen down: nothing cleared,
    // coloured or moved.
    EXPECT_EQ(testing::Unwrapped(run.output).find('\x1b'), std::string::npos);
    EXPECT_EQ(run.screen->property_changes, 0);
    EXPECT_EQ(run.screen->At(1, 1).foreground, -1);
    EXPECT_EQ(board::ReadFileBytes(dir / "USERS.BBS"), before);
  }
  Outcome dry = RunTolvek(Environment(dir.path()), dir.path(), 80, 25, {"-n"});
  EXPECT_EQ(Trimmed(*dry.screen, 4),
            "#5   Margaret Hamilton  voice  (555)123-4567   -> "
            "(55-5)1-23-4567");
}

TEST(EndToEnd, DryRunOnAReadOnlyBoardWithHostileNames) {
  TempDirectory dir;
  const std::string hostile =
      "\x1b[31mRed\x1b]2;title\x07\x9b"
      "2J\x90q\x1b\\";
  ASSERT_TRUE(board::WriteBoard(
      dir.path(), {{hostile, "5551234567", "", 1}, {"Plain", "5551234", "", 2}},
      1, false));
  const std::string before = board::ReadFileBytes(dir / "USERS.BBS");
  for (std::string lang : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(lang);
    Outcome run = RunTolvek(Environment(dir.path(), lang), dir.path(), 80, 25,
                            {"--dry-run"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.screen->property_changes, 0);
    for (unsigned char byte : run.output) {
      ASSERT_TRUE(byte == '\r' || byte == '\n' || byte >= 0x20) << +byte;
      if (lang == "C") {
        ASSERT_LE(byte, 0x7E);
      }
    }
    EXPECT_EQ(Trimmed(*run.screen, 3).substr(0, 31),
              "2 records: 2 numbers would be r");
  }
  // No write bit: the pass would show "Cannot find USERS.BBS".
  ::chmod((dir / "USERS.BBS").c_str(), 0444);
  Outcome refused =
      RunTolvek(Environment(dir.path()), dir.path(), 80, 25, {"--dry-run"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(Trimmed(*refused.screen, 1).substr(0, 9), "tolvek: \\");
  EXPECT_NE(testing::Unwrapped(refused.output).find("USERS.BBS (/"),
            std::string::npos);
  EXPECT_NE(testing::Unwrapped(refused.output)
                .find(" has no write bit, so a pass would show "
                      "\"Cannot find USERS.BBS\" and change nothing"),
            std::string::npos);
  EXPECT_EQ(board::ReadFileBytes(dir / "USERS.BBS"), before);
}

// Every cell of two terminals looks the same: glyph, colours and blink,
// and for a blank its background alone.
::testing::AssertionResult SameScreens(const VtScreen& want,
                                       const VtScreen& got) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      testing::VtCell a = want.At(column, row), b = got.At(column, row);
      if (!testing::LooksTheSame(a, b)) {
        return ::testing::AssertionFailure()
               << "row " << row << " column " << column << ": '"
               << testing::Utf8Of(a.glyph) << "' against '"
               << testing::Utf8Of(b.glyph) << "'";
      }
    }
  }
  if (want.CursorColumn() != got.CursorColumn() ||
      want.CursorRow() != got.CursorRow()) {
    return ::testing::AssertionFailure() << "cursors differ";
  }
  return ::testing::AssertionSuccess();
}

TEST(EndToEnd, CtrlZGivesTheTerminalBackAndFgRepaintsIt) {
  // Records whose numbers all change: 1.5 s pauses to stop in.
  std::vector<board::User> users(2, {"Job", "5551234567", "5551234", 7});
  TempDirectory plain, stopped;
  ASSERT_TRUE(board::WriteBoard(plain.path(), users, 1, false));
  ASSERT_TRUE(board::WriteBoard(stopped.path(), users, 1, false));
  Outcome never = RunTolvek(Environment(plain.path()), plain.path(), 80, 25,
                            {"--no-pause"});
  ASSERT_EQ(never.status, 0);

  TempDirectory state;
  std::vector<std::string> env = Environment(stopped.path());
  env.push_back("XDG_STATE_HOME=" + state.path());
  PtyProcess job(TOLVEK_BINARY, env, stopped.path(), 80, 25, {}, true);
  ASSERT_TRUE(job.ReadUntil(
      [](const std::string& out) {
        return out.find("formatted") != std::string::npos;
      },
      20000));
  job.Type("\x1a");  // Ctrl-Z, in the pause after the first change
  ASSERT_TRUE(job.ReadUntil(
      [](const std::string& out) {
        return out.find("Stopped") != std::string::npos;
      },
      20000));
  // At the stop the terminal shows the frame of the pause it came in: the
  // grid as the pass held it then (from the same pass in one process), in
  // libvterm and in tmux alike.  The shell's words go below it.
  {
    testing::FakeBoard reference(users);
    Screen held(80, 10, kStartAttribute);
    bool taken = false;
    reference.host.on_sleep = [&](unsigned ms) {
      if (ms != 1500 || taken) return;
      taken = true;
      for (int row = 1; row <= held.rows; ++row) {
        for (int column = 1; column <= 80; ++column) {
          held.At(column, row) = CellAt(column, row);
        }
      }
    };
    ASSERT_EQ(reference.Run(), 0);
    ASSERT_TRUE(taken);
    const std::string at_stop =
        job.output().substr(0, job.output().find("Stopped"));
    VtScreen shown(80, 25);
    shown.Feed(at_stop);
    EXPECT_TRUE(testing::ShowsTheScreen(shown, held));
    EXPECT_NE(Trimmed(shown, 10).find("formatted to 555-123-4567"),
              std::string::npos);
    const std::vector<std::string> tmux = testing::TmuxShows(at_stop, plain);
    const std::vector<std::string> vterm = testing::VtermShows(at_stop);
    ASSERT_GE(tmux.size(), 10u);
    for (size_t row = 0; row < 10; ++row) {
      EXPECT_EQ(tmux[row], vterm[row]) << "row " << row + 1;
    }
  }
  // Stopped: the shell has the terminal as it was, echo and lines.
  EXPECT_TRUE(Echoes(job.Modes()));
  EXPECT_TRUE(job.Modes().c_lflag & ICANON);
  size_t stopped_at = job.output().size();
  job.Type("fg\n");  // echoed onto the screen, as a shell does
  ASSERT_TRUE(job.ReadUntil(
      [stopped_at](const std::string& out) {
        return out.find("\x1b[2J", stopped_at) != std::string::npos;
      },
      20000));
  EXPECT_FALSE(Echoes(job.Modes()));  // quiet again once it goes on
  ASSERT_TRUE(job.WaitForExit(60000));
  EXPECT_EQ(job.status(), 0);
  EXPECT_TRUE(Echoes(job.Modes()));

  VtScreen shown(80, 25);
  shown.Feed(testing::WithoutPassWords(testing::Unwrapped(job.output())));
  EXPECT_TRUE(SameScreens(*never.screen, shown));  // the shell's lines gone
  EXPECT_EQ(board::ReadFileBytes(stopped / "USERS.BBS"),
            board::ReadFileBytes(plain / "USERS.BBS"));
}

// A fatal report in the sysop's terminal: the second write-back fails
// (strace injects EIO), and the terminal shows the frame the pass held at
// that moment (the same pass in one process, its second write failed),
// the report below it, in tmux as in libvterm.
TEST(EndToEnd, AFatalReportLeavesTheFrameItStoppedIn) {
  ASSERT_EQ(::access("/usr/bin/strace", X_OK), 0) << "strace is needed";
  const std::vector<board::User> users(3, {"Job", "5551234567", "5551234", 7});
  TempDirectory dir;
  ASSERT_TRUE(board::WriteBoard(dir.path(), users, 1, false));
  // The leak checker cannot run under a tracer.
  std::vector<std::string> env = Environment(dir.path());
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  PtyProcess run(
      "/usr/bin/strace", env, dir.path(), 80, 25,
      {"-qq", "-o", "/dev/null", "-P", dir / "USERS.BBS", "-e",
       "trace=pwrite64", "-e", "inject=pwrite64:error=EIO:when=2",
       TOLVEK_BINARY, "--no-pause"});
  ASSERT_TRUE(run.WaitForExit(30000));
  EXPECT_EQ(run.status(), 162);
  testing::FakeBoard reference(users);
  reference.host.FailOn(testing::FileOp::kWrite, testing::kUsers, EIO, 1);
  ASSERT_EQ(reference.Run(false), 162);
  VtScreen shown(80, 25);
  shown.Feed(run.output());
  // The report goes where the pass's cursor stood, below the lines drawn.
  EXPECT_TRUE(testing::ShowsTheGrid(shown, 10));
  bool reported = false;
  for (int row = 11; row <= 25; ++row) {
    reported =
        reported || Trimmed(shown, row) == "Runtime error 162 at 0000:00B4.";
  }
  EXPECT_TRUE(reported);
  const std::vector<std::string> tmux = testing::TmuxShows(run.output(), dir);
  const std::vector<std::string> vterm = testing::VtermShows(run.output());
  ASSERT_EQ(tmux.size(), vterm.size());
  for (size_t row = 0; row < vterm.size(); ++row) {
    EXPECT_EQ(tmux[row], vterm[row]) << "row " << row + 1;
  }
}

// Without pauses, a pass in a real terminal is sent a frame a clock tick,
// not one a record: a few frames' bytes for thousands of records, and the
// same last screen as the paced pass (in one process, its pauses waited)
// leaves, in libvterm as in tmux.
TEST(EndToEnd, WithoutPausesTheTerminalGetsFewFramesAndTheSameLastScreen) {
  std::mt19937 rng(51);
  const std::vector<board::User> users = board::RandomUsers(3000, rng);
  TempDirectory dir;
  ASSERT_TRUE(board::WriteBoard(dir.path(), users, 1, false));
  PtyProcess run(TOLVEK_BINARY, Environment(dir.path()), dir.path(), 80, 25,
                 {"--no-pause", "--no-journal"});
  ASSERT_TRUE(run.WaitForExit(60000));
  EXPECT_EQ(run.status(), 0);
  testing::FakeBoard paced(users);
  ASSERT_EQ(paced.Run(true), 0);
  // The paced pass sent a frame a record; a frame a clock tick is a small
  // share of that, unless a record took the pass 4 ms and more.
  EXPECT_LT(run.output().size(), paced.host.terminal->output.size() / 4)
      << run.output().size() << " bytes, against "
      << paced.host.terminal->output.size();
  VtScreen shown(80, 25);
  shown.Feed(testing::WithoutPassWords(run.output()));
  EXPECT_TRUE(testing::ShowsTheGrid(shown, 11));
  const std::vector<std::string> tmux = testing::TmuxShows(run.output(), dir);
  const std::vector<std::string> vterm = testing::VtermShows(run.output());
  ASSERT_EQ(tmux.size(), vterm.size());
  for (size_t row = 0; row < vterm.size(); ++row) {
    EXPECT_EQ(tmux[row], vterm[row]) << "row " << row + 1;
  }
}

TEST(EndToEnd, DumbTerminalGetsNoByteAndThePassRunsTheSame) {
  TempDirectory dir;
  ASSERT_TRUE(board::WriteBoard(
      dir.path(), {{"Dumb", "5551234", "555-1234", 1}}, 1, false));
  std::vector<std::string> env = Environment(dir.path());
  env[1] = "TERM=dumb";
  Outcome run = RunTolvek(env, dir.path());
  EXPECT_EQ(run.status, 0);
  // Nothing of the screen; the one line every pass ends with.
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(run.words.starts_with("tolvek: the pass changed 1 number in 1 "
                                    "record and left 0 as they are; its "
                                    "journal is "))
      << run.words;
  EXPECT_EQ(board::ReadFileBytes(dir / "USERS.BBS").substr(403, 9),
            "\x08"
            "555-1234");
  EXPECT_TRUE(Echoes(run.modes));
}

// A pass slow enough to be interrupted: every number changes, 1.5 s each.
struct SlowBoard {
  SlowBoard() {
    std::vector<board::User> users(20, {"Slow", "5551234567", "5551234", 1});
    board::WriteBoard(dir.path(), users, 1, false);
  }
  TempDirectory dir;
};

// Keys typed while the pass runs (here in a pause) are neither echoed nor
// left for the shell: the shell's next read after tolvek finds nothing,
// whether the pass ends by itself or a signal ends it, whose handler throws
// the keys away too.  tolvek runs under bash, which reads once it is gone;
// with by_signal it is bash's job (its pid said first) and is sent SIGTERM
// once the keys are typed.
void TypeaheadNeverReachesTheShell(bool by_signal) {
  TempDirectory dir;
  ASSERT_TRUE(board::WriteBoard(
      dir.path(), {{"Ann", "5551234567", "5551234", 1}}, 1, false));
  const std::string run = by_signal
                              ? "\"$0\" & echo \"PID=$!.\"; wait $!; "
                              : "\"$0\"; ";
  PtyProcess process(
      "/bin/bash", Environment(dir.path()), dir.path(), 80, 25,
      {"-c",
       run + "echo \"status=$?\"; "
             "if read -t 1 line; then echo \"LEFT:$line\"; else echo NONE; fi",
       TOLVEK_BINARY});
  ASSERT_TRUE(process.ReadUntil(
      [](const std::string& out) {
        return out.find("formatted") != std::string::npos;
      },
      20000));
  process.Type("echo TYPEAHEAD-RAN\n");
  if (by_signal) {
    const std::string& out = process.output();
    const size_t at = out.find("PID=");
    ASSERT_NE(at, std::string::npos) << out;
    process.ReadUntil([](const std::string&) { return false; }, 200);
    ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(out.substr(at + 4))),
                     SIGTERM),
              0);
  }
  ASSERT_TRUE(process.WaitForExit(30000));
  EXPECT_NE(process.output().find(by_signal ? "status=143" : "status=0"),
            std::string::npos)
      << process.output();
  EXPECT_NE(process.output().find("NONE"), std::string::npos)
      << process.output();
  EXPECT_EQ(process.output().find("TYPEAHEAD-RAN"), std::string::npos)
      << process.output();
}

TEST(EndToEnd, KeysTypedDuringThePassNeverReachTheShell) {
  TypeaheadNeverReachesTheShell(false);
}
TEST(EndToEnd, KeysTypedBeforeASignalNeverReachTheShell) {
  TypeaheadNeverReachesTheShell(true);
}

TEST(EndToEnd, CtrlCShowsCaretCEndsWith255AndRestoresTheTerminal) {
  SlowBoard board;
  PtyProcess process(TOLVEK_BINARY, Environment(board.dir.path()),
                     board.dir.path());
  ASSERT_TRUE(process.ReadUntil(
      [](const std::string& out) {
        return out.find("formatted") != std::string::npos;
      },
      20000));
  EXPECT_FALSE(Echoes(process.Modes()));  // keys are not echoed while it runs
  process.Type("abc\x03");
  ASSERT_TRUE(process.WaitForExit(20000));
  EXPECT_EQ(process.status(), 255);
  EXPECT_TRUE(Echoes(process.Modes()));
  VtScreen screen(80, 25);
  screen.Feed(testing::Unwrapped(process.output()));
  bool caret_c = false;
  for (int row = 1; row <= 25; ++row) {
    std::string text = Trimmed(screen, row);
    caret_c = caret_c || text.ends_with("^C");
    EXPECT_EQ(text.find("abc"), std::string::npos);  // typed keys not shown
  }
  EXPECT_TRUE(caret_c);
  EXPECT_EQ(testing::Unwrapped(process.output()).find("Runtime error"),
            std::string::npos);
  // The break's screen reads the same in tmux.
  const std::vector<std::string> tmux =
      testing::TmuxShows(process.output(), board.dir);
  const std::vector<std::string> vterm = testing::VtermShows(process.output());
  ASSERT_EQ(tmux.size(), vterm.size());
  for (size_t row = 0; row < vterm.size(); ++row) {
    EXPECT_EQ(tmux[row], vterm[row]) << "row " << row + 1;
  }
}

// The ending signals, and whatever else kills the process (a fault, an
// abort): the terminal gets its modes back, and the process ends with
// that signal.
TEST(EndToEnd, TerminationSignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                  SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                  SIGPWR, SIGXCPU, SIGSYS, SIGTRAP, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(sig);
    SlowBoard board;
    std::vector<std::string> env = Environment(board.dir.path());
    // A sanitizer build would report these itself; here they must take
    // their default course once the terminal is given back.
    env.push_back(
        "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:"
        "handle_sigill=0:handle_abort=0:disable_coredump=1");
    PtyProcess process(TOLVEK_BINARY, env, board.dir.path());
    ASSERT_TRUE(process.ReadUntil(
        [](const std::string& out) {
          return out.find("TOLVEK") != std::string::npos;
        },
        20000));
    EXPECT_FALSE(Echoes(process.Modes()));
    process.Signal(sig);
    ASSERT_TRUE(process.WaitForExit(20000));
    EXPECT_EQ(process.status(), 128 + sig);
    EXPECT_TRUE(Echoes(process.Modes()));
  }
}

}  // namespace
}  // namespace tolvek
