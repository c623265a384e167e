// The job a run reads: the way a journal records or a plan says, against
// the way the command line asks, each with its status and its line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/journal.h"
#include "driver/driver.h"
#include "rafiles/rafiles.h"
#include "testing/fake_board.h"

namespace tolvek {
namespace {

using testing::FakeBoard;
using testing::kJournal;

constexpr char kPlan[] = "/P";

// A voice number the rule and the digits make two things of, and a data
// number the rule changes and the digits leave.
const board::User kKen{"Ken", "(212)555-0123", "12345678", 1};
constexpr size_t kData = kDataPhoneOffset;

// The plan of the rule's dry run, the sysop's edit in the voice row and
// the data row left out: a pass from it leaves the data number.
constexpr char kPlanText[] =
    "record,name,kind,before,after,verdict,way\n"
    "0,Ken,voice,(212)555-0123,212-555-0123,edited,rule\n";


// The first line of a journal of version 2, which names no way, for the
// base of FakeBoard.
std::string VersionTwoHeader(FakeBoard& b) {
  using testing::Hex;
  return SealedFields("tolvek-journal 2 " + Hex("C:\\BBS\\USERS.BBS") + " " +
                      Hex(testing::kUsers) + " 1 " +
                      std::to_string(b.host.files[testing::kUsers].inode)) +
         " # user base\n";
}

// The voice change of kKen as a line made the way way.
std::string VoiceLine(Way way) {
  UserRecord record{};
  const std::string seen = "(212)555-0123";
  record.bytes[kVoicePhoneOffset] = static_cast<uint8_t>(seen.size());
  std::memcpy(record.bytes + kVoicePhoneOffset + 1, seen.data(), seen.size());
  UserRecord changed = record;
  PhoneSlot slot = SlotOf(changed, PhoneKind::kVoice);
  if (way == Way::kDigits) {
    ApplyByDigits(slot);
  } else if (way == Way::kRule) {
    ApplyDashRule(slot);
  } else {
    AssignSlot(slot, "212-555-0123");
  }
  return JournalChangeLine(0, PhoneKind::kVoice, "Ken",
                           record.bytes + kVoicePhoneOffset,
                           changed.bytes + kVoicePhoneOffset, true, way);
}

TEST(JobTest, AJournalsWayFinishesItsPassAndAContraryFlagIsRefused) {
  const std::string refused_digits =
      ", not by --by-digits; to finish it as it was made: tolvek "
      "--resume=/J; nothing was changed\n";
  const struct {
    const char* what;
    // The stopped pass's options; none: a journal of version 2 written by
    // hand instead, with a line of each way journal names, in its order.
    std::vector<std::string> made_by;
    std::string journal;
    bool by_digits;                    // --by-digits with --resume
    int status;
    std::string line;  // the line it is refused with, or ""
    std::string data;  // the data number after the resume
  } cases[] = {
      {"the rule's", {"--journal=/J"}, "", false, 0, "", "123-456-78"},
      {"the rule's, --by-digits", {"--journal=/J"}, "", true, 2,
       "tolvek: the pass of the journal /J was made by the dash rule" +
           refused_digits,
       "12345678"},  // as it stopped
      {"the digits'", {"--journal=/J", "--by-digits"}, "", false, 0, "",
       "12345678"},
      {"the digits', --by-digits", {"--journal=/J", "--by-digits"}, "", true,
       0, "", "12345678"},
      {"a plan's", {"--journal=/J", "--plan=/P"}, "", false, 0, "",
       "12345678"},
      {"a plan's, --by-digits", {"--journal=/J", "--plan=/P"}, "", true, 2,
       "tolvek: the pass of the journal /J was made by the plan /P" +
           refused_digits,
       "12345678"},
      // An earlier version's: the way of its last change, which the pass
      // that wrote it last went.
      {"mixed, the digits last", {}, "rule digits", false, 0, "", "12345678"},
      {"mixed, the digits last, --by-digits", {}, "rule digits", true, 0, "",
       "12345678"},
      {"mixed, the rule last, --by-digits", {}, "digits rule", true, 2,
       "tolvek: the pass of the journal /J was made by the dash rule" +
           refused_digits,
       "12345678"},
      {"an earlier version's plan", {}, "plan", false, 2,
       "tolvek: the journal /J is of a planned pass and does not name its "
       "plan; finish it with its plan as it was: tolvek --plan=FILE; nothing "
       "was changed\n",
       "12345678"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBoard b({kKen});
    b.host.files[kPlan].bytes = kPlanText;
    if (!c.made_by.empty()) {
      b.host.break_at_sleep = 1;  // in the voice change's pause
      ASSERT_EQ(b.Main(c.made_by), 255) << b.host.standard_error;
      b.host.break_at_sleep = 0;
    } else {
      // The base is a file with an inode once it was opened.
      ASSERT_EQ(b.Main({"--dry-run"}), 0);
      std::string journal = VersionTwoHeader(b);
      // The lines in the order the case names their ways.
      std::string rest = c.journal;
      while (!rest.empty()) {
        const std::string word = rest.substr(0, rest.find(' '));
        rest.erase(0, std::min(rest.size(), word.size() + 1));
        journal += VoiceLine(word == "digits" ? Way::kDigits
                             : word == "plan" ? Way::kPlan
                                              : Way::kRule);
      }
      b.host.files[kJournal].bytes = journal;
    }
    b.host.standard_error.clear();
    std::vector<std::string> resume = {"--no-pause", "--resume=/J"};
    if (c.by_digits) resume.push_back("--by-digits");
    b.host.terminal.reset();
    EXPECT_EQ(b.Main(resume), c.status) << b.host.standard_error;
    if (!c.line.empty()) {
      EXPECT_EQ(testing::Unwrapped(testing::BesidesPassWords(
                    b.host.standard_error)),
                c.line);
    }
    EXPECT_EQ(testing::SlotText(b.after(), kData), c.data);
  }
}

// A plan says the way its dry run was made in: read and counted in that
// way without the flag, and refused with a contrary one.
TEST(JobTest, APlanIsReadInTheWayItWasMadeIn) {
  const std::vector<board::User> users = {
      kKen, {"Ann", "212 555 0123", "1 800 555 1234", 2}};
  FakeBoard made(users);
  ASSERT_EQ(made.Main({"--dry-run", "--csv", "--by-digits"}), 0);
  const std::string plan = made.host.standard_output;
  FakeBoard b(users);
  b.host.files[kPlan].bytes = plan;
  ASSERT_EQ(b.Main({"--dry-run", "--plan=/P"}), 0) << b.host.standard_error;
  EXPECT_NE(b.host.standard_output.find("The plan: 0 rows edited, 0 added, 0 "
                                        "left out, 0 already as planned.\n"),
            std::string::npos)
      << b.host.standard_output;
  // Its verdicts alone say it too, once its way column is gone.
  std::string no_way;
  for (size_t at = 0; at < plan.size();) {
    const size_t end = plan.find('\n', at);
    const std::string line = plan.substr(at, end - at);
    no_way += line.substr(0, line.rfind(',')) + "\n";
    at = end + 1;
  }
  b.host.files[kPlan].bytes = no_way;
  b.host.standard_output.clear();
  ASSERT_EQ(b.Main({"--dry-run", "--plan=/P"}), 0) << b.host.standard_error;
  EXPECT_NE(b.host.standard_output.find("The plan: 0 rows edited"),
            std::string::npos)
      << b.host.standard_output;

  FakeBoard rule(users);
  rule.host.files[kPlan].bytes = kPlanText;
  EXPECT_EQ(rule.Main({"--dry-run", "--plan=/P", "--by-digits"}), 2);
  EXPECT_EQ(testing::Unwrapped(rule.host.standard_error),
            "tolvek: the plan /P was made by the dash rule, not by "
            "--by-digits; to finish it as it was made: tolvek --plan=/P; "
            "nothing was changed\n");
  rule.host.files[kPlan].bytes =
      "record,name,kind,before,after,verdict,way\n"
      "0,Ken,voice,(212)555-0123,212-555-0123,edited,rule\n"
      "1,Ann,voice,212 555 0123,212-555-0123,reformatted,digits\n";
  rule.host.standard_error.clear();
  EXPECT_EQ(rule.Main({"--dry-run", "--plan=/P"}), 2);
  EXPECT_EQ(testing::Unwrapped(rule.host.standard_error),
            "tolvek: /P line 3: the way \"digits\" is not line 2's \"rule\": a "
            "plan is made in one way\n");
}

// A planned pass's journal is finished from the plan it names, only while
// that plan is as it was.
TEST(JobTest, APlannedPassIsFinishedFromItsOwnPlanUnchanged) {
  FakeBoard b({kKen, kKen});
  b.host.files[kPlan].bytes =
      std::string(kPlanText) +
      "1,Ken,voice,(212)555-0123,212-555-0123,edited,rule\n";
  b.host.break_at_sleep = 2;
  ASSERT_EQ(b.Main({"--journal=/J", "--plan=/P"}), 255);
  b.host.break_at_sleep = 0;
  b.host.files[kPlan].bytes += "\n";
  b.host.terminal.reset();
  b.host.standard_error.clear();
  EXPECT_EQ(b.Main({"--no-pause", "--resume=/J"}), 2);
  EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
            "tolvek: the journal /J is of the pass of the plan /P, which has "
            "changed since that pass began; finish it with its plan as it "
            "was: tolvek --plan=FILE; nothing was changed\n");
  b.host.files[kPlan].bytes.pop_back();
  b.host.standard_error.clear();
  EXPECT_EQ(b.Main({"--no-pause", "--resume=/J"}), 0) << b.host.standard_error;
  EXPECT_EQ(testing::SlotText(b.after(), kUserRecordSize + kVoicePhoneOffset),
            "212-555-0123");
  EXPECT_EQ(testing::SlotText(b.after(), kData), "12345678");
}


// A pass stopped after its last change, finished by a plain pass that has
// nothing left to change: the finishing pass's journal still carries the
// stopped one's change, so that the undo it names takes the job back, and
// the stopped pass is finished for the next one.
TEST(JobTest, AFinishingPassWithNothingLeftKeepsTheJobsJournal) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "--journal=/J2" : "the default journal");
    FakeBoard b({{"Ann", "5551234567", "555-1234", 1}});
    b.host.environment.push_back("HOME=/home/sysop");
    b.host.break_at_sleep = 1;  // in the pause of its one change
    ASSERT_EQ(b.Main({}), 255);
    b.host.break_at_sleep = 0;
    b.host.time_stamp = "20261226-094200";
    b.host.standard_error.clear();
    std::vector<std::string> finish = {"--no-pause"};
    if (named) finish.push_back("--journal=/J2");
    ASSERT_EQ(b.Main(finish), 0) << b.host.standard_error;
    const std::string said = testing::Unwrapped(b.host.standard_error);
    EXPECT_NE(said.find("this pass finishes it"), std::string::npos) << said;
    const std::string undo = " tolvek --undo=";
    const size_t at = said.find(undo);
    ASSERT_NE(at, std::string::npos) << said;
    const std::string journal = said.substr(
        at + undo.size(), said.find(' ', at + undo.size()) - at - undo.size());
    EXPECT_NE(said.find("with the pass it finished"), std::string::npos)
        << said;
    b.host.standard_error.clear();
    ASSERT_EQ(b.Main({"--no-pause"}), 0);
    EXPECT_EQ(testing::Unwrapped(b.host.standard_error).find("did not finish"),
              std::string::npos)
        << b.host.standard_error;
    ASSERT_EQ(b.Main({"--undo=" + journal}), 0) << b.host.standard_error;
    EXPECT_TRUE(b.after() == b.before);
  }
}

