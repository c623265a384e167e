// A pass, and its dry run, applying a plan: the dry run's CSV, reviewed
// and edited, in one process on the in-memory host.

#include "decide/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "testing/board.h"
#include "testing/fake_board.h"
#include "testing/golden.h"

namespace tolvek {
namespace {

using testing::FakeBoard;
using testing::kBothChange;
using testing::kConfig;
using testing::kDashed;
using testing::kJournal;
using testing::kUsers;

constexpr char kPlan[] = "/PLAN.CSV";
constexpr char kHeader[] = "record,name,kind,before,after,verdict\n";

// The dry run's CSV of b's board, as the sysop saves it.
std::string PlanOf(FakeBoard& b) {
  b.host.standard_output.clear();
  EXPECT_EQ(b.Main({"-n", "--csv"}), 0);
  std::string plan = b.host.standard_output;
  b.host.standard_output.clear();
  return plan;
}

// The pass with the plan, without its pauses or a terminal.
int PlannedPass(FakeBoard& b, const std::string& plan,
                std::vector<std::string> more = {}) {
  b.host.files[kPlan].bytes = plan;
  b.host.terminal.reset();
  std::vector<std::string> args = {"--no-pause", std::string("--plan=") + kPlan};
  args.insert(args.end(), more.begin(), more.end());
  return b.Main(args);
}

// The rows of a listing's CSV that change a number.
std::vector<std::string> ChangeRows(const std::string& csv) {
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t end; (end = csv.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string row = csv.substr(start, end - start);
    if (row.ends_with(",reformatted")) rows.push_back(row);
  }
  return rows;
}

// An unedited plan on the unchanged base is the pass, byte for byte, and
// the planned dry run lists the dry run's changes.
TEST(PlannedPassTest, AnUneditedPlanIsThePass) {
  for (int count : {12, 3000}) {
    SCOPED_TRACE(count);
    std::mt19937 rng(static_cast<uint32_t>(count) + 1);
    const std::vector<board::User> users =
        count == 12 ? board::DemoUsers() : board::RandomUsers(count, rng);
    FakeBoard pass(users);
    pass.host.terminal.reset();
    ASSERT_EQ(pass.Run(false), 0);

    FakeBoard b(users);
    const std::string plan = PlanOf(b);
    b.host.files[kPlan].bytes = plan;
    ASSERT_EQ(b.Main({"-n", "--csv", std::string("--plan=") + kPlan}), 0)
        << testing::BesidesPassWords(b.host.standard_error);
    EXPECT_EQ(ChangeRows(b.host.standard_output), ChangeRows(plan));
    b.host.standard_output.clear();
    ASSERT_EQ(PlannedPass(b, plan), 0)
        << testing::BesidesPassWords(b.host.standard_error);
    EXPECT_TRUE(b.after() == pass.after());
    EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error), "");
  }
}

