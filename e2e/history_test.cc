// What earlier passes of a base made, on a real disk, with the built
// program: passes killed where no one saw them, run again, finished, taken
// back and run once more, as a sysop runs maintenance when new users have
// signed up.  The rule is not idempotent for short numbers ("0" becomes
// "0-", which it would make "0--"), so every number changed twice shows.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/fake_platform.h"
#include "testing/pty_process.h"
#include "testing/temp_directory.h"

namespace tolvek {
namespace {

using testing::PtyProcess;
using testing::RunProgram;
using testing::TempDirectory;
namespace fs = std::filesystem;

// Short numbers the rule changes again and again, and long ones it
// changes once.
const std::vector<board::User> kUsers = {
    {"Ann", "0", "12", 10},
    {"Bob", "2125550123", "1", 20},
    {"Cy", "7", "212 555 0123", 30},
    {"Di", "5559876", "34", 40},
};

struct Board {
  Board() {
    board::WriteBoard(dir.path(), kUsers, 9, false);
    before = base();
    TempDirectory clean;
    board::WriteBoard(clean.path(), kUsers, 9, false);
    RunProgram({TOLVEK_BINARY, "--no-pause", "--no-journal"},
               Env(clean.path()), clean.path());
    whole = board::ReadFileBytes(clean / "USERS.BBS");
  }
  std::vector<std::string> Env(const std::string& ra) const {
    return {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8", "TZ=UTC",
            "RA=" + ra, "XDG_STATE_HOME=" + state.path(),
            "ASAN_OPTIONS=detect_leaks=0"};
  }
  std::string base() const { return board::ReadFileBytes(dir / "USERS.BBS"); }
  // tolvek with args and no terminal, standard error with its output.
  testing::ProgramRun Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "exec \"$0\" \"$@\" 2>&1", TOLVEK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, Env(dir.path()), dir.path());
  }
  // A paced pass with args in a terminal, killed with SIGKILL in the pause
  // of its second change: no word of it is left but its journal.
  void KilledAtAPause(const std::vector<std::string>& args = {}) const {
    PtyProcess process(TOLVEK_BINARY, Env(dir.path()), dir.path(), 80, 25,
                       args);
    ASSERT_TRUE(process.ReadUntil(
        [](const std::string& out) {
          size_t at = out.find("formatted to");
          return at != std::string::npos &&
                 out.find("formatted to", at + 1) != std::string::npos;
        },
        15000))
        << process.output();
    process.Signal(SIGKILL);
    process.WaitForExit(10000);
    ASSERT_NE(base(), before);
    ASSERT_NE(base(), whole);
  }
  // The journals in the state directory.
  std::vector<std::string> Journals() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(state / "tolvek")) {
      if (entry.path().extension() == ".journal") found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  TempDirectory dir, state;
  std::string before, whole;
};

bool Has(const testing::ProgramRun& run, const std::string& text) {
  return testing::Unwrapped(run.output).find(text) != std::string::npos;
}

// The journal of the pass that ended last, as its words name it.
std::string UndoOf(const testing::ProgramRun& run) {
  const std::string said = testing::Unwrapped(run.output);
  const std::string undo = "tolvek --undo=";
  const size_t at = said.rfind(undo);
  if (at == std::string::npos) return "";
  return said.substr(at + undo.size(),
                     said.find(' ', at + undo.size()) - at - undo.size());
}

TEST(History, AStopNoOneSawIsNamedAndFinishedChangingNoNumberTwice) {
  Board board;
  board.KilledAtAPause();
  const std::string stopped = board.Journals().at(0);
  const std::string made = board.base();

  // The dry run names the stopped pass and lists what it made as made.
  const testing::ProgramRun look = board.Run({"--dry-run"});
  EXPECT_EQ(look.status, 0) << look.output;
  EXPECT_TRUE(Has(look, "by the dash rule did not finish: it stopped at "))
      << look.output;
  EXPECT_TRUE(Has(look, "its journal is " + stopped)) << look.output;
  EXPECT_TRUE(
      Has(look, "#0  Ann  voice  0-            already as a pass made it"))
      << look.output;
  EXPECT_FALSE(Has(look, "-> 0--")) << look.output;
  EXPECT_EQ(board.base(), made);

  // The plain pass finishes it: the base is one whole pass's.
  const testing::ProgramRun pass = board.Run({"--no-pause"});
  EXPECT_EQ(pass.status, 0) << pass.output;
  EXPECT_TRUE(Has(pass, "this pass finishes it, changing no number twice"))
      << pass.output;
  EXPECT_TRUE(Has(pass, "with the pass it finished")) << pass.output;
  EXPECT_EQ(board.base(), board.whole);

  // And again, as when new users have signed up: nothing is made twice,
  // and the stopped pass is finished by now.
  const testing::ProgramRun again = board.Run({"--no-pause"});
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_TRUE(Has(again, "the pass changed no number")) << again.output;
  EXPECT_FALSE(Has(again, "did not finish")) << again.output;
  EXPECT_EQ(board.base(), board.whole);

  // The finishing pass's journal carries the stopped one's changes: its
  // undo takes the whole job back.
  const testing::ProgramRun undo = board.Run({"--undo=" + UndoOf(pass)});
  EXPECT_EQ(undo.status, 0) << undo.output;
  EXPECT_EQ(board.base(), board.before);
}

