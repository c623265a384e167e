/*
 * Draws the record screen, the numbers' lines and the two "Cannot find" screens on a console and
 * reads back characters, attributes and cursor. Most tests share a fixture that runs the console
 * on a fake platform without a terminal; cursor and colours carry over from one call to the next,
 * so a test sets up whatever the function under test expects on entry. Whole rows are compared
 * with a separately painted GoldenScreen, single cells where an exact column matters. Two tests
 * stand outside the fixture: one measures the bytes sent to a terminal, the other needs no console
 * at all.
 */
#include "display/display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "console/console.h"
#include "testing/board.h"
#include "testing/fake_platform.h"
#include "testing/golden.h"

namespace tolvek {
namespace {

using testing::FakePlatform;
using testing::GoldenScreen;
using testing::RecordView;
using testing::ScopedPlatform;

// The record's whole screen as the pass draws it: its rows, then the
// completion row for shown of records, then the closing rule.
void DrawRecord(const UserRecord& record, int32_t index, int64_t shown,
                int64_t records) {
  // The order is fixed: each call starts from the cursor and background the one before leaves.
  // ShowCompletion, for one, sets no background and relies on the blue of ShowRecord.
  ShowRecord(record, index);
  ShowCompletion(shown, records);
  ShowClosingRule();
}

// Gives each test a freshly started, cleared console. The terminal is dropped before StartConsole,
// so the console starts without one and the tests look at its cells instead of at output.
class DisplayTest : public ::testing::Test {
 protected:
  DisplayTest() : scope_(host_) {
    host_.terminal.reset();
    StartConsole();
    ClearScreen();
  }
  // The destructor's body runs before the members are destroyed, so the console is finished while
  // host_ and scope_ still exist.
  ~DisplayTest() override { FinishConsole(); }

  // Goes through the bytes of a user record, so ShowRecord reads its values at their offsets as it
  // would from a real record. The copy needs at least sizeof record.bytes bytes from UserBytes.
  UserRecord Record(const board::User& user) {
    std::string bytes = board::UserBytes(user, rng_, true);
    UserRecord record;
    std::memcpy(record.bytes, bytes.data(), sizeof record.bytes);
    return record;
  }

  // Must stay ahead of scope_, which is built from it: members are constructed in the order
  // declared and destroyed in reverse.
  FakePlatform host_;
  ScopedPlatform scope_;
  std::mt19937 rng_{3};
};

TEST_F(DisplayTest, CompletionFigureAndBar) {
  const struct {
    int shown, records;
    const char* figure;
    // -1 stands for no bar at all, which is what a figure of 101 or more gives: the brackets then
    // close on nothing.
    int filled;
  } cases[] = {
      {1, 1, "100.0", 10},
      {1, 2001, "0.0", 1},
      {1, 3, "33.3", 4},
      {2, 3, "66.7", 7},
      {1, 10, "10.0", 1},
      {9, 10, "90.0", 9},
      {99, 100, "99.0", 10},
      {2000, 2001, "100.0", 10},
      {1, 2, "50.0", 5},
      {3, 2, "150.0", -1},
      {101, 100, "101.0", -1},
      {7, 7, "100.0", 10},
      // Past 32,767 the count wraps; the row shows the true share.
      {32767, 32768, "100.0", 10},
      {32768, 32768, "100.0", 10},
      {16384, 32768, "50.0", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.shown) + " of " + std::to_string(c.records));
    // What a longer figure left on the row must not remain.
    MoveCursor(1, 8);
    // ShowCompletion expects the blue background from its caller; in a real record ShowRecord has
    // set it.
    SetBackground(kBlue);
    SetForeground(kWhite);
    WriteText("Percent Complete : 100.0% - [xxxxxxxxxx]");
    PadToColumn79();
    // The z lands in column 80, past the reach of PadToColumn79, so only the ClearToLineEnd in
    // ShowCompletion can remove it.
    WriteText("z");
    // The label "Percent Complete : " is 19 characters long, so the figure starts in column 20.
    MoveCursor(20, 8);

    ShowCompletion(c.shown, c.records);

    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 9);
    EXPECT_EQ(CurrentAttribute(), Attribute(kCyan, kBlue));
    GoldenScreen expected;
    PaintRecordScreen(expected,
                      RecordView{0, 0, "", "", "", c.figure, c.filled});
    // Only row 8 is compared, so the empty name and numbers in the RecordView above do not matter.
    EXPECT_TRUE(testing::MatchesConsole(expected, 8, 8));
  }
}

