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
#include "testing/fake_board.h"
#include "testing/golden.h"
#include "testing/pty_process.h"
#include "testing/shown_rows.h"
#include "testing/temp_directory.h"
#include "testing/vt_screen.h"

namespace tolvek {
namespace {

using testing::PtyProcess;
using testing::TempDirectory;
using testing::TmuxShows;
using testing::VtermShows;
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

// Names of one to four rows: the rows below each stand elsewhere from one
// record to the next.
std::vector<board::User> NamesOfSeveralRows() {
  std::vector<board::User> users;
  for (size_t length : {10, 150, 70, 230, 20, 100}) {
    std::string name;
    for (size_t k = 0; k < length; ++k) {
      name += static_cast<char>('a' + k % 26);
    }
    users.push_back({name, "5551234567", "555-1234", 20});
  }
  return users;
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
  return {testing::WithoutPassWords(process.output()), process.status()};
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
      {"linux", "b", "EK"},            // bce, but no REP
      {"tmux-256color", "XKJb", "E"},  // no bce: no erase at all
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

// Names of one to four rows move the rows below them from one record to
// the next, and the renderer moves those rows as a block (a scrolling
// region, or lines deleted and opened): tmux and GNU screen read each such
// stream as libvterm does, and libvterm as the grid, at the end of boards
// of two to six such records, under each description that offers a way.
TEST(Terminfo, LinesMovedReadTheSameInTmuxAndScreen) {
  ASSERT_EQ(::access("/usr/bin/tmux", X_OK), 0) << "tmux is needed";
  ASSERT_EQ(::access("/usr/bin/screen", X_OK), 0) << "GNU screen is needed";
  TempDirectory dir;
  const std::vector<board::User> users = NamesOfSeveralRows();
  for (size_t records : {2, 4, 6}) {
    const std::vector<board::User> some(users.begin(), users.begin() + records);
    testing::FakeBoard reference(some);
    ASSERT_EQ(reference.Run(false), 0);
    for (const char* term : {"xterm-256color", "tmux-256color", "screen"}) {
      SCOPED_TRACE(std::string(term) + ", " + std::to_string(records) +
                   " records");
      ASSERT_TRUE(board::WriteBoard(dir.path(), some, 1, false));
      TermRun run = RunUnder(term, dir.path(), 25);
      ASSERT_EQ(run.status, 0);
      EXPECT_NE(Finals(run.output).find_first_of("rLM"), std::string::npos)
          << "no lines moved";
      VtScreen shown(80, 25);
      shown.Feed(run.output);
      EXPECT_TRUE(ShowsTheGrid(shown, 25));
      const std::vector<std::string> vterm = VtermShows(run.output);
      const std::vector<std::string> tmux = TmuxShows(run.output, dir);
      const std::vector<std::string> screen =
          testing::GnuScreenShows(run.output, dir);
      ASSERT_EQ(tmux.size(), vterm.size());
      ASSERT_EQ(screen.size(), vterm.size());
      for (size_t row = 0; row < vterm.size(); ++row) {
        EXPECT_EQ(tmux[row], vterm[row]) << "row " << row + 1;
        EXPECT_EQ(screen[row], testing::Shape(vterm[row])) << "row " << row + 1;
      }
    }
  }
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
      "\tel=\\E(0, ed=\\E[?25l, ech=\\E[%p1%d;1X,\n"
      // Line moves that are sequences of another kind, or take a string:
      // the alternate screen, the cursor hidden, line drawing, the cursor
      // saved, a deletion of two numbers beside a true opening of lines.
      // None is a line move, and IL alone moves none: none is sent.
      "moves|line moves that are not line moves,\n"
      "\tcols#80, lines#120, bce,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH, hpa=\\E[%i%p1%dG, vpa=\\E[%i%p1%dd,\n"
      "\tcsr=\\E[?1049h, il=\\E[%p1%dL, dl=\\E[%p1%d;5M, indn=\\E[?%p1%dS,\n"
      "\trin=\\E(0, ind=\\E[?25l, ri=\\E7,\n"
      "strings|a deletion of lines that takes a string,\n"
      "\tcols#80, lines#120, bce,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH, hpa=\\E[%i%p1%dG, vpa=\\E[%i%p1%dd,\n"
      "\til=\\E[%p1%dL, dl=\\E[%p1%sM,\n"
      // Line moves of the right shape that move another count than asked:
      // the screen would show rows that are in no record.
      "miscount|line moves of another count than asked,\n"
      "\tcols#80, lines#120, bce,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH, hpa=\\E[%i%p1%dG, vpa=\\E[%i%p1%dd,\n"
      "\tcsr=\\E[%i%p1%d;%p2%dr, il=\\E[%p1%{1}%+%dL, dl=\\E[%p1%dM,\n"
      "\tindn=\\E[%p1%{2}%*%dS, rin=\\E[%p1%{1}%-%dT,\n"));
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
  // The line moves, on names of one to four rows, where a description
  // that offers them would have them sent (see the test of tmux and screen).
  const std::vector<board::User> moving = NamesOfSeveralRows();
  testing::FakeBoard moved(moving);
  ASSERT_EQ(moved.Run(false), 0);
  for (const char* term : {"moves", "strings", "miscount"}) {
    SCOPED_TRACE(std::string("TERM=") + term);
    ASSERT_TRUE(board::WriteBoard(dir.path(), moving, 1, false));
    TermRun run = RunUnder(term, dir.path(), 25, terminfo);
    EXPECT_EQ(run.status, 0);
    VtScreen shown(80, 25);
    shown.Feed(run.output);
    EXPECT_TRUE(ShowsTheGrid(shown, 25, false));
    EXPECT_EQ(Finals(run.output).find_first_of("rLMST"), std::string::npos);
    for (const char* foreign : {"\x1b[?", "\x1b(", "\x1b" "7"}) {
      EXPECT_EQ(run.output.find(foreign), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tolvek