// Undone, a pass's changes are no part of the history: the next pass makes
// them again, and a stopped pass undone is no longer one to finish.
TEST(History, WhatAnUndoTookBackIsMadeAgain) {
  Board board;
  const testing::ProgramRun first = board.Run({"--no-pause"});
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(board.base(), board.whole);
  ASSERT_EQ(board.Run({"--undo=" + UndoOf(first)}).status, 0);
  ASSERT_EQ(board.base(), board.before);
  const testing::ProgramRun second = board.Run({"--no-pause"});
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(board.base(), board.whole);

  Board stopped;
  stopped.KilledAtAPause({"--by-digits"});
  const std::string journal = stopped.Journals().at(0);
  // A pass of another way is refused while the stopped one stands, with
  // the commands that finish it or take it back.
  const testing::ProgramRun refused = stopped.Run({"--no-pause"});
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_TRUE(Has(refused, "was made by --by-digits, not by the dash rule; "
                           "to finish it as it was made: tolvek --resume=" +
                               journal + "; to take it back: tolvek --undo=" +
                               journal + "; nothing was changed"))
      << refused.output;
  ASSERT_EQ(stopped.Run({"--undo=" + journal}).status, 0);
  EXPECT_EQ(stopped.base(), stopped.before);
  const testing::ProgramRun plain = stopped.Run({"--no-pause"});
  EXPECT_EQ(plain.status, 0) << plain.output;
  EXPECT_FALSE(Has(plain, "did not finish")) << plain.output;
  EXPECT_EQ(stopped.base(), stopped.whole);
}

// A plan applied again changes nothing; one stopped where no one saw and
// given again, as the end of a stopped planned pass advises, finishes the
// job, whose undo named at its end takes all of it back.
TEST(History, APlanStoppedAndGivenAgainIsFinishedAndUndoneWhole) {
  Board board;
  const testing::ProgramRun csv = board.Run({"--dry-run", "--csv"});
  ASSERT_EQ(csv.status, 0);
  std::string plan = csv.output.substr(csv.output.find("record,"));
  // The sysop's edit: Cy's voice number as it is to be.
  const size_t at = plan.find("2,Cy,voice,7,7-,");
  ASSERT_NE(at, std::string::npos) << plan;
  plan.replace(at, 16, "2,Cy,voice,7,77,");
  const std::string plan_path = board.dir / "plan.csv";
  ASSERT_TRUE(board::WriteFileBytes(plan_path, plan));

  board.KilledAtAPause({"--plan=" + plan_path});
  const testing::ProgramRun finished =
      board.Run({"--no-pause", "--plan=" + plan_path});
  EXPECT_EQ(finished.status, 0) << finished.output;
  EXPECT_TRUE(Has(finished, "by the plan " + plan_path + " did not finish"))
      << finished.output;
  const std::string done = board.base();
  EXPECT_NE(done.find("\x02" "77"), std::string::npos);

  const testing::ProgramRun again =
      board.Run({"--no-pause", "--plan=" + plan_path});
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_TRUE(Has(again, "the pass changed no number")) << again.output;
  EXPECT_EQ(board.base(), done);

  ASSERT_EQ(board.Run({"--undo=" + UndoOf(finished)}).status, 0);
  EXPECT_EQ(board.base(), board.before);
}

// A journal the sysop named elsewhere is found all the same.
TEST(History, AJournalNamedElsewhereIsFoundByTheNextPass) {
  Board board;
  TempDirectory keep;
  const std::string journal = keep / "pass.journal";
  board.KilledAtAPause({"--journal=" + journal});
  const testing::ProgramRun pass = board.Run({"--no-pause"});
  EXPECT_EQ(pass.status, 0) << pass.output;
  EXPECT_TRUE(
      Has(pass, "its journal is " + journal + "; this pass finishes it"))
      << pass.output;
  EXPECT_EQ(board.base(), board.whole);
}

}  // namespace
}  // namespace tolvek
