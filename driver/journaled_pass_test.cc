// The pass with a journal, in one process on the in-memory host.

#include "base/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "testing/board.h"
#include "testing/fake_board.h"

namespace tolvek {
namespace {

using testing::FakeBoard;
using testing::FileOp;
using testing::kBothChange;
using testing::kDashed;
using testing::kJournal;
using testing::kUsers;

// J1: each change's line is written and synced before its record.
TEST(JournaledPassTest, EachLineIsOnItsDiskBeforeItsWriteBack) {
  FakeBoard b({kBothChange, kDashed, kBothChange});
  std::vector<std::string> order;
  b.host.on_call = [&](FileOp op, const std::string& path) {
    if (op == FileOp::kWrite || op == FileOp::kSync) {
      order.push_back((path == kJournal ? "journal " : "base ") +
                      std::string(op == FileOp::kWrite ? "write" : "sync"));
    }
  };
  ASSERT_EQ(b.JournaledPass(), 0);
  std::vector<std::string> expected = {"journal write", "journal sync"};
  for (int change = 0; change < 4; ++change) {
    expected.insert(expected.end(), {"journal write", "journal sync",
                                     "base write", "base sync"});
  }
  // The pass went to its end, and its journal says so last.
  expected.insert(expected.end(), {"journal write", "journal sync"});
  EXPECT_EQ(order, expected);
  // The journal's name is on the disk with its first line.
  EXPECT_EQ(b.host.directory_syncs, std::vector<std::string>{kJournal});
  const std::string& journal = b.host.files[kJournal].bytes;
  EXPECT_TRUE(journal.starts_with("tolvek-journal 3 "));
  EXPECT_NE(journal.find(" # user base C:\\BBS\\USERS.BBS (/BBS/USERS.BBS); "
                         "the pass by the dash rule\n"),
            std::string::npos);
  EXPECT_TRUE(journal.ends_with(" # the pass went to its end\n")) << journal;
  EXPECT_NE(journal.find("# User #2 data Both: 5551234 -> 555-1234\n"),
            std::string::npos);
}

// J1: a line that cannot be made durable stops the pass before its record.
TEST(JournaledPassTest, FailedJournalWriteOrSyncStopsBeforeTheRecordIsWritten) {
  const struct {
    FileOp op;
    int error;
    int status;
    const char* report;
  } cases[] = {
      {FileOp::kWrite, ENOSPC, 28, "Runtime error 028 at 0004:0021.\r\n"},
      {FileOp::kSync, EIO, 162, "Runtime error 162 at 0004:0034.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    FakeBoard b({kBothChange});
    b.host.FailOn(c.op, kJournal, c.error, 1);  // the first change's line
    EXPECT_EQ(b.JournaledPass(), c.status);
    EXPECT_EQ(b.host.standard_output, c.report);
    EXPECT_EQ(b.after(), b.before);
  }
}

// J1: a journal whose name cannot be made durable stops the pass before
// any change, as its lock does; the journal, holding no change, goes.
TEST(JournaledPassTest, AFailedDirectorySyncOrLockStopsBeforeAnyChange) {
  for (bool lock : {false, true}) {
    SCOPED_TRACE(lock ? "lock" : "directory sync");
    FakeBoard b({kBothChange});
    if (lock) {
      b.host.FailOn(FileOp::kLock, kJournal, ENOLCK);
    } else {
      b.host.directory_sync_error = EIO;
    }
    EXPECT_EQ(b.JournaledPass(), lock ? ENOLCK : 162);
    EXPECT_EQ(b.host.standard_output,
              lock ? "Runtime error 037 at 0004:0012.\r\n"
                   : "Runtime error 162 at 0004:005A.\r\n");
    EXPECT_TRUE(b.after() == b.before);
    EXPECT_EQ(b.host.files.count(kJournal), 0u);
  }
}

// A journal with no change in it is removed at every end, so that the same
// command works once the cause is fixed; one with a change is kept.
TEST(JournaledPassTest, AJournalOfNothingIsRemovedAtEveryEnd) {
  const std::string removed =
      "tolvek: the journal /J holds no change and was removed\n";
  const struct {
    const char* what;
    std::vector<board::User> users;
    std::function<void(FakeBoard&)> arrange;
    int status;
  } cases[] = {
      {"nothing to change", {kDashed}, [](FakeBoard&) {}, 0},
      {"no board", {kBothChange},
       [](FakeBoard& b) { b.host.environment = {"RA=C:\\NOWHERE"}; }, 1},
      {"no user base", {kBothChange},
       [](FakeBoard& b) { b.host.files.erase(kUsers); }, 1},
      {"a fatal stop before the first change", {kBothChange},
       [](FakeBoard& b) { b.host.FailOn(FileOp::kReadAt, kUsers, EIO, 1); }, 162},
      {"a break", {kBothChange},
       [](FakeBoard& b) { b.host.break_at_check = 1; }, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBoard b(c.users);
    c.arrange(b);
    EXPECT_EQ(b.JournaledPass(), c.status);
    EXPECT_EQ(b.host.files.count(kJournal), 0u);
    EXPECT_EQ(b.host.removes, std::vector<std::string>{kJournal});
    EXPECT_TRUE(testing::BesidesPassWords(b.host.standard_error).ends_with(removed))
        << testing::BesidesPassWords(b.host.standard_error);
  }
  // With a change in it, the journal stays, whatever the end.
  FakeBoard b({kBothChange});
  // Past record 0's read and its voice number's read again: the data
  // number's.
  b.host.FailOn(FileOp::kReadAt, kUsers, EIO, 2);
  EXPECT_EQ(b.JournaledPass(), 162);
  EXPECT_EQ(b.host.files.count(kJournal), 1u);
  EXPECT_TRUE(b.host.removes.empty());
  EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error),
            "tolvek: reading a record again, before its write-back, in "
            "C:\\BBS\\USERS.BBS (/BBS/USERS.BBS), record 0: Input/output "
            "error\n");
}

// A write-back writes only its slot: what the board writes to any other
// field of the record, even while the journal's sync holds the pass between
// the compare and the write, stands.
TEST(JournaledPassTest, ABoardsEditInTheJournalsWindowStands) {
  FakeBoard b({kBothChange});
  int journal_syncs = 0;
  b.host.on_call = [&](FileOp op, const std::string& path) {
    // The second sync is the first change's line: after the compare.
    if (op == FileOp::kSync && path == kJournal && ++journal_syncs == 2) {
      b.host.files[kUsers].bytes[kSecurityOffset] = '\xE7';
      b.host.files[kUsers].bytes[kSecurityOffset + 1] = '\x03';  // 999
    }
  };
  // The board's edit of another field is no reason to leave a number:
  // both are changed, and the edit stands.
  ASSERT_EQ(b.JournaledPass(), 0);
  EXPECT_EQ(b.after().substr(kSecurityOffset, 2), "\xE7\x03");
  std::string expected = b.before;
  expected.replace(kSecurityOffset, 2, "\xE7\x03");
  expected.replace(kVoicePhoneOffset, 13, "\x0c" "555-123-4567");
  expected.replace(kDataPhoneOffset, 9, "\x08" "555-1234");
  EXPECT_TRUE(b.after() == expected);
}

// A base replaced while the pass runs (a new file renamed over it) gets
// nothing more: the pass stops and says where its changes went.
TEST(JournaledPassTest, ABaseReplacedDuringThePassStopsIt) {
  FakeBoard b({kBothChange, kBothChange});
  b.host.terminal.reset();
  std::string replaced_with;
  b.host.on_sleep = [&](unsigned ms) {
    if (ms != 1500 || !replaced_with.empty()) return;
    testing::FakeFileData saved;  // an editor's save: a new file, same bytes
    saved.bytes = b.host.files[kUsers].bytes;
    replaced_with = saved.bytes;
    b.host.files[kUsers] = saved;
  };
  EXPECT_EQ(b.Main({std::string("--journal=") + kJournal}), 2);
  EXPECT_EQ(b.host.standard_output, "Runtime error 002 at 0000:0076.\r\n");
  EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error),
            "tolvek: C:\\BBS\\USERS.BBS (/BBS/USERS.BBS) was replaced by "
            "another file while tolvek ran; 1 change went to the file it "
            "replaced, and nothing more was written\n");
  EXPECT_TRUE(b.after() == replaced_with);
  // The change made before is journaled; the one stopped is not.
  const std::string& journal = b.host.files[kJournal].bytes;
  // Its first line and the one change: the pass did not go to its end.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 2);
}

