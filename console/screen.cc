/*
 * Edits change the cell grid at once and widen one of two dirty ranges, drawn or cleared;
 * TakeChanges later merges both into one span and resets them together with the bell count.
 */
#include "console/screen.h"

namespace tolvek {

Screen::Screen(int width, int height, uint8_t start_attribute)
    : columns(width),
      rows(height),
      cells(static_cast<size_t>(width) * height, Cell{' ', start_attribute}),
      attribute(start_attribute) {}

void Screen::Put(int at_column, int at_row, Cell cell) {
  size_t i = Index(at_column, at_row);
  cells[i] = cell;
  drawn_cells.Add(i, i);
}

void Screen::LineFeed() {
  if (row < rows) {
    ++row;
    return;
  }
  // The ranges overlap, which std::copy permits because the destination starts before the source.
  // On an 80x25 grid, cells 80-1999 move to 0-1919 and 1920-1999 are blanked.
  std::copy(cells.begin() + columns, cells.end(), cells.begin());
  std::fill(cells.end() - columns, cells.end(), Cell{' ', attribute});
  // A scroll moves every row: all of it is the frame's to look at, and the
  // renderer finds the rows that only moved and sends them as a move.
  drawn_cells.Add(0, cells.size() - 1);
}

void Screen::BlankToRowEnd(int from_column, int at_row) {
  size_t first = Index(from_column, at_row);
  // Inclusive: with 80 columns, row 2 ends at index 159, so the fill needs last + 1.
  size_t last = Index(columns, at_row);
  std::fill(cells.begin() + first, cells.begin() + last + 1,
            Cell{' ', attribute});
  cleared_cells.Add(first, last);
}

void Screen::BlankToEnd(int from_column, int at_row) {
  const size_t first = Index(from_column, at_row);
  std::fill(cells.begin() + first, cells.end(), Cell{' ', attribute});
  cleared_cells.Add(first, cells.size() - 1);
}

void Screen::BlankAll() {
  std::fill(cells.begin(), cells.end(), Cell{' ', attribute});
  cleared_cells.Add(0, cells.size() - 1);
}

Changes TakeChanges(Screen& screen) {
  Changes changes;
  // Returns before any reset, so earlier clears and bells stay pending.
  if (!screen.drawn) return changes;
  changes.cells = screen.drawn_cells;
  screen.drawn_cells = CellRange();
  if (!screen.cleared_cells.empty()) {
    // Add takes an inclusive last, hence end - 1; the merged span also covers any gap between the
    // ranges.
    changes.cells.Add(screen.cleared_cells.begin,
                      screen.cleared_cells.end - 1);
    screen.cleared_cells = CellRange();
  }
  changes.bells = screen.bells;
  screen.bells = 0;
  return changes;
}

}  // namespace tolvek
