// The renderer: the only part of tolvek that produces terminal bytes.
//
// It keeps its own copy of what the terminal shows, compares the grid with
// it, and sends only the cells that changed, moving the cursor only where it
// must and sending a colour only when it differs from the last one sent.  A
// frame is collected in one buffer and written once.  Its knowledge starts
// as "unknown", so the first frame paints the whole grid; a resize makes it
// forget and repaint.
//
// Drawn text never reaches the terminal as a control byte: every CP437 byte
// goes out as its glyph (glyphs.h), so a hostile user name shows as glyphs
// and cannot start an escape sequence.

#ifndef TOLVEK_CONSOLE_RENDERER_H_
#define TOLVEK_CONSOLE_RENDERER_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/platform.h"

namespace tolvek {

// A range of cell indexes, row-major; empty when begin >= end.
struct CellRange {
  size_t begin = 0;
  size_t end = 0;

  // Adds the cells from first to last, inclusive.
  void Add(size_t first, size_t last) {
    if (begin >= end) {
      begin = first;
      end = last + 1;
    } else {
      begin = std::min(begin, first);
      end = std::max(end, last + 1);
    }
  }
};

// The grid as the renderer reads it.
struct Screen {
  int columns = 80;
  int rows = 25;
  std::vector<Cell> cells;  // row-major, rows x columns
  int column = 1;           // cursor, 1-based
  int row = 1;
  uint8_t attribute = kStartAttribute;
  int bells = 0;       // beeps not yet sent
  bool drawn = false;  // false until the first operation that draws
  // Cells changed since the renderer last looked.  Cells that a write drew
  // go out with that write; cells that clearing blanked wait until the
  // screen settles (a pause, the end of the run), unless a write lands on
  // them first, so a row cleared and then written over goes out once.
  CellRange drawn_cells;
  CellRange cleared_cells;
};

class Renderer {
 public:
  Renderer(Terminal& terminal, bool utf8);

  // Blanks the whole terminal and homes its cursor (a terminal that is not
  // 80 columns wide is cleared at start).
  void ClearTerminal();

  // Sends the drawn cells that changed.  With settle, also the cleared
  // cells, and the terminal's cursor goes to the screen's cursor; without
  // it the cursor follows only when the frame drew anything, so a write
  // that changed no cell sends nothing at all.  Sends nothing before the
  // screen was first drawn on.
  void Present(Screen& screen, bool settle);

  // Sends the colour reset that gives the shell its own colours back; the
  // contents stay as they are.
  void ResetColours();

 private:
  void Forget();
  std::string_view Glyph(uint8_t character) const;
  void FillGap(const Screen& screen, int column, int row);
  void MoveTo(int column, int row);
  void SendAttribute(uint8_t attribute);

  Terminal& terminal_;
  bool utf8_;
  int terminal_columns_ = 80;
  int terminal_rows_ = 25;
  std::vector<Cell> shown_;
  bool known_ = false;
  int cursor_column_ = 0;  // the terminal's cursor; 0 when not known
  int cursor_row_ = 0;
  int attribute_ = -1;  // the last attribute sent; -1 when not known
  bool sent_anything_ = false;
  std::string frame_;
};

}  // namespace tolvek

#endif  // TOLVEK_CONSOLE_RENDERER_H_
