// The built tolvek as a sysop's habits meet it: its words to a file, a
// pipe and a terminal, and a locale whose character set is not UTF-8.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/pty_process.h"
#include "testing/temp_directory.h"

namespace tolvek {
namespace {

using testing::PtyProcess;
using testing::RunProgram;
using testing::TempDirectory;

// A board whose pass says several things: a journal in a state directory
// deep enough that its closing line is longer than 80 columns.
struct Board {
  Board() {
    board::WriteBoard(dir.path(), {{"Fran\x87ois M\x81ller", "5551234567", "5551234", 10},
                                   {"Ada", "555-123-4567", "", 20}},
                      3, false);
  }
  std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = {
        "PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8", "RA=" + dir.path(),
        "XDG_STATE_HOME=" + dir.path() + "/a/state/directory/deep/enough",
        "ASAN_OPTIONS=detect_leaks=0"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }
  TempDirectory dir;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// To a file and to a pipe, every message is one line, whole, and the
// command it gives is found by grep; on a terminal the lines are broken
// at 80 columns, as the screen above them is wide.
TEST(Habits, StandardErrorIsOneLineAMessageUnlessATerminal) {
  {
    Board board;
    const std::string log = board.dir / "pass.log";
    const testing::ProgramRun run = RunProgram(
        {"/bin/sh", "-c", "exec \"$0\" --no-pause 2>\"$1\"", TOLVEK_BINARY, log},
        board.Env(), board.dir.path());
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> lines = Lines(board::ReadFileBytes(log));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GT(lines[0].size(), 80u);
    EXPECT_NE(lines[0].find(" and tolvek --undo="), std::string::npos) << lines[0];
  }
  {
    Board board;
    const testing::ProgramRun run = RunProgram(
        {"/bin/sh", "-c", "exec \"$0\" --no-pause 2>&1 >/dev/null | cat",
         TOLVEK_BINARY},
        board.Env(), board.dir.path());
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_EQ(lines.size(), 1u) << run.output;
    EXPECT_NE(lines[0].find(" and tolvek --undo="), std::string::npos);
  }
  {
    Board board;
    PtyProcess process(TOLVEK_BINARY, board.Env(), board.dir.path(), 80, 25,
                       {"--no-pause"});
    ASSERT_TRUE(process.WaitForExit(20000));
    ASSERT_EQ(process.status(), 0);
    std::string words;
    testing::WithoutPassWords(process.output(), &words);
    for (const std::string& line : Lines(words)) {
      std::string shown = line;
      if (shown.ends_with('\r')) shown.pop_back();
      // A path too long for any line stands alone on its own.
      const size_t word = shown.find_first_not_of(' ');
      EXPECT_TRUE(shown.size() <= 80 ||
                  shown.find(' ', word) == std::string::npos)
          << shown;
    }
    EXPECT_NE(words.find("\n  "), std::string::npos) << words;
  }
}

// In a Latin-1 locale the listing and the screen show the board's letters
// as the locale's own (ç, ü), a glyph it lacks as its look-alike, and no
// byte that a Latin-1 terminal takes as a control.
TEST(Habits, ALatin1LocaleShowsTheLettersItHas) {
  TempDirectory locales;
  ASSERT_EQ(std::system(("localedef -i en_US -f ISO-8859-1 " +
                         (locales / "en_US.ISO-8859-1") + " 2>/dev/null")
                            .c_str()),
            0)
      << "localedef and Debian's locales are needed for this test";
  Board board;
  const std::vector<std::string> latin1 = board.Env(
      {"LOCPATH=" + locales.path(), "LC_ALL=en_US.ISO-8859-1"});
  const testing::ProgramRun listing = RunProgram(
      {TOLVEK_BINARY, "--dry-run"}, latin1, board.dir.path());
  ASSERT_EQ(listing.status, 0) << listing.output;
  EXPECT_NE(listing.output.find("Fran\xE7ois M\xFCller"), std::string::npos)
      << listing.output;
  const testing::ProgramRun csv = RunProgram(
      {TOLVEK_BINARY, "--dry-run", "--csv"}, latin1, board.dir.path());
  EXPECT_NE(csv.output.find("Fran\xC3\xA7ois M\xC3\xBCller"), std::string::npos)
      << "the CSV is UTF-8 whatever the locale: " << csv.output;

  PtyProcess process(TOLVEK_BINARY, latin1, board.dir.path(), 80, 25,
                     {"--no-pause", "--no-journal"});
  ASSERT_TRUE(process.WaitForExit(20000));
  ASSERT_EQ(process.status(), 0);
  const std::string screen = testing::WithoutPassWords(process.output());
  EXPECT_NE(screen.find("Fran\xE7ois M\xFCller"), std::string::npos);
  // The rule (0xC4) has no Latin-1 character: its look-alike, never its
  // UTF-8 glyph.
  EXPECT_EQ(screen.find("\xE2\x94\x80"), std::string::npos);
  EXPECT_NE(screen.find("-"), std::string::npos);
  for (char c : screen) {
    const unsigned char byte = static_cast<unsigned char>(c);
    EXPECT_FALSE(byte >= 0x80 && byte < 0xA0) << "a C1 control byte";
  }
}

}  // namespace
}  // namespace tolvek