TEST(JournaledPassTest, AJournalThatCannotBeCreatedStartsNothing) {
  FakeBoard b({kBothChange});
  b.host.files[kJournal].bytes = "an earlier journal";
  EXPECT_EQ(b.JournaledPass(), 1);
  EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error),
            "tolvek: cannot create the journal /J: File exists\n");
  EXPECT_EQ(b.host.files[kJournal].bytes, "an earlier journal");
  EXPECT_EQ(b.host.terminal_opens, 0);
  EXPECT_EQ(b.host.opens, std::vector<std::string>{kJournal});
  EXPECT_EQ(b.after(), b.before);
}

// J2: a number left because a board wrote its record meanwhile gets no
// line; the change after it does.
TEST(JournaledPassTest, ANumberLeftGetsNoLine) {
  FakeBoard b({kBothChange});
  bool edited = false;
  b.host.on_sleep = [&](unsigned ms) {
    if (ms != 1500 || edited) return;
    edited = true;  // in the voice number's pause: the board renames Both
    b.host.files[kUsers].bytes.replace(kNameOffset + 1, 4, "Bolt");
  };
  b.host.terminal.reset();
  ASSERT_EQ(b.Main({std::string("--journal=") + kJournal}), 3);
  const std::string& journal = b.host.files[kJournal].bytes;
  EXPECT_NE(journal.find("# User #0 voice Both: "), std::string::npos);
  EXPECT_EQ(journal.find(" data "), std::string::npos) << journal;
  // Its first line, the one change, and its end.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 3);
}

