// The command line, in one process on the in-memory host: every option,
// combination and error, what each one runs and what it touches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "testing/fake_board.h"

namespace tolvek {
namespace {

using testing::FakeBoard;
using testing::kConfig;
using testing::kUsers;

using testing::kBothChange;
using testing::kDashed;

// What a command line may touch.
enum class Touches {
  // Help and version rows count here as well: "written" means file writes the host recorded, while
  // standard output and standard error are compared on their own.
  kNothing,      // no file opened, no terminal, nothing drawn or written
  kDryRun,       // both files opened read-only, no terminal, nothing written
  // The table's first row expects this with no options at all, so a bare command line must start
  // the pass, draw on the terminal and write records back.
  kPass,         // the pass, with its pauses
  kPassNoPause,  // the same pass, never waiting
};

// Table-driven: a row is one command line, run through Main on a fresh board, then compared with
// what the host recorded. The expected messages also pin the order in which Read and Check find
// problems. With --undo=/J --dry-run --csv, the rule that --csv needs --dry-run is met, so the
// answer must come from the later rule that --csv does not go with --undo.
TEST(CommandLineTest, EachOptionCombinationAndError) {
  const struct {
    // The words after the program name. An option's argument may be joined to it with "=" or stand
    // as a word of its own; Read tells the two apart, so the table has rows for both.
    std::vector<std::string> args;
    // Only 0 and 2 occur in this table; the statuses that depend on the state of the board are
    // covered by ExitStatusTest.
    int status;
    // Only a prefix is compared, so the help text and the dry run's list can grow without a change
    // here. A row with no prefix accepts any output at this check.
    std::string out_starts;  // what standard output starts with
    // Compared in full, including the pointer to --help, so rewording a message in kForbidden or
    // Read means changing its row here too.
    std::string error;       // the whole of standard error
    Touches touches;
  } cases[] = {
      {{}, 0, "", "", Touches::kPass},
      {{"--no-pause"}, 0, "", "", Touches::kPassNoPause},
      // No long option may be abbreviated: the slip "--n" for -n must never
      // start a pass.
      {{"--no-p"},
       2,
       "",
       "tolvek: unrecognized option '--no-p'\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--n"},
       2,
       "",
       "tolvek: unrecognized option '--n'\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--no"},
       2,
       "",
       "tolvek: unrecognized option '--no'\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--no-paus"},
       2,
       "",
       "tolvek: unrecognized option '--no-paus'\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--dry"},
       2,
       "",
       "tolvek: unrecognized option '--dry'\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--vers"},
       2,
       "",
       "tolvek: unrecognized option '--vers'\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--csv=x"},
       2,
       "",
       "tolvek: option '--csv' doesn't allow an argument\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--dry-run=yes"},
       2,
       "",
       "tolvek: option '--dry-run' doesn't allow an argument\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--dry=yes"},
       2,
       "",
       "tolvek: unrecognized option '--dry'\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      // An argument's bytes are shown as glyphs, never raw.
      {{"--\x1b[2J"},
       2,
       "",
       "tolvek: unrecognized option '--\xE2\x86\x90[2J'\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"\x9b"
        "31m"},
       2,
       "",
       "tolvek: extra operand '\xC2\xA2"
       "31m'\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"-h"}, 0, "Usage: tolvek [OPTION]...\n", "", Touches::kNothing},
      {{"--help"}, 0, "Usage: tolvek [OPTION]...\n", "", Touches::kNothing},
      {{"--help", "--bogus"}, 0, "Usage: tolvek", "", Touches::kNothing},
      {{"-n", "--help"}, 0, "Usage: tolvek", "", Touches::kNothing},
      {{"-V"}, 0, "tolvek 1.0\n", "", Touches::kNothing},
      {{"--version"}, 0, "tolvek 1.0\n", "", Touches::kNothing},
      {{"-n"}, 0, "#1  Both     voice", "", Touches::kDryRun},
      {{"--dry-run"}, 0, "#1  Both     voice", "", Touches::kDryRun},
      {{"--dry-run", "--csv"},
       0,
       "record,name,kind,before,after,verdict,way\n",
       "",
       Touches::kDryRun},
      {{"--csv", "-n"}, 0, "record,name", "", Touches::kDryRun},
      {{"--bogus"},
       2,
       "",
       "tolvek: unrecognized option '--bogus'\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"-x"},
       2,
       "",
       "tolvek: invalid option -- 'x'\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"-nx"},
       2,
       "",
       "tolvek: invalid option -- 'x'\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--help=yes"},
       2,
       "",
       "tolvek: option '--help' doesn't allow an argument\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"stray"},
       2,
       "",
       "tolvek: extra operand 'stray'\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"-n", "--", "-V"},
       2,
       "",
       "tolvek: extra operand '-V'\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--csv"},
       2,
       "",
       "tolvek: --csv goes only with --dry-run\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--xlsx=/W"},
       2,
       "",
       "tolvek: --xlsx goes only with --dry-run\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--undo=/J", "-n", "--xlsx=/W"},
       2,
       "",
       "tolvek: --xlsx does not go with --undo\nTry 'tolvek --help'.\n",
       Touches::kNothing},
      {{"-n", "--no-pause"},
       2,
       "",
       "tolvek: --no-pause does not go with --dry-run, which never pauses\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      // The journal and the undo.
      {{"--journal=/J", "--dry-run"},
       2,
       "",
       "tolvek: --journal does not go with --dry-run, which changes nothing\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--undo=/J", "--journal=/K"},
       2,
       "",
       "tolvek: --journal does not go with --undo\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--undo=/J", "--no-pause"},
       2,
       "",
       "tolvek: --no-pause does not go with --undo, which never pauses\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--undo=/J", "--dry-run", "--csv"},
       2,
       "",
       "tolvek: --csv does not go with --undo\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--journal"},
       2,
       "",
       "tolvek: option '--journal' needs a file name\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--journal="},
       2,
       "",
       "tolvek: option '--journal' needs a file name\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--jour=/J"},
       2,
       "",
       "tolvek: unrecognized option '--jour'\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--undo", "/J", "--journal", "/K"},
       2,
       "",
       "tolvek: --journal does not go with --undo\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      // An option word is never a file, and no option is given twice.
      {{"--journal", "--dry-run"},
       2,
       "",
       "tolvek: option '--journal' needs a file name, not the option '--dry-run'; for a file of that name write --journal=./--dry-run\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--undo", "--journal=x"},
       2,
       "",
       "tolvek: option '--undo' needs a file name, not the option '--journal=x'; for a file of that name write --undo=./--journal=x\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--journal", "-"},
       2,
       "",
       "tolvek: option '--journal' needs a file name, not the option '-'; for a file of that name write --journal=./-\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--journal=/a", "--journal=/b"},
       2,
       "",
       "tolvek: option '--journal' is given twice\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--undo=/J1", "--undo=/J2"},
       2,
       "",
       "tolvek: option '--undo' is given twice\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"-n", "--dry-run"},
       2,
       "",
       "tolvek: option '--dry-run' is given twice\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--no-pause", "--no-pause"},
       2,
       "",
       "tolvek: option '--no-pause' is given twice\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"-n", "--csv", "--csv"},
       2,
       "",
       "tolvek: option '--csv' is given twice\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--jour", "/J"},
       2,
       "",
       "tolvek: unrecognized option '--jour'\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--undo=/J", "--plan=/P"},
       2,
       "",
       "tolvek: --plan does not go with --undo\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--plan", "-n"},
       2,
       "",
       "tolvek: option '--plan' needs a file name, not the option '-n'; for a file of that name write --plan=./-n\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--plan=", "-n"},
       2,
       "",
       "tolvek: option '--plan' needs a file name\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--moved-base"},
       2,
       "",
       "tolvek: --moved-base goes only with --undo\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--undo="},
       2,
       "",
       "tolvek: option '--undo' needs a file name\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--journal=/J", "--no-journal"},
       2,
       "",
       "tolvek: --journal does not go with --no-journal\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--resume=/J", "--plan=/P"},
       2,
       "",
       "tolvek: --resume does not go with --plan: a planned pass's journal "
       "names its plan\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"-n", "--no-journal"},
       2,
       "",
       "tolvek: --no-journal does not go with --dry-run, which changes "
       "nothing\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--undo=/J", "--by-digits"},
       2,
       "",
       "tolvek: --by-digits does not go with --undo, whose journal says how "
       "each change was made\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--by-digits", "--by-digits"},
       2,
       "",
       "tolvek: option '--by-digits' is given twice\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      {{"--by-dig"},
       2,
       "",
       "tolvek: unrecognized option '--by-dig'\n"
       "Try 'tolvek --help'.\n",
       Touches::kNothing},
      // 555-123-4567 can be no North American number: its exchange is 123.
      {{"-n", "--by-digits"},
       0,
       "#0  Already  voice  555-123-4567  left as it is: not a North American",
       "",
       Touches::kDryRun},
  };
  // All rows parse in one process, although getopt keeps its place in globals. That works because
  // Read sets optind to 0 first; without it a row could start where the one before had stopped.
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE("tolvek" + line);
    // The order of the two records shows in the expected output. Slot 0 is already dashed, so a
    // plain dry run lists nothing for it and starts with "#1  Both". With --by-digits the same
    // slot is reported as left as it is, so that output starts with "#0  Already".
    FakeBoard b({kDashed, kBothChange});
    EXPECT_EQ(b.Main(c.args), c.status);
    EXPECT_TRUE(b.host.standard_output.starts_with(c.out_starts))
        << b.host.standard_output;
    // A completed pass says a closing line on standard error, which StandardErrorTest reads, yet
    // the pass rows here expect no error. The comparison therefore goes through BesidesPassWords
    // and not the raw text.
    EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error), c.error);
    const bool pass =
        c.touches == Touches::kPass || c.touches == Touches::kPassNoPause;
    // This check and the next three compare in both directions: a pass must open the terminal
    // once, draw and write, and a run of another kind must do none of these.
    EXPECT_EQ(b.host.terminal_opens, pass ? 1 : 0);
    EXPECT_EQ(b.host.terminal->output.empty(), !pass);
    // A pass is sure to have something to write because the board holds kBothChange; with kDashed
    // alone this could not tell a pass from a dry run.
    EXPECT_EQ(b.host.writes.empty(), !pass);
    // Only the plain pass may wait. A --no-pause pass, a dry run and a refused command line must
    // all leave the list of pauses empty.
    EXPECT_EQ(b.host.pauses.empty(), c.touches != Touches::kPass);
    if (c.touches == Touches::kNothing) {
      // Not even CONFIG.RA may be opened: a wrong command line, the help and the version must end
      // before the board is looked for.
      EXPECT_TRUE(b.host.opens.empty());
    } else {
      // Order counts: CONFIG.RA names the directory that holds USERS.BBS, so it has to be read
      // first. The lists must be equal, so a further open recorded there would fail the row.
      EXPECT_EQ(b.host.opens, (std::vector<std::string>{kConfig, kUsers}));
      for (Access access : b.host.open_accesses) {
        // An equivalence, not a one-way check: a dry run must open both files read-only, and a
        // pass must open neither of them that way.
        EXPECT_EQ(access == Access::kReadOnly, c.touches == Touches::kDryRun);
      }
    }
    // Needed besides the prefix check above, which a pass row passes whatever is printed. The pass
    // speaks on the terminal and standard error, so standard output has to stay empty.
    if (pass) {
      EXPECT_EQ(b.host.standard_output, "");
    }
  }
}

