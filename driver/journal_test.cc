// The pass with a journal, in one process on the in-memory host.

#include "base/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
TEST(JournalTest, EachLineIsOnItsDiskBeforeItsWriteBack) {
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
  EXPECT_EQ(order, expected);
  const std::string& journal = b.host.files[kJournal].bytes;
  EXPECT_TRUE(journal.starts_with("tolvek-journal 1 "));
  EXPECT_NE(journal.find("# User #2 data Both: 5551234 -> 555-1234\n"),
            std::string::npos);
}

// J1: a line that cannot be made durable stops the pass before its record.
TEST(JournalTest, FailedJournalWriteOrSyncStopsBeforeTheRecordIsWritten) {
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

TEST(JournalTest, AJournalThatCannotBeCreatedStartsNothing) {
  FakeBoard b({kBothChange});
  b.host.files[kJournal].bytes = "an earlier journal";
  EXPECT_EQ(b.JournaledPass(), 1);
  EXPECT_EQ(b.host.standard_error,
            "tolvek: cannot create the journal /J: File exists\n");
  EXPECT_EQ(b.host.files[kJournal].bytes, "an earlier journal");
  EXPECT_EQ(b.host.terminal_opens, 0);
  EXPECT_EQ(b.host.opens, std::vector<std::string>{kJournal});
  EXPECT_EQ(b.after(), b.before);
}

// J2: a number left because a board wrote its record meanwhile gets no
// line; the change after it does.
TEST(JournalTest, ANumberLeftGetsNoLine) {
  FakeBoard b({kBothChange});
  bool edited = false;
  b.host.on_sleep = [&](unsigned ms) {
    if (ms != 1500 || edited) return;
    edited = true;  // in the voice number's pause: the board renames Both
    b.host.files[kUsers].bytes.replace(kNameOffset + 1, 4, "Bolt");
  };
  b.host.terminal.reset();
  ASSERT_EQ(b.Main({std::string("--journal=") + kJournal}), 0);
  const std::string& journal = b.host.files[kJournal].bytes;
  EXPECT_NE(journal.find("# User #0 voice Both: "), std::string::npos);
  EXPECT_EQ(journal.find(" data "), std::string::npos) << journal;
  EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 2);
}

}  // namespace
}  // namespace tolvek