// The base replaced, or cut below the record, while a change's line is
// synced: the write that follows asks for the base afresh, so the file
// replaced gets nothing and the one cut is never grown again.
TEST(JournaledPassTest, ABaseReplacedOrCutDuringTheLinesSyncGetsNothing) {
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "replaced");
    FakeBoard b({kBothChange});
    int journal_syncs = 0;
    std::string now;
    b.host.on_call = [&](FileOp op, const std::string& path) {
      // The second sync is the first change's line, after the compare.
      if (op != FileOp::kSync || path != kJournal || ++journal_syncs != 2) {
        return;
      }
      if (cut) {
        b.host.files[kUsers].bytes.resize(kVoicePhoneOffset);
      } else {
        testing::FakeFileData saved;  // an editor's save, renamed over
        saved.bytes = b.host.files[kUsers].bytes;
        b.host.files[kUsers] = saved;
      }
      now = b.host.files[kUsers].bytes;
    };
    EXPECT_EQ(b.JournaledPass(), cut ? 3 : 2)
        << testing::BesidesPassWords(b.host.standard_error);
    EXPECT_TRUE(b.after() == now);
    if (cut) {
      EXPECT_NE(testing::BesidesPassWords(b.host.standard_error)
                    .find("record 0 voice (Both): the board "
                          "wrote the record during the pass"),
                std::string::npos)
          << testing::BesidesPassWords(b.host.standard_error);
    }
  }
}

// Only the journal the pass made is removed: one renamed away during a
// pass of no change leaves whatever stands at its path.
TEST(JournaledPassTest, AnEmptyJournalRenamedAwayLeavesWhatIsThere) {
  FakeBoard b({kDashed});
  b.host.on_sleep = [&](unsigned) {
    if (b.host.files.count(kJournal) == 0) return;
    b.host.files.erase(kJournal);
    b.host.files[kJournal].bytes = "the sysop's own file";
  };
  EXPECT_EQ(b.Main({std::string("--journal=") + kJournal}), 0);
  EXPECT_EQ(b.host.files[kJournal].bytes, "the sysop's own file");
  EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error),
            "tolvek: the journal /J holds no change, but the file at its "
            "path is no longer the one tolvek made; it was left\n");
}

}  // namespace
}  // namespace tolvek
