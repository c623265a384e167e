#include "testing/pass_invariants.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/board.h"

namespace tolvek::testing {
namespace {

// The checker the fuzzer relies on must catch every kind of damage.
TEST(PassOffenceTest, CatchesEveryPlantedFault) {
  std::mt19937 rng(8);
  std::string before = board::UserBaseBytes({{"A", "5551234567", "5551234", 1},
                                             {"B", "555-1234", "1", 2}},
                                            3, false) +
                       "tail";
  std::string done = before;
  // What the rule makes of the three numbers that change.
  done.replace(403, 13,
               "\x0c"
               "555-123-4567");
  done.replace(387, 9,
               "\x08"
               "555-1234");
  done.replace(1016 + 387, 3,
               "\x02"
               "1-");

  EXPECT_EQ(PassOffence(before, before, false), "");
  EXPECT_EQ(PassOffence(before, done, true), "");
  EXPECT_NE(PassOffence(before, before, true), "");  // complete, yet unchanged

  const struct {
    const char* what;
    size_t offset;
    char value;
  } plants[] = {{"name", 1, 'x'},
                {"security", 450, 9},
                {"last byte of a record", 1015, 1},
                {"byte after the voice slot", 419, '-'},
                {"slot byte beyond the new length", 403 + 14, '9'},
                {"trailing partial record", 2 * 1016 + 1, '!'}};
  for (const auto& p : plants) {
    SCOPED_TRACE(p.what);
    std::string damaged = done;
    damaged[p.offset] = static_cast<char>(damaged[p.offset] ^ p.value ^ 0x40);
    EXPECT_NE(PassOffence(before, damaged, false), "");
  }
  // A write-back cut short may mix old and new slot bytes in its record,
  // and nothing else.
  std::string torn = before;
  torn[403] = done[403];  // the new length byte over the old characters
  EXPECT_NE(PassOffence(before, torn, false), "");
  EXPECT_EQ(PassOffence(before, torn, false, 0), "");
  torn[404] = '#';
  EXPECT_NE(PassOffence(before, torn, false, 0), "");
  EXPECT_NE(PassOffence(before, done + "x", false), "");
  EXPECT_NE(PassOffence(before, done.substr(1), false), "");
}

}  // namespace
}  // namespace tolvek::testing

namespace tolvek::testing {
namespace {

TEST(StrayTerminalBytesTest, PassesOwnSequencesAndCatchesEveryStrayByte) {
  EXPECT_EQ(StrayTerminalBytes("\x1b[0m\x1b[3;9H\x1b[93;44mA\x1b[5C\x1b[2J\a"
                               "\xe2\x96\xa0"),
            "");
  const char* const stray[] = {"\x1b]0;title\a",
                               "\x1b"
                               "c",
                               "A\x1b",
                               "\x1b[?25l",
                               "x\ny",
                               "\x7f",
                               "\xc2\x9b"
                               "2J"};
  for (const char* s : stray) EXPECT_NE(StrayTerminalBytes(s), "") << s;
}

}  // namespace
}  // namespace tolvek::testing
