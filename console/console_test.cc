/*
 * Exercises the console by writing text, moving the cursor and changing colours, then comparing
 * the resulting cells, cursor and attribute with worked values. A fake platform stands in for the
 * host and records what the console asks of it, such as pauses, releases and terminal output.
 * Tests on the fixture run without a terminal and read the grid in memory; the later ones keep the
 * fake terminal, because they check the bytes sent, the timing or the terminal's size. Each test
 * installs the platform before starting the console, and sets up a break or a stop before the call
 * that should meet it.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/end_of_run.h"
#include "testing/fake_platform.h"
#include "testing/vt_screen.h"

namespace tolvek {
namespace {

using testing::FakePlatform;
using testing::ScopedPlatform;
using testing::VtScreen;

// The console on a host without a terminal: the grid lives in memory.
class ConsoleTest : public ::testing::Test {
 protected:
  // The terminal is removed before StartConsole, so the console already starts without one.
  ConsoleTest() : scope_(host_) {
    host_.terminal.reset();
    StartConsole();
  }
  // Runs before the members are destroyed, so the console finishes while host_ and scope_ still
  // exist.
  ~ConsoleTest() override { FinishConsole(); }

  // Must stay declared before scope_: members are built in this order and destroyed in reverse, so
  // scope_ never outlives the host it was given.
  FakePlatform host_;
  ScopedPlatform scope_;
};

struct ExpectedCell {
  int column, row;
  uint8_t character, attribute;
};

// A start on row 25 also tells the test to fill rows 1 and 2 and check that they scrolled, so a
// case starting there must scroll exactly once.
struct WriteCase {
  const char* name;
  int column, row;     // where the cursor starts
  uint8_t background;  // set before the write
  std::string bytes;
  int end_column, end_row;
  std::vector<ExpectedCell> cells;
};

TEST_F(ConsoleTest, WriteTextDrawsAndMovesAsTheTableSays) {
  const uint8_t grey = kStartAttribute;
  const uint8_t on_blue = Attribute(kLightGrey, kBlue);
  // Wrapping is immediate: "XYZ" from column 79 puts X in 79, Y in 80 and Z in column 1 of the
  // next row, leaving the cursor in column 2. From column 80 of row 25 the same wrap scrolls, so Q
  // ends up on row 24. The last case gives its length, 3, because a plain literal would end at its
  // zero byte.
  const WriteCase cases[] = {
      {"plain text",
       1,
       1,
       0,
       "AB",
       3,
       1,
       {{1, 1, 'A', grey}, {2, 1, 'B', grey}}},
      {"wrap at column 80",
       79,
       1,
       0,
       "XYZ",
       2,
       2,
       {{79, 1, 'X', grey}, {80, 1, 'Y', grey}, {1, 2, 'Z', grey}}},
      {"column 80 wraps at once", 80, 3, 0, "Q", 1, 4, {{80, 3, 'Q', grey}}},
      {"scroll on row 25 in the current attribute",
       80,
       25,
       kBlue,
       "Q",
       1,
       25,
       {{80, 24, 'Q', on_blue}, {1, 25, ' ', on_blue}, {80, 25, ' ', on_blue}}},
      {"line feed on the bottom row scrolls",
       5,
       25,
       0,
       "M\n",
       6,
       25,
       {{5, 24, 'M', grey}, {5, 25, ' ', grey}}},
      {"line feed keeps the column", 5, 3, 0, "\nN", 6, 4, {{5, 4, 'N', grey}}},
      {"backspace in column 1 does nothing",
       1,
       3,
       0,
       "\b\bC",
       2,
       3,
       {{1, 3, 'C', grey}}},
      {"backspace overwrites",
       1,
       3,
       0,
       "ab\b\bc",
       2,
       3,
       {{1, 3, 'c', grey}, {2, 3, 'b', grey}}},
      {"carriage return",
       10,
       3,
       0,
       "abc\rX",
       2,
       3,
       {{1, 3, 'X', grey}, {10, 3, 'a', grey}}},
      {"bell draws nothing", 4, 3, 0, "\a", 4, 3, {{4, 3, ' ', grey}}},
      {"byte 0 and 0xFF are drawn",
       1,
       5,
       0,
       std::string("\0\xff\x1b", 3),
       4,
       5,
       {{1, 5, 0x00, grey}, {2, 5, 0xFF, grey}, {3, 5, 0x1B, grey}}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Colours are reset before the clear because ClearScreen fills with the current attribute, and
    // an earlier case may have left a blue background.
    SetForeground(kLightGrey);
    SetBackground(0);
    ClearScreen();
    if (c.row == 25) {
      // Something on row 1 that the scroll must push out, and on row 2 that
      // it must move up.
      WriteText("top");
      MoveCursor(1, 2);
      WriteText("second");
    }
    MoveCursor(static_cast<uint8_t>(c.column), static_cast<uint8_t>(c.row));
    // Set only after the screen is prepared, so just the cells this write draws or opens take the
    // case's background.
    SetBackground(c.background);
    WriteText(c.bytes);
    EXPECT_EQ(CursorColumn(), c.end_column);
    EXPECT_EQ(CursorRow(), c.end_row);
    for (const ExpectedCell& e : c.cells) {
      SCOPED_TRACE("column " + std::to_string(e.column) + " row " +
                   std::to_string(e.row));
      EXPECT_EQ(CellAt(e.column, e.row).character, e.character);
      EXPECT_EQ(CellAt(e.column, e.row).attribute, e.attribute);
    }
    if (c.row == 25) {
      EXPECT_EQ(CellAt(1, 1).character, 's');  // "second" moved up
      // Row 24 now holds the old row 25, whose column 1 was blank because these cases start
      // writing at column 5 or 80.
      EXPECT_EQ(CellAt(1, 24).character, ' ');
    }
  }
}

// Each bad call has one coordinate out of range and one valid, so a move that clamped or applied
// half of the pair would show.
TEST_F(ConsoleTest, MoveCursorIgnoresPositionsOutsideTheScreen) {
  MoveCursor(7, 9);
  MoveCursor(81, 1);
  MoveCursor(1, 26);
  MoveCursor(0, 3);
  MoveCursor(3, 0);
  EXPECT_EQ(CursorColumn(), 7);
  EXPECT_EQ(CursorRow(), 9);
  MoveCursor(80, 25);
  EXPECT_EQ(CursorColumn(), 80);
  EXPECT_EQ(CursorRow(), 25);
}

// The foreground is in bits 0-3, the background in bits 4-6 and blink in bit 7. For 28, 28 - 16 =
// 12 gives 0x0C; with blink 0x80 and background 0x10 that makes 0x9C.
TEST_F(ConsoleTest, ColoursSetTheirBitsOfTheAttribute) {
  EXPECT_EQ(CurrentAttribute(), 0x07);
  SetBackground(1);
  SetForeground(14);
  EXPECT_EQ(CurrentAttribute(), 0x1E);
  SetForeground(16 + 12);  // 16 and above turn blink on
  EXPECT_EQ(CurrentAttribute(), 0x9C);
  SetBackground(9);  // mod 8; blink and foreground stay
  EXPECT_EQ(CurrentAttribute(), 0x9C);
  // 13 mod 8 is 5, so the background bits become 0x50 while 0x8C stays: 0xDC.
  SetBackground(13);
  EXPECT_EQ(CurrentAttribute(), 0xDC);
  SetForeground(255);
  EXPECT_EQ(CurrentAttribute(), 0xDF);
  SetForeground(3);  // below 16 turns blink off
  EXPECT_EQ(CurrentAttribute(), 0x53);
}

TEST_F(ConsoleTest, ClearingUsesTheCurrentAttribute) {
  WriteText("keep this");
  SetBackground(kRed);
  MoveCursor(5, 1);
  ClearToLineEnd();
  EXPECT_EQ(CursorColumn(), 5);
  // Column 4 is the last letter of "keep", just left of the cursor; clearing starts at the
  // cursor's own column.
  EXPECT_EQ(CellAt(4, 1), (Cell{'p', kStartAttribute}));
  for (int column = 5; column <= 80; ++column) {
    EXPECT_EQ(CellAt(column, 1), (Cell{' ', Attribute(kLightGrey, kRed)}));
  }
  SetBackground(kGreen);
  ClearScreen();
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CellAt(1, 1), (Cell{' ', Attribute(kLightGrey, kGreen)}));
  EXPECT_EQ(CellAt(80, 25), (Cell{' ', Attribute(kLightGrey, kGreen)}));
}

// A character written in column 80 would wrap at once, so padding fills up to column 79 and leaves
// the cursor on the row.
TEST_F(ConsoleTest, PadToColumn79StopsInColumn80) {
  MoveCursor(12, 2);
  SetBackground(kMagenta);
  PadToColumn79();
  EXPECT_EQ(CursorColumn(), 80);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(CellAt(79, 2).attribute, Attribute(kLightGrey, kMagenta));
  EXPECT_EQ(CellAt(80, 2).attribute, kStartAttribute);  // never written
  PadToColumn79();  // already in column 80: nothing
  EXPECT_EQ(CursorColumn(), 80);
  EXPECT_EQ(CellAt(80, 2).attribute, kStartAttribute);
}

TEST_F(ConsoleTest, NumbersAreWrittenInPlainDecimal) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {32767, "32767"},
               {-32768, "-32768"},
               {65535, "65535"}};
  for (const auto& c : cases) {
    ClearScreen();
    WriteNumber(c.value);
    std::string shown;
    // The cursor marks the end of the number, so a stray leading or trailing blank would be read
    // into the text too.
    for (int column = 1; column < CursorColumn(); ++column) {
      shown += static_cast<char>(CellAt(column, 1).character);
    }
    EXPECT_EQ(shown, c.text);
  }
}

TEST_F(ConsoleTest, PauseWaitsOnlyForMoreThanZero) {
  Pause(0);
  Pause(50);
  Pause(1500);
  EXPECT_EQ(host_.pauses, (std::vector<unsigned>{50, 1500}));
}

TEST_F(ConsoleTest, BreakDrawsCaretCAndEndsWithStatus255) {
  ClearScreen();
  // Counted from the checks already made, so that "one" passes its check and "two" meets the
  // break.
  host_.break_at_check = host_.break_checks + 2;  // during the second write
  WriteText("one");
  try {
    WriteText("two");
    FAIL() << "the break did not end the run";
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.status, 255);
    EXPECT_TRUE(end.report.empty());
  }
  std::string row;
  for (int column = 1; column <= 8; ++column) {
    row += static_cast<char>(CellAt(column, 1).character);
  }
  // "two" is complete before the caret: the text is drawn first, and the break is acted on
  // afterwards.
  EXPECT_EQ(row, "onetwo^C");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 2);
}

// The frame goes out inside the pause: a pause ends as long after it was
// asked for as it asks, however long the terminal took to take the frame,
// and the rest after a stop counts from the repaint's start.
TEST(ConsoleStart, TheFrameIsDrawnInsideThePause) {
  FakePlatform host;
  ScopedPlatform scope(host);
  StartConsole();
  // Every terminal write now costs 3000 microseconds on the fake clock, so drawing time counted on
  // top of a pause would show.
  host.terminal->on_write = [&host] { host.clock_us += 3000; };
  ClearScreen();
  WriteText("shown");
  host.clock_us = 10000;
  Pause(50);
  EXPECT_EQ(host.pauses_began_us, (std::vector<int64_t>{10000}));
  // 10000 + 50 * 1000: the write's 3000 is absorbed by the pause.
  EXPECT_EQ(host.clock_us, 60000);
  host.stop_at_sleep = 2;
  host.stop_left = 700;
  Pause(1500);
  ASSERT_EQ(host.pauses, (std::vector<unsigned>{50, 1500, 700}));
  EXPECT_EQ(host.pauses_began_us[1], 60000);
  // 60000 + 1500 * 1000, without the 3000 that the repaint's write takes.
  EXPECT_EQ(host.pauses_began_us[2], 1560000);
  FinishConsole();
}

// Ctrl-Z during a pause, then fg: the screen is painted again at once, and
// the pause waits only what was left of it.
TEST(ConsoleStart, PauseCutShortByAStopRepaintsAndWaitsTheRest) {
  FakePlatform host;
  ScopedPlatform scope(host);
  StartConsole();
  ClearScreen();
  SetBackground(kBlue);
  WriteText("shown");
  host.stop_at_sleep = 1;
  host.stop_left = 700;
  size_t before = host.terminal->output.size();
  Pause(1500);
  EXPECT_EQ(host.pauses, (std::vector<unsigned>{1500, 700}));
  std::string after = host.terminal->output.substr(before);
  // The repaint: the terminal cleared, every cell sent again, the cursor
  // back at the grid's.
  VtScreen shown(80, 25);
  // The emulator gets the whole output, not just the part after the pause began, so its state is
  // that of a terminal that saw everything.
  shown.Feed(host.terminal->output);
  size_t clear = after.find("\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  // Searched from the clear onwards, because the frame drawn before the stop may hold the same
  // word.
  EXPECT_NE(after.find("shown", clear), std::string::npos);
  EXPECT_EQ(shown.RowText(1).substr(0, 5), "shown");
  // Only the word was written on blue, so a blue corner would mean the repaint had spread the last
  // colour over blanks.
  EXPECT_EQ(shown.At(80, 25).background, kBlack);
  EXPECT_EQ(shown.CursorColumn(), 6);
  EXPECT_EQ(shown.CursorRow(), 1);
  FinishConsole();
}

TEST(ConsoleStart, BreakDiscardsTypedAheadKeys) {
  FakePlatform host;
  ScopedPlatform scope(host);
  StartConsole();
  host.break_at_check = 1;
  EXPECT_THROW(WriteText("x"), RunEnded);
  EXPECT_EQ(host.terminal->discards, 1);
  FinishConsole();
  // The count covers both the break and FinishConsole: together they release only once.
  EXPECT_EQ(host.releases, 1);
}

TEST(ConsoleStart, GridTakesTheRowsOfAn80ColumnTerminal) {
  // Only a width of exactly 80 lets the terminal choose the row count; 132x50 still gets 25 rows,
  // and its terminal is cleared at the start.
  const struct {
    int columns, rows;
    int grid_rows;
    bool cleared;
  } cases[] = {{80, 25, 25, false}, {80, 43, 43, false},
               {80, 24, 24, false}, {132, 50, 25, true},
               {40, 20, 25, true},  {0, 0, 25, true}};  // size unknown
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    FakePlatform host;
    ScopedPlatform scope(host);
    // The size is set before StartConsole, which fixes the grid's rows from it.
    host.terminal->columns = c.columns;
    host.terminal->rows = c.rows;
    StartConsole();
    EXPECT_EQ(ScreenColumns(), 80);
    EXPECT_EQ(ScreenRows(), c.grid_rows);
    // Nothing at all reaches an 80-column terminal before the first drawing,
    // so a report before it stands where the shell left the cursor.
    EXPECT_EQ(!host.terminal->output.empty(), c.cleared);
    EXPECT_EQ(CurrentAttribute(), kStartAttribute);
    FinishConsole();
  }
}

}  // namespace
}  // namespace tolvek