TEST_F(DisplayTest, RecordDrawnOverAPreviousOneMatchesTheScreenTable) {
  // Both numbers and the security level are longer here than in the second record, so anything
  // that record fails to wipe shows up in the comparison.
  const board::User first{"A Previous User With A Longer Name", "5551234567",
                          "555-1234", 65535};
  const board::User second{std::string(60, 'N'), "x", "", 5};

  // Any cursor and colours on entry.
  MoveCursor(44, 17);
  SetForeground(kLightMagenta + 16);
  DrawRecord(Record(first), 0, 1, 3);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 10);
  EXPECT_EQ(CurrentAttribute(), Attribute(kLightGrey, kBlack));
  GoldenScreen expected;
  PaintRecordScreen(expected,
                    {0, 65535, first.name, first.voice, first.data, "33.3", 4});
  EXPECT_TRUE(testing::MatchesConsole(expected, 1, 25));

  DrawRecord(Record(second), 32767, 2, 3);
  // Painted over the same expected screen, not a new one, just as the second record is drawn over
  // the first without a clear.
  PaintRecordScreen(
      expected, {32767, 5, second.name, second.voice, second.data, "66.7", 7});
  EXPECT_TRUE(testing::MatchesConsole(expected, 1, 25));
  // "Security : " starts in column 15 and takes 11 columns, so the level starts in column 26.
  EXPECT_EQ(CellAt(26, 3).character, '5');
  EXPECT_EQ(CellAt(27, 3).character, ' ');  // the old digits are gone
  EXPECT_EQ(CellAt(79, 5).character, 'N');  // 60 characters end in 79
  EXPECT_EQ(CellAt(80, 5).attribute, kStartAttribute);  // never written
}

// The value starts in column 20, so 61 characters fill the row to column 80 and the cursor wraps
// to row 6. The padding then blanks row 6, LineEnd moves on to row 7, and the voice row and all
// after it stand one row lower than usual.
TEST_F(DisplayTest, ValueOf61CharactersPushesEveryLaterRowDown) {
  DrawRecord(Record({std::string(61, 'L'), "1", "2", 1}), 0, 1, 1);
  EXPECT_EQ(CellAt(80, 5).character, 'L');
  EXPECT_EQ(CellAt(1, 6).attribute, Attribute(kYellow, kBlue));  // padding
  EXPECT_EQ(CellAt(1, 7).character, 'V');
  EXPECT_EQ(CellAt(1, 8).character, 'D');
  EXPECT_EQ(CellAt(1, 9).character, 'P');
  EXPECT_EQ(CellAt(1, 10).character, 0xC4);
  EXPECT_EQ(CursorRow(), 11);
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(DisplayTest, ControlBytesInANameActOnTheCursor) {
  const struct {
    const char* name;
    const char* row5;  // the row's text afterwards
    // In the line feed case A and B take columns 20 and 21, so "CD" lands on row 6 from column 22,
    // and the voice row follows on row 7.
    int voice_row;
  } cases[] = {
      // Bell: nothing drawn.  Backspace: the next byte overwrites.
      {"A\aB\bC", "User             : AC", 6},
      // Return: to column 1, and the padding then wipes the label.
      {"AB\rD", "D", 6},
      // Line feed: one row down in the same column; every row after moves.
      {"AB\nCD", "User             : AB", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row5);
    ClearScreen();
    DrawRecord(Record({c.name, "1", "2", 1}), 0, 1, 1);
    std::string row;
    for (int column = 1; column <= 79; ++column) {
      row += static_cast<char>(CellAt(column, 5).character);
    }
    // Trailing blanks are cut off, since the padding fills the row up to column 79.
    EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.row5);
    EXPECT_EQ(CellAt(1, c.voice_row).character, 'V');
  }
}

