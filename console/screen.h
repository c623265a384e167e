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

// A PC text attribute, one byte: bits 0-3 the foreground (bit 3 its bright
// half), bits 4-6 the background, bit 7 blink.  These are the only readers
// and writers of its bits.
constexpr uint8_t Attribute(uint8_t foreground, uint8_t background,
                            bool blink = false) {
  return static_cast<uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) |
                              (blink ? 0x80 : 0));
}
constexpr uint8_t ForegroundOf(uint8_t attribute) { return attribute & 0x0F; }
constexpr bool BrightIn(uint8_t attribute) { return (attribute & 0x08) != 0; }
constexpr uint8_t BackgroundOf(uint8_t attribute) {
  return (attribute >> 4) & 0x07;
}
constexpr bool BlinksIn(uint8_t attribute) { return (attribute & 0x80) != 0; }
// attribute with another foreground and blink, its background kept.
constexpr uint8_t WithForeground(uint8_t attribute, uint8_t foreground,
                                 bool blink) {
  return Attribute(foreground, BackgroundOf(attribute), blink);
}
// attribute with another background, its foreground and blink kept.
constexpr uint8_t WithBackground(uint8_t attribute, uint8_t background) {
  return Attribute(ForegroundOf(attribute), background, BlinksIn(attribute));
}

struct Cell {
  uint8_t character;
  uint8_t attribute;
  bool operator==(const Cell&) const = default;
};

// Bytes 0, 32 and 255 draw nothing: such a cell shows its background alone.
inline bool IsBlank(uint8_t character) {
  return character == 0 || character == ' ' || character == 0xFF;
}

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

  // Draws one cell; the terminal shows it once the screen settles.
  void Put(int at_column, int at_row, Cell cell);
  // The cursor one row down; on the bottom row the screen scrolls up one
  // row instead, the new row blank in the current attribute.
  void LineFeed();
  // The cells from from_column to the end of row blank in the current
  // attribute.
  void BlankToRowEnd(int from_column, int at_row);
  // The cells from from_column of at_row to the end of the grid blank in
  // the current attribute.
  void BlankToEnd(int from_column, int at_row);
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
  // Cells changed since the renderer last looked: those that a write drew
  // and those that clearing blanked.  The renderer looks when the screen
  // settles (a pause, the end of the run), so a row cleared and then
  // written over goes out once, as it ends.
  CellRange drawn_cells;
  CellRange cleared_cells;
};

// What changed on the grid since the renderer last looked: the cells to
// compare with what the terminal shows, and the beeps to send.
struct Changes {
  CellRange cells;
  int bells = 0;
};

// Takes the changes from screen, which then holds none: the drawn and the
// cleared cells, and the bells.  Nothing before the screen was first drawn
// on: what was cleared then waits for the first drawing.
Changes TakeChanges(Screen& screen);

}  // namespace tolvek

#endif  // TOLVEK_CONSOLE_SCREEN_H_
