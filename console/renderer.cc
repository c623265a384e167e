#include "console/renderer.h"

#include <algorithm>
#include <array>
#include <string>

#include "rafiles/glyphs.h"

namespace tolvek {

namespace {

// PC colour numbers run black, blue, green, cyan, red, magenta, brown,
// grey (the bits are red-green-blue from the top), ANSI's run black, red,
// green, yellow, blue, magenta, cyan, white (blue-green-red).  So PC 1 blue
// is ANSI 4, PC 3 cyan ANSI 6, PC 4 red ANSI 1 and PC 6 brown ANSI 3.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An attribute's foreground (bits 0-3): 0-7 as SGR 30-37, the bright half
// 8-15 as SGR 90-97 on a terminal of 16 colours or more, or as bold (SGR 1)
// with 30-37 on one of 8, as curses programs send them.  Background (bits
// 4-6) as SGR 40-47; blink (bit 7) as SGR 5.
int ForegroundSgr(uint8_t attribute, bool sixteen = true) {
  const uint8_t fg = ForegroundOf(attribute);
  if (!sixteen) return 30 + kAnsiOfPc[fg & 7];
  return fg < 8 ? 30 + kAnsiOfPc[fg] : 90 + kAnsiOfPc[fg - 8];
}
int BackgroundSgr(uint8_t attribute) {
  return 40 + kAnsiOfPc[BackgroundOf(attribute)];
}

// A blank shows its background alone (IsBlank), so two blanks of one
// background look the same whatever their foregrounds and blink, and a
// blank is never sent again for a foreground.
bool LooksTheSame(Cell a, Cell b) {
  if (IsBlank(a.character) && IsBlank(b.character)) {
    return BackgroundOf(a.attribute) == BackgroundOf(b.attribute);
  }
  return a == b;
}

// The attribute to draw a cell in, given the one last sent: a blank takes
// only its background, keeping the foreground and blink that are there.
uint8_t AttributeToSend(Cell cell, int last_sent) {
  if (!IsBlank(cell.character) || last_sent < 0) return cell.attribute;
  return WithBackground(static_cast<uint8_t>(last_sent),
                        BackgroundOf(cell.attribute));
}


}  // namespace

namespace {

// ESC [ n final; with shortest, n left out where it is 1, the default.
std::string Csi(int n, char final, bool shortest = true) {
  std::string sequence = "\x1b[";
  if (n != 1 || !shortest) sequence += std::to_string(n);
  return sequence + final;
}

// A capability in ECMA-48's form, as its row gives it.  shortest leaves
// out every parameter that is the default, as sent; without it every
// number is given, as a description spells it, to tell a description's own
// form from this one.
std::string Ecma48(Cap cap, int p1, int p2, bool shortest) {
  const Capability& row = CapabilityOf(cap);
  if (row.fixed != nullptr) return row.fixed;
  switch (row.params) {
    case Params::kNone:
      return std::string("\x1b[") + row.final;
    case Params::kRows:
      return "\x1b[" + std::to_string(p1) + ';' + std::to_string(p2) +
             row.final;
    case Params::kRowColumn: {
      std::string cup = "\x1b[";
      cup += std::to_string(p1);
      if (p2 > 1 || !shortest) {
        cup += ';';
        cup += std::to_string(p2);
      }
      return cup + row.final;
    }
    case Params::kColumn:
    case Params::kRow:
    case Params::kCount:
      return Csi(p1, row.final, shortest);
    case Params::kRepeat: {
      // The character itself, then REP for the rest.
      std::string rep(1, static_cast<char>(p1));
      rep += Csi(p2 - 1, row.final, shortest);
      return rep;
    }
  }
  return "";
}

}  // namespace

Renderer::Renderer(Terminal& terminal, bool utf8)
    : terminal_(terminal), utf8_(utf8), description_(terminal.Description()) {
  // Without a description, the 16 colours every terminal of the ANSI kind
  // shows; with one, as many as it says.
  if (description_ != nullptr) {
    const int colours = description_->Colours();
    colours_ = colours >= 16 ? 16 : colours >= 8 ? 8 : 0;
  }
  int columns, rows;
  if (terminal_.Size(&columns, &rows)) {
    terminal_columns_ = columns;
    terminal_rows_ = rows;
  }
  // Those a description names first; then ECMA-48's own, which it cannot
  // name and which are judged by the forms of its moves, whatever the
  // table's order.
  for (const Capability& row : kCapabilities) {
    if (row.terminfo != nullptr) {
      forms_[static_cast<size_t>(row.cap)] = JudgeForm(row.cap);
    }
  }
  for (const Capability& row : kCapabilities) {
    if (row.terminfo == nullptr) {
      forms_[static_cast<size_t>(row.cap)] = JudgeForm(row.cap);
    }
  }
  // A terminal without colours shows an erased cell as it shows every
  // blank: its erase is exact whether or not it erases in a colour.
  erases_ =
      description_ != nullptr &&
      (description_->ErasesInCurrentColour() || colours_ == 0) &&
      (FormOf(Cap::kEch) != Form::kNone || FormOf(Cap::kEl) != Form::kNone ||
       FormOf(Cap::kEd) != Form::kNone);
}

Renderer::Form Renderer::JudgeForm(Cap cap) const {
  const Capability& row = CapabilityOf(cap);
  // Without a description: the moves every ANSI terminal takes, and no
  // erase (the row says why not).
  if (description_ == nullptr) {
    return row.sent_undescribed ? Form::kEcma48 : Form::kNone;
  }
  // ECMA-48's own, which no description names: taken by a terminal whose
  // description moves the cursor along a row and down a column as ECMA-48
  // does.
  if (row.terminfo == nullptr) {
    return FormOf(Cap::kHpa) == Form::kEcma48 &&
                   FormOf(Cap::kVpa) == Form::kEcma48
               ? Form::kEcma48
               : Form::kNone;
  }
  // Two samples, so that a form that merely agrees at one value is not
  // taken for the ECMA-48 one.
  const std::string seven = description_->Sequence(cap, 7, 9);
  if (seven.empty()) return Form::kNone;
  if (seven == Ecma48(cap, 7, 9, false) &&
      description_->Sequence(cap, 12, 31) == Ecma48(cap, 12, 31, false)) {
    return Form::kEcma48;
  }
  return Form::kOwn;
}

std::string Renderer::Sequence(Cap cap, int p1, int p2) const {
  switch (FormOf(cap)) {
    case Form::kNone:
      return "";
    case Form::kOwn:
      return description_->Sequence(cap, p1, p2);
    case Form::kEcma48:
      break;
  }
  return Ecma48(cap, p1, p2, true);
}

bool Renderer::ShowsAlready(size_t i, const Cell& cell) const {
  return shown_.known && !shown_.unsure[i] &&
         LooksTheSame(shown_.cells[i], cell);
}

void Renderer::NoteShown(size_t i, const Cell& cell) {
  shown_.cells[i] = cell;
  shown_.unsure[i] = false;
}

void Renderer::Forget() {
  shown_.known = false;
  shown_.cursor_column = shown_.cursor_row = 0;
  shown_.attribute = -1;
}

// The terminal blank and its cursor home; the next frame paints every cell.
void Renderer::ClearInFrame() {
  frame_ += kClearTerminal;
  Forget();
  shown_.cursor_column = shown_.cursor_row = 1;
}

void Renderer::ClearTerminal() {
  ClearInFrame();
  terminal_.Write(frame_);
  frame_.clear();
  sent_anything_ = true;
}

void Renderer::ResetColours() {
  if (sent_anything_) terminal_.Write(kColourReset);
  shown_.attribute = -1;
}

void Renderer::LeaveBelowWhatIsShown(const Screen& screen) {
  if (!sent_anything_ ||
      (terminal_columns_ >= screen.columns && terminal_rows_ >= screen.rows)) {
    return;
  }
  // The last row shown, then a line feed: on the terminal's bottom row it
  // scrolls what is shown up by one, so the new line is empty.
  MoveTo(1, std::min(terminal_rows_, screen.rows));
  frame_ += "\r\n";
  shown_.cursor_column = shown_.cursor_row = 0;
  terminal_.Write(frame_);
  frame_.clear();
}

// The cheapest of the moves the terminal takes that get there: CUP (row;
// column, the column left out when it is 1), or from a known cursor CUF or
// CUB on its row, CNL or CPL to column 1 of another row and CUF on from
// there, CUD or CUU to the row and along it, or CHA and VPA for the one
// coordinate that changes.  None of them scrolls or wraps.
std::string Renderer::CheapestMove(int from_column, int from_row, int column,
                                   int row) const {
  if (column == from_column && row == from_row) return "";
  std::string best = Sequence(Cap::kCup, row, column);
  // A description without cup still gets ECMA-48's: there must be a move
  // that needs no known cursor.
  if (best.empty()) best = Ecma48(Cap::kCup, row, column, true);
  if (from_column == 0) return best;
  auto consider = [&best](const std::string& move, bool possible = true) {
    if (possible && !move.empty() && move.size() < best.size()) best = move;
  };
  // Along a row; "" when there is no move to make or no way to make it.
  auto across = [this](int from, int to) -> std::string {
    if (to == from) return "";
    return to > from ? Sequence(Cap::kCuf, to - from)
                     : Sequence(Cap::kCub, from - to);
  };
  if (row == from_row) {
    consider(across(from_column, column));
    consider(Sequence(Cap::kHpa, column));
    return best;
  }
  const std::string to_row_start = row > from_row
                                       ? Sequence(Cap::kCnl, row - from_row)
                                       : Sequence(Cap::kCpl, from_row - row);
  if (!to_row_start.empty()) {
    const std::string along = across(1, column);
    consider(to_row_start + along, column == 1 || !along.empty());
  }
  const std::string down = row > from_row
                               ? Sequence(Cap::kCud, row - from_row)
                               : Sequence(Cap::kCuu, from_row - row);
  if (!down.empty()) {
    if (column == from_column) {
      consider(down);
    } else {
      const std::string along = across(from_column, column);
      consider(down + along, !along.empty());
      consider(down + Sequence(Cap::kHpa, column),
               FormOf(Cap::kHpa) != Form::kNone);
    }
  }
  if (column == from_column) consider(Sequence(Cap::kVpa, row));
  return best;
}

// What a cell's glyph goes out as.  A terminal without colours draws every
// glyph in its own colours: one drawn in its own background's colour (the
// rule under the title) would show where the grid shows nothing, so it goes
// out as the blank it shows.
std::string_view Renderer::Glyph(const Cell& cell) const {
  if (colours_ == 0 &&
      ForegroundOf(cell.attribute) == BackgroundOf(cell.attribute)) {
    return " ";
  }
  return Cp437Glyph(cell.character, utf8_);
}

void Renderer::MoveTo(int column, int row) {
  frame_ += CheapestMove(shown_.cursor_column, shown_.cursor_row, column, row);
  shown_.cursor_column = column;
  shown_.cursor_row = row;
}

void Renderer::SendAttribute(uint8_t attribute) {
  if (shown_.attribute == attribute) return;
  std::string codes;
  auto add = [&codes](int code) {
    if (!codes.empty()) codes += ';';
    codes += std::to_string(code);
  };
  uint8_t last =
      static_cast<uint8_t>(shown_.attribute < 0 ? 0 : shown_.attribute);
  // A terminal without colours gets blink alone: nothing changes for it
  // but blink.
  if (colours_ == 0 && shown_.attribute >= 0 &&
      BlinksIn(last) == BlinksIn(attribute)) {
    shown_.attribute = attribute;
    return;
  }
  // Blink, and the bold that stands for a bright foreground on 8 colours,
  // can only be turned off by a full reset, after which everything is sent
  // again.
  const bool bold = colours_ == 8;
  bool full = shown_.attribute < 0 ||
              (BlinksIn(last) && !BlinksIn(attribute)) ||
              (bold && BrightIn(last) && !BrightIn(attribute));
  if (full) add(0);
  if (colours_ > 0) {
    const bool sixteen = colours_ >= 16;
    if (full || ForegroundSgr(last, sixteen) != ForegroundSgr(attribute, sixteen)) {
      add(ForegroundSgr(attribute, sixteen));
    }
    if (bold && BrightIn(attribute) && (full || !BrightIn(last))) add(1);
    if (full || BackgroundSgr(last) != BackgroundSgr(attribute)) {
      add(BackgroundSgr(attribute));
    }
  }
  if (BlinksIn(attribute) && (full || !BlinksIn(last))) add(5);
  frame_ += "\x1b[";
  frame_ += codes;
  frame_ += 'm';
  shown_.attribute = attribute;
}

// A terminal whose description says it erases in the current colour shows
// an erased cell as a blank of the background last sent: the same as the
// blanks the grid holds.  So a run of blanks of one background goes out as
// EL (to the end of the row) or ECH (so many cells), when that and the step
// over the run cost less than the blanks themselves.  EL is not used on a
// terminal wider than the grid, where it would colour cells past the grid.
int Renderer::EraseRun(const Screen& screen, int column, int row) {
  const uint8_t background = BackgroundOf(screen.At(column, row).attribute);
  const int last = std::min(screen.columns, terminal_columns_);
  auto same_blank = [&](int c, int r) {
    const Cell& cell = screen.At(c, r);
    return IsBlank(cell.character) &&
           BackgroundOf(cell.attribute) == background;
  };
  int end = column;    // one past the run
  size_t changed = 0;  // what the blanks would cost, one byte a cell
  for (; end <= last && same_blank(end, row); ++end) {
    const size_t i = screen.Index(end, row);
    changed += !ShowsAlready(i, screen.cells[i]);
  }
  const bool to_row_end = end > last;
  // EL erases only grid cells where the terminal is as wide as the grid,
  // ED only where it also has the grid's rows: on a taller one it would
  // colour the rows below the grid.
  const bool fits = terminal_columns_ == screen.columns;
  const bool fits_below = fits && terminal_rows_ == screen.rows;
  int rows_below = 0;  // whole rows of the same blanks below this one
  if (to_row_end && fits_below && FormOf(Cap::kEd) != Form::kNone) {
    int r = row + 1;
    for (; r <= screen.rows; ++r) {
      bool blank_row = true;
      for (int c = 1; c <= screen.columns && blank_row; ++c) {
        blank_row = same_blank(c, r);
        const size_t i = screen.Index(c, r);
        changed += !ShowsAlready(i, screen.cells[i]);
      }
      if (!blank_row) break;
    }
    // ED only when the blanks reach the grid's end; its rows are then all
    // the screen's rest.
    rows_below = r > screen.rows ? screen.rows - row : 0;
  }
  std::string erase;
  size_t step = 0;
  if (rows_below > 0) {
    erase = Sequence(Cap::kEd, 0);
  } else if (to_row_end && fits && FormOf(Cap::kEl) != Form::kNone) {
    erase = Sequence(Cap::kEl, 0);
  } else if (FormOf(Cap::kEch) != Form::kNone) {
    erase = Sequence(Cap::kEch, end - column);
    // The erase leaves the cursor where it is: the run is then stepped over.
    if (!to_row_end) step = CheapestMove(column, row, end, row).size();
  }
  if (erase.empty() || erase.size() + step >= changed) return 0;
  const Cell& first = screen.At(column, row);
  MoveTo(column, row);
  SendAttribute(AttributeToSend(first, shown_.attribute));
  frame_ += erase;  // the cursor stays where it is
  const Cell blank{' ', first.attribute};
  for (int c = column; c < end; ++c) NoteShown(screen.Index(c, row), blank);
  for (int r = row + 1; r <= row + rows_below; ++r) {
    for (int c = 1; c <= screen.columns; ++c) {
      NoteShown(screen.Index(c, r), blank);
    }
  }
  // The cells erased, counted from column: to the end of the grid for ED.
  return (end - column) + rows_below * screen.columns;
}

// ECMA-48's REP repeats the graphic character just sent: a run of the same
// cell after it costs a few bytes.  Only a glyph of one byte is repeated so:
// tmux, and other terminals that claim xterm's description, repeat only
// the last byte of a glyph of several, and draw a rule of "─" and REP as a
// single "─"; such a glyph always goes out in full.  It stops two columns
// short of the terminal's right edge: a REP
// that reaches the column before it leaves some terminals (libvterm among
// them) in the pending-wrap state, so that the next glyph lands on the next
// row; the last cells of the run go out as glyphs.
int Renderer::Repeat(const Screen& screen, int column, int row) {
  // A description's own form of REP is never sent.
  if (FormOf(Cap::kRep) != Form::kEcma48) return 0;
  const Cell cell = screen.At(column, row);
  if (IsBlank(cell.character)) return 0;
  if (Glyph(cell).size() != 1) return 0;
  const int last = std::min(screen.columns, terminal_columns_ - 2);
  int n = 0;
  while (column + n + 1 <= last && screen.At(column + n + 1, row) == cell) ++n;
  const std::string rep = Csi(n, CapabilityOf(Cap::kRep).final);
  if (n == 0 || rep.size() >= static_cast<size_t>(n)) return 0;
  frame_ += rep;
  for (int c = column + 1; c <= column + n; ++c) {
    NoteShown(screen.Index(c, row), cell);
  }
  return n;
}

// A short gap of unchanged cells on the cursor's row, in the colour last
// sent, is cheaper to send again than to step over.
void Renderer::FillGap(const Screen& screen, int column, int row) {
  if (row != shown_.cursor_row || shown_.cursor_column == 0 ||
      column <= shown_.cursor_column) {
    return;
  }
  const size_t step_cost =
      CheapestMove(shown_.cursor_column, shown_.cursor_row, column, row).size();
  std::string fill;
  for (int c = shown_.cursor_column; c < column; ++c) {
    size_t i = screen.Index(c, row);
    const Cell& cell = screen.cells[i];
    if (!ShowsAlready(i, cell) ||
        AttributeToSend(cell, shown_.attribute) != shown_.attribute) {
      return;
    }
    fill += Glyph(cell);
    if (fill.size() >= step_cost) return;
  }
  frame_ += fill;
  shown_.cursor_column = column;
}

void Renderer::SendCells(const Screen& screen, size_t first, size_t last) {
  const size_t cell_count = screen.cells.size();
  // A terminal smaller than the grid shows the part that fits; nothing is
  // drawn past its right edge, so nothing wraps there.
  for (size_t i = first; i < last && i < cell_count; ++i) {
    int row = static_cast<int>(i / screen.columns) + 1;
    int column = static_cast<int>(i % screen.columns) + 1;
    if (row > terminal_rows_) break;
    if (column > terminal_columns_) continue;
    const Cell& cell = screen.cells[i];
    if (ShowsAlready(i, cell)) continue;
    if (erases_ && IsBlank(cell.character)) {
      if (int erased = EraseRun(screen, column, row); erased > 0) {
        i += static_cast<size_t>(erased) - 1;
        continue;
      }
    }
    FillGap(screen, column, row);
    MoveTo(column, row);
    SendAttribute(AttributeToSend(cell, shown_.attribute));
    frame_ += Glyph(cell);
    NoteShown(i, cell);
    // The same glyph again along the row (a rule) goes out as REP, where
    // the description offers it, when that is shorter.
    const int repeated = Repeat(screen, column, row);
    i += static_cast<size_t>(repeated);
    // A glyph in the terminal's last column leaves its cursor in the
    // pending-wrap state, which terminals treat differently: the next move
    // is made absolute.
    if (column + repeated == terminal_columns_) {
      shown_.cursor_column = shown_.cursor_row = 0;
    } else {
      shown_.cursor_column += 1 + repeated;
    }
  }
}

// The cells from index first to last that differ from what the terminal
// shows, then, when the screen settles, the cursor.
void Renderer::SendFrame(const Screen& screen, size_t first, size_t last,
                         bool settle) {
  SendCells(screen, first, last);
  shown_.known = true;
  // The terminal's cursor is placed only when the screen settles: a move
  // after every write would mostly be replaced by the next one.
  if (settle && screen.column <= terminal_columns_ &&
      screen.row <= terminal_rows_) {
    MoveTo(screen.column, screen.row);
  }
}

std::vector<LineMove> Renderer::MovesWorthWeighing(const Screen& screen,
                                                  size_t first,
                                                  size_t last) const {
  // Lines move only on a terminal that shows exactly the grid's columns
  // and at least its rows, whose contents are known, in a frame that
  // changes more than one row.
  const int rows = screen.rows;
  const size_t columns = static_cast<size_t>(screen.columns);
  if (!shown_.known || terminal_columns_ != screen.columns ||
      terminal_rows_ < rows || last <= first ||
      (last - 1) / columns == first / columns ||
      ScrollBytes(1, rows, 1).empty()) {
    return {};
  }
  const int first_row = static_cast<int>(first / columns) + 1;
  const int last_row =
      std::min(rows, static_cast<int>((last - 1) / columns) + 1);
  return MovesToWeigh(screen, shown_, first_row, last_row);
}

std::string Renderer::ScrollBytes(int top, int bottom, int by) const {
  const int lines = std::abs(by);
  std::string best;
  auto consider = [&best](const std::string& way) {
    if (!way.empty() && (best.empty() || way.size() < best.size())) {
      best = way;
    }
  };
  // The cursor is not known after any of these (DECSTBM homes it, and
  // terminals differ on the column IL and DL leave), so each move is one
  // from nowhere.
  auto to_row = [this](int row) { return CheapestMove(0, 0, 1, row); };
  // A scrolling region and a scroll inside it, by lines or by a line feed
  // or RI a line; DECSTBM without numbers gives the whole screen back.
  if (FormOf(Cap::kCsr) == Form::kEcma48) {
    std::string scroll = Sequence(by < 0 ? Cap::kIndn : Cap::kRin, lines);
    const std::string one = Sequence(by < 0 ? Cap::kInd : Cap::kRi, 0);
    if (!one.empty() &&
        (scroll.empty() ||
         one.size() * static_cast<size_t>(lines) < scroll.size())) {
      scroll.clear();
      for (int n = 0; n < lines; ++n) scroll += one;
    }
    if (!scroll.empty()) {
      consider(Sequence(Cap::kCsr, top, bottom) +
               to_row(by < 0 ? bottom : top) + scroll +
               std::string(kRegionReset));
    }
  }
  // Lines deleted and then opened, so that the rows below the region come
  // back to where they were; below the terminal's last row there are none.
  const std::string il = Sequence(Cap::kIl, lines);
  const std::string dl = Sequence(Cap::kDl, lines);
  if (!il.empty() && !dl.empty()) {
    const bool rows_below = bottom < terminal_rows_;
    const int far_end = bottom - lines + 1;
    if (by < 0) {
      consider(to_row(top) + dl + (rows_below ? to_row(far_end) + il : ""));
    } else {
      consider((rows_below ? to_row(far_end) + dl : "") + to_row(top) + il);
    }
  }
  return best;
}

void Renderer::SendLineMove(const Screen& screen, const LineMove& move) {
  frame_ += ScrollBytes(move.top, move.bottom, move.by);
  // R4: an opened row is blank in the colour last sent on a terminal whose
  // erase is exact; elsewhere it is in the terminal's own colours, which
  // are not known.
  const bool sure = erases_ && shown_.attribute >= 0;
  const Cell blank{' ', static_cast<uint8_t>(std::max(shown_.attribute, 0))};
  TakeMove(move, screen.columns, blank, sure, &shown_);
  shown_.cursor_column = shown_.cursor_row = 0;
}

void Renderer::Present(const Screen& screen, const Changes& changes) {
  PresentFrame(screen, changes, true);
}

void Renderer::PresentUnsettledForTest(const Screen& screen,
                                       const Changes& changes) {
  PresentFrame(screen, changes, false);
}

void Renderer::PresentFrame(const Screen& screen, const Changes& changes,
                            bool settle) {
  if (!screen.drawn) return;
  // After a resize, or a stop in which the shell wrote over the screen,
  // what the terminal shows is not known: clear it, paint every cell, and
  // put the cursor where the grid's is.
  const bool resized = terminal_.Resized();
  const bool continued = terminal_.Continued();
  if (resized || continued) {
    settle = true;
    int columns, rows;
    if (terminal_.Size(&columns, &rows)) {
      terminal_columns_ = columns;
      terminal_rows_ = rows;
    }
    ClearInFrame();
  }
  const size_t cell_count = screen.cells.size();
  if (shown_.cells.size() != cell_count) {
    shown_.cells.assign(cell_count, Cell{0, 0});
    shown_.unsure.assign(cell_count, false);
    shown_.known = false;
  }
  // Only the cells changed since the last frame can differ from what the
  // terminal shows, unless the terminal's contents are not known.
  const size_t first = shown_.known ? changes.cells.begin : 0;
  const size_t last = shown_.known ? changes.cells.end : cell_count;
  const std::vector<LineMove> moves = MovesWorthWeighing(screen, first, last);
  const size_t mark = frame_.size();
  const Shown before = moves.empty() ? Shown{} : shown_;
  SendFrame(screen, first, last, settle);
  // Where rows the terminal shows stand elsewhere in the frame, the frame
  // is also made with them moved there first; the shorter one goes out.
  if (!moves.empty()) {
    std::string best = frame_.substr(mark);
    Shown best_shown = shown_;
    for (const LineMove& move : moves) {
      frame_.resize(mark);
      shown_ = before;
      SendLineMove(screen, move);
      SendFrame(screen, std::min(first, screen.Index(1, move.top)),
                std::max(last, screen.Index(1, move.bottom) +
                                   static_cast<size_t>(screen.columns)),
                settle);
      if (frame_.size() - mark < best.size()) {
        best = frame_.substr(mark);
        best_shown = shown_;
      }
    }
    frame_.resize(mark);
    frame_ += best;
    shown_ = std::move(best_shown);
  }
  frame_.append(static_cast<size_t>(changes.bells), '\a');
  if (!frame_.empty()) {
    terminal_.Write(frame_);
    sent_anything_ = true;
    frame_.clear();
  }
}

}  // namespace tolvek