// Keeps the fake terminal, unlike the fixture, because the bytes it receives are what is measured.
TEST(DisplayOnTerminal, EachRecordSendsOnlyWhatChanged) {
  FakePlatform host;
  ScopedPlatform scope(host);
  StartConsole();
  ClearScreen();
  std::mt19937 rng(5);
  std::vector<board::User> users = board::RandomUsers(3, rng);
  std::vector<size_t> sent;
  for (int i = 0; i < 3; ++i) {
    std::string bytes = board::UserBytes(users[i], rng, true);
    UserRecord record;
    std::memcpy(record.bytes, bytes.data(), sizeof record.bytes);
    size_t before = host.terminal->output.size();
    // Shares of 0.1, 0.2 and 0.3 percent keep the bar at one cell, so the completion row changes
    // by a single digit between records.
    DrawRecord(record, i, i + 1, 1000);
    Pause(50);  // the pass's pause after a record: the frame goes out
    // Read after the pause, since the frame is not sent before it.
    sent.push_back(host.terminal->output.size() - before);
  }
  // The first record paints rows 1 to 9; the next ones only their values.
  EXPECT_GT(sent[0], 900u);
  // A loose bound on purpose: the exact size depends on the values of the generated users.
  EXPECT_LT(sent[1], sent[0] / 3);
  EXPECT_LT(sent[2], sent[0] / 3);
  FinishConsole();
}

TEST_F(DisplayTest, CannotFindConfigShowsHowToSetRa) {
  SetForeground(kYellow);  // what the screen shows uses no colour of its own
  SetBackground(kBlue);
  MoveCursor(30, 12);
  WriteText("old");
  // ShowCannotFindConfig sets no colour, so the text takes the current one. Light grey on black
  // has to be put back here for the check against kStartAttribute below.
  SetForeground(kLightGrey);
  SetBackground(kBlack);
  ShowCannotFindConfig();
  EXPECT_EQ(testing::ConsoleRowText(1),
            "\xFE Cannot find Environmental Variable for RemoteAccess");
  EXPECT_EQ(testing::ConsoleRowText(2), "  Include this in your AUTOEXEC.BAT:");
  EXPECT_EQ(testing::ConsoleRowText(3), "     SET RA=<path to RemoteAccess>");
  EXPECT_EQ(testing::ConsoleRowText(4), "");
  EXPECT_EQ(testing::ConsoleRowText(12), "");  // cleared first
  EXPECT_EQ(CellAt(1, 1).attribute, kStartAttribute);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 4);
}

TEST_F(DisplayTest, CannotFindUserBaseNamesTheDirectoryAfterItsHeading) {
  ShowCannotFindUserBase();
  // The heading is on the screen before the driver looks the directory up
  // a second time.
  EXPECT_EQ(testing::ConsoleRowText(1), "\xFE Cannot find USERS.BBS in");
  // Continues on the heading's row, because ShowCannotFindUserBase ends with "in " and no LineEnd.
  ShowUserDirectory(ShortString("C:\\BBS\\"));
  EXPECT_EQ(testing::ConsoleRowText(1),
            "\xFE Cannot find USERS.BBS in C:\\BBS\\");
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(CursorColumn(), 1);

  // No CONFIG.RA the second time: its own screen replaces the heading.
  ShowCannotFindUserBase();
  ShowCannotFindConfig();
  EXPECT_EQ(testing::ConsoleRowText(1),
            "\xFE Cannot find Environmental Variable for RemoteAccess");
  EXPECT_EQ(CursorRow(), 4);
}

