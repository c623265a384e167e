// The grid: the console's screen as cells, with its cursor and the
// attribute that new cells take.
//
// A cell is a code-page-437 byte and a PC text attribute.  The grid knows
// nothing of terminals or escape sequences: the console's operations
// (console.cc) change it, and the renderer (renderer.h) reads it and notes
// what it has sent.  Columns and rows are 1-based, cells are kept
// row-major.

#ifndef TOLVEK_CONSOLE_SCREEN_H_
#define TOLVEK_CONSOLE_SCREEN_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvek {

struct Cell {
  uint8_t character;
  uint8_t attribute;
  bool operator==(const Cell&) const = default;
};

// A range of cell indexes, row-major; empty when begin >= end.
struct CellRange {
  size_t begin = 0;
  size_t end = 0;

  bool empty() const { return begin >= end; }
  // Adds the cells from first to last, inclusive.
  void Add(size_t first, size_t last) {
    if (empty()) {
      begin = first;
      end = last + 1;
    } else {
      begin = std::min(begin, first);
      end = std::max(end, last + 1);
    }
  }
};

struct Screen {
  // columns x rows blanks in attribute, the cursor at column 1, row 1, and
  // attribute the one new cells take.
  Screen(int columns, int rows, uint8_t attribute);

  size_t Index(int at_column, int at_row) const {
    return static_cast<size_t>(at_row - 1) * columns + (at_column - 1);
  }
  Cell& At(int at_column, int at_row) {
    return cells[Index(at_column, at_row)];
  }
  const Cell& At(int at_column, int at_row) const {
    return cells[Index(at_column, at_row)];
  }

  // Draws one cell; it goes out with the write that drew it.
  void Put(int at_column, int at_row, Cell cell);
  // The cursor one row down; on the bottom row the screen scrolls up one
  // row instead, the new row blank in the current attribute.
  void LineFeed();
  // The cells from from_column to the end of row blank in the current
  // attribute.  Blanked cells wait for the screen to settle (see
  // cleared_cells).
  void BlankToRowEnd(int from_column, int at_row);
  // Every cell blank in the current attribute.
  void BlankAll();

  int columns;
  int rows;
  std::vector<Cell> cells;  // row-major, rows x columns
  int column = 1;           // cursor, 1-based
  int row = 1;
  uint8_t attribute;
  int bells = 0;       // beeps not yet sent
  bool drawn = false;  // false until the first operation that draws
  // Cells changed since the renderer last looked.  Cells that a write drew
  // go out with that write; cells that clearing blanked wait until the
  // screen settles (a pause, the end of the run), unless a write lands on
  // them first, so a row cleared and then written over goes out once.
  CellRange drawn_cells;
  CellRange cleared_cells;
};

// What changed on the grid since the renderer last looked: the cells to
// compare with what the terminal shows, and the beeps to send.
struct Changes {
  CellRange cells;
  int bells = 0;
};

// Takes the changes from screen, which then holds none: the drawn cells,
// with settle the cleared ones too, and the bells.  Nothing before the
// screen was first drawn on: what was cleared then waits for the first
// drawing.
Changes TakeChanges(Screen& screen, bool settle);

}  // namespace tolvek

#endif  // TOLVEK_CONSOLE_SCREEN_H_
