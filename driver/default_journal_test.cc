// The pass as a sysop runs it on a live board, in one process on the
// in-memory host: the journal it keeps by default, the words it ends with,
// and the one command that finishes a pass that did not finish.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "rafiles/rafiles.h"
#include "testing/board.h"
#include "testing/fake_board.h"

namespace tolvek {
namespace {

using testing::FakeBoard;
using testing::kBothChange;
using testing::kDashed;
using testing::kUsers;

constexpr char kStateJournal[] =
    "/home/sysop/.local/state/tolvek/20261226-094119-BBS-USERS.BBS.journal";

// What a pass of two changes in one record says, start and end, when it
// keeps no journal for cause.
std::string NoJournalWords(const std::string& cause) {
  return "tolvek: this pass keeps no journal: " + cause +
         "; to keep one, name it with --journal=FILE\n"
         "tolvek: the pass changed 2 numbers in 1 record and left 0 as they "
         "are; no journal was kept (" +
         cause + "): name one with --journal=FILE\n";
}

// The last line a run wrote to standard error, unwrapped.
std::string LastLine(const std::string& text) {
  const std::string words = testing::Unwrapped(text);
  const size_t end = words.size() - 1;
  return words.substr(words.rfind('\n', end - 1) + 1);
}

// Every pass keeps a journal unless the sysop says otherwise: in the
// user's state directory, named by the time and the base; its end names it
// and the undo that takes it back, which gives back the base exactly.
TEST(DefaultJournalTest, APassKeepsOneInTheStateDirectoryAndNamesItsUndo) {
  const struct {
    const char* why;
    std::vector<std::string> environment;
    std::string journal;
  } cases[] = {
      {"HOME", {"HOME=/home/sysop"}, kStateJournal},
      {"XDG_STATE_HOME, first",
       {"HOME=/home/sysop", "XDG_STATE_HOME=/var/state"},
       "/var/state/tolvek/20261226-094119-BBS-USERS.BBS.journal"},
      {"a relative XDG_STATE_HOME is none",
       {"XDG_STATE_HOME=state", "HOME=/home/sysop"}, kStateJournal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeBoard b({kBothChange, kDashed, kBothChange});
    b.host.terminal.reset();
    for (const std::string& entry : c.environment) {
      b.host.environment.push_back(entry);
    }
    ASSERT_EQ(b.Main({"--no-pause"}), 0);
    ASSERT_EQ(b.host.files.count(c.journal), 1u);
    EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
              "tolvek: the pass changed 4 numbers in 2 records and left 0 as "
              "they are; its journal is " + c.journal + ", and tolvek --undo=" +
                  c.journal + " takes it back\n");
    ASSERT_NE(b.after(), b.before);
    ASSERT_EQ(b.Main({"--undo=" + c.journal}), 0);
    EXPECT_TRUE(b.after() == b.before);
  }
}

// Where no journal can be kept, the pass says so at its start and its end,
// with how to keep one, and is the pass it always was; --no-journal keeps
// none without a word at the start.
TEST(DefaultJournalTest, WithoutOneThePassSaysSoAndGoesOn) {
  FakeBoard plain({kBothChange, kDashed});
  plain.host.terminal.reset();
  plain.host.environment.push_back("HOME=/home/sysop");
  ASSERT_EQ(plain.Main({"--no-pause", "--no-journal"}), 0);
  EXPECT_EQ(testing::Unwrapped(plain.host.standard_error),
            "tolvek: the pass changed 2 numbers in 1 record and left 0 as "
            "they are; no journal was kept (--no-journal): name one with "
            "--journal=FILE\n");
  const struct {
    const char* why;
    std::vector<std::string> environment;
    int make_error;
    std::string cause;
  } cases[] = {
      {"no HOME", {}, 0, "neither XDG_STATE_HOME nor HOME names a directory"},
      {"a state directory that cannot be made", {"HOME=/home/sysop"}, EACCES,
       "cannot make the directory /home/sysop/.local/state/tolvek: "
       "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeBoard b({kBothChange, kDashed});
    b.host.terminal.reset();
    for (const std::string& entry : c.environment) {
      b.host.environment.push_back(entry);
    }
    b.host.make_directories_error = c.make_error;
    ASSERT_EQ(b.Main({"--no-pause"}), 0);
    EXPECT_TRUE(b.after() == plain.after());
    EXPECT_EQ(testing::Unwrapped(b.host.standard_error), NoJournalWords(c.cause));
  }
}

// A default journal that cannot be written at its start (a full disk
// under the state directory, a failing sync) is no reason to stop: the
// pass goes on without one, as with no state directory, says why at the
// start and at the end, and leaves no empty journal behind.
TEST(DefaultJournalTest, APassGoesOnWithoutOneThatCannotBeWrittenAtItsStart) {
  FakeBoard plain({kBothChange, kDashed});
  plain.host.terminal.reset();
  ASSERT_EQ(plain.Main({"--no-pause", "--no-journal"}), 0);
  const struct {
    const char* why;
    std::function<void(FakeBoard&)> fail;
    std::string cause;
  } cases[] = {
      {"a full disk",
       [](FakeBoard& b) {
         b.host.FailOn(testing::FileOp::kWrite, kStateJournal, 0, 0, 0);
       },
       std::string("cannot write the journal ") + kStateJournal +
           ": No space left on device"},
      {"a failing sync",
       [](FakeBoard& b) {
         b.host.FailOn(testing::FileOp::kSync, kStateJournal, EIO);
       },
       std::string("cannot write the journal ") + kStateJournal +
           ": Input/output error"},
      {"a directory that cannot be synced",
       [](FakeBoard& b) { b.host.directory_sync_error = EIO; },
       std::string("cannot sync the directory of the journal ") +
           kStateJournal + ": Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeBoard b({kBothChange, kDashed});
    b.host.terminal.reset();
    b.host.environment.push_back("HOME=/home/sysop");
    c.fail(b);
    ASSERT_EQ(b.Main({"--no-pause"}), 0);
    EXPECT_TRUE(b.after() == plain.after());
    EXPECT_EQ(b.host.files.count(kStateJournal), 0u);
    EXPECT_EQ(testing::Unwrapped(b.host.standard_error), NoJournalWords(c.cause));
  }
}

// The advice a pass that did not finish gives is one command that
// finishes the job and changes nothing it changed already: after the
// board wrote a number, after a break, after a fatal stop.  Numbers the
// rule would change again ("12-" into "12--") are where following the old
// advice, a second pass, went wrong.
TEST(DefaultJournalTest, TheCommandThatFinishesAPassChangesNoNumberTwice) {
  const std::vector<board::User> users = {
      {"Ken", "12", "1", 10}, {"Dennis", "555-1234567", "5551234", 10},
      {"Barbara", "12345678", "5551234567890", 10}};
  // The base as one pass that went to its end leaves it.
  FakeBoard whole(users);
  whole.host.terminal.reset();
  whole.host.environment.push_back("HOME=/home/sysop");
  ASSERT_EQ(whole.Main({"--no-pause"}), 0);
  const struct {
    const char* why;
    std::function<void(FakeBoard&)> stop;
    int status;
  } cases[] = {
      {"a break in the second change's pause",
       [](FakeBoard& b) { b.host.break_at_sleep = 2; }, 255},
      {"a fatal stop at the third write-back",
       [](FakeBoard& b) { b.host.FailOn(testing::FileOp::kWrite, kUsers, EIO, 3); },
       162},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeBoard b(users);
    b.host.environment.push_back("HOME=/home/sysop");
    c.stop(b);
    EXPECT_EQ(b.Main({}), c.status);
    const std::string words = LastLine(b.host.standard_error);
    const std::string finish =
        "; to finish it, changing no number twice: tolvek --resume=";
    ASSERT_NE(words.find(finish), std::string::npos) << words;
    const std::string journal = words.substr(
        words.find(finish) + finish.size(),
        words.size() - 1 - words.find(finish) - finish.size());
    // The sysop runs the command named, on the board as the stop left it.
    b.host.faults.clear();
    b.host.break_at_sleep = 0;
    b.host.standard_error.clear();
    b.host.time_stamp = "20261226-094200";
    ASSERT_EQ(b.Main({"--resume=" + journal}), 0)
        << testing::Unwrapped(b.host.standard_error);
    EXPECT_TRUE(b.after() == whole.after());
  }
}

// A pass that finishes another's and does not finish either names its own
// journal, which carries the first one's changes: finishing from it still
// changes no number twice, and its undo takes the whole job back.
TEST(DefaultJournalTest, AFinishingPassThatStopsTooIsFinishedFromItsJournal) {
  const std::vector<board::User> users = {{"Ken", "12", "1", 10},
                                          {"Dennis", "12", "1", 10},
                                          {"Barbara", "12", "1", 10}};
  FakeBoard whole(users);
  whole.host.terminal.reset();
  whole.host.environment.push_back("HOME=/home/sysop");
  ASSERT_EQ(whole.Main({"--no-pause"}), 0);
  FakeBoard b(users);
  b.host.environment.push_back("HOME=/home/sysop");
  auto finishing = [&b]() {
    const std::string words = LastLine(b.host.standard_error);
    const std::string finish =
        "; to finish it, changing no number twice: tolvek --resume=";
    const size_t at = words.find(finish);
    EXPECT_NE(at, std::string::npos) << words;
    return at == std::string::npos
               ? std::string()
               : words.substr(at + finish.size(),
                              words.size() - 1 - at - finish.size());
  };
  // Stopped in record 0's data pause, then in record 1's.
  b.host.break_at_sleep = 2;
  ASSERT_EQ(b.Main({}), 255);
  const std::string first = finishing();
  b.host.time_stamp = "20261226-094200";
  b.host.pauses.clear();
  b.host.break_at_sleep = 3;
  b.host.standard_error.clear();
  ASSERT_EQ(b.Main({"--resume=" + first}), 255);
  EXPECT_NE(LastLine(b.host.standard_error)
                .find(", with the pass it finished, and tolvek --undo="),
            std::string::npos)
      << b.host.standard_error;
  const std::string second = finishing();
  ASSERT_NE(second, first);
  b.host.time_stamp = "20261226-094300";
  b.host.break_at_sleep = 0;
  b.host.standard_error.clear();
  ASSERT_EQ(b.Main({"--resume=" + second}), 0)
      << testing::Unwrapped(b.host.standard_error);
  EXPECT_TRUE(b.after() == whole.after());
  // The last journal holds the whole job: its undo gives back the base.
  const std::string last = LastLine(b.host.standard_error);
  const std::string is = "its journal is ";
  const std::string third = last.substr(
      last.find(is) + is.size(), last.find(", with") - last.find(is) - is.size());
  ASSERT_EQ(b.Main({"--undo=" + third}), 0);
  EXPECT_TRUE(b.after() == b.before);
}

// A number the board wrote during the pass is left, and the pass's words
// name the command that finishes it; the journal of another base finishes
// nothing here.
TEST(DefaultJournalTest, ANumberTheBoardWroteIsFinishedOnlyOnItsOwnBase) {
  FakeBoard b({kBothChange});
  b.host.terminal.reset();
  b.host.environment.push_back("HOME=/home/sysop");
  b.host.on_sleep = [&](unsigned ms) {
    if (ms == 1500) b.host.files[kUsers].bytes[kDataPhoneOffset + 1] = '7';
  };
  ASSERT_EQ(b.Main({}), 3);
  EXPECT_EQ(LastLine(b.host.standard_error),
            std::string("tolvek: the pass changed 1 number in 1 record and "
                        "left 1 as it is; its journal is ") +
                kStateJournal + ", and tolvek --undo=" + kStateJournal +
                " takes it back; to finish it, changing no number twice: "
                "tolvek --resume=" + kStateJournal + "\n");
  b.host.on_sleep = nullptr;
  // The same journal named for another base: refused, nothing changed.
  b.host.files[kUsers].inode += 1000;
  const std::string moved = b.after();
  b.host.standard_error.clear();
  EXPECT_EQ(b.Main({std::string("--resume=") + kStateJournal}), 1);
  EXPECT_NE(testing::Unwrapped(b.host.standard_error)
                .find(" is the journal of the file that was at /BBS/USERS.BBS "
                      "(C:\\BBS\\USERS.BBS), which is no longer the one the "
                      "pass wrote: it was replaced since; nothing was "
                      "changed"),
            std::string::npos)
      << b.host.standard_error;
  EXPECT_TRUE(b.after() == moved);
}

// A user directory that names no absolute path is taken in the current
// directory, as DOS took it: the pass at its start, the dry run and the
// undo each say so, naming that directory and the base it led to.
TEST(DefaultJournalTest, ARelativeUserDirectoryIsSaid) {
  for (const std::string directory : {"BBS\\", "C:BBS\\", ""}) {
    SCOPED_TRACE(directory);
    FakeBoard b({kBothChange}, "", directory);
    const std::string host_path = directory.empty() ? "USERS.BBS"
                                                    : "BBS/USERS.BBS";
    b.host.files[host_path] = b.host.files[kUsers];
    b.host.files.erase(kUsers);
    b.host.terminal.reset();
    const std::string line =
        "tolvek: the user directory \"" + directory +
        "\" in CONFIG.RA is no absolute path: it was taken in the current "
        "directory /home/sysop, as DOS took it, so the user base is " +
        host_path + "\n";
    ASSERT_EQ(b.Main({"-n"}), 0);
    EXPECT_EQ(testing::Unwrapped(b.host.standard_error), line);
    b.host.standard_error.clear();
    ASSERT_EQ(b.Main({"--no-pause", "--no-journal"}), 0);
    EXPECT_TRUE(testing::Unwrapped(b.host.standard_error).starts_with(line))
        << b.host.standard_error;
  }
  // An absolute one says nothing of it.
  FakeBoard absolute({kBothChange});
  ASSERT_EQ(absolute.Main({"-n"}), 0);
  EXPECT_EQ(absolute.host.standard_error, "");
}

}  // namespace
}  // namespace tolvek
