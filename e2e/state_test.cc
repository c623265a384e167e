// What tolvek keeps between runs, on a real disk, with the built program,
// tried as another account on a shared machine would try it: links and
// other users' files where the state directory's names go, state
// directories that are not the sysop's own, journals that others could
// have written, two runs on one base by every road to it, a home whose
// name a shell would run, and the signals that end a pass whatever its
// terminal is doing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/board.h"
#include "testing/fake_platform.h"
#include "testing/pty_process.h"
#include "testing/reference_rule.h"
#include "testing/temp_directory.h"

namespace tolvek {
namespace {

using testing::PtyProcess;
using testing::RunProgram;
using testing::TempDirectory;
namespace fs = std::filesystem;

const char* const kStrace = "/usr/bin/strace";

// Three users whose six numbers all change: a paced pass of it lasts about
// nine seconds, time for a second run to try the base.
const std::vector<board::User> kUsers = {
    {"Ada", "5551234567", "5551234", 10},
    {"Ken", "5559876543", "5559876", 20},
    {"Bea", "5554443333", "5552221", 30},
};

std::string Stat(const std::string& path, struct stat* st) {
  return ::stat(path.c_str(), st) == 0 ? "" : "no " + path;
}

// A board in dir, its base as it was made, and as one clean pass leaves it.
struct Board {
  explicit Board(const std::vector<board::User>& users = kUsers) {
    board::WriteBoard(dir.path(), users, 9, false);
    before = base();
    TempDirectory clean;
    board::WriteBoard(clean.path(), users, 9, false);
    RunProgram({TOLVEK_BINARY, "--no-pause", "--no-journal"},
               Environment(clean.path(), {}), clean.path());
    whole = board::ReadFileBytes(clean / "USERS.BBS");
  }
  static std::vector<std::string> Environment(
      const std::string& ra, const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=xterm",
                                    "LANG=C.UTF-8", "TZ=UTC", "RA=" + ra,
                                    "ASAN_OPTIONS=detect_leaks=0"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }
  std::vector<std::string> Env(const std::vector<std::string>& extra) const {
    return Environment(dir.path(), extra);
  }
  std::string base() const { return board::ReadFileBytes(dir / "USERS.BBS"); }
  // Puts the base's bytes back as they were, in place: the same file.
  void Restore() const {
    const int fd = ::open((dir / "USERS.BBS").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, before.data(), before.size(), 0),
              static_cast<ssize_t>(before.size()));
    ::close(fd);
  }
  // tolvek with args and the extra environment, no terminal, standard
  // error with its output.
  testing::ProgramRun Run(const std::vector<std::string>& args,
                          const std::vector<std::string>& extra = {},
                          const std::string& ra = "") const {
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "exec \"$0\" \"$@\" 2>&1", TOLVEK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, Environment(ra.empty() ? dir.path() : ra, extra),
                      dir.path());
  }
  TempDirectory dir;
  std::string before, whole;
};

// Reads the paced pass's terminal until its first changed number's line:
// the pass is then in that line's pause, holding its base.
bool UnderWay(PtyProcess& process) {
  return process.ReadUntil(
      [](const std::string& out) {
        return out.find("555-123-4567]") != std::string::npos;
      },
      10000);
}

// The names a default journal of the base at real_path may take during
// the next seconds, as the pass names them.
std::vector<std::string> JournalNames(const std::string& real_path,
                                      int seconds) {
  const fs::path path(real_path);
  const std::string tail =
      path.parent_path().filename().string() + "-" + path.filename().string();
  std::string kept;
  for (char c : tail) {
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) ||
                       c == '.' || c == '-' || c == '_';
    kept += plain ? c : '_';
  }
  std::vector<std::string> names;
  const time_t now = ::time(nullptr);
  for (int s = 0; s <= seconds; ++s) {
    const time_t at = now + s;
    struct tm utc;
    ::gmtime_r(&at, &utc);
    char stamp[32];
    ::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    names.push_back(std::string(stamp) + "-" + kept + ".journal");
    names.push_back(std::string(stamp) + "-" + kept + "-2.journal");
  }
  return names;
}

std::set<std::string> Listing(const std::string& directory) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(directory, ignored)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The command a pass's last line gives for option ("--undo"), as printed.
std::string PrintedCommand(const std::string& output, const std::string& option) {
  const std::string said = testing::Unwrapped(output);
  const size_t at = said.find("tolvek " + option + "=");
  if (at == std::string::npos) return "";
  size_t end = said.find(" takes it back", at);
  if (end == std::string::npos) end = said.find('\n', at);
  return said.substr(at, end - at);
}

