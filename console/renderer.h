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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "platform/platform.h"

namespace tolvek {

class Renderer {
 public:
  Renderer(Terminal& terminal, bool utf8);

  // Blanks the whole terminal and homes its cursor (a terminal that is not
  // 80 columns wide is cleared at start).
  void ClearTerminal();

  // Sends the drawn cells that look different from what the terminal
  // shows (a blank only for its background).  With settle, also the cleared
  // cells, and the terminal's cursor goes to the screen's cursor; without
  // it the cursor stays where the frame left it.  Sends nothing before the
  // screen was first drawn on.
  void Present(Screen& screen, bool settle);

  // Sends the colour reset that gives the shell its own colours back; the
  // contents stay as they are.
  void ResetColours();

  // On a terminal smaller than the grid, where the grid's cursor may stand
  // past the edge or inside a drawn row: the terminal's cursor to column 1
  // of a new line below the part it shows.  Sends nothing otherwise.
  void LeaveBelowWhatIsShown(const Screen& screen);

 private:
  void Forget();
  void ClearInFrame();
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