// Edited plans on one small board: each edit does exactly what it says.
TEST(PlannedPassTest, EachEditOfAPlanIsMadeExactly) {
  const std::vector<board::User> users = {
      {"Ann", "5551234567", "5551234", 1},
      {"Bob", "(555)123-4567", "555-1234", 2},
      {"Cy", "+4716123456789", "", 3},
  };
  const std::string ann_voice = "0,Ann,voice,5551234567,555-123-4567,reformatted\n";
  const std::string ann_data = "0,Ann,data,5551234,555-1234,reformatted\n";
  const std::string bob_voice =
      "1,Bob,voice,(555)123-4567,(55-5)1-23-4567,reformatted\n";
  // The slot as the pass would leave it with value: length, characters,
  // then what was there.
  auto slot_with = [](const std::string& base, size_t at,
                      const std::string& value) {
    std::string slot = base.substr(at, 16);
    slot[0] = static_cast<char>(value.size());
    slot.replace(1, value.size(), value);
    return slot;
  };
  const size_t ann_v = kVoicePhoneOffset, ann_d = kDataPhoneOffset,
               bob_v = kUserRecordSize + kVoicePhoneOffset,
               cy_v = 2 * kUserRecordSize + kVoicePhoneOffset;
  const struct {
    const char* what;
    std::string plan;
    int status;
    std::vector<std::pair<size_t, std::string>> slots;  // value each holds
    std::string error;
  } cases[] = {
      {"a row deleted", kHeader + ann_voice + bob_voice, 0,
       {{ann_v, "555-123-4567"}, {ann_d, "5551234"}, {bob_v, "(55-5)1-23-4567"}},
       ""},
      {"an after typed", kHeader + ann_voice + ann_data +
                              "1,Bob,voice,(555)123-4567,555-123-4567,\n",
       0,
       {{ann_v, "555-123-4567"}, {ann_d, "555-1234"}, {bob_v, "555-123-4567"}},
       ""},
      {"a row added for a number the rule leaves",
       kHeader + std::string("2,Cy,voice,\"'+4716123456789\",+47 161 23456,\n"), 0,
       {{ann_v, "5551234567"}, {cy_v, "+47 161 23456"}}, ""},
      {"a before changed since",
       kHeader + std::string("0,Ann,voice,5559999999,555-999-9999,\n") + ann_data, 3,
       {{ann_v, "5551234567"}, {ann_d, "555-1234"}},
       "tolvek: /PLAN.CSV line 2, record 0 voice: the slot holds "
       "\"5551234567\", not the plan's before \"5559999999\"; it was left as "
       "it is\n"},
      {"a row past the last record",
       kHeader + ann_voice + "7,Zed,data,5551234,555-1234,\n", 3,
       {{ann_v, "555-123-4567"}},
       "tolvek: /PLAN.CSV line 3, record 7 data: the pass did not reach this "
       "record; nothing was changed there\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBoard b(users);
    EXPECT_EQ(PlannedPass(b, c.plan), c.status);
    EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error), c.error);
    std::string expected = b.before;
    for (const auto& [at, value] : c.slots) {
      expected.replace(at, 16, slot_with(b.before, at, value));
    }
    EXPECT_TRUE(b.after() == expected);
  }
}

// A plan is checked whole before anything is opened for writing or
// drawn: any error names its line, status 2, nothing touched.
TEST(PlannedPassTest, AWrongPlanTouchesNothing) {
  const std::string row = "0,Both,voice,5551234567,555-123-4567,reformatted\n";
  const struct {
    std::string plan;
    std::string error;
  } cases[] = {
      {"", "is empty"},
      {"\xEF\xBB\xBF\r\n", "is empty"},
      {"record,name,kind,before,verdict\n" + row,
       "line 1: the header has no column \"after\" (a plan's columns are "
       "record,name,kind,before,after,verdict,way)"},
      {kHeader + std::string("0,Both,voice,5551234567,555-123-4567\n"),
       "line 2: 5 fields, not the 6 of a row"},
      {kHeader + std::string("0,\"Both,voice,5551234567,555-123-4567,x\n"),
       "line 2: a quoted field is not closed"},
      {kHeader + std::string("32768,Both,voice,1,1-,x\n"),
       "line 2: the record \"32768\" is not a number from 0 to 32767"},
      {kHeader + std::string("-1,Both,voice,1,1-,x\n"),
       "line 2: the record \"-1\" is not a number from 0 to 32767"},
      {kHeader + std::string("0,Both,fax,1,1-,x\n"),
       "line 2: the kind \"fax\" is neither voice nor data"},
      {kHeader + row + "\n" + row,
       "line 4: record 0 voice is planned twice (line 2 too)"},
      {kHeader + std::string("0,Both,voice,1,5551234567-123456,x\n"),
       "line 2: the after \"5551234567-123456\" is longer than the 15 "
       "characters a slot holds"},
      {kHeader + std::string("0,Both,voice,1,555\xE2\x82\xAC" "1234,x\n"),
       "line 2: the after \"555\xE2\x82\xAC" "1234\" holds \"\xE2\x82\xAC\" (U+20AC) "
       "at 4, which the screen's glyphs do not have"},
      {kHeader + std::string("0,Both,voice,1,555\t1234,x\n"),
       "line 2: the after \"555?1234\" holds \"?\" (U+0009) at 4, which the "
       "screen's glyphs do not have"},
      // A control glyph the number does not hold would reach the slot as a
      // raw control byte: ESC [ 2 J.
      {kHeader + std::string("0,Both,voice,5551234567,\xE2\x86\x90[2J,x\n"),
       "line 2: the after \"\xE2\x86\x90[2J\" holds a character that is "
       "neither printable ASCII nor one of its before"},
      // A before no slot can hold: its journal line would be refused by the
      // undo, and the change could not be taken back.
      {kHeader + std::string("0,Both,voice,5551234567890123,1-,x\n"),
       "line 2: the before \"5551234567890123\" is longer than the 15 "
       "characters a slot holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    for (bool dry_run : {false, true}) {
      FakeBoard b({kBothChange});
      b.host.files[kPlan].bytes = c.plan;
      std::vector<std::string> args = {std::string("--plan=") + kPlan};
      if (dry_run) args.push_back("-n");
      EXPECT_EQ(b.Main(args), 2);
      EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error),
                "tolvek: /PLAN.CSV " + c.error + "\n");
      EXPECT_EQ(b.host.opens, std::vector<std::string>{kPlan});
      EXPECT_EQ(b.host.terminal_opens, 0);
      EXPECT_TRUE(b.after() == b.before);
    }
  }
  FakeBoard missing({kBothChange});
  EXPECT_EQ(missing.Main({"--plan=/NONE"}), 2);
  EXPECT_EQ(testing::Unwrapped(missing.host.standard_error),
            "tolvek: cannot read the plan /NONE: No such file or directory\n");
}

