// The undo of a pass's journal, in one process on the in-memory host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "base/journal.h"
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

using testing::Hex;

// A line of the journal's own form: fields sealed, then a note.
std::string Line(const std::string& fields) {
  return SealedFields(fields) + " # crafted\n";
}

// The fields of a change line of record 0's voice slot, from before to after
// (16 bytes each).
std::string Change(const std::string& before, const std::string& after,
                   const std::string& record = "0") {
  return record + " voice " + Hex("Both") + " " + Hex(before) + " " +
         Hex(after);
}

// A slot's 16 bytes: the length, the characters, zeros after.
std::string Slot(const std::string& value) {
  std::string slot(16, '\0');
  slot[0] = static_cast<char>(value.size());
  slot.replace(1, value.size(), value);
  return slot;
}

std::string Summary(int put_back, int records, int already, int left,
                    bool dry_run = false) {
  return Grouped(put_back) + (put_back == 1 ? " number" : " numbers") +
         (dry_run ? " would be put back in " : " put back in ") +
         Grouped(records) + (records == 1 ? " record" : " records") +
         ", " + Grouped(already) + " already put back, " + Grouped(left) +
         " left\n";
}

// A finished pass's journal as a stopped pass, or an earlier version, left
// it: without the line that ends it.
std::string WithoutItsEnd(const std::string& journal) {
  EXPECT_TRUE(journal.ends_with(" # the pass went to its end\n")) << journal;
  return journal.substr(0, journal.rfind('\n', journal.size() - 2) + 1);
}

// J6: an undo made twice finds everything already put back the second time.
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
    // Every line but the first and the end names a change.
    const int changes =
        static_cast<int>(std::count(journal.begin(), journal.end(), '\n')) - 2;
    EXPECT_EQ(b.Undo(), 0) << testing::Unwrapped(b.host.standard_error);
    EXPECT_TRUE(b.after() == b.before);
    EXPECT_TRUE(b.host.standard_output.ends_with(" 0 already put back, 0 left\n"))
        << b.host.standard_output;
    // Idempotent: again, nothing to put back, and it says why.
    EXPECT_EQ(b.Undo(), 0);
    EXPECT_EQ(b.host.standard_output, Summary(0, 0, changes, 0));
    EXPECT_TRUE(b.after() == b.before);
    EXPECT_EQ(b.host.files[kJournal].bytes, journal);  // never written
  }
}

// J6: a record edited after the pass is left with its reason; every other
// change goes back, and users added since stay.
TEST(UndoTest, UndoLeavesWhatChangedSinceWithItsReasonAndPutsBackTheRest) {
  FakeBoard b({kBothChange, kBothChange, kBothChange});
  ASSERT_EQ(b.JournaledPass(), 0);
  std::string& bytes = b.host.files[kUsers].bytes;
  // Record 0 renamed, and its voice number set back by hand: another user's
  // number, even though it holds the old bytes.
  bytes.replace(kNameOffset + 1, 4, "Renm");
  bytes.replace(kVoicePhoneOffset, 16, b.before, kVoicePhoneOffset, 16);
  // Record 1's voice number by hand.
  bytes.replace(kUserRecordSize + kVoicePhoneOffset + 1, 3, "999");
  // Record 2's data number put back by hand: already as it was.
  const size_t data2 = 2 * kUserRecordSize + kDataPhoneOffset;
  bytes.replace(data2, 16, b.before, data2, 16);
  const std::string added(kUserRecordSize, '\x11');
  bytes += added;  // a user added since
  const std::string edited = bytes;

  EXPECT_EQ(b.Undo(true), 3);
  const std::string listing = b.host.standard_output;
  EXPECT_TRUE(b.after() == edited);  // the dry run wrote nothing
  EXPECT_EQ(listing,
            "#2  Both  voice  555-123-4567  -> 5551234567\n"
            "#1  Both  data   555-1234      -> 5551234\n"
            "#1  Both  voice  999-123-4567  left: the number changed since the "
            "pass\n"
            "#0  Both  data   555-1234      left: the record names another "
            "user now\n"
            "#0  Both  voice  5551234567    left: the record names another "
            "user now\n" +
                Summary(2, 2, 1, 3, true));
  EXPECT_EQ(b.Undo(), 3);
  std::string expected = listing;
  expected.replace(expected.find(" would be put back"), 18, " put back");
  EXPECT_EQ(b.host.standard_output, expected);  // the dry run said as much

  std::string expected_base = edited;
  expected_base.replace(kUserRecordSize + kDataPhoneOffset, 16, b.before,
                        kUserRecordSize + kDataPhoneOffset, 16);
  expected_base.replace(2 * kUserRecordSize + kVoicePhoneOffset, 16, b.before,
                        2 * kUserRecordSize + kVoicePhoneOffset, 16);
  EXPECT_TRUE(b.after() == expected_base);
}