// The exit status tells a script what to do: done; fix the setup; fix the
// command line; finish the job (each number left said, with the command
// that finishes it); try again once the other tolvek has ended; broken off.
TEST(ExitStatusTest, EachCauseEndsWithTheStatusAScriptActsOn) {
  using testing::FakeBoard;
  using testing::kBothChange;
  using testing::kDashed;
  // A row prepares the board, runs one command line and compares the status alone; the wording of
  // the messages is left to the other tests.
  const struct {
    const char* cause;
    // Called once the board is built and before Main, so it can remove or damage files, set a hook
    // for later, or run a whole pass of its own, as the undo rows do.
    std::function<void(FakeBoard&)> set_up;
    // The two rows whose cause arrives during a sleep, the board's own write and Ctrl-C, pass no
    // options: under --no-pause the run would not wait and the cause would not occur.
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"a pass done", [](FakeBoard&) {}, {"--no-pause"}, 0},
      {"no board: CONFIG.RA missing",
       [](FakeBoard& b) { b.host.files.erase(testing::kConfig); },
       {"--no-pause"}, 1},
      {"a journal that exists",
       [](FakeBoard& b) { b.host.files[testing::kJournal].bytes = "x"; },
       {"--no-pause", std::string("--journal=") + testing::kJournal}, 1},
      {"standard output not usable",
       [](FakeBoard& b) { b.host.standard_output_error = ENOSPC; },
       {"--dry-run"}, 1},
      {"an unknown option", [](FakeBoard&) {}, {"--bogus"}, 2},
      {"a plan that is not one",
       [](FakeBoard& b) { b.host.files["/P"].bytes = "no,header\n"; },
       {"--no-pause", "--plan=/P"}, 2},
      {"the board wrote a record meanwhile",
       [](FakeBoard& b) {
         // The hook runs later, inside Main, after set_up has returned. Capturing b by reference
         // still holds then, because it refers to the loop's board, which lives until the row
         // ends.
         b.host.on_sleep = [&b](unsigned ms) {
           // No record offset is added, so the byte lies in slot 0, which is kBothChange on this
           // board. The record then differs from what the pass read, and its number must be left,
           // giving 3 and not 0.
           if (ms == 1500) b.host.files[testing::kUsers].bytes[kDataPhoneOffset + 1] = '7';
         };
       },
       {}, 3},
      {"a plan's row no longer the slot's",
       [](FakeBoard& b) {
         // A well-formed plan, unlike the "no,header" one, so it is not refused with 2. Its before
         // value, 5559999999, is not what slot 0 holds, so the run goes to its end, leaves that
         // number and returns 3. The header has no way column, which a dry run's CSV does have,
         // and is still accepted.
         b.host.files["/P"].bytes =
             "record,name,kind,before,after,verdict\n"
             "0,Both,voice,5559999999,555-999-9999,\n";
       },
       {"--no-pause", "--plan=/P"}, 3},
      {"another tolvek holds the base",
       [](FakeBoard& b) { b.host.files[testing::kUsers].byte_locked = true; },
       {"--no-pause"}, 4},
      {"an undo beside another tolvek",
       [](FakeBoard& b) {
         // The undo needs a real journal, so a pass is made first. A failed ASSERT here leaves
         // only this lambda: the failure is recorded, but the loop still goes on to run Main.
         ASSERT_EQ(b.JournaledPass(), 0);
         // Set only after the journaled pass; locked earlier, that pass would itself end with 4,
         // as in the row before.
         b.host.files[testing::kUsers].byte_locked = true;
       },
       {std::string("--undo=") + testing::kJournal}, 4},
      {"an undo that leaves a number",
       [](FakeBoard& b) {
         ASSERT_EQ(b.JournaledPass(), 0);
         // Changes slot 0's voice number after the journal was written. The undo puts back a
         // change only where the record still holds it, so this one is left and the status is 3.
         b.host.files[testing::kUsers].bytes[kVoicePhoneOffset + 1] = '9';
       },
       {std::string("--undo=") + testing::kJournal}, 3},
      {"Ctrl-C", [](FakeBoard& b) { b.host.break_at_sleep = 1; }, {}, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    // The reverse order of the first test's board: kBothChange must be slot 0, since the set-ups
    // edit the file at plain field offsets and the plan's row names record 0.
    FakeBoard b({kBothChange, kDashed});
    c.set_up(b);
    // Standard error is printed on a mismatch, since it gives the run's own reason for ending as
    // it did.
    EXPECT_EQ(b.Main(c.args), c.status) << b.host.standard_error;
  }
}

