// The terminal's own description at work: the built tolvek run under
// several TERM values in a pseudo-terminal, its output read back through
// libvterm (which erases in the current colour, as a bce terminal does) and
// set against the grid of the same pass run in one process.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "rafiles/glyphs.h"
#include "testing/board.h"
#include "testing/golden.h"
#include "testing/fake_board.h"
#include "testing/pty_process.h"
#include "testing/temp_directory.h"
#include "testing/vt_screen.h"

namespace tolvek {
namespace {

using testing::PtyProcess;
using testing::TempDirectory;
using testing::VtScreen;

// Names that move the cursor as they are drawn: a carriage return and a
// backspace (the renderer then takes CHA), and a hundred line feeds, which
// push the rest of the screen past row 100 (CNL); then ordinary users.
std::vector<board::User> MovingUsers() {
  return {
      {"Ab\rCd", "5551234567", "5551234", 10},
      {"Xy\bZ and a tail", "555-123-4567", "12", 20},
      {"Down" + std::string(100, '\n') + "Under", "5554443333", "1", 30},
      {"Plain Name", "5551112222", "555-1234", 40},
  };
}

struct TermRun {
  std::string output;
  int status;
};

TermRun RunUnder(const std::string& term, const std::string& dir, int rows,
                 const std::string& terminfo = "") {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                  "RA=" + dir};
  if (!term.empty()) env.push_back("TERM=" + term);
  if (!terminfo.empty()) env.push_back("TERMINFO=" + terminfo);
  PtyProcess process(TOLVEK_BINARY, env, dir, 80, rows, {"--no-pause"});
  EXPECT_TRUE(process.WaitForExit(30000));
  return {process.output(), process.status()};
}

// The finals of the CSI sequences in a stream.
std::string Finals(const std::string& out) {
  static const std::regex kCsi("\x1b\\[[0-9;]*([A-Za-z])");
  std::string finals;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kCsi);
       it != std::sregex_iterator(); ++it) {
    finals += (*it)[1].str();
  }
  return finals;
}

TEST(Terminfo, EveryTerminalTypeShowsTheGridAndGetsOnlyWhatItTakes) {
  const int kRows = 120;
  const std::vector<board::User> users = MovingUsers();
  // The grid the pass leaves, from a run in one process.
  testing::FakeBoard reference(users);
  reference.host.terminal->rows = kRows;
  ASSERT_EQ(reference.Run(false), 0);

  TempDirectory dir;
  ASSERT_TRUE(board::WriteBoard(dir.path(), users, 1, false));
  ASSERT_TRUE(board::WriteFileBytes(dir / "USERS.BBS", reference.before));
  const struct {
    const char* term;
    const char* never;  // CSI finals the stream must not hold
    const char* moves;  // finals it must hold, so that they are read back
    bool colour = true;  // false: its description has no colours
  } cases[] = {
      // bce: erases (ECH, EL, ED); CNL taken.  Its REP is offered, but the
      // rules' glyph is of several bytes under UTF-8: sent in full.  (Only
      // settled frames go out, whose moves are mostly CNL and CUF here; the
      // renderer's own tests read every kind of move back.)
      {"xterm-256color", "b", "EXKJ"},
      {"linux", "b", "EK"},               // bce, but no REP
      {"tmux-256color", "XKJb", "E"},     // no bce: no erase at all
      // No CHA, VPA, CNL or CPL; no colours, so its erase is exact.
      {"vt100", "GdEFXb", "CKJ", false},
      {"", "XKJb", "E"},                  // no TERM: the bytes every ANSI
      {"no-such-terminal", "XKJb", "E"},  // terminal takes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("TERM=") + c.term);
    ASSERT_TRUE(board::WriteFileBytes(dir / "USERS.BBS", reference.before));
    TermRun run = RunUnder(c.term, dir.path(), kRows);
    EXPECT_EQ(run.status, 0);
    VtScreen shown(80, kRows);
    shown.Feed(run.output);
    EXPECT_TRUE(ShowsTheGrid(shown, kRows, c.colour));
    const std::string finals = Finals(run.output);
    for (const char* f = c.never; *f != '\0'; ++f) {
      EXPECT_EQ(finals.find(*f), std::string::npos) << "sent CSI " << *f;
    }
    for (const char* f = c.moves; *f != '\0'; ++f) {
      EXPECT_NE(finals.find(*f), std::string::npos) << "no CSI " << *f;
    }
  }
}

