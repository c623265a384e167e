#include "console/line_moves.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tolvek {

void PrintTo(const LineMove& move, std::ostream* os) {
  *os << "{" << move.top << ", " << move.bottom << ", " << move.by << "}";
}

namespace {

// A grid of 16 columns (two parts of 8 cells a row), one string a row, in
// light grey on black; "." stands for a blank.
Screen Grid(const std::vector<std::string>& rows) {
  Screen s(16, static_cast<int>(rows.size()), 0x07);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size() && c < 16; ++c) {
      const char ch = rows[r][c] == '.' ? ' ' : rows[r][c];
      s.At(static_cast<int>(c) + 1, static_cast<int>(r) + 1) =
          Cell{static_cast<uint8_t>(ch), 0x07};
    }
  }
  return s;
}

ShownCells Shown(const std::vector<std::string>& rows) {
  const Screen s = Grid(rows);
  return ShownCells{s.cells, std::vector<bool>(s.cells.size(), false)};
}

std::string Rows(const ShownCells& shown, int columns) {
  std::string text;
  for (size_t i = 0; i < shown.cells.size(); ++i) {
    if (i > 0 && i % static_cast<size_t>(columns) == 0) text += '|';
    text += shown.unsure[i] ? '?'
            : shown.cells[i].character == ' '
                ? '.'
                : static_cast<char>(shown.cells[i].character);
  }
  return text;
}

// R3: the moves found are only candidates; what matters is that a row
// that stands elsewhere is found at its distance, and nothing is found
// where no row moved or where the shown row's look is not known.
TEST(LineMovesTest, RowsThatStandElsewhereAreFoundAtTheirDistance) {
  const std::vector<std::string> shown = {
      "TITLE...........", "Name....Ann.....", "Voice...555-1234",
      "Data....555-9876", "rule------------", "................"};
  const struct {
    const char* why;
    std::vector<std::string> wanted;
    int first_row, last_row;
    std::vector<LineMove> moves;
  } cases[] = {
      {"nothing moved: no move", shown, 1, 6, {}},
      {"a name of two rows pushes the rest down by one",
       {"TITLE...........", "Name....Barbara.", "........Liskov..",
        "Voice...555-1234", "Data....555-9876", "rule------------"},
       2,
       6,
       {{3, 6, 1}}},
      {"a name of one row pulls the rest up by one",
       {"TITLE...........", "Voice...555-1234", "Data....555-9876",
        "rule------------", "................", "................"},
       2,
       6,
       {{2, 6, -1}}},
      {"a value changed in place is no move",
       {"TITLE...........", "Name....Bob.....", "Voice...555-0000",
        "Data....555-1111", "rule------------", "................"},
       2,
       4,
       {}},
      {"rows outside the changed ones are not weighed",
       {"TITLE...........", "Name....Barbara.", "........Liskov..",
        "Voice...555-1234", "Data....555-9876", "rule------------"},
       2,
       2,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(
        MovesToWeigh(Grid(c.wanted), Shown(shown), c.first_row, c.last_row),
        c.moves);
  }
}

// R1 and R3: a shown part with a cell whose look is not known matches
// nothing, so rows that only an unsure part could tell are never moved.
TEST(LineMovesTest, AnUnsureCellMatchesNothing) {
  const std::vector<std::string> before = {
      "AAAAAAAABBBBBBBB", "CCCCCCCCDDDDDDDD", "EEEEEEEEFFFFFFFF"};
  const std::vector<std::string> after = {
      "................", "AAAAAAAABBBBBBBB", "CCCCCCCCDDDDDDDD"};
  ShownCells shown = Shown(before);
  ASSERT_EQ(MovesToWeigh(Grid(after), shown, 1, 3),
            (std::vector<LineMove>{{1, 3, 1}}));
  // Both parts of row 1 and of row 2 unsure: no row can be told.
  for (size_t i = 0; i < 32; i += 8) shown.unsure[i] = true;
  EXPECT_EQ(MovesToWeigh(Grid(after), shown, 1, 3), std::vector<LineMove>{});
}

// R4: what the terminal shows after a move: the rows moved, the rows it
// opens blank, sure only where the erase is exact.
TEST(LineMovesTest, AMoveShiftsTheRowsAndOpensBlankOnes) {
  const std::vector<std::string> rows = {"1111111111111111", "2222222222222222",
                                         "3333333333333333",
                                         "4444444444444444"};
  const std::string r1(16, '1'), r2(16, '2'), r3(16, '3'), r4(16, '4');
  const std::string blank(16, '.'), unsure(16, '?');
  const struct {
    LineMove move;
    bool sure;
    std::string shown;
  } cases[] = {
      {{1, 4, 1}, true, blank + "|" + r1 + "|" + r2 + "|" + r3},
      {{1, 4, -1}, true, r2 + "|" + r3 + "|" + r4 + "|" + blank},
      {{2, 4, 2}, false, r1 + "|" + unsure + "|" + unsure + "|" + r2},
      {{1, 3, -1}, false, r2 + "|" + r3 + "|" + unsure + "|" + r4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ShownCells shown = Shown(rows);
    TakeMove(c.move, 16, Cell{' ', 0x07}, c.sure, &shown);
    EXPECT_EQ(Rows(shown, 16), c.shown);
  }
}

}  // namespace
}  // namespace tolvek
