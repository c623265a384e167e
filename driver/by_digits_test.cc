// The second way (--by-digits) through every command that decides a
// number, in one process on the in-memory host: its dry run is its pass,
// its journal is undone byte for byte, and its plan is its pass again.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decide/plan_csv.h"
#include "driver/driver.h"
#include "phone/phone.h"
#include "rafiles/glyphs.h"
#include "testing/board.h"
#include "testing/fake_board.h"
#include "testing/golden.h"

namespace tolvek {
namespace {

using testing::FakeBoard;
using testing::kJournal;

constexpr char kPlan[] = "/PLAN.CSV";

using testing::SlotText;

// The dry run's CSV lists exactly what the pass changes and every number
// it leaves with the reason, on a random board; the journal of that pass
// is marked as the digits' and undone byte for byte; the dry run's CSV
// applied as a plan makes the pass's base again, byte for byte.
TEST(ByDigitsTest, TheDryRunThePassItsUndoAndItsPlanAgree) {
  std::mt19937 rng(7);
  const std::vector<board::User> users = board::RandomUsers(3000, rng);
  FakeBoard pass(users);
  ASSERT_EQ(pass.JournaledPass({"--by-digits"}), 0);
  const std::string after = pass.after();

  // What the listing must hold, from the pass's file: each slot changed,
  // and each slot left whose shape the digits do not decide.
  std::string expected = "record,name,kind,before,after,verdict,way\n";
  int changed = 0, left = 0;
  for (size_t n = 0; n < users.size(); ++n) {
    for (PhoneKind kind : {PhoneKind::kVoice, PhoneKind::kData}) {
      const size_t at = n * kUserRecordSize + SlotOffset(kind);
      UserRecord record;
      std::memcpy(record.bytes, pass.before.data() + n * kUserRecordSize,
                  kUserRecordSize);
      const DigitsVerdict verdict = ApplyByDigits(SlotOf(record, kind));
      const std::string name =
          CsvField(Glyphs(SlotText(pass.before, n * kUserRecordSize), true));
      // A damaged length byte shows the longer value, as the listing does.
      const std::string start =
          std::to_string(n) + "," + name + "," + KindName(kind) + "," +
          CsvField(Glyphs(SlotText(pass.before, at), true)) + ",";
      const bool moved = after.compare(at, 16, pass.before, at, 16) != 0;
      EXPECT_EQ(moved, verdict == DigitsVerdict::kReformatted);
      if (moved) {
        ++changed;
        expected +=
            start + Glyphs(SlotText(after, at), true) + ",reformatted,digits\n";
      } else if (verdict != DigitsVerdict::kEmpty &&
                 verdict != DigitsVerdict::kInForm) {
        ++left;
        expected += start + "," +
                    (verdict == DigitsVerdict::kNotDigits    ? "not-digits"
                     : verdict == DigitsVerdict::kDigitCount ? "digit-count"
                     : verdict == DigitsVerdict::kNotNorthAmerican
                         ? "not-north-american"
                         : "past-slot") +
                    ",digits\n";
      }
    }
  }
  EXPECT_GT(changed, 1000);
  EXPECT_GT(left, 1000);
  FakeBoard dry(users);
  ASSERT_EQ(dry.Main({"-n", "--csv", "--by-digits"}), 0);
  EXPECT_TRUE(dry.host.standard_output == expected);
  EXPECT_TRUE(dry.after() == dry.before);

  // Every change's line is the digits' own, and the undo takes them all.
  std::string journal = pass.host.files[kJournal].bytes;
  ASSERT_TRUE(journal.ends_with(" # the pass went to its end\n"));
  journal.erase(journal.rfind('\n', journal.size() - 2) + 1);
  size_t lines = 0, marked = 0;
  for (size_t at = journal.find('\n') + 1; at < journal.size();
       at = journal.find('\n', at) + 1) {
    ++lines;
    marked +=
        journal.substr(at, journal.find('\n', at) - at).find(" digits ") !=
        std::string::npos;
  }
  EXPECT_EQ(lines, static_cast<size_t>(changed));
  EXPECT_EQ(marked, lines);
  EXPECT_EQ(pass.Undo(), 0) << testing::Unwrapped(pass.host.standard_error);
  EXPECT_TRUE(pass.after() == pass.before);

  // The dry run's CSV as a plan, with and without the way named.
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "--plan --by-digits" : "--plan");
    FakeBoard planned(users);
    planned.host.files[kPlan].bytes = expected;
    planned.host.terminal.reset();
    std::vector<std::string> args = {"--no-pause",
                                     std::string("--plan=") + kPlan};
    if (named) args.push_back("--by-digits");
    EXPECT_EQ(planned.Main(args), 0)
        << testing::BesidesPassWords(planned.host.standard_error);
    EXPECT_TRUE(planned.after() == after);
  }
}