// A link of either kind, at every name the pass makes in the state
// directory (the words of its lock, its default journal), pointing at the
// base or at a file of the sysop's, is never written through: both files
// stay byte for byte as they were (the base as the pass alone leaves it),
// and the pass keeps its journal at a name of its own.
TEST(State, LinksAtTheStateDirectorysNamesAreNeverWrittenThrough) {
  for (const bool hard : {false, true}) {
    for (const bool at_base : {true, false}) {
      SCOPED_TRACE(std::string(hard ? "hard link" : "symlink") + " to " +
                   (at_base ? "the base" : "another file"));
      Board board;
      TempDirectory home;
      const std::string state = home / "tolvek";
      ::mkdir(state.c_str(), 0700);
      const std::string other = home / "precious";
      const std::string precious = "a file of the sysop's\n";
      ASSERT_TRUE(board::WriteFileBytes(other, precious));
      const std::string target = at_base ? board.dir / "USERS.BBS" : other;
      struct stat base;
      ASSERT_EQ(Stat(board.dir / "USERS.BBS", &base), "");
      std::vector<std::string> names =
          JournalNames(fs::canonical(board.dir / "USERS.BBS").string(), 4);
      names.push_back(std::to_string(base.st_dev) + "-" +
                      std::to_string(base.st_ino) + ".lock");
      for (const std::string& name : names) {
        const std::string at = state + "/" + name;
        ASSERT_EQ(hard ? ::link(target.c_str(), at.c_str())
                       : ::symlink(target.c_str(), at.c_str()),
                  0);
      }
      const testing::ProgramRun run =
          board.Run({"--no-pause"}, {"XDG_STATE_HOME=" + home.path()});
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(board.base(), board.whole) << run.output;
      EXPECT_EQ(board::ReadFileBytes(other), precious);
      // The pass's journal is one it made, and it takes the pass back.
      const std::string undo = PrintedCommand(run.output, "--undo");
      ASSERT_NE(undo, "") << run.output;
      const testing::ProgramRun back =
          board.Run({undo.substr(7)}, {"XDG_STATE_HOME=" + home.path()});
      EXPECT_EQ(back.status, 0) << back.output;
      EXPECT_EQ(board.base(), board.before);
      EXPECT_EQ(board::ReadFileBytes(other), precious);
    }
  }
}

