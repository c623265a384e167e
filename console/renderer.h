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
// What it knows of the terminal keeps these rules, which the tests name:
//   R1. A cell marked unsure may show anything: it is never taken as shown,
//       so the next frame that covers it sends it, and sending it (or an
//       erase or a repeat over it) makes it sure again.
//   R2. A cursor column of 0 means the cursor is not known, and an
//       attribute of -1 that the colours are not: the next move is then
//       absolute (CUP) and the next colour a full one, reset first.
//   R3. Line moves are found by a hash of parts of rows (line_moves.h); a
//       frame made after a move still compares every cell, so a misleading
//       hash costs bytes, never a wrong cell.
//   R4. The rows a move opens are blank in the colour last sent only on a
//       terminal that erases in the current colour (and with that colour
//       known); elsewhere they are unsure (R1).
//   R5. A glyph sent in the terminal's last column leaves the cursor not
//       known (R2): terminals differ on the pending wrap.
//   R6. The frame that goes out is the shortest of the frames made without
//       and with each move weighed, each leaving the terminal as the grid.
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

#include "console/line_moves.h"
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
  // shows (a blank only for its background), and the bells, then the
  // terminal's cursor to the screen's cursor.  Sends nothing before the
  // screen was first drawn on.  changes are what the console took from the
  // screen (TakeChanges); the screen itself is only read.
  void Present(const Screen& screen, const Changes& changes);

  // The tests' own seam: the same frame with the cursor left where the
  // frame's last cell put it, so that the next frame starts from a cursor
  // that is not the screen's.  The program never sends one.
  void PresentUnsettledForTest(const Screen& screen, const Changes& changes);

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

  // Judges, once, the form the terminal takes cap in, from its description
  // and the capability's row (capabilities.h); FormOf gives what was
  // judged.
  Form JudgeForm(Cap cap) const;
  Form FormOf(Cap cap) const { return forms_[static_cast<size_t>(cap)]; }
  // The bytes of a capability, as its Form says; empty for kNone.
  std::string Sequence(Cap cap, int p1, int p2 = 0) const;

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

  // True when the terminal is known to show cell at index i (R1).
  bool ShowsAlready(size_t i, const Cell& cell) const;
  // Notes that the terminal shows cell at index i, as the frame sends it.
  void NoteShown(size_t i, const Cell& cell);

  // The moves worth weighing for a frame of the cells first to last, the
  // best first (line_moves.h); none where lines cannot move.
  std::vector<LineMove> MovesWorthWeighing(const Screen& screen, size_t first,
                                           size_t last) const;
  // The cheapest bytes the terminal takes for a move; "" when none.
  std::string ScrollBytes(int top, int bottom, int by) const;
  // Sends a move and takes it into what the terminal shows.
  void SendLineMove(const Screen& screen, const LineMove& move);
  // The changed cells, then the cursor where the screen settles.
  void SendFrame(const Screen& screen, size_t first, size_t last, bool settle);
  void PresentFrame(const Screen& screen, const Changes& changes, bool settle);

  void Forget();
  void ClearInFrame();
  void FillGap(const Screen& screen, int column, int row);
  void SendAttribute(uint8_t attribute);

  Terminal& terminal_;
  bool utf8_;
  const TerminalDescription* description_;
  Form forms_[kCapabilityCount] = {};
  bool erases_ = false;  // bce, with ech, el or ed
  int colours_ = 16;     // 16 (or more), 8, or 0: as the description says
  int terminal_columns_ = 80;
  int terminal_rows_ = 25;
  // What the terminal shows, as far as the frames sent tell: its cells and
  // whether each is sure (R1), and the rest it knows (R2).
  struct Shown : ShownCells {
    bool known = false;        // false: none of the cells is known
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
