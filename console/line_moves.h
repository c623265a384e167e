// Line moves: which rows of what the terminal shows stand elsewhere in the
// frame, and the block moves that would take them there.
//
// Two pure functions of two grids, as the renderer asks them: one finds
// the moves worth weighing, the other says what the terminal shows after
// one.  Neither sends a byte; the renderer prices each move (the bytes of
// a scrolling region, or of lines deleted and opened) and makes the frame
// with and without it, so a move found here can cost bytes, never a wrong
// cell.

#ifndef TOLVEK_CONSOLE_LINE_MOVES_H_
#define TOLVEK_CONSOLE_LINE_MOVES_H_

#include <vector>

#include "console/screen.h"

namespace tolvek {

// Rows top to bottom (1-based, inclusive) scrolled by rows, down when
// positive: row r goes to r + by, and the by rows it leaves at the region's
// edge are opened blank.
struct LineMove {
  int top;
  int bottom;
  int by;
  bool operator==(const LineMove&) const = default;
};

// What the terminal shows, as far as the frames sent tell: a cell each of
// the grid's, row-major, and whether its look is known.
struct ShownCells {
  std::vector<Cell> cells;
  std::vector<bool> unsure;  // true: the look of that cell is not known
};

// The moves worth weighing for a frame that changes rows first_row to
// last_row of wanted (its grid), given what the terminal shows, best
// first.  A frame row and a shown row are alike when at most half the
// parts of 8 cells that hold something on either look different; parts
// are compared by a hash (blanks by their background, a part with an
// unsure cell matching nothing), so rows alike may still differ.  The
// two distances with most rows alike there but not in place are weighed,
// each as its longest run of such rows and as that run carried on to the
// grid's last row.  Empty when no row stands elsewhere.
std::vector<LineMove> MovesToWeigh(const Screen& wanted,
                                   const ShownCells& shown, int first_row,
                                   int last_row);

// What the terminal shows after move on a grid of columns: the rows moved,
// the rows it opens blank (opened, each opened cell unsure unless sure).
void TakeMove(const LineMove& move, int columns, Cell opened, bool sure,
              ShownCells* shown);

}  // namespace tolvek

#endif  // TOLVEK_CONSOLE_LINE_MOVES_H_