// A state directory that is not the sysop's own to trust is not used at
// all: one line says which and why, nothing is made in it, and the pass
// runs as it does with no home, without a default journal.
TEST(State, AStateDirectoryNotTheSysopsOwnIsNotUsed) {
  struct Case {
    const char* what;
    std::function<void(const std::string& state, const std::string& real)> make;
    const char* said;
    bool root_only;
  };
  const Case cases[] = {
      {"mode 0777",
       [](const std::string& state, const std::string&) {
         ::mkdir(state.c_str(), 0700);
         ::chmod(state.c_str(), 0777);
       },
       "can be written by every user (mode 0777", false},
      {"group-writable",
       [](const std::string& state, const std::string&) {
         ::mkdir(state.c_str(), 0700);
         ::chmod(state.c_str(), 0770);
       },
       "can be written by its group (mode 0770", false},
      {"another user's",
       [](const std::string& state, const std::string&) {
         ::mkdir(state.c_str(), 0700);
         EXPECT_EQ(::chown(state.c_str(), 12345, 12345), 0);
       },
       "belongs to another user (uid 12345)", true},
      {"a symlink to a directory of the sysop's",
       [](const std::string& state, const std::string& real) {
         ::mkdir(real.c_str(), 0700);
         ASSERT_EQ(::symlink(real.c_str(), state.c_str()), 0);
       },
       "is a symbolic link, which tolvek does not follow", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.root_only && ::geteuid() != 0) continue;
    Board board;
    TempDirectory home;
    const std::string state = home / "tolvek";
    const std::string real = home / "real";
    c.make(state, real);
    const testing::ProgramRun run =
        board.Run({"--no-pause"}, {"XDG_STATE_HOME=" + home.path()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(board.base(), board.whole);
    const std::string said = testing::Unwrapped(run.output);
    EXPECT_NE(said.find("tolvek: this pass keeps no journal: "),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(state), std::string::npos) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find("--undo="), std::string::npos) << said;
    EXPECT_EQ(Listing(state), std::set<std::string>()) << c.what;
    EXPECT_EQ(Listing(real), std::set<std::string>()) << c.what;
  }
}

// Made where missing, the state directory and every directory tolvek makes
// on the way to it are its owner's alone, whatever the umask lets through;
// the journal in it too.
TEST(State, TheStateDirectoryIsMadeForItsOwnerAlone) {
  Board board;
  TempDirectory home;
  std::vector<std::string> argv = {"/bin/sh", "-c",
                                   "umask 000; exec \"$0\" \"$@\" 2>&1",
                                   TOLVEK_BINARY, "--no-pause"};
  const testing::ProgramRun run = RunProgram(
      argv, board.Env({"HOME=" + home.path()}), board.dir.path());
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* made : {"/.local", "/.local/state", "/.local/state/tolvek"}) {
    struct stat st;
    ASSERT_EQ(Stat(home.path() + made, &st), "");
    EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
  }
  const std::set<std::string> kept = Listing(home.path() + "/.local/state/tolvek");
  ASSERT_EQ(kept.size(), 1u);  // the journal; the lock's words went with it
  struct stat st;
  ASSERT_EQ(Stat(home.path() + "/.local/state/tolvek/" + *kept.begin(), &st), "");
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A journal that another user owns, or that others can write, could name
// any number: the undo and the resume refuse it in one line, nothing
// changed, and say how to look at it, which still works.
TEST(State, AJournalOthersCouldHaveWrittenIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* said;
    bool root_only;
  };
  const Case cases[] = {
      {"mode 0666", [](const std::string& j) { ::chmod(j.c_str(), 0666); },
       "can be written by every user (mode 0666)", false},
      {"mode 0620", [](const std::string& j) { ::chmod(j.c_str(), 0620); },
       "can be written by its group (mode 0620)", false},
      {"another owner",
       [](const std::string& j) { EXPECT_EQ(::chown(j.c_str(), 12345, 12345), 0); },
       "belongs to another user (uid 12345)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.root_only && ::geteuid() != 0) continue;
    Board board;
    TempDirectory keep;
    const std::string journal = keep / "J";
    ASSERT_EQ(board.Run({"--no-pause", "--journal=" + journal}).status, 0);
    c.make(journal);
    const std::string changed = board.base();
    for (const char* option : {"--undo", "--resume"}) {
      SCOPED_TRACE(option);
      if (std::string(option) == "--resume") board.Restore();
      const std::string before = board.base();
      const testing::ProgramRun run =
          board.Run({std::string(option) + "=" + journal});
      EXPECT_EQ(run.status, 1) << run.output;
      const std::string said = testing::Unwrapped(run.output);
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_NE(said.find("to look at what it would do: tolvek " +
                          std::string(option) + "=" + journal + " --dry-run"),
                std::string::npos)
          << said;
      EXPECT_EQ(board.base(), before);
      const testing::ProgramRun look =
          board.Run({std::string(option) + "=" + journal, "--dry-run"});
      EXPECT_EQ(look.status, 0) << look.output;
      EXPECT_EQ(board.base(), before);
    }
    (void)changed;
  }
}

// One run at a time writes a base, whatever the second one's account, its
// state directory or the road it takes to the base: while a paced pass
// holds it, every other run that would write it is refused at its start,
// status 1, nothing changed, and the first pass's work is whole.
TEST(State, OneRunAtATimeWritesABaseByAnyRoad) {
  Board board;
  TempDirectory states;
  const std::string mine = states / "mine";
  ::mkdir(mine.c_str(), 0700);
  // A journal of this very base, for an undo and a resume to try.
  const std::string journal = states / "J";
  ASSERT_EQ(board.Run({"--no-pause", "--journal=" + journal}).status, 0);
  board.Restore();
  // Other roads to the same file: a symlinked directory, a hard link,
  // another case.
  TempDirectory roads;
  const std::string linked = roads / "linked";
  ASSERT_EQ(::symlink(board.dir.path().c_str(), linked.c_str()), 0);
  const std::string hard = roads / "hard";
  ::mkdir(hard.c_str(), 0755);
  ASSERT_EQ(::link((board.dir / "USERS.BBS").c_str(),
                   (hard + "/USERS.BBS").c_str()),
            0);
  ASSERT_TRUE(board::WriteFileBytes(
      hard + "/CONFIG.RA", board::ConfigBytes(board::DosDirectoryOf(hard))));
  const std::string cased = roads / "cased";
  ::mkdir(cased.c_str(), 0755);
  std::string upper = board.dir.path();
  for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
  ASSERT_TRUE(board::WriteFileBytes(
      cased + "/CONFIG.RA", board::ConfigBytes(board::DosDirectoryOf(upper))));

  PtyProcess first(TOLVEK_BINARY, board.Env({"XDG_STATE_HOME=" + mine}),
                   board.dir.path());
  ASSERT_TRUE(UnderWay(first)) << first.output();
  struct Second {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string ra;
  };
  const std::vector<Second> seconds = {
      {"another state directory", {"--no-pause"},
       {"XDG_STATE_HOME=" + (states / "theirs")}, ""},
      {"no state directory at all", {"--no-pause"}, {}, ""},
      {"another home", {"--no-pause"}, {"HOME=" + states.path()}, ""},
      {"the same state directory", {"--no-pause"}, {"XDG_STATE_HOME=" + mine}, ""},
      {"a symlinked directory", {"--no-pause"}, {}, linked},
      {"a hard link", {"--no-pause"}, {}, hard},
      {"another case", {"--no-pause"}, {}, cased},
      {"a planned pass", {"--no-pause", "--plan=" + (roads / "PLAN.CSV")}, {}, ""},
      {"an undo", {"--undo=" + journal}, {}, ""},
      {"a resume", {"--no-pause", "--resume=" + journal}, {}, ""},
  };
  ASSERT_TRUE(board::WriteFileBytes(
      roads / "PLAN.CSV",
      "record,name,kind,before,after,verdict\n"
      "0,Ada,voice,5551234567,555-123-4567,reformatted\n"));
  for (const Second& second : seconds) {
    SCOPED_TRACE(second.what);
    const std::string during = board.base();
    const testing::ProgramRun run =
        board.Run(second.args, second.env, second.ra);
    EXPECT_EQ(run.status, 4) << run.output;
    const std::string said = testing::Unwrapped(run.output);
    EXPECT_NE(said.find("tolvek: another tolvek is at work on "),
              std::string::npos)
        << said;
    // Where it shares the first's state directory, it is told who.
    if (second.what == std::string("the same state directory")) {
      EXPECT_NE(said.find("(its pass began "), std::string::npos) << said;
    }
    EXPECT_EQ(said.find("changed 1 number"), std::string::npos) << said;
    // The pass may have moved on meanwhile, but only by its own changes.
    const std::string now = board.base();
    for (size_t at = 0; at < now.size(); ++at) {
      if (now[at] != during[at] && now[at] != board.whole[at]) {
        ADD_FAILURE() << "byte " << at << " is neither the first pass's nor "
                      << "as it was";
        break;
      }
    }
  }
  if (::geteuid() == 0 && ::access("/usr/bin/unshare", X_OK) == 0) {
    // A bind mount of the board's directory, in a mount namespace of the
    // second run's own.
    const std::string bound = roads / "bound";
    ::mkdir(bound.c_str(), 0755);
    const testing::ProgramRun run = RunProgram(
        {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
         "mount --bind \"$1\" \"$2\" && exec \"$0\" --no-pause 2>&1",
         TOLVEK_BINARY, board.dir.path(), bound},
        Board::Environment(bound, {}), "/");
    EXPECT_EQ(run.status, 4) << run.output;
    EXPECT_NE(testing::Unwrapped(run.output)
                  .find("tolvek: another tolvek is at work on "),
              std::string::npos)
        << run.output;
  }
  if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0) {
    // Another account that may write the base.
    ::chmod(board.dir.path().c_str(), 0777);
    ::chmod((board.dir / "USERS.BBS").c_str(), 0666);
    ::chmod((board.dir / "CONFIG.RA").c_str(), 0666);
    const testing::ProgramRun run = RunProgram(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
         "--clear-groups", "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
         TOLVEK_BINARY, "--no-pause"},
        board.Env({}), "/");
    EXPECT_EQ(run.status, 4) << run.output;
    EXPECT_NE(testing::Unwrapped(run.output)
                  .find("tolvek: another tolvek is at work on "),
              std::string::npos)
        << run.output;
  }
  ASSERT_TRUE(first.WaitForExit(30000));
  EXPECT_EQ(first.status(), 0) << first.output();
  EXPECT_EQ(board.base(), board.whole);
  // The words of the lock go with the pass that held it.
  EXPECT_EQ(Listing(mine).size(), 1u);
}