// Finished by a pass that keeps no journal, a stopped pass is no longer
// named: that it was finished is said beside its journal.
TEST(JobTest, APassWithNoJournalThatFinishesAnotherSaysSo) {
  FakeBoard b({{"Ann", "5551234567", "12", 1}});
  b.host.environment.push_back("HOME=/home/sysop");
  b.host.break_at_sleep = 1;
  ASSERT_EQ(b.Main({}), 255);
  b.host.break_at_sleep = 0;
  b.host.standard_error.clear();
  ASSERT_EQ(b.Main({"--no-pause", "--no-journal"}), 0) << b.host.standard_error;
  EXPECT_NE(testing::Unwrapped(b.host.standard_error)
                .find("this pass finishes it"),
            std::string::npos);
  const std::string made = b.after();
  b.host.standard_error.clear();
  ASSERT_EQ(b.Main({"--no-pause", "--by-digits"}), 0) << b.host.standard_error;
  EXPECT_EQ(b.host.standard_error.find("did not finish"), std::string::npos)
      << b.host.standard_error;
  // Its voice number is already as the stopped pass made it.
  EXPECT_EQ(testing::SlotText(b.after(), kVoicePhoneOffset), "555-123-4567");
  EXPECT_EQ(testing::SlotText(b.after(), kData), testing::SlotText(made, kData));
}

}  // namespace
}  // namespace tolvek