// A write is torn only at a sector boundary of the file, so the undo takes
// a mix of the line's before and after for a write cut short only where
// the slot's place allows one: any other mix is a later edit, and stays.
// With records of 1016 bytes every phone slot starts 3 bytes past a
// multiple of 8, so a boundary parts a slot after its byte 5 or 13.
TEST(UndoTest, ARepairOnlyWhereATearCanBe) {
  const board::User user{"Both", "5551234567890", "5551234", 10};
  std::vector<board::User> users(300, user);
  // The record whose voice slot a sector boundary parts after byte at.
  auto parted_at = [](size_t at) {
    for (size_t r = 0; r < 300; ++r) {
      if ((r * kUserRecordSize + kVoicePhoneOffset + at) % 512 == 0) return r;
    }
    return size_t{0};
  };
  const size_t at13 = parted_at(13), at5 = parted_at(5);
  ASSERT_NE(at13, 0u);
  ASSERT_NE(at5, 0u);
  // The slot as the pass wrote it.  Each case's slot takes its bytes up to
  // split from it or from the slot as it was (its bytes past the number as
  // the board left them), the rest from the other: with new_first the
  // pass's after comes first.
  const std::string after = Slot("555-123-4567890");
  const struct {
    const char* why;
    size_t record;
    size_t split;
    bool new_first;
    bool last_byte_flipped;
    bool repaired;
  } cases[] = {
      {"cut after byte 13, new first", at13, 13, true, false, true},
      {"cut after byte 13, old first", at13, 13, false, false, true},
      {"cut after byte 5, new first", at5, 5, true, false, true},
      {"a mix after byte 12, where no boundary is", at13, 12, true, false,
       false},
      {"a mix after byte 6, where no boundary is", at5, 6, false, false,
       false},
      {"a tear but for the slot's last byte", at13, 13, true, true, false},
      // Record 0's voice slot (bytes 403 to 418) straddles no boundary: a
      // board that shortens the number in place leaves such a mix.
      {"record 0 shortened in place by the board", 0, 1, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeBoard b(users);
    ASSERT_EQ(b.JournaledPass(), 0);
    const size_t offset = c.record * kUserRecordSize + kVoicePhoneOffset;
    ASSERT_EQ(b.after().substr(offset, 16), after);
    const std::string before = b.before.substr(offset, 16);
    const std::string& head = c.new_first ? after : before;
    const std::string& tail = c.new_first ? before : after;
    std::string slot = head.substr(0, c.split) + tail.substr(c.split);
    if (c.last_byte_flipped) slot[15] = static_cast<char>(slot[15] ^ 1);
    ASSERT_NE(slot, before);
    ASSERT_NE(slot, after);
    b.host.files[kUsers].bytes.replace(offset, 16, slot);
    EXPECT_EQ(b.Undo(), c.repaired ? 0 : 3);
    const std::string listing = testing::Unwrapped(b.host.standard_output);
    const std::string line = listing.substr(
        listing.find("#" + std::to_string(c.record) + " "));
    EXPECT_NE(line.find(c.repaired ? "(its write was cut short; repaired)"
                                   : "left: the number changed since the "
                                     "pass"),
              std::string::npos)
        << line.substr(0, line.find('\n'));
    // Every other change went back; a later edit stays as it was made.
    std::string expected = b.before;
    if (!c.repaired) expected.replace(offset, 16, slot);
    EXPECT_TRUE(b.after() == expected);
  }
}

// A left line's number is shown as the listing shows a slot, however
// long its length byte claims it is: the columns hold.
TEST(UndoTest, ALeftLineKeepsTheColumns) {
  FakeBoard b({kBothChange, kBothChange});
  ASSERT_EQ(b.JournaledPass(), 0);
  b.host.files[kUsers].bytes[kVoicePhoneOffset] = '\xC8';  // 200 characters
  EXPECT_EQ(b.Undo(), 3);
  const std::string& out = b.host.standard_output;
  // Its 15 characters shown, three of them the slot's stale bytes: the
  // number column is 15 wide for every line.
  EXPECT_NE(out.find("#1  Both  voice  555-123-4567     -> 5551234567\n"),
            std::string::npos)
      << out;
  const size_t left = out.find("#0  Both  voice  555-123-4567");
  ASSERT_NE(left, std::string::npos) << out;
  const size_t end = out.find('\n', left);
  EXPECT_TRUE(out.substr(left, end - left)
                  .ends_with("  left: the number changed since the pass"));
  EXPECT_EQ(out.find("left:", left) - left,
            std::string("#0  Both  voice  555-123-4567").size() +
                out.substr(left + 29, out.find(' ', left + 29) - left - 29)
                    .size() +
                2);
}

// J4, J8: a journal that is not one, is damaged, holds a change the pass
// could not have made, or is another base's, puts nothing back.
TEST(UndoTest, UndoRefusesAJournalItCannotTrust) {
  FakeBoard made({kBothChange, kBothChange});
  ASSERT_EQ(made.JournaledPass(), 0);
  const std::string journal = made.host.files[kJournal].bytes;
  const size_t second = journal.find('\n') + 1;
  const std::string header = journal.substr(0, second);
  std::string flipped = journal;
  flipped[second + 12] = flipped[second + 12] == 'a' ? 'b' : 'a';
  const std::string plain = Slot("5551234567"), dashed = Slot("555-123-4567");
  // The user's number now: the after-bytes the crafted lines name.
  const std::string now(made.after(), kVoicePhoneOffset, 16);
  const std::string hostile = "\xFF\x1B\x07" + std::string(13, 'A');
  const struct {
    const char* what;
    std::string text;
    std::string why;
  } cases[] = {
      {"empty", "", "is not a tolvek journal"},
      {"another file", "root:x:0:0:root:/root:/bin/bash\n",
       "is not a tolvek journal"},
      {"no first line", journal.substr(second), "is not a tolvek journal"},
      // Its fields are counted before they are read.
      {"a first line that names no version", Line("tolvek-journal"),
       "line 1 is damaged: it names no version"},
      {"an unknown version", Line("tolvek-journal 4 00 11"),
       "is a tolvek journal of version 4, which this tolvek does not read"},
      {"a first line with a field too many",
       Line("tolvek-journal 1 " + Hex("C:\\BBS\\USERS.BBS") + " " +
            Hex("/BBS/USERS.BBS") + " 5"),
       "line 1 is damaged: it does not have the fields of its version"},
      {"no check sum", header + "hello\n", "line 2 is damaged: no check sum"},
      {"a damaged line", flipped,
       "line 2 is damaged: its check sum is wrong"},
      {"a length byte of 255", header + Line(Change(hostile, now)),
       "line 2 is damaged: its number is longer than the 15 characters a "
       "slot holds"},
      {"after-bytes that are not the rule's",
       header + Line(Change(plain, Slot("555-1234567"))),
       "line 2 is damaged: its change is not the one the dash rule makes of "
       "its number"},
      {"a change the rule does not make at all",
       header + Line(Change(dashed, dashed)),
       "line 2 is damaged: its change is not the one the dash rule makes of "
       "its number"},
      {"record 32,768", header + Line(Change(plain, dashed, "32768")),
       "line 2 is damaged: its record number is past the pass's 32,768 "
       "records"},
      // A plan writes nothing past the new length, and never a control
      // byte the number did not hold.
      {"a planned change past its after's length",
       header + Line(Change(plain, Slot("555-1")) + " plan"),
       "line 2 is damaged: its change is not one a plan could make of its "
       "number"},
      {"a planned control byte the number did not hold",
       header + Line(Change(plain, "\x03\x1b[J" + plain.substr(4)) + " plan"),
       "line 2 is damaged: its change is not one a plan could make of its "
       "number"},
      // A digits line: its after is what the number's digits call for.
      {"a digits line whose after is the rule's, not its digits'",
       header + Line(Change(Slot("555 123 4567"), Slot("555- 12-3 4567")) +
                     " digits"),
       "line 2 is damaged: its change is not the one its digits call for"},
      {"a digits line for a shape the digits leave",
       header + Line(Change(Slot("12"), Slot("12-")) + " digits"),
       "line 2 is damaged: its change is not the one its digits call for"},
      {"an after-field of the wrong length",
       header + Line(Change(plain, dashed + "x")),
       "line 2 is damaged: its bytes are not hexadecimal of the right length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBoard b({kBothChange, kBothChange});
    ASSERT_EQ(b.JournaledPass(), 0);
    const std::string after = b.after();
    b.host.files[kJournal].bytes = c.text;
    b.host.opens.clear();
    EXPECT_EQ(b.Undo(), 1);
    EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
              "tolvek: /J " + c.why + "; nothing was put back\n");
    EXPECT_TRUE(b.after() == after);
    // Refused before the board is looked up.
    EXPECT_EQ(b.host.opens, std::vector<std::string>{kJournal});
  }
}

// J8: the journal names the file the pass had open; another base, however
// spelt, is refused unless the sysop says it was moved.
TEST(UndoTest, TheJournalIsTheBasesOwnUnlessTheBaseWasMoved) {
  FakeBoard other({kBothChange}, "", "C:\\OTHER\\");
  other.host.files["/OTHER/USERS.BBS"] = other.host.files[kUsers];
  ASSERT_EQ(other.JournaledPass(), 0);
  const std::string journal = other.host.files[kJournal].bytes;

  FakeBoard b({kBothChange});
  ASSERT_EQ(b.JournaledPass(), 0);
  const std::string after = b.after();
  b.host.files[kJournal].bytes = journal;
  EXPECT_EQ(b.Undo(), 1);
  EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
            "tolvek: /J is the journal of /OTHER/USERS.BBS, not of "
            "/BBS/USERS.BBS (C:\\BBS\\USERS.BBS); if that base was moved or "
            "restored from a copy, undo with --moved-base; nothing was put "
            "back\n");
  EXPECT_TRUE(b.after() == after);
  // Said to be moved, it is undone where the records still hold it.
  b.host.standard_output.clear();
  b.host.standard_error.clear();
  EXPECT_EQ(b.Main({"--undo=/J", "--moved-base"}), 0)
      << testing::Unwrapped(b.host.standard_error);
  EXPECT_TRUE(b.after() == b.before);

  // The same file after a copy put in its place is another file.
  FakeBoard copied({kBothChange});
  ASSERT_EQ(copied.JournaledPass(), 0);
  testing::FakeFileData copy;
  copy.bytes = copied.after();
  copied.host.files[kUsers] = copy;
  EXPECT_EQ(copied.Undo(), 1);
  EXPECT_NE(testing::Unwrapped(copied.host.standard_error).find("--moved-base"),
            std::string::npos);
}

