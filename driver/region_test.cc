// The third way (--region=CC) through every command that decides a number,
// in one process on the in-memory host, with the world's numbering plans:
// its dry run is its pass, its journal is undone byte for byte, its plan
// is its pass again, and a stopped pass is finished in its region.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decide/plan_csv.h"
#include "driver/driver.h"
#include "testing/board.h"
#include "testing/fake_board.h"
#include "testing/golden.h"

namespace tolvek {
namespace {

using testing::FakeBoard;
using testing::kJournal;

constexpr char kPlan[] = "/PLAN.CSV";

using testing::SlotText;

// Each number of a random board decided in two regions: what the dry run
// lists is what the pass changes, its CSV's rows name the region, the
// journal's lines are the region's and undo it byte for byte, and the CSV
// applied as a plan, with no flag, makes the same base.
TEST(RegionTest, TheDryRunThePassItsUndoAndItsPlanAgree) {
  std::mt19937 rng(11);
  const std::vector<board::User> users = board::RandomUsers(400, rng);
  for (const char* region : {"US", "de"}) {
    SCOPED_TRACE(region);
    const std::string flag = std::string("--region=") + region;
    FakeBoard pass(users);
    ASSERT_EQ(pass.JournaledPass({flag}), 0)
        << testing::BesidesPassWords(pass.host.standard_error);
    const std::string after = pass.after();
    ASSERT_NE(after, pass.before);

    FakeBoard dry(users);
    ASSERT_EQ(dry.Main({"-n", "--csv", flag}), 0);
    const std::string csv = dry.host.standard_output;
    // Every change the pass made is a row of the CSV, with its after.
    int rows = 0;
    for (size_t n = 0; n < users.size(); ++n) {
      for (size_t slot : {kVoicePhoneOffset, kDataPhoneOffset}) {
        const size_t at = n * kUserRecordSize + slot;
        if (after.compare(at, 16, pass.before, at, 16) == 0) continue;
        ++rows;
        // An after a spreadsheet would take for a formula is guarded.
        EXPECT_NE(csv.find("," + CsvField(SlotText(after, at)) +
                           ",reformatted,region-" +
                           std::string(region == std::string("de") ? "DE"
                                                                   : region) +
                           "\n"),
                  std::string::npos)
            << SlotText(after, at);
      }
    }
    EXPECT_GT(rows, 100);
    EXPECT_TRUE(dry.after() == dry.before);

    const std::string journal = pass.host.files[kJournal].bytes;
    EXPECT_NE(journal.find(" region-"), std::string::npos);
    EXPECT_EQ(pass.Undo(), 0) << testing::Unwrapped(pass.host.standard_error);
    EXPECT_TRUE(pass.after() == pass.before);

    FakeBoard planned(users);
    planned.host.files[kPlan].bytes = csv;
    planned.host.terminal.reset();
    EXPECT_EQ(planned.Main({"--no-pause", std::string("--plan=") + kPlan}), 0)
        << testing::BesidesPassWords(planned.host.standard_error);
    EXPECT_TRUE(planned.after() == after);
  }
}

// The screen says each verdict in the colours the other ways use, and a
// number of another country that would not fit is left, saying so.
TEST(RegionTest, TheScreenSaysWhatBecameOfEachNumber) {
  FakeBoard b({{"Ann", "(030) 1234567", "+442079460958", 1},
               {"Bob", "1", "030-1234567", 2}});
  ASSERT_EQ(b.Main({"--no-journal", "--region=DE"}), 0);
  EXPECT_EQ(SlotText(b.after(), kVoicePhoneOffset), "030-1234567");
  EXPECT_EQ(SlotText(b.after(), kDataPhoneOffset), "+442079460958");
  EXPECT_EQ(testing::ConsoleRowText(10),
            "[Voice number left as it is: not a possible number there]");
  EXPECT_EQ(testing::ConsoleRowText(11),
            "[Data number does not need formatting ]");
  b.host.standard_output.clear();
  FakeBoard look({{"Ann", "(030) 1234567", "+442079460958", 1},
                  {"Bob", "1", "030-1234567", 2}});
  ASSERT_EQ(look.Main({"-n", "--region=DE"}), 0);
  EXPECT_NE(look.host.standard_output.find(
                "#0  Ann  voice  (030) 1234567  -> 030-1234567\n"
                "#0  Ann  data   +442079460958  left as it is: dashes would "
                "not fit\n"
                "#1  Bob  voice  1              left as it is: not a possible "
                "number there\n"),
            std::string::npos)
      << look.host.standard_output;
}

// A region no plan is known for, or one beside another way, is a wrong
// command line: one line, status 2, nothing opened.
TEST(RegionTest, ARegionTheCommandLineCannotTakeIsRefused) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--region=XQ"},
       "tolvek: --region=XQ names no country whose numbering plan is known\n"
       "Try 'tolvek --help'.\n"},
      {{"--region=Deutschland"},
       "tolvek: --region=Deutschland is not a country's two-letter code (ISO "
       "3166: DE, FR, GB, US)\nTry 'tolvek --help'.\n"},
      {{"--region="},
       "tolvek: option '--region' needs a country code\n"
       "Try 'tolvek --help'.\n"},
      {{"--region", "--dry-run"},
       "tolvek: option '--region' needs a country code, not the option "
       "'--dry-run'\nTry 'tolvek --help'.\n"},
      {{"--region=DE", "--by-digits"},
       "tolvek: --region does not go with --by-digits: each is a way of its "
       "own\nTry 'tolvek --help'.\n"},
      {{"--region=DE", "--plan=/P"},
       "tolvek: --region does not go with --plan, whose plan says the way it "
       "was made in\nTry 'tolvek --help'.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    FakeBoard b({testing::kBothChange});
    EXPECT_EQ(b.Main(c.args), 2);
    EXPECT_EQ(testing::Unwrapped(b.host.standard_error), c.error);
    EXPECT_TRUE(b.host.opens.empty());
    EXPECT_TRUE(b.after() == b.before);
  }
}

// A pass by a region stopped is finished in that region by --resume alone;
// another region asked for is refused.
TEST(RegionTest, AStoppedPassIsFinishedInItsRegion) {
  const std::vector<board::User> users = {
      {"Ann", "(212) 555-0123", "212.555.0199", 1},
      {"Bob", "+1 212 555 0100", "5551234", 2}};
  FakeBoard whole(users);
  whole.host.terminal.reset();
  ASSERT_EQ(whole.Main({"--no-pause", "--no-journal", "--region=US"}), 0);
  FakeBoard b(users);
  b.host.break_at_sleep = 1;
  ASSERT_EQ(b.Main({"--journal=/J", "--region=us"}), 255);
  b.host.break_at_sleep = 0;
  b.host.terminal.reset();
  b.host.standard_error.clear();
  EXPECT_EQ(b.Main({"--no-pause", "--resume=/J", "--region=FR"}), 2);
  EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
            "tolvek: the pass of the journal /J was made by --region=US, not "
            "by --region=FR; to finish it as it was made: tolvek --resume=/J; "
            "nothing was changed\n");
  b.host.standard_error.clear();
  EXPECT_EQ(b.Main({"--no-pause", "--resume=/J"}), 0)
      << testing::Unwrapped(b.host.standard_error);
  EXPECT_TRUE(b.after() == whole.after());
}

}  // namespace
}  // namespace tolvek