// The words a refusal quotes are those of the pass of that very base: two
// bases on one device, each held by a pass of its own, are told apart.
TEST(State, TheWordsOfALockAreThoseOfItsOwnBase) {
  Board first_board, second_board;
  TempDirectory home;
  const std::vector<std::string> env = {"XDG_STATE_HOME=" + home.path()};
  PtyProcess first(TOLVEK_BINARY, first_board.Env(env), first_board.dir.path());
  ASSERT_TRUE(UnderWay(first));
  PtyProcess second(TOLVEK_BINARY, second_board.Env(env),
                    second_board.dir.path());
  ASSERT_TRUE(UnderWay(second)) << second.output();
  const std::string first_real = fs::canonical(first_board.dir / "USERS.BBS");
  const std::string tail = fs::path(first_real).parent_path().filename().string();
  const testing::ProgramRun refused = first_board.Run({"--no-pause"}, env);
  EXPECT_EQ(refused.status, 4) << refused.output;
  const std::string said = testing::Unwrapped(refused.output);
  EXPECT_NE(said.find("its journal " + home.path() + "/tolvek/"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("-" + tail + "-USERS.BBS.journal"), std::string::npos)
      << said;
  ASSERT_TRUE(first.WaitForExit(30000));
  ASSERT_TRUE(second.WaitForExit(30000));
  EXPECT_EQ(first.status(), 0);
  EXPECT_EQ(second.status(), 0);
}

// A home whose name a shell would take apart, or run: the commands the pass
// prints, pasted into sh, reach tolvek with exactly the journal's name, run
// nothing else, and take the pass back.
TEST(State, PrintedCommandsPasteAsPrinted) {
  Board board;
  TempDirectory top;
  const std::string home = top / "my home's $(touch PWNED) `touch PWNED` søren";
  ASSERT_TRUE(fs::create_directory(home));
  const testing::ProgramRun run =
      board.Run({"--no-pause"}, {"XDG_STATE_HOME=" + home});
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string undo = PrintedCommand(run.output, "--undo");
  ASSERT_NE(undo, "") << run.output;
  // The line shows no control byte.
  for (char c : undo) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << undo;
  const std::string bin = top / "bin";
  ASSERT_TRUE(fs::create_directory(bin));
  ASSERT_EQ(::symlink(TOLVEK_BINARY, (bin + "/tolvek").c_str()), 0);
  const testing::ProgramRun back = RunProgram(
      {"/bin/sh", "-c", undo + " 2>&1"},
      Board::Environment(board.dir.path(), {"PATH=" + bin + ":/usr/bin:/bin"}),
      top.path());
  EXPECT_EQ(back.status, 0) << undo << "\n" << back.output;
  EXPECT_EQ(board.base(), board.before);
  EXPECT_FALSE(fs::exists(top / "PWNED"));
  EXPECT_FALSE(fs::exists(board.dir / "PWNED"));
}

// Output stopped with Ctrl-S keeps nothing of tolvek's waiting: SIGTERM
// and SIGHUP end the pass at once, and the terminal gets its modes back.
TEST(State, AnEndingSignalEndsAPassWhoseTerminalIsStopped) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
    // Enough records that the pass, without its pauses, is still drawing
    // when the output stops: it then waits on the terminal.
    TempDirectory dir;
    std::mt19937 rng(7);
    board::WriteBoard(dir.path(), board::RandomUsers(20000, rng), 7, false);
    PtyProcess process(TOLVEK_BINARY, Board::Environment(dir.path(), {}),
                       dir.path(), 80, 25, {"--no-pause", "--no-journal"});
    ASSERT_TRUE(process.ReadUntil(
        [](const std::string& out) { return out.find("User #") != std::string::npos; },
        10000));
    process.Type("\x13");  // Ctrl-S
    // Long enough for the terminal to fill and the pass to wait on it.
    process.ReadUntil([](const std::string&) { return false; }, 500);
    process.Signal(sig);
    const bool ended = process.WaitForExit(1000);
    process.Type("\x11");  // Ctrl-Q
    ASSERT_TRUE(process.WaitForExit(10000));
    EXPECT_TRUE(ended) << "still running a second after the signal";
    EXPECT_EQ(process.status(), 128 + sig);
    EXPECT_NE(process.Modes().c_lflag & ECHO, 0u);
  }
}

