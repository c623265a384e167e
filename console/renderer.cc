#include "console/renderer.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/glyphs.h"

namespace tolvek {

namespace {

// PC colour numbers run black, blue, green, cyan, red, magenta, brown,
// grey (the bits are red-green-blue from the top), ANSI's run black, red,
// green, yellow, blue, magenta, cyan, white (blue-green-red).  So PC 1 blue
// is ANSI 4, PC 3 cyan ANSI 6, PC 4 red ANSI 1 and PC 6 brown ANSI 3.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An attribute's foreground (bits 0-3): 0-7 as SGR 30-37, the bright half
// 8-15 as SGR 90-97.  Background (bits 4-6) as SGR 40-47; blink (bit 7) as
// SGR 5.
int ForegroundSgr(uint8_t attribute) {
  int fg = attribute & 0x0F;
  return fg < 8 ? 30 + kAnsiOfPc[fg] : 90 + kAnsiOfPc[fg - 8];
}
int BackgroundSgr(uint8_t attribute) {
  return 40 + kAnsiOfPc[(attribute >> 4) & 0x07];
}
bool Blinks(uint8_t attribute) { return (attribute & 0x80) != 0; }

// Bytes 0, 32 and 255 draw nothing: a blank shows its background alone, so
// two blanks of one background look the same whatever their foregrounds
// and blink, and a blank is never sent again for a foreground.
bool IsBlank(uint8_t character) {
  return character == 0 || character == ' ' || character == 0xFF;
}
bool LooksTheSame(Cell a, Cell b) {
  if (IsBlank(a.character) && IsBlank(b.character)) {
    return (a.attribute & 0x70) == (b.attribute & 0x70);
  }
  return a == b;
}

// The attribute to draw a cell in, given the one last sent: a blank takes
// only its background, keeping the foreground and blink that are there.
uint8_t AttributeToSend(Cell cell, int last_sent) {
  if (!IsBlank(cell.character) || last_sent < 0) return cell.attribute;
  return static_cast<uint8_t>((last_sent & 0x8F) | (cell.attribute & 0x70));
}

// Colours reset, cursor home, every cell erased.
constexpr std::string_view kClearTerminal = "\x1b[0m\x1b[H\x1b[2J";

}  // namespace

Renderer::Renderer(Terminal& terminal, bool utf8)
    : terminal_(terminal), utf8_(utf8) {
  int columns, rows;
  if (terminal_.Size(&columns, &rows)) {
    terminal_columns_ = columns;
    terminal_rows_ = rows;
  }
}

void Renderer::Forget() {
  known_ = false;
  cursor_column_ = cursor_row_ = 0;
  attribute_ = -1;
}

// The terminal blank and its cursor home; the next frame paints every cell.
void Renderer::ClearInFrame() {
  frame_ += kClearTerminal;
  Forget();
  cursor_column_ = cursor_row_ = 1;
}

void Renderer::ClearTerminal() {
  ClearInFrame();
  terminal_.Write(frame_);
  frame_.clear();
  sent_anything_ = true;
}

void Renderer::ResetColours() {
  if (sent_anything_) terminal_.Write("\x1b[0m");
  attribute_ = -1;
}

void Renderer::LeaveBelowWhatIsShown(const Screen& screen) {
  if (!sent_anything_ || (terminal_columns_ >= screen.columns &&
                          terminal_rows_ >= screen.rows)) {
    return;
  }
  // The last row shown, then a line feed: on the terminal's bottom row it
  // scrolls what is shown up by one, so the new line is empty.
  MoveTo(1, std::min(terminal_rows_, screen.rows));
  frame_ += "\r\n";
  cursor_column_ = cursor_row_ = 0;
  terminal_.Write(frame_);
  frame_.clear();
}

namespace {

// ESC [ n final, with n left out where it is 1, the default.
std::string Csi(int n, char final) {
  std::string sequence = "\x1b[";
  if (n != 1) sequence += std::to_string(n);
  return sequence + final;
}

}  // namespace

// The cheapest of the moves that get there: CUP (row;column, the column
// left out when it is 1), or from a known cursor CUF or CUB on its row, CNL
// or CPL to column 1 of another row and CUF on from there, or CHA and VPA
// for the one coordinate that changes.  None of them scrolls or wraps.
void Renderer::MoveTo(int column, int row) {
  if (column == cursor_column_ && row == cursor_row_) return;
  std::string best = "\x1b[";
  best += std::to_string(row);
  if (column > 1) {
    best += ';';
    best += std::to_string(column);
  }
  best += 'H';
  auto consider = [&best](std::string move) {
    if (move.size() < best.size()) best = std::move(move);
  };
  if (cursor_column_ != 0) {
    auto across = [](int from, int to) -> std::string {
      if (to == from) return "";
      return to > from ? Csi(to - from, 'C') : Csi(from - to, 'D');
    };
    if (row == cursor_row_) {
      consider(across(cursor_column_, column));
      consider(Csi(column, 'G'));
    } else {
      std::string to_row_start = row > cursor_row_
                                     ? Csi(row - cursor_row_, 'E')
                                     : Csi(cursor_row_ - row, 'F');
      consider(to_row_start + across(1, column));
      if (column == cursor_column_) consider(Csi(row, 'd'));
    }
  }
  frame_ += best;
  cursor_column_ = column;
  cursor_row_ = row;
}

void Renderer::SendAttribute(uint8_t attribute) {
  if (attribute_ == attribute) return;
  std::string codes;
  auto add = [&codes](int code) {
    if (!codes.empty()) codes += ';';
    codes += std::to_string(code);
  };
  // Blink can only be turned off by a full reset, after which everything
  // is sent again.
  bool full = attribute_ < 0 ||
              (Blinks(static_cast<uint8_t>(attribute_)) && !Blinks(attribute));
  uint8_t last = static_cast<uint8_t>(attribute_ < 0 ? 0 : attribute_);
  if (full) add(0);
  if (full || ForegroundSgr(last) != ForegroundSgr(attribute)) {
    add(ForegroundSgr(attribute));
  }
  if (full || BackgroundSgr(last) != BackgroundSgr(attribute)) {
    add(BackgroundSgr(attribute));
  }
  if (Blinks(attribute) && (full || !Blinks(last))) add(5);
  frame_ += "\x1b[";
  frame_ += codes;
  frame_ += 'm';
  attribute_ = attribute;
}

// A short gap of unchanged cells on the cursor's row, in the colour last
// sent, is cheaper to send again than to step over.
void Renderer::FillGap(const Screen& screen, int column, int row) {
  if (row != cursor_row_ || cursor_column_ == 0 || column <= cursor_column_) {
    return;
  }
  int gap = column - cursor_column_;
  size_t step_cost = gap > 1 ? 4 : 3;  // ESC [ n C
  std::string fill;
  for (int c = cursor_column_; c < column; ++c) {
    size_t i = screen.Index(c, row);
    const Cell& cell = screen.cells[i];
    if (!known_ || !LooksTheSame(shown_[i], cell) ||
        AttributeToSend(cell, attribute_) != attribute_) {
      return;
    }
    fill += Cp437Glyph(cell.character, utf8_);
    if (fill.size() >= step_cost) return;
  }
  frame_ += fill;
  cursor_column_ = column;
}

void Renderer::Present(Screen& screen, bool settle) {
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
  size_t cell_count = static_cast<size_t>(screen.columns) * screen.rows;
  if (shown_.size() != cell_count) {
    shown_.assign(cell_count, Cell{0, 0});
    known_ = false;
  }
  // Only the cells touched since the last frame can differ from what the
  // terminal shows, unless the terminal's contents are not known.
  CellRange range = screen.drawn_cells;
  screen.drawn_cells = CellRange();
  if (settle && !screen.cleared_cells.empty()) {
    range.Add(screen.cleared_cells.begin, screen.cleared_cells.end - 1);
    screen.cleared_cells = CellRange();
  }
  size_t first = known_ ? range.begin : 0;
  size_t last = known_ ? range.end : cell_count;
  // A terminal smaller than the grid shows the part that fits; nothing is
  // drawn past its right edge, so nothing wraps there.
  for (size_t i = first; i < last && i < cell_count; ++i) {
    int row = static_cast<int>(i / screen.columns) + 1;
    int column = static_cast<int>(i % screen.columns) + 1;
    if (row > terminal_rows_) break;
    if (column > terminal_columns_) continue;
    const Cell& cell = screen.cells[i];
    if (known_ && LooksTheSame(shown_[i], cell)) continue;
    FillGap(screen, column, row);
    MoveTo(column, row);
    SendAttribute(AttributeToSend(cell, attribute_));
    frame_ += Cp437Glyph(cell.character, utf8_);
    shown_[i] = cell;
    // A glyph in the terminal's last column leaves its cursor in the
    // pending-wrap state, which terminals treat differently: the next move
    // is made absolute.
    if (column == terminal_columns_) {
      cursor_column_ = cursor_row_ = 0;
    } else {
      ++cursor_column_;
    }
  }
  known_ = true;
  // The terminal's cursor is placed only when the screen settles: a move
  // after every write would mostly be replaced by the next one.
  if (settle && screen.column <= terminal_columns_ &&
      screen.row <= terminal_rows_) {
    MoveTo(screen.column, screen.row);
  }
  for (; screen.bells > 0; --screen.bells) frame_ += '\a';
  if (!frame_.empty()) {
    terminal_.Write(frame_);
    sent_anything_ = true;
    frame_.clear();
  }
}

}  // namespace tolvek