// Version 1 journals, written by earlier passes, are still undone: their
// base is matched by its spelling, their lines under today's rules.
// A base replaced at its own path since the pass (copied and renamed
// over): the undo says that the file there is no longer the one the pass
// wrote, not "the journal of X, not of X".
TEST(UndoTest, ABaseReplacedAtItsPathIsSaidSo) {
  FakeBoard b({kBothChange});
  ASSERT_EQ(b.JournaledPass(), 0);
  b.host.files[kUsers].inode += 1000;
  EXPECT_EQ(b.Undo(), 1);
  EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
            "tolvek: /J is the journal of the file that was at "
            "/BBS/USERS.BBS (C:\\BBS\\USERS.BBS), which is no longer the one "
            "the pass wrote: it was replaced since; if it is a copy of it, "
            "undo with --moved-base; nothing was put back\n");
  EXPECT_EQ(b.Main({"--undo=/J", "--moved-base"}), 0);
  EXPECT_TRUE(b.after() == b.before);
}

TEST(UndoTest, AVersionOneJournalIsStillUndone) {
  FakeBoard b({kBothChange, kDashed});
  ASSERT_EQ(b.JournaledPass(), 0);
  std::string journal = b.host.files[kJournal].bytes;
  const std::string v1 = Line("tolvek-journal 1 " + Hex("C:\\BBS\\USERS.BBS") +
                              " " + Hex("/BBS/USERS.BBS"));
  journal.replace(0, journal.find('\n') + 1, v1);
  b.host.files[kJournal].bytes = WithoutItsEnd(journal);
  EXPECT_EQ(b.Undo(), 0) << testing::Unwrapped(b.host.standard_error);
  EXPECT_TRUE(b.after() == b.before);

  FakeBoard elsewhere({kBothChange});
  ASSERT_EQ(elsewhere.JournaledPass(), 0);
  std::string moved = elsewhere.host.files[kJournal].bytes;
  moved.replace(0, moved.find('\n') + 1,
                Line("tolvek-journal 1 " + Hex("C:\\OTHER\\USERS.BBS") + " " +
                     Hex("/OTHER/USERS.BBS")));
  elsewhere.host.files[kJournal].bytes = WithoutItsEnd(moved);
  EXPECT_EQ(elsewhere.Undo(), 1);
  EXPECT_EQ(testing::Unwrapped(elsewhere.host.standard_error),
            "tolvek: /J is the journal of C:\\OTHER\\USERS.BBS "
            "(/OTHER/USERS.BBS), not of C:\\BBS\\USERS.BBS (/BBS/USERS.BBS); "
            "if that base was moved or restored from a copy, undo with "
            "--moved-base; nothing was put back\n");
  // Told that the base was moved, the undo takes a version-1 journal too.
  EXPECT_EQ(elsewhere.Main({std::string("--undo=") + kJournal, "--moved-base"}),
            0)
      << testing::Unwrapped(elsewhere.host.standard_error);
  EXPECT_TRUE(elsewhere.after() == elsewhere.before);
}