// A pass with no terminal at all, in its own session, its standard error
// a pipe: started, and ended by SIGTERM after delay_ms.  What it said.
struct Ended {
  int status = -1;
  std::string said;
};
Ended TermAfter(const Board& board, const std::vector<std::string>& args,
                int delay_ms, const std::vector<std::string>& extra = {}) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  std::vector<std::string> argv = {TOLVEK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::vector<std::string> env = board.Env(extra);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    if (::chdir(board.dir.path().c_str()) != 0) ::_exit(126);
    std::vector<char*> a, e;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    e.push_back(nullptr);
    ::execve(a[0], a.data(), e.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  ::kill(pid, SIGTERM);
  Ended ended;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    ended.said.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ended.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                     : WEXITSTATUS(status);
  ended.said = testing::Unwrapped(ended.said);
  return ended;
}

// Stopped at random moments with no terminal, the pass's last words count
// every change it made: as many as its journal names and the base holds.
TEST(State, TheLastWordsCountEveryChangeMade) {
  std::random_device entropy;
  const unsigned seed = entropy();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int attempt = 0; attempt < 8; ++attempt) {
    Board board;
    TempDirectory keep;
    const std::string journal = keep / "J";
    const int delay = 200 + static_cast<int>(rng() % 6000);
    SCOPED_TRACE("stopped after " + std::to_string(delay) + " ms");
    const Ended ended = TermAfter(board, {"--journal=" + journal}, delay);
    EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.said;
    int in_base = 0;
    const std::string now = board.base();
    for (size_t record = 0; record < kUsers.size(); ++record) {
      for (size_t slot : {403u, 387u}) {
        const size_t at = record * 1016 + slot;
        in_base += now.compare(at, 16, board.before, at, 16) != 0;
      }
    }
    const std::string lines = board::ReadFileBytes(journal);
    const int in_journal =
        std::max(0, static_cast<int>(std::count(lines.begin(), lines.end(), '\n')) - 1);
    std::smatch counted;
    static const std::regex kChanged("changed ([0-9]+) numbers? in");
    const int said = std::regex_search(ended.said, counted, kChanged)
                         ? std::stoi(counted[1])
                         : 0;
    EXPECT_EQ(said, in_base) << ended.said;
    EXPECT_EQ(in_journal, in_base);
    if (in_base == 0) {
      // Stopped before its first change: no journal stands in the way of
      // the same command, and the words say so.
      EXPECT_FALSE(fs::exists(journal));
    }
  }
}

