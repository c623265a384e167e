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
#include <vector>

#include "console/console.h"
#include "platform/platform.h"

namespace tolvek {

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
  // The cells changed since the renderer last looked, as a range of
  // indexes into cells; empty when dirty_begin >= dirty_end.
  size_t dirty_begin = 0;
  size_t dirty_end = 0;

  // Marks the cells from first to last (inclusive, row-major) as changed.
  void Touch(size_t first, size_t last) {
    if (dirty_begin >= dirty_end) {
      dirty_begin = first;
      dirty_end = last + 1;
    } else {
      dirty_begin = std::min(dirty_begin, first);
      dirty_end = std::max(dirty_end, last + 1);
    }
  }
};

class Renderer {
 public:
  Renderer(Terminal& terminal, bool utf8);

  // Blanks the whole terminal and homes its cursor (a terminal that is not
  // 80 columns wide is cleared at start).
  void ClearTerminal();

  // Brings the terminal in line with the screen.  The terminal's cursor is
  // put on the screen's cursor when this frame drew anything or when
  // place_cursor asks for it; a write that changed no cell sends nothing,
  // not even a cursor move, so the cursor may lag until the next drawing,
  // pause or end of the run.  Sends nothing before the screen was first
  // drawn on.
  void Present(Screen& screen, bool place_cursor);

  // Sends the colour reset that gives the shell its own colours back; the
  // contents stay as they are.
  void ResetColours();

 private:
  void Forget();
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