// J3: a copy with lines removed undoes the rest.  J5: a last line without
// its line feed is taken when it is sealed, passed over when it was cut.
TEST(UndoTest, LinesStandAlone) {
  const size_t voice0 = kVoicePhoneOffset,
               data1 = kUserRecordSize + kDataPhoneOffset;
  // What is kept of the journal: its first line, its last change, and all,
  // part or none of its first change after that.
  const struct {
    const char* what;
    int first_change_kept;  // bytes; -1 all but its line feed, 0 none
    std::vector<size_t> put_back;
  } cases[] = {
      {"the last change alone", 0, {data1}},
      {"a line cut short after it", 20, {data1}},
      {"its note cut short", 140, {data1, voice0}},
      {"no final line feed", -1, {data1, voice0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBoard b({kBothChange, kBothChange});
    ASSERT_EQ(b.JournaledPass(), 0);
    const std::string journal = WithoutItsEnd(b.host.files[kJournal].bytes);
    const size_t second = journal.find('\n') + 1;
    const size_t last = journal.rfind('\n', journal.size() - 2) + 1;
    const std::string first_change =
        journal.substr(second, journal.find('\n', second) + 1 - second);
    b.host.files[kJournal].bytes =
        journal.substr(0, second) + journal.substr(last) +
        first_change.substr(0, c.first_change_kept < 0
                                   ? first_change.size() - 1
                                   : static_cast<size_t>(c.first_change_kept));
    const std::string after = b.after();
    EXPECT_EQ(b.Undo(), 0) << testing::Unwrapped(b.host.standard_error);
    std::string expected = after;
    for (size_t slot : c.put_back) expected.replace(slot, 16, b.before, slot, 16);
    EXPECT_TRUE(b.after() == expected);
    const int n = static_cast<int>(c.put_back.size());
    EXPECT_EQ(b.host.standard_output.substr(b.host.standard_output.rfind('\n', b.host.standard_output.size() - 2) + 1),
              Summary(n, n, 0, 0));
  }
}

// The journal is read in bounded memory: a file larger than a journal can
// be is refused before it is read, and so is one change too many.
TEST(UndoTest, AJournalPastWhatAPassCanWriteIsRefusedAtOnce) {
  FakeBoard b({kBothChange});
  ASSERT_EQ(b.JournaledPass(), 0);
  const std::string journal = b.host.files[kJournal].bytes;
  const std::string after = b.after();

  b.host.files[kJournal].apparent_size = int64_t{64} << 30;  // sparse, 64 GiB
  EXPECT_EQ(b.Undo(), 1);
  EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
            "tolvek: /J is larger than a journal can be (68719476736 bytes, "
            "at most 134316033); nothing was put back\n");
  // The pass's reads alone: its record's, the end's and each number's
  // again before its write-back.
  EXPECT_EQ(b.Calls(FileOp::kReadAt), 4);
  EXPECT_EQ((b.host.calls[{kJournal, FileOp::kRead}]), 0);

  const size_t second = journal.find('\n') + 1;
  const std::string line = journal.substr(second, journal.find('\n', second) + 1 - second);
  std::string many = journal.substr(0, second);
  for (int i = 0; i <= kMaxJournalChanges; ++i) many += line;
  b.host.files[kJournal] = testing::FakeFileData();
  b.host.files[kJournal].bytes = many;
  EXPECT_EQ(b.Undo(), 1);
  EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
            "tolvek: /J line 65538 is damaged: it is one change more than a "
            "pass can make; nothing was put back\n");

  b.host.files[kJournal].bytes =
      journal.substr(0, second) + std::string(3000, '0') + "\n";
  EXPECT_EQ(b.Undo(), 1);
  EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
            "tolvek: /J line 2 is damaged: it is longer than a line of a "
            "journal can be; nothing was put back\n");
  EXPECT_TRUE(b.after() == after);

  // A journal of exactly the largest size, every line at its longest (its
  // note padded), that grows while it is read: refused, not taken without
  // what it grew by.
  auto padded = [](std::string text, size_t length) {
    text.pop_back();  // its line feed
    text.append(length - text.size(), '.');
    return text + "\n";
  };
  std::string largest = padded(journal.substr(0, second), 32768);
  const std::string longest = padded(line, 2048);
  for (int i = 0; i < kMaxJournalChanges; ++i) largest += longest;
  ASSERT_EQ(largest.size(), 134316033u);
  b.host.files[kJournal] = testing::FakeFileData();
  b.host.files[kJournal].bytes = largest;
  bool grown = false;
  b.host.on_call = [&](FileOp op, const std::string& path) {
    if (op == FileOp::kRead && path == kJournal && !grown) {
      grown = true;
      b.host.files[kJournal].bytes += "x";
    }
  };
  EXPECT_EQ(b.Undo(), 1);
  EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
            "tolvek: /J is larger than a journal can be (134316034 bytes, at "
            "most 134316033); nothing was put back\n");
  EXPECT_TRUE(b.after() == after);
}