// The words a signal leaves are whole however long the journal's path: a
// state directory deep below a long home names it three times over.
TEST(State, TheLastWordsOfASignalAreNeverCut) {
  Board board;
  TempDirectory home;
  std::string deep = home.path();
  for (int level = 0; level < 12; ++level) deep += "/" + std::string(200, 'd');
  fs::create_directories(deep);
  const Ended ended = TermAfter(board, {}, 2500, {"XDG_STATE_HOME=" + deep});
  EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.said;
  ASSERT_GT(ended.said.size(), 3 * deep.size()) << ended.said;
  const std::string finish =
      "; to finish it, changing no number twice: tolvek --resume=" + deep +
      "/tolvek/";
  EXPECT_NE(ended.said.find(finish), std::string::npos) << ended.said;
  EXPECT_TRUE(ended.said.ends_with(".journal\n")) << ended.said;
}

// Stopped before its first change, a pass leaves no journal of the name
// the sysop gave, says that it removed it, and the same command runs.
TEST(State, APassStoppedBeforeItsFirstChangeLeavesNoJournal) {
  std::vector<board::User> users(12, {"None", "555-123-4567", "555-1234", 20});
  users.push_back(kUsers[0]);
  Board board(users);
  TempDirectory keep;
  const std::string journal = keep / "J";
  const Ended ended = TermAfter(board, {"--journal=" + journal}, 250);
  EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.said;
  EXPECT_EQ(board.base(), board.before);
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_NE(ended.said.find("the journal " + journal +
                            " holds no change and was removed"),
            std::string::npos)
      << ended.said;
  EXPECT_NE(ended.said.find("it changed no number"), std::string::npos)
      << ended.said;
  const testing::ProgramRun again =
      board.Run({"--no-pause", "--journal=" + journal});
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(board.base(), board.whole);
}

