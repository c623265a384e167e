// A plan through the programs a sysop edits it in, with the built tolvek:
// Python's csv module (the quoting, encodings and line ends scripts write)
// and Gnumeric's ssconvert (a spreadsheet's default import and export).  A
// route that keeps the values applies exactly what the unedited plan
// applies; a route that damages them writes none of the damage.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rafiles/rafiles.h"
#include "testing/board.h"
#include "testing/pty_process.h"
#include "testing/temp_directory.h"

namespace tolvek {
namespace {

using testing::RunProgram;
using testing::TempDirectory;

std::vector<std::string> Environment(const std::string& dir) {
  return {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + dir, "RA=" + dir,
          "ASAN_OPTIONS=detect_leaks=0"};
}

// tolvek with args on the board in dir, standard error with its output.
testing::ProgramRun Tolvek(const TempDirectory& dir,
                           const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
                                   TOLVEK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, Environment(dir.path()), dir.path());
}

// A board of the demo's users in a directory of its own, and its plan.
struct Board {
  Board() {
    board::WriteBoard(dir.path(), board::DemoUsers(), 1, false);
    before = base();
    const testing::ProgramRun listed = RunProgram(
        {TOLVEK_BINARY, "--dry-run", "--csv"}, Environment(dir.path()),
        dir.path());
    EXPECT_EQ(listed.status, 0);
    board::WriteFileBytes(dir / "plan.csv", listed.output);
  }
  std::string base() const { return board::ReadFileBytes(dir / "USERS.BBS"); }
  // Runs a Python program on the plan, which reads sys.argv[1] and writes
  // sys.argv[2].
  void Python(const std::string& program, const std::string& out) const {
    const testing::ProgramRun run = RunProgram(
        {"/usr/bin/python3", "-c",
         "import csv, sys\n"
         "rows = list(csv.reader(open(sys.argv[1], newline='', "
         "encoding='utf-8')))\n" +
             program,
         dir / "plan.csv", dir / out},
        Environment(dir.path()), dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
  }
  testing::ProgramRun Apply(const std::string& plan) const {
    return Tolvek(dir, {"--no-pause", "--plan=" + dir / plan});
  }
  TempDirectory dir;
  std::string before;
};

// The base the unedited plan makes of the demo board.
std::string Unedited() {
  Board board;
  EXPECT_EQ(board.Apply("plan.csv").status, 0);
  return board.base();
}

constexpr char kWrite[] =
    "w = csv.writer(open(sys.argv[2], 'w', newline='', encoding='utf-8'))\n"
    "w.writerows(rows)\n";

TEST(Spreadsheet, WhatPythonsCsvWritesAppliesAsThePlan) {
  const std::string expected = Unedited();
  const struct {
    const char* what;
    std::string program;
  } routes[] = {
      {"quotes only where needed, CR LF", kWrite},
      {"every field quoted",
       "w = csv.writer(open(sys.argv[2], 'w', newline='', encoding='utf-8'), "
       "quoting=csv.QUOTE_ALL)\nw.writerows(rows)\n"},
      {"a UTF-8 BOM",
       "w = csv.writer(open(sys.argv[2], 'w', newline='', "
       "encoding='utf-8-sig'))\nw.writerows(rows)\n"},
      {"CR alone",
       "w = csv.writer(open(sys.argv[2], 'w', newline='', encoding='utf-8'), "
       "lineterminator='\\r')\nw.writerows(rows)\n"},
      {"a separator of \";\"",
       "w = csv.writer(open(sys.argv[2], 'w', newline='', encoding='utf-8'), "
       "delimiter=';')\nw.writerows(rows)\n"},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.what);
    Board board;
    board.Python(route.program, "out.csv");
    const testing::ProgramRun run = board.Apply("out.csv");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(board.base() == expected);
  }
}

// Edits as a sysop makes them: an after typed, a row deleted, a blank row,
// a note column; each does what it says, and nothing else changes.
TEST(Spreadsheet, EditsMadeThroughPythonsCsvAreMadeExactly) {
  const std::string expected = Unedited();
  Board board;
  board.Python(
      "out = []\n"
      "for r in rows:\n"
      "    if r[0] == '5' and r[2] == 'voice': r[4] = '555-123-4567'\n"
      "    if r[0] == '7' and r[2] == 'voice': continue\n"
      "    out.append(r + ['checked'])\n"
      "out.insert(3, ['', '', '', '', '', '', ''])\n"
      "rows = out\n" +
          std::string(kWrite),
      "edited.csv");
  const testing::ProgramRun run = board.Apply("edited.csv");
  EXPECT_EQ(run.status, 0) << run.output;
  // Margaret Hamilton's voice number (record 5) as typed; Ken's voice
  // number (record 7) left; every other byte as the unedited plan has it.
  std::string want = expected;
  // (The slot's bytes past the new length as they were before.)
  const size_t margaret = 5 * kUserRecordSize + kVoicePhoneOffset;
  want.replace(margaret, 16, board.before, margaret, 16);
  want.replace(margaret, 13, "\x0c" "555-123-4567");
  const size_t ken = 7 * kUserRecordSize + kVoicePhoneOffset;
  want.replace(ken, 16, board.before, ken, 16);
  EXPECT_TRUE(board.base() == want);
}

// Gnumeric's default import and export reads the columns as numbers: "1-"
// becomes -1 and "12-" -12.  The plan is refused, each damaged row named,
// and nothing is written.
TEST(Spreadsheet, WhatGnumericsNumbersDamagedIsNeverWritten) {
  ASSERT_EQ(::access("/usr/bin/ssconvert", X_OK), 0) << "ssconvert is needed";
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited, then through Gnumeric" : "as listed");
    Board board;
    std::string plan = "plan.csv";
    if (edited) {
      board.Python("rows[1][4] = '555-000-0000'\n" + std::string(kWrite),
                   "edited.csv");
      plan = "edited.csv";
    }
    const testing::ProgramRun converted = RunProgram(
        {"/usr/bin/ssconvert", board.dir / plan, board.dir / "out.csv"},
        Environment(board.dir.path()), board.dir.path());
    ASSERT_EQ(converted.status, 0) << converted.output;
    ASSERT_NE(board::ReadFileBytes(board.dir / "out.csv").find(",-1,"),
              std::string::npos);
    const testing::ProgramRun run = board.Apply("out.csv");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("line 10, record 7 data: the after \"-1\" for "
                              "\"1\""),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("line 12, record 8 data: the after \"-12\" for "
                              "\"12\""),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(board.base() == board.before);
  }
}

}  // namespace
}  // namespace tolvek