// A plan does not depend on the locale: the CSV is UTF-8 under LANG=C too,
// so a plan made there applies under LANG=C and under UTF-8 alike.
TEST(PlannedPassTest, APlanMadeUnderLangCAppliesInEveryLocale) {
  const std::vector<board::User> users = {
      {"Ann", "555\xF0" "1234567", "5551234", 1},  // \xF0 shows as "≡"
      {"B\x82" "b", "5551234567", "", 2},           // "Béb"
  };
  for (bool utf8_after : {false, true}) {
    SCOPED_TRACE(utf8_after ? "applied under UTF-8" : "applied under LANG=C");
    FakeBoard rule(users);
    rule.host.terminal.reset();
    ASSERT_EQ(rule.Run(false), 0);
    FakeBoard b(users);
    b.host.utf8_locale = false;
    const std::string plan = PlanOf(b);
    ASSERT_NE(plan.find("555\xE2\x89\xA1" "1234567"), std::string::npos)
        << plan;
    b.host.utf8_locale = utf8_after;
    EXPECT_EQ(PlannedPass(b, plan), 0)
        << testing::BesidesPassWords(b.host.standard_error);
    EXPECT_TRUE(b.after() == rule.after());
  }
}

// A planned pass is journaled, its lines marked, and undone byte for byte;
// a planned line whose after a plan could not write is refused.
TEST(PlannedPassTest, APlannedPassIsJournaledAndUndone) {
  FakeBoard b({kBothChange, {"Bob", "(555)123-4567", "1", 2}, kDashed});
  // A number of all 15 characters a slot holds, which leaves no byte past
  // it for the undo's check of what the plan did not write.
  const std::string plan =
      kHeader + std::string("0,Both,voice,5551234567,555 123 4567,\n"
                            "1,Bob,voice,(555)123-4567,555-123-4567,\n"
                            "1,Bob,data,1,+1 555 123 4567,\n");
  // (A phone number's own grouping is not a spreadsheet's number.)
  ASSERT_EQ(PlannedPass(b, plan, {std::string("--journal=") + kJournal}), 0)
      << testing::BesidesPassWords(b.host.standard_error);
  const std::string journal = b.host.files[kJournal].bytes;
  EXPECT_NE(journal.find(" plan "), std::string::npos) << journal;
  ASSERT_NE(b.after(), b.before);
  EXPECT_EQ(b.Undo(), 0) << testing::BesidesPassWords(b.host.standard_error);
  EXPECT_TRUE(b.after() == b.before);
}