// A file put where the lookup of a base found by its case would now find
// another (the exact spelling, or a spelling that sorts first, in the
// directory found for a folded one) stops the pass at its next write-back,
// as a base renamed over does: no change goes to the file no one reads.
TEST(State, ASpellingTheLookupWouldNowFindStopsThePass) {
  struct Case {
    const char* what;
    const char* directory;  // the base's directory on the disk
    const char* named;      // as CONFIG.RA names it, below the board
    const char* appears;    // put into that directory during the pass
  };
  const Case cases[] = {
      {"the exact spelling of a folded file", "data", "DATA", "USERS.BBS"},
      {"a spelling that sorts first", "data", "DATA", "Users.bbs"},
      {"the exact file in a folded directory", "data", "DATA", "USERS.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory dir;
    const std::string data = dir / c.directory;
    ::mkdir(data.c_str(), 0755);
    const bool folded_file = std::string(c.what) != "the exact file in a folded directory";
    const std::string file = data + (folded_file ? "/users.bbs" : "/USERS.BBS");
    ASSERT_TRUE(board::WriteFileBytes(
        dir / "CONFIG.RA",
        board::ConfigBytes(board::DosDirectoryOf(dir / c.named))));
    ASSERT_TRUE(board::WriteFileBytes(
        file, board::UserBaseBytes(std::vector<board::User>(2, kUsers[0]), 4,
                                   false)));
    if (!folded_file) {
      // The directory found by its case, the file in it exactly: what
      // appears is the exact spelling of the directory.
      ASSERT_EQ(::rename(data.c_str(), (dir / "Data").c_str()), 0);
    }
    const std::string in = folded_file ? data : dir / "Data";
    PtyProcess process(TOLVEK_BINARY, Board::Environment(dir.path(), {}),
                       dir.path());
    ASSERT_TRUE(UnderWay(process)) << process.output();
    if (folded_file) {
      ASSERT_TRUE(board::WriteFileBytes(in + "/" + c.appears, "another"));
    } else {
      ::mkdir((dir / "DATA").c_str(), 0755);
      ASSERT_TRUE(board::WriteFileBytes(dir / "DATA/USERS.BBS", "another"));
    }
    ASSERT_TRUE(process.WaitForExit(20000));
    EXPECT_EQ(process.status(), 2) << process.output();
    EXPECT_NE(testing::Unwrapped(process.output())
                  .find("was replaced by another file while tolvek ran"),
              std::string::npos)
        << process.output();
    const std::string after =
        board::ReadFileBytes(in + (folded_file ? "/users.bbs" : "/USERS.BBS"));
    EXPECT_EQ(after.substr(403, 13), "\x0c" "555-123-4567");
    EXPECT_EQ(after.substr(387, 8), "\x07" "5551234");
  }
}

// The look that a base found by its case is still the one its name leads
// to reads its directory again only when that directory changed: a pass
// of six changes reads no more directories than a pass of one.
TEST(State, TheLookAtAFoldedBaseReadsNoDirectoryPerChange) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed for this test";
  auto reads = [](int changes) {
    TempDirectory dir;
    ::mkdir((dir / "data").c_str(), 0755);
    std::vector<board::User> users(3, {"None", "555-123-4567", "555-1234", 20});
    for (int i = 0; i < changes; ++i) users[i / 2] = kUsers[0];
    if (changes % 2 == 1) users[changes / 2].data = "555-1234";
    board::WriteFileBytes(dir / "CONFIG.RA",
                          board::ConfigBytes(board::DosDirectoryOf(dir / "DATA")));
    board::WriteFileBytes(dir / "data/users.bbs",
                          board::UserBaseBytes(users, 4, false));
    const std::string log = dir / "trace.log";
    const testing::ProgramRun run = RunProgram(
        {kStrace, "-f", "-qq", "-o", log, "-e", "trace=getdents64",
         TOLVEK_BINARY, "--no-pause", "--no-journal"},
        Board::Environment(dir.path(), {}), dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string lines = board::ReadFileBytes(log);
    return std::count(lines.begin(), lines.end(), '\n');
  };
  const auto one = reads(1);
  EXPECT_GT(one, 0);
  EXPECT_EQ(reads(6), one);
}

}  // namespace
}  // namespace tolvek
