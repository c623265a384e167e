#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "console/renderer.h"
#include "platform/platform.h"

namespace tolvek {

namespace {

Screen screen;
Terminal* terminal = nullptr;
std::unique_ptr<Renderer> renderer;

size_t Index(int column, int row) {
  return static_cast<size_t>(row - 1) * screen.columns + (column - 1);
}

Cell& At(int column, int row) { return screen.cells[Index(column, row)]; }

// After every write what it drew is on the terminal; the terminal's cursor
// follows whenever something was drawn, and before every pause and at the
// end, where a report may follow it.  Clearing and moving the cursor wait
// for the next write, so a row that is cleared and then written over goes
// out once, not twice.
void Present(bool settle = false) {
  if (renderer) renderer->Present(screen, settle);
}

void BlankCells(int from_column, int row) {
  for (int column = from_column; column <= screen.columns; ++column) {
    At(column, row) = Cell{' ', screen.attribute};
  }
}

void LineFeed() {
  if (screen.row < screen.rows) {
    ++screen.row;
    return;
  }
  std::copy(screen.cells.begin() + screen.columns, screen.cells.end(),
            screen.cells.begin());
  BlankCells(1, screen.rows);
  // A scroll moves every row: all of it goes out with the write.
  screen.drawn_cells.Add(0, screen.cells.size() - 1);
}

// The grid's part of WriteText, without the break check.
void Draw(std::string_view bytes) {
  screen.drawn = true;
  for (char c : bytes) {
    uint8_t byte = static_cast<uint8_t>(c);
    switch (byte) {
      case 7:
        ++screen.bells;
        break;
      case 8:
        if (screen.column > 1) --screen.column;
        break;
      case 13:
        screen.column = 1;
        break;
      case 10:
        LineFeed();
        break;
      default:
        At(screen.column, screen.row) = Cell{byte, screen.attribute};
        screen.drawn_cells.Add(Index(screen.column, screen.row),
                               Index(screen.column, screen.row));
        if (++screen.column > screen.columns) {
          screen.column = 1;
          LineFeed();
        }
        break;
    }
  }
}

// A break only sets a flag; it is acted on here, after a write, so it never
// cuts a file operation short.
void CheckBreak() {
  if (!CurrentPlatform().TakeBreak()) return;
  if (terminal != nullptr) terminal->DiscardInput();
  Draw("^C\r\n");
  Present(true);
  EndRun(255);
}

}  // namespace

void StartConsole() {
  renderer.reset();
  terminal = CurrentPlatform().OpenTerminal();
  screen = Screen();
  bool clear = false;
  if (terminal != nullptr) {
    int columns, rows;
    if (terminal->Size(&columns, &rows) && columns == 80) {
      // The cursor's coordinates are single bytes.
      screen.rows = std::min(rows, 255);
    } else {
      clear = true;
    }
    renderer = std::make_unique<Renderer>(*terminal, terminal->Utf8());
  }
  screen.cells.assign(static_cast<size_t>(screen.columns) * screen.rows,
                      Cell{' ', kStartAttribute});
  if (clear) renderer->ClearTerminal();
}

void FinishConsole() {
  if (renderer) {
    renderer->Present(screen, true);
    renderer->ResetColours();
  }
  renderer.reset();
  terminal = nullptr;
  CurrentPlatform().ReleaseTerminal();
}

void ClearScreen() {
  screen.drawn = true;
  std::fill(screen.cells.begin(), screen.cells.end(),
            Cell{' ', screen.attribute});
  screen.cleared_cells.Add(0, screen.cells.size() - 1);
  screen.column = screen.row = 1;
}

void ClearToLineEnd() {
  screen.drawn = true;
  BlankCells(screen.column, screen.row);
  screen.cleared_cells.Add(Index(screen.column, screen.row),
                           Index(screen.columns, screen.row));
}

void MoveCursor(uint8_t column, uint8_t row) {
  if (column < 1 || column > screen.columns || row < 1 || row > screen.rows) {
    return;
  }
  screen.drawn = true;
  screen.column = column;
  screen.row = row;
}

uint8_t CursorColumn() { return static_cast<uint8_t>(screen.column); }
uint8_t CursorRow() { return static_cast<uint8_t>(screen.row); }

void SetForeground(uint8_t colour) {
  uint8_t blink = colour >= 16 ? 0x80 : 0;
  screen.attribute =
      static_cast<uint8_t>((screen.attribute & 0x70) | (colour & 0x0F) | blink);
}

void SetBackground(uint8_t colour) {
  screen.attribute =
      static_cast<uint8_t>((screen.attribute & 0x8F) | ((colour & 0x07) << 4));
}

uint8_t CurrentAttribute() { return screen.attribute; }

void WriteText(std::string_view bytes) {
  Draw(bytes);
  Present();
  CheckBreak();
}

void WriteNumber(int64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  WriteText(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

void LineEnd() { WriteText("\r\n"); }

void Pause(uint16_t milliseconds) {
  Present(true);
  if (milliseconds > 0) CurrentPlatform().Sleep(milliseconds);
}

void PadToColumn79() {
  while (CursorColumn() <= 79) WriteText(" ");
}

int ScreenColumns() { return screen.columns; }
int ScreenRows() { return screen.rows; }
Cell CellAt(int column, int row) { return At(column, row); }

}  // namespace tolvek