// A row applies only to its user and its number: record, name, kind and
// before must all be what the record holds, else the row is left, with
// the plan's line, the record and why.
TEST(PlannedPassTest, ARowAppliesOnlyToItsUserAndItsNumber) {
  const std::vector<board::User> users = {
      {"Sysop", "5551234567", "0123456789", 1},
      {"Mallory", "5559876543", "", 2},
  };
  const struct {
    const char* what;
    std::string plan;
    std::string error;
  } cases[] = {
      {"a row naming another user",
       kHeader + std::string("0,Ada Lovelace,voice,5551234567,555-999-9999,\n"
                             "1,Mallory,voice,5559876543,,\n"),
       "tolvek: /PLAN.CSV line 2, record 0 voice: record 0 is \"Sysop\" now, "
       "the plan's row names \"Ada Lovelace\"; it was left as it is\n"},
      {"a before with a character that no byte shows as",
       kHeader + std::string("0,Sysop,voice,5551234567\xE2\x9C\x93,1-,\n"),
       "tolvek: /PLAN.CSV line 2, record 0 voice: the slot holds "
       "\"5551234567\", not the plan's before \"5551234567\xE2\x9C\x93\"; it "
       "was left as it is\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBoard b(users);
    EXPECT_EQ(PlannedPass(b, c.plan), 3);
    EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error), c.error);
    EXPECT_TRUE(b.after() == b.before);
    EXPECT_TRUE(b.host.writes.empty());
  }
}

// What a spreadsheet made of a before or an after, and another board's
// plan, are found on the base before anything is opened for writing: the
// whole plan is refused (status 2, every damaged field named) or said to
// be another board's in one line (status 1); nothing is written.
TEST(PlannedPassTest, ASpreadsheetsDamageOrAnotherBoardsPlanTouchesNothing) {
  const std::vector<board::User> users = {
      {"Sysop", "5551234567", "0123456789", 1},
      {"Mallory", "0", "12-", 2},
  };
  // A plan made for another board whose users have the same numbers.
  FakeBoard other({{"Ann", "5551234567", "0123456789", 1},
                   {"Bob", "5559876543", "", 2}});
  const struct {
    const char* what;
    std::string plan;
    int status;
    std::string error;
  } cases[] = {
      {"a plan for another board", PlanOf(other), 1,
       "tolvek: /PLAN.CSV names none of this base's users in their records: "
       "it is another board's plan; nothing was changed\n"},
      {"a before whose leading zero a spreadsheet lost",
       kHeader + std::string("0,Sysop,data,123456789,012-345-6789,\n"), 2,
       "tolvek: /PLAN.CSV holds 1 number that a spreadsheet made (it read the "
       "columns as numbers or dates);\n"
       "  nothing was changed: import before and after as text, and save "
       "again,\n  or edit the plan as a workbook (tolvek --dry-run "
       "--xlsx=FILE), which keeps them text\n"
       "  line 2, record 0 data: the before \"123456789\", made of "
       "\"0123456789\"\n"},
      {"befores and afters made, each named, in the plan's order",
       kHeader + std::string("1,Mallory,data,-12,-12,\n"
                             "0,Sysop,voice,5551234567,555-123-4567,\n"
                             "1,Mallory,voice,0,0,\n"
                             "0,Sysop,data,123456789,012-345-6789,\n"),
       2,
       "tolvek: /PLAN.CSV holds 4 numbers that a spreadsheet made (it read the "
       "columns as numbers or dates);\n"
       "  nothing was changed: import before and after as text, and save "
       "again,\n  or edit the plan as a workbook (tolvek --dry-run "
       "--xlsx=FILE), which keeps them text\n"
       "  line 2, record 1 data: the before \"-12\", made of \"12-\"\n"
       "  line 2, record 1 data: the after \"-12\", made of \"12-\"\n"
       "  line 4, record 1 voice: the after \"0\", made of \"0-\"\n"
       "  line 5, record 0 data: the before \"123456789\", made of "
       "\"0123456789\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool dry_run : {false, true}) {
      FakeBoard b(users);
      b.host.files[kPlan].bytes = c.plan;
      std::vector<std::string> args = {std::string("--plan=") + kPlan,
                                       std::string("--journal=") + kJournal};
      if (dry_run) args = {"-n", std::string("--plan=") + kPlan};
      EXPECT_EQ(b.Main(args), c.status);
      EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
                testing::Unwrapped(c.error));
      EXPECT_EQ(b.host.terminal_opens, 0);
      EXPECT_TRUE(b.host.writes.empty());
      EXPECT_TRUE(b.after() == b.before);
      EXPECT_FALSE(b.host.files.contains(kJournal));
    }
  }
}