// The rows that tmux shows after it was sent bytes, through a detached
// session of a server of its own that only copies them to its pane, as
// capture-pane gives them: the text, blanks at the end left off.
std::vector<std::string> TmuxShows(const std::string& bytes,
                                   const TempDirectory& dir, int rows = 25) {
  const std::string stream = dir / "stream.bin";
  board::WriteFileBytes(stream, bytes);
  const std::string socket = dir / "tmux.sock";
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                        "TERM=xterm-256color", "LANG=C.UTF-8"};
  auto tmux = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/tmux", "-S", socket, "-f",
                                     "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::RunProgram(argv, env, dir.path());
  };
  // The server stays on after the command that starts it: its output goes
  // nowhere, or the run would wait for it.
  testing::RunProgram(
      {"/bin/sh", "-c",
       "exec /usr/bin/tmux -S \"$0\" -f /dev/null new-session -d -x 80 -y "
       "\"$2\" \"$1\" >/dev/null 2>&1 </dev/null",
       socket,
       "cat '" + stream + "'; /usr/bin/tmux -S '" + socket +
           "' wait-for -S copied; sleep 60",
       std::to_string(rows)},
      env, dir.path());
  tmux({"wait-for", "copied"});
  // What the pane's terminal has read may still be on its way to the
  // server's screen: take it once two looks agree.  A look that finds no
  // pane (a loaded machine's server not answering yet) prints nothing, and
  // two such looks agree too: they are not a screen.
  std::string shown, again;
  for (int look = 0; look < 100; ++look) {
    again = tmux({"capture-pane", "-p", "-t", "0"}).output;
    if (!again.empty() && again == shown) break;
    shown = again;
    ::usleep(100 * 1000);
  }
  tmux({"kill-server"});
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = shown.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(shown.substr(start, end - start));
  }
  return lines;
}