// Each number's line as the rule decides it, on the console in memory.
TEST_F(DisplayTest, EachNumberLineIsOneRowInItsColour) {
  const struct {
    PhoneKind kind;
    const char* number;
    const char* line;
    uint8_t colour;
  } cases[] = {
      {PhoneKind::kVoice, "5551234567",
       "[Voice number formatted to 555-123-4567]", kLightRed},
      {PhoneKind::kData, "5551234", "[Data number formatted to 555-1234]",
       kLightRed},
      {PhoneKind::kData, "555-1234", "[Data number does not need formatting ]",
       kLightGreen},
      {PhoneKind::kData, "1-5551234", "[Data number does not need formatting]",
       kLightGreen},
      {PhoneKind::kData, "", "[Data number does not need formatting]",
       kLightGreen},
      {PhoneKind::kVoice, "555-1234", "[Voice number does not need formatting]",
       kLightGreen},
      {PhoneKind::kVoice, "1-5551234", "[Voice number does not need formatting]",
       kLightGreen},
      {PhoneKind::kVoice, "55512345678901",
       "[Voice number left as it is: dashes would not fit]", kYellow},
      {PhoneKind::kData, "555123456789012",
       "[Data number left as it is: dashes would not fit]", kYellow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // What the previous record left on the row must go.
    MoveCursor(1, 10);
    WriteText(std::string(79, 'z'));
    MoveCursor(1, 10);
    SetBackground(kBlack);
    // A length byte and up to 15 characters; the longest number below has 15 and fills it exactly.
    // For the one of 14, two dashes would make 16, one too many.
    uint8_t slot[16] = {};
    slot[0] = static_cast<uint8_t>(std::strlen(c.number));
    std::memcpy(slot + 1, c.number, slot[0]);

    // Rewrites the slot in place, so it has to run before SlotValue reads the number to show:
    // 5551234567 is by then 555-123-4567.
    DashVerdict verdict = ApplyDashRule(PhoneSlot{slot});
    ShowPhoneLine(LineFor(c.kind, OutcomeOf(verdict)),
                  SlotValue(PhoneSlot{slot}).view());

    EXPECT_EQ(testing::ConsoleRowText(10), c.line);
    EXPECT_EQ(CellAt(1, 10).attribute, Attribute(c.colour, kBlack));
    // No text reaches column 80; it has the line's colour because ShowPhoneLine clears the row
    // after setting that colour.
    EXPECT_EQ(CellAt(80, 10).attribute, Attribute(c.colour, kBlack));
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 11);
    EXPECT_TRUE(host_.pauses.empty());  // pausing is the driver's
  }
}

// LineFor only picks a text and a tone and draws nothing, so no console is started.
TEST(PhoneLineTest, EachVerdictHasItsKindsTextAndTone) {
  const struct {
    PhoneKind kind;
    DashVerdict verdict;
    // For a changed number this is only the part ahead of it; ShowPhoneLine adds the number and
    // the closing bracket.
    const char* text;
    LineTone tone;
    // True exactly when the tone is kChanged, which is how LineFor derives it.
    bool with_number;
  } cases[] = {
      {PhoneKind::kVoice, DashVerdict::kReformatted,
       "[Voice number formatted to ", LineTone::kChanged, true},
      {PhoneKind::kData, DashVerdict::kReformatted, "[Data number formatted to ",
       LineTone::kChanged, true},
      {PhoneKind::kVoice, DashVerdict::kEmptyOrOneDash,
       "[Voice number does not need formatting]", LineTone::kNeedsNothing,
       false},
      {PhoneKind::kVoice, DashVerdict::kAlreadyDashed,
       "[Voice number does not need formatting]", LineTone::kNeedsNothing,
       false},
      {PhoneKind::kData, DashVerdict::kEmptyOrOneDash,
       "[Data number does not need formatting]", LineTone::kNeedsNothing,
       false},
      // The one text with a blank before its bracket.
      {PhoneKind::kData, DashVerdict::kAlreadyDashed,
       "[Data number does not need formatting ]", LineTone::kNeedsNothing,
       false},
      {PhoneKind::kVoice, DashVerdict::kDoesNotFit,
       "[Voice number left as it is: dashes would not fit]", LineTone::kLeft,
       false},
      {PhoneKind::kData, DashVerdict::kDoesNotFit,
       "[Data number left as it is: dashes would not fit]", LineTone::kLeft,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PhoneLine line = LineFor(c.kind, OutcomeOf(c.verdict));
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.tone, c.tone);
    EXPECT_EQ(line.with_number, c.with_number);
  }
}

}  // namespace
}  // namespace tolvek