// The pass's screen says what became of each number the digits decide:
// changed in red, in form in green, every other shape yellow with why, and
// the run succeeds; a plain pass keeps the rule.
TEST(ByDigitsTest, TheScreenSaysWhyAShapeIsLeft) {
  const std::vector<board::User> users = {
      {"Ann", "(212)555-0123", "555-1234", 1},
      {"Bob", "+4716123456789", "12", 2},
  };
  FakeBoard b(users);
  EXPECT_EQ(b.Main({"--no-journal", "--by-digits"}), 0);
  EXPECT_EQ(testing::ConsoleRowText(10),
            "[Voice number left as it is: not only digits and ( ) - . /]");
  EXPECT_EQ(testing::ConsoleRowText(11),
            "[Data number left as it is: not 7, 10 or 1+10 digits]");
  EXPECT_EQ(SlotText(b.after(), kVoicePhoneOffset), "212-555-0123");
  EXPECT_EQ(SlotText(b.after(), kDataPhoneOffset), "555-1234");
  b.host.standard_output.clear();
  EXPECT_EQ(b.Main({"-n", "--by-digits"}), 0);
  EXPECT_NE(b.host.standard_output.find(
                "#1  Bob  voice  +4716123456789  left as it is: not only "
                "digits and ( ) - . /\n"
                "#1  Bob  data   12              left as it is: not 7, 10 or "
                "1+10 digits\n"
                "2 records: 0 numbers would be reformatted in 0 records,\n"
                "2 left as it is, 2 need nothing.\n"),
            std::string::npos)
      << b.host.standard_output;
}

// A pass by the digits broken off names the command that finishes it; its
// journal says the way, so that command finishes it by the digits, changes
// no number twice and ends as one whole pass by the digits would.
TEST(ByDigitsTest, AStoppedPassIsFinishedByTheDigits) {
  const std::vector<board::User> users = {{"Ken", "(212)555-0123", "5551234", 1},
                                          {"Dennis", "212 555 0123", "12", 2}};
  FakeBoard whole(users);
  whole.host.terminal.reset();
  ASSERT_EQ(whole.Main({"--no-pause", "--no-journal", "--by-digits"}), 0);
  FakeBoard b(users);
  b.host.environment.push_back("HOME=/home/sysop");
  b.host.break_at_sleep = 2;  // in the first change's pause
  ASSERT_EQ(b.Main({"--by-digits"}), 255);
  const std::string said = testing::Unwrapped(b.host.standard_error);
  const std::string finish =
      "; to finish it, changing no number twice: tolvek --resume=";
  const size_t at = said.rfind(finish);
  ASSERT_NE(at, std::string::npos) << said;
  const size_t end = said.find("\n", at);
  const std::string journal =
      said.substr(at + finish.size(), end - at - finish.size());
  b.host.break_at_sleep = 0;
  b.host.time_stamp = "20261226-094200";
  ASSERT_EQ(b.Main({"--no-pause", "--resume=" + journal}), 0)
      << testing::Unwrapped(b.host.standard_error);
  EXPECT_TRUE(b.after() == whole.after());
}

}  // namespace
}  // namespace tolvek
