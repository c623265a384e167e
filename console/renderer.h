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
//
// The terminal's own description (terminfo), when it has one, says which
// cursor moves it takes and whether it erases in the current colour; only
// then are runs of blanks erased, and only the moves it offers are sent.
// Where it offers a scrolling region or lines deleted and opened, rows
// that the frame wants elsewhere (the rows below a name that takes more
// rows than the last one) are moved there as a block, when the frame with
// the move is the shorter.  Without a description the bytes are those
// every terminal of the ANSI kind takes: the ECMA-48 moves, and blanks,
// never an erase or a line moved.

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

  // Sends the changed cells that look different from what the terminal
  // shows (a blank only for its background), and the bells.  With settle
  // the terminal's cursor goes to the screen's cursor; without it the
  // cursor stays where the frame left it.  Sends nothing before the screen
  // was first drawn on.  changes are what the console took from the screen
  // (TakeChanges); the screen itself is only read.
  void Present(const Screen& screen, const Changes& changes, bool settle);

  // Sends the colour reset that gives the shell its own colours back; the
  // contents stay as they are.
  void ResetColours();

  // On a terminal smaller than the grid, where the grid's cursor may stand
  // past the edge or inside a drawn row: the terminal's cursor to column 1
  // of a new line below the part it shows.  Sends nothing otherwise.
  void LeaveBelowWhatIsShown(const Screen& screen);

 private:
  // How the terminal takes one capability: not at all, in the ECMA-48 form
  // (sent in its shortest spelling), or in a form of its own description.
  enum class Form { kNone, kEcma48, kOwn };

  // The form the terminal takes cap in, from its description and the
  // capability's row (capabilities.h).
  Form FormFor(Cap cap) const;
  // The bytes of a capability, as Form says; empty for kNone.
  std::string Sequence(Cap cap, int p1, int p2 = 0) const;
  Form FormOf(Cap cap) const { return forms_[static_cast<size_t>(cap)]; }

  // The one price of a move: the bytes of the cheapest move the terminal
  // takes from (from_column, from_row), 0 when not known, to (column,
  // row); "" when it is there.  Every choice that weighs a move against
  // sending cells compares with this.
  std::string CheapestMove(int from_column, int from_row, int column,
                           int row) const;
  void MoveTo(int column, int row);
  std::string_view Glyph(const Cell& cell) const;

  // Sends the run of blanks from column on row as an erase (ECH, EL, or ED
  // when the blanks run to the end of the grid), when that is cheaper than
  // the blanks that need sending; returns the cells it erased, or 0.
  int EraseRun(const Screen& screen, int column, int row);
  // After the glyph at column on row: the same cells that follow it sent as
  // REP, when that is cheaper; returns how many, or 0.
  int Repeat(const Screen& screen, int column, int row);
  // Sends the cells from index first to last that differ from what the
  // terminal shows.
  void SendCells(const Screen& screen, size_t first, size_t last);

  // True when the terminal is known to show cell at index i.
  bool Shows(size_t i, const Cell& cell) const;
  // The terminal shows cell at index i, as the frame sends it.
  void Showing(size_t i, const Cell& cell);

  // Rows the terminal shows that the frame wants elsewhere, moved as a
  // block: the region's rows top to bottom scrolled by rows (down when
  // positive), the rows it leaves opened blank.
  struct LineMove {
    int top;
    int bottom;
    int by;
  };
  // How many distances a frame weighs moves at, and the cells of a part
  // of a row by which rows are told alike there.
  static constexpr size_t kDistancesWeighed = 2;
  static constexpr size_t kPartCells = 8;
  // The moves worth weighing for a frame of the cells first to last, the
  // best first; none where lines cannot move.
  std::vector<LineMove> LineMoves(const Screen& screen, size_t first,
                                  size_t last) const;
  // The cheapest bytes the terminal takes for a move; "" when none.
  std::string ScrollBytes(int top, int bottom, int by) const;
  // Sends a move and takes it into what the terminal shows.
  void MoveLines(const Screen& screen, const LineMove& move);
  // The changed cells, then the cursor where the screen settles.
  void SendFrame(const Screen& screen, size_t first, size_t last, bool settle);

  void Forget();
  void ClearInFrame();
  void FillGap(const Screen& screen, int column, int row);
  void SendAttribute(uint8_t attribute);

  Terminal& terminal_;
  bool utf8_;
  const TerminalDescription* description_;
  Form forms_[kCapabilityCount];
  bool erases_ = false;  // bce, with ech, el or ed
  int colours_ = 16;     // 16 (or more), 8, or 0: as the description says
  int terminal_columns_ = 80;
  int terminal_rows_ = 25;
  // What the terminal shows, as far as the frames sent tell.
  struct Shown {
    std::vector<Cell> cells;
    std::vector<bool> unsure;  // cells whose look is not known
    bool known = false;        // false: none of them is known
    int cursor_column = 0;     // the terminal's cursor; 0 when not known
    int cursor_row = 0;
    int attribute = -1;  // the last attribute sent; -1 when not known
  };
  Shown shown_;
  bool sent_anything_ = false;
  std::string frame_;
};

}  // namespace tolvek

#endif  // TOLVEK_CONSOLE_RENDERER_H_