// J7: an undo never runs beside the pass that writes its journal, nor
// beside another undo of it.
TEST(UndoTest, AJournalStillBeingWrittenIsNotUndone) {
  FakeBoard b({kBothChange, kBothChange});
  b.host.terminal.reset();
  int undone = -1;
  std::string said;
  b.host.on_sleep = [&](unsigned ms) {
    if (ms != 1500 || undone != -1) return;
    RunSettings settings;
    settings.undo = kJournal;
    undone = RunUndo(settings);
    said = testing::Unwrapped(b.host.standard_error);
  };
  ASSERT_EQ(b.Main({std::string("--journal=") + kJournal}), 0);
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(said,
            "tolvek: the journal /J is still being written (its pass, or "
            "another undo of it, is running); nothing was put back\n");
  // The pass made every change, and the undo, run after it, takes them all.
  EXPECT_EQ(b.host.standard_output, "");
  EXPECT_EQ(b.Undo(), 0) << testing::Unwrapped(b.host.standard_error);
  EXPECT_TRUE(b.after() == b.before);

  FakeBoard twice({kBothChange});
  ASSERT_EQ(twice.JournaledPass(), 0);
  int inner = -1;
  twice.host.on_call = [&](FileOp op, const std::string& path) {
    if (path == kUsers && op == FileOp::kReadAt && inner == -1) {
      RunSettings settings;
      settings.undo = kJournal;
      inner = RunUndo(settings);
    }
  };
  EXPECT_EQ(twice.Undo(), 0);
  EXPECT_EQ(inner, 1);
  EXPECT_TRUE(twice.after() == twice.before);
}

}  // namespace
}  // namespace tolvek