// The same plan applied twice: the second time every number is already as
// the plan has it, which is no failure; nothing is written, journaled or
// paused for, and its line is green.
TEST(PlannedPassTest, TheSamePlanTwiceFindsEveryNumberAsPlanned) {
  FakeBoard b(board::DemoUsers());
  const std::string plan = PlanOf(b);
  ASSERT_EQ(PlannedPass(b, plan), 0)
      << testing::BesidesPassWords(b.host.standard_error);
  const std::string once = b.after();
  auto base_writes = [&b] {
    return std::count_if(
        b.host.writes.begin(), b.host.writes.end(),
        [](const testing::WriteRecord& w) { return w.path == kUsers; });
  };
  const auto writes = base_writes();
  b.host.pauses.clear();
  b.host.standard_error.clear();
  b.host.files[kPlan].bytes = plan;
  EXPECT_EQ(b.Main({std::string("--plan=") + kPlan,
                    std::string("--journal=") + kJournal}),
            0);
  EXPECT_TRUE(b.after() == once);
  EXPECT_EQ(base_writes(), writes);
  EXPECT_EQ(std::count(b.host.pauses.begin(), b.host.pauses.end(), 1500u), 0);
  EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error),
            "tolvek: the journal /J holds no change and was removed\n");
  // The last record's data number: 555-222-1111 as planned.
  EXPECT_EQ(testing::ConsoleRowText(11),
            "[Data number is already as the plan has it]");
  // Its dry run says so in its summary.
  b.host.standard_output.clear();
  EXPECT_EQ(b.Main({"-n", std::string("--plan=") + kPlan}), 0);
  EXPECT_NE(b.host.standard_output.find("0 left out, 14 already as planned."),
            std::string::npos)
      << b.host.standard_output;
}

// Numbers that hold 0x00 or 0xFF, shown as blanks: an unedited plan on the
// unchanged base is still the pass, byte for byte.
TEST(PlannedPassTest, BlanksOfZeroAndFFAreThePassesOwn) {
  const std::vector<board::User> users = {
      {"Ann", std::string("555\0" "1234", 8), std::string("555\xFF" "1234567"),
       1},
  };
  FakeBoard rule(users);
  rule.host.terminal.reset();
  ASSERT_EQ(rule.Run(false), 0);
  ASSERT_NE(rule.after(), rule.before);
  FakeBoard b(users);
  EXPECT_EQ(PlannedPass(b, PlanOf(b)), 0)
      << testing::BesidesPassWords(b.host.standard_error);
  EXPECT_TRUE(b.after() == rule.after());
}