// The rows libvterm shows from the same bytes, blanks at the end left off.
std::vector<std::string> VtermShows(const std::string& bytes, int rows = 25) {
  VtScreen screen(80, rows);
  screen.Feed(bytes);
  std::vector<std::string> lines;
  for (int row = 1; row <= rows; ++row) {
    std::string text = screen.RowText(row);
    lines.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  return lines;
}

// tmux under xterm's description and under its own: the screens tolvek
// sends read the same in tmux as in libvterm, on the demo board and on
// names that move the cursor (every kind of move the renderer makes).  A
// REP after a glyph of several bytes, planted, is one they read
// differently.
TEST(Terminfo, TmuxDrawsWhatLibvtermDraws) {
  ASSERT_EQ(::access("/usr/bin/tmux", X_OK), 0) << "tmux is needed";
  TempDirectory dir;
  for (bool moving : {false, true}) {
    const int rows = moving ? 120 : 25;
    ASSERT_TRUE(board::WriteBoard(
        dir.path(), moving ? MovingUsers() : board::DemoUsers(), 1, false));
    const std::string before = board::ReadFileBytes(dir / "USERS.BBS");
    for (const char* term : {"xterm-256color", "tmux-256color"}) {
      SCOPED_TRACE(std::string(term) + (moving ? ", moving names" : ""));
      ASSERT_TRUE(board::WriteFileBytes(dir / "USERS.BBS", before));
      TermRun run = RunUnder(term, dir.path(), rows);
      ASSERT_EQ(run.status, 0);
      const std::vector<std::string> vterm = VtermShows(run.output, rows);
      const std::vector<std::string> tmux = TmuxShows(run.output, dir, rows);
      ASSERT_EQ(tmux.size(), vterm.size());
      for (size_t row = 0; row < vterm.size(); ++row) {
        EXPECT_EQ(tmux[row], vterm[row]) << "row " << row + 1;
      }
      ASSERT_GT(vterm.size(), 3u);
      EXPECT_NE(vterm[3].find("────────"), std::string::npos) << vterm[3];
    }
  }
  const std::string planted = "\x1b[H\x1b[2J\xe2\x94\x80\x1b[5bZ";
  const std::vector<std::string> tmux = TmuxShows(planted, dir);
  const std::vector<std::string> vterm = VtermShows(planted);
  ASSERT_FALSE(tmux.empty());
  ASSERT_FALSE(vterm.empty());
  EXPECT_NE(tmux[0], vterm[0]);
}

// Descriptions made here with tic, each wrong in its own way: none may
// crash the run, and a capability that is not what the renderer can send
// counts as absent.
TEST(Terminfo, ACraftedDescriptionCannotCrashItOrSendForeignBytes) {
  TempDirectory dir;
  const std::string source = dir / "crafted.src";
  ASSERT_TRUE(board::WriteFileBytes(
      source,
      // Parameters taken as strings: the library would read the numbers
      // handed to it as addresses.
      "crash-s|cup and rep that take strings,\n"
      "\tcols#80, lines#120, bce,\n"
      "\tcup=\\E[%p1%s;%p2%sH, rep=%p1%c\\E[%p2%sb,\n"
      "\thpa=\\E[%i%p1%dG, vpa=\\E[%i%p1%dd, el=\\E[K,\n"
      "\tcuf=\\E[%p1%:-5sC, ech=\\E[%p1%lX,\n"
      // Text where a sequence should be, and a sequence that holds a
      // control byte.
      "crash-text|moves that are not escape sequences,\n"
      "\tcols#80, lines#120, bce,\n"
      "\tcuf=QQ%p1%dQQ, hpa=\\E[%i%p1%d\\nG, el=\\E[K,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH,\n"
      // rep in its own form, and hpa without vpa.
      "own-rep|rep in its own form and hpa without vpa,\n"
      "\tcols#80, lines#120, bce,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH, hpa=\\E[%i%p1%dG, el=\\E[K,\n"
      "\trep=\\E[%p2%d;%p1%{1}%-%dz%p1%c,\n"
      // Erases that are sequences of another kind: line drawing switched
      // on, the cursor hidden, which the end of the run would not undo.
      "modes|erases that change the terminal's modes,\n"
      "\tcols#80, lines#120, bce,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH, hpa=\\E[%i%p1%dG, vpa=\\E[%i%p1%dd,\n"
      "\tel=\\E(0, ed=\\E[?25l, ech=\\E[%p1%d;1X,\n"));
  const std::string terminfo = dir / "terminfo";
  ASSERT_EQ(std::system(("tic -x -o '" + terminfo + "' '" + source + "'").c_str()),
            0);

  const int kRows = 120;
  const std::vector<board::User> users = MovingUsers();
  testing::FakeBoard reference(users);
  reference.host.terminal->rows = kRows;
  ASSERT_EQ(reference.Run(false), 0);
  ASSERT_TRUE(board::WriteBoard(dir.path(), users, 1, false));
  const struct {
    const char* term;
    const char* never;  // CSI finals the stream must not hold
  } cases[] = {
      {"crash-s", "bCX"},
      {"crash-text", "G"},
      {"own-rep", "bzEF"},
      {"modes", "KX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("TERM=") + c.term);
    ASSERT_TRUE(board::WriteFileBytes(dir / "USERS.BBS", reference.before));
    TermRun run = RunUnder(c.term, dir.path(), kRows, terminfo);
    EXPECT_EQ(run.status, 0);
    VtScreen shown(80, kRows);
    shown.Feed(run.output);
    EXPECT_TRUE(ShowsTheGrid(shown, kRows, false));  // none has colours
    const std::string finals = Finals(run.output);
    for (const char* f = c.never; *f != '\0'; ++f) {
      EXPECT_EQ(finals.find(*f), std::string::npos) << "sent CSI " << *f;
    }
    EXPECT_EQ(run.output.find("QQ"), std::string::npos);
    EXPECT_EQ(run.output.find("\x1b("), std::string::npos);
    EXPECT_EQ(run.output.find("\x1b[?"), std::string::npos);
  }
}

}  // namespace
}  // namespace tolvek
