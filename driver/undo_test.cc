// The undo of a pass's journal, in one process on the in-memory host.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "testing/board.h"
#include "testing/fake_board.h"

namespace tolvek {
namespace {

using testing::FakeBoard;
using testing::kBothChange;
using testing::kJournal;
using testing::kUsers;

// J6: an undo made twice puts back nothing the second time.
TEST(UndoTest, PassThenUndoGivesBackTheBaseByteForByte) {
  for (int count : {12, 3000}) {
    SCOPED_TRACE(count);
    std::mt19937 rng(static_cast<uint32_t>(count));
    std::vector<board::User> users =
        count == 12 ? board::DemoUsers() : board::RandomUsers(count, rng);
    FakeBoard b(users, std::string(77, 'q'));
    ASSERT_EQ(b.JournaledPass(), 0);
    ASSERT_NE(b.after(), b.before);
    const std::string journal = b.host.files[kJournal].bytes;
    EXPECT_EQ(b.Undo(), 0) << b.host.standard_error;
    EXPECT_TRUE(b.after() == b.before);
    EXPECT_TRUE(b.host.standard_output.ends_with(" left: changed since\n"));
    // Idempotent: again, nothing to put back.
    EXPECT_EQ(b.Undo(), 0);
    EXPECT_EQ(b.host.standard_output,
              "0 numbers put back in 0 records, 0 left: changed since\n");
    EXPECT_TRUE(b.after() == b.before);
    EXPECT_EQ(b.host.files[kJournal].bytes, journal);  // never written
  }
}

// J6: a record edited after the pass is left and listed; every other
// change goes back, and users added since stay.
TEST(UndoTest, UndoLeavesWhatChangedSinceAndPutsBackTheRest) {
  FakeBoard b({kBothChange, kBothChange, kBothChange});
  ASSERT_EQ(b.JournaledPass(), 0);
  std::string& bytes = b.host.files[kUsers].bytes;
  bytes.replace(kNameOffset + 1, 4, "Renm");  // record 0: another name
  bytes.replace(kUserRecordSize + kVoicePhoneOffset + 1, 3, "999");  // record 1: voice by hand
  const std::string added(kUserRecordSize, '\x11');
  bytes += added;  // a user added since
  EXPECT_EQ(b.Undo(true), 1);
  const std::string listing = b.host.standard_output;
  EXPECT_EQ(b.Undo(), 1);
  std::string expected = listing;
  expected.replace(expected.find(" would be put back"), 18, " put back");
  EXPECT_EQ(b.host.standard_output, expected);  // the dry run said as much
  EXPECT_TRUE(listing.ends_with(
      "3 numbers would be put back in 2 records, 3 left: changed since\n"))
      << listing;
  EXPECT_NE(listing.find("#1  Both  voice  999-123-4567  left: changed since"),
            std::string::npos)
      << listing;
  std::string expected_base = b.before + added;
  expected_base.replace(1, 4, "Renm");
  expected_base.replace(kUserRecordSize + kVoicePhoneOffset, 13,
                        "\x0c"
                        "999-123-4567");
  // Record 0 keeps both of the pass's numbers: its user is not the one
  // the journal names.
  expected_base.replace(kVoicePhoneOffset, 13,
                        b.after().substr(kVoicePhoneOffset, 13));
  expected_base.replace(kDataPhoneOffset, 9,
                        b.after().substr(kDataPhoneOffset, 9));
  EXPECT_TRUE(b.after() == expected_base);
}

// J4: a damaged line refuses the whole journal.
TEST(UndoTest, UndoRefusesAJournalThatIsNotOneOrNotOfThisBase) {
  FakeBoard made({kBothChange, kBothChange});
  ASSERT_EQ(made.JournaledPass(), 0);
  const std::string journal = made.host.files[kJournal].bytes;
  const size_t second = journal.find('\n') + 1;
  std::string flipped = journal;
  flipped[second + 12] = flipped[second + 12] == 'a' ? 'b' : 'a';
  const struct {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"not a journal", "hello\n",
       "tolvek: /J line 1 is damaged: no check sum; nothing was put back\n"},
      {"a damaged line", flipped,
       "tolvek: /J line 2 is damaged: its check sum is wrong; nothing was "
       "put back\n"},
      {"no first line", journal.substr(second),
       "tolvek: /J line 1 is damaged: it is not the first line of a tolvek "
       "journal; nothing was put back\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBoard b({kBothChange, kBothChange});
    ASSERT_EQ(b.JournaledPass(), 0);
    const std::string after = b.after();
    b.host.files[kJournal].bytes = c.text;
    EXPECT_EQ(b.Undo(), 1);
    EXPECT_EQ(b.host.standard_error, c.error);
    EXPECT_EQ(b.after(), after);
  }
  // The journal of another board.
  FakeBoard other({kBothChange}, "", "C:\\OTHER\\");
  other.host.files["/OTHER/USERS.BBS"] = other.host.files[kUsers];
  ASSERT_EQ(other.JournaledPass(), 0);
  FakeBoard b({kBothChange, kBothChange});
  ASSERT_EQ(b.JournaledPass(), 0);
  const std::string after = b.after();
  b.host.files[kJournal] = other.host.files[kJournal];
  EXPECT_EQ(b.Undo(), 1);
  EXPECT_EQ(b.host.standard_error,
            "tolvek: /J is the journal of C:\\OTHER\\USERS.BBS "
            "(/OTHER/USERS.BBS), not of C:\\BBS\\USERS.BBS (/BBS/USERS.BBS); "
            "nothing was put back\n");
  EXPECT_EQ(b.after(), after);
}

// J3: a copy with lines removed undoes the rest.  J5: a last line cut
// short by a stop names a change that was never made and is passed over.
TEST(UndoTest, LinesStandAlone) {
  FakeBoard b({kBothChange, kBothChange});
  ASSERT_EQ(b.JournaledPass(), 0);
  std::string journal = b.host.files[kJournal].bytes;
  // Keep the first line and the last change; cut that change's line short.
  const size_t second = journal.find('\n') + 1;
  const size_t last = journal.rfind('\n', journal.size() - 2) + 1;
  std::string kept = journal.substr(0, second) + journal.substr(last);
  kept += kept.substr(second, 20);  // a line that never got its line feed
  b.host.files[kJournal].bytes = kept;
  EXPECT_EQ(b.Undo(), 0) << b.host.standard_error;
  EXPECT_TRUE(b.host.standard_output.ends_with(
      "1 number put back in 1 record, 0 left: changed since\n"));
  const size_t data1 = kUserRecordSize + kDataPhoneOffset;
  EXPECT_EQ(b.after().substr(data1, kPhoneSlotSize),
            b.before.substr(data1, kPhoneSlotSize));
  EXPECT_NE(b.after().substr(kVoicePhoneOffset, kPhoneSlotSize),
            b.before.substr(kVoicePhoneOffset, kPhoneSlotSize));
}

}  // namespace
}  // namespace tolvek