// The planned pass shows what it does: the rule's verdict where the plan
// has no row, "not in the plan" only for a number the rule would change.
TEST(PlannedPassTest, ThePlannedPassShowsWhatItLeavesAndWhy) {
  const std::vector<board::User> users = {
      {"Ann", "555-123-4567", "+4716123456789", 1},  // needs nothing; no fit
      {"Bob", "5551234567", "", 2},                  // its row deleted
  };
  FakeBoard b(users);
  std::string plan = PlanOf(b);
  plan.erase(plan.find("1,Bob"));
  b.host.files[kPlan].bytes = plan;
  ASSERT_EQ(b.Main({std::string("--plan=") + kPlan}), 0)
      << testing::BesidesPassWords(b.host.standard_error);
  EXPECT_TRUE(b.after() == b.before);
  // The last record's screen, and its dry run's listing.
  EXPECT_EQ(testing::ConsoleRowText(10),
            "[Voice number left as it is: not in the plan]");
  b.host.standard_output.clear();
  ASSERT_EQ(b.Main({"-n", std::string("--plan=") + kPlan}), 0);
  EXPECT_NE(b.host.standard_output.find(
                "#0  Ann  data   +4716123456789  left as it is: dashes would "
                "not fit\n"
                "#1  Bob  voice  5551234567      left as it is: not in the "
                "plan\n"),
            std::string::npos)
      << b.host.standard_output;
  EXPECT_NE(b.host.standard_output.find(
                "2 left as it is, 2 need nothing.\n"
                "The plan: 0 rows edited, 0 added, 1 left out, 0 already as "
                "planned.\n"),
            std::string::npos)
      << b.host.standard_output;
}

// A row whose after is not the rule's is marked edited in the planned dry
// run, in its listing and its CSV, and counted: edited, a row the dry run
// wrote (a number it changes or leaves); added, one for a number that
// needed nothing, which it never writes.
TEST(PlannedPassTest, ThePlannedDryRunMarksWhatTheSpreadsheetTouched) {
  const std::vector<board::User> users = {
      {"Ann", "(555)123-4567", "555-1234", 1},
      {"Bob", "+4716123456789", "", 2},
  };
  FakeBoard b(users);
  b.host.files[kPlan].bytes =
      kHeader + std::string("0,Ann,voice,(555)123-4567,555-123-4567,\n"
                            "0,Ann,data,555-1234,555-9999,\n"
                            "1,Bob,voice,\"'+4716123456789\",+47 161 23456,\n");
  ASSERT_EQ(b.Main({"-n", std::string("--plan=") + kPlan}), 0)
      << testing::BesidesPassWords(b.host.standard_error);
  EXPECT_NE(b.host.standard_output.find(
                "-> 555-123-4567  (edited)\n"),
            std::string::npos)
      << b.host.standard_output;
  EXPECT_NE(b.host.standard_output.find("The plan: 2 rows edited, 1 added, 0 "
                                        "left out, 0 already as planned.\n"),
            std::string::npos)
      << b.host.standard_output;
  b.host.standard_output.clear();
  ASSERT_EQ(b.Main({"-n", "--csv", std::string("--plan=") + kPlan}), 0);
  EXPECT_NE(b.host.standard_output.find(
                "0,Ann,voice,(555)123-4567,555-123-4567,edited,rule\n"),
            std::string::npos)
      << b.host.standard_output;
}

// A row left because the board wrote the record meanwhile (in a pause) is
// a failure of the run, said with its record; so is a stale row in the
// planned dry run.
TEST(PlannedPassTest, RowsLeftEndTheRunWithStatusOne) {
  FakeBoard b({kBothChange});
  const std::string plan = PlanOf(b);
  b.host.files[kPlan].bytes = plan;
  b.host.terminal.reset();
  bool edited = false;
  b.host.on_sleep = [&](unsigned ms) {
    if (ms != 1500 || edited) return;
    edited = true;
    b.host.files[kUsers].bytes[kDataPhoneOffset + 1] = '7';
  };
  EXPECT_EQ(b.Main({std::string("--plan=") + kPlan}), 3);
  EXPECT_NE(
      testing::BesidesPassWords(b.host.standard_error)
          .find("record 0 data (Both): the board wrote the record during the "
                "pass"),
      std::string::npos)
      << testing::BesidesPassWords(b.host.standard_error);
  // Its data row made stale by another edit: the dry run says so, status 1.
  b.host.files[kUsers].bytes.replace(kDataPhoneOffset, 8, "\x07" "5559999");
  b.host.standard_error.clear();
  EXPECT_EQ(b.Main({"-n", std::string("--plan=") + kPlan}), 3);
  EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error),
            "tolvek: /PLAN.CSV line 3, record 0 data: the slot holds "
            "\"5559999\", not the plan's before \"5551234\"; it would be left "
            "as it is\n");
}

}  // namespace
}  // namespace tolvek