// Standard error as a terminal breaks its lines at 80 columns, as the
// screen above it is wide; to a file or a pipe each message is one line,
// whole, for grep and a cron mail.
TEST(StandardErrorTest, OneLineAMessageUnlessItIsATerminal) {
  using testing::FakeBoard;
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "a terminal" : "a file");
    FakeBoard b({testing::kBothChange});
    b.host.standard_error_terminal = terminal;
    // The closing line names the journal in its undo command, and the journal's default place is
    // under HOME. A long HOME thus pushes the line past 80 columns; with a short one there might
    // be nothing to break.
    b.host.environment.push_back(
        "HOME=/home/sysop/a/home/long/enough/that/the/closing/line/breaks");
    // ASSERT and not EXPECT: without a completed pass there is no closing line, and the checks
    // below would only add confusing failures.
    ASSERT_EQ(b.Main({"--no-pause"}), 0);
    const std::string& said = b.host.standard_error;
    // A line break followed by two spaces marks a continued line. It must be there for a terminal
    // and absent for a file, so one comparison covers both rounds.
    EXPECT_EQ(said.find("\n  ") != std::string::npos, terminal) << said;
    if (!terminal) {
      // Exactly one newline, the one that ends the message, shows both that nothing was broken and
      // that only one message was said.
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      // Looked for only in the unbroken form, because on a terminal a break could fall inside this
      // text and the search would miss it.
      EXPECT_NE(said.find(" and tolvek --undo=/home/sysop/"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tolvek
