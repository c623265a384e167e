#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "console/renderer.h"
#include "platform/end_of_run.h"
#include "platform/platform.h"

namespace tolvek {

namespace {

Screen screen(80, 25, kStartAttribute);
bool pausing = true;
Terminal* terminal = nullptr;
std::unique_ptr<Renderer> renderer;

// Without pauses, the frame goes out at most this often (about 60 times a
// second): no eye reads a frame a record, and each costs the terminal its
// bytes.  At the end, at a break, before a stop and before every wait it
// goes out whatever the time.
constexpr int64_t kFrameUs = 16000;
int64_t last_frame_us = 0;
bool framed = false;

// The terminal gets the settled frame: what was drawn goes out before every
// pause (and so before every wait), at a break and at every end of the
// run, and the grid alone takes every write between, so that no state a
// person would not see (a row cleared, then written with the same text;
// the clear's blanks under the next record) is ever sent.  Then the stop
// and the ending signals held off meanwhile may come: the terminal shows
// the grid's frame when they do.
void Present() {
  if (!renderer) return;
  renderer->Present(screen, TakeChanges(screen));
  if (terminal != nullptr) terminal->LetSignalsIn();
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
        screen.LineFeed();
        break;
      default:
        screen.Put(screen.column, screen.row, Cell{byte, screen.attribute});
        if (++screen.column > screen.columns) {
          screen.column = 1;
          screen.LineFeed();
        }
        break;
    }
  }
}

// The last row that shows anything but the blanks the console starts
// with; 0 when none does.
int LastDrawnRow() {
  for (int row = screen.rows; row >= 1; --row) {
    for (int column = 1; column <= screen.columns; ++column) {
      if (screen.At(column, row) != Cell{' ', kStartAttribute}) return row;
    }
  }
  return 0;
}

// A break only sets a flag; it is acted on here, after a write or at the
// end of a pause, so it never cuts a file operation short.  "^C" goes
// where the cursor stands; the shell's prompt then comes below everything
// drawn, never over the screen (a break between two records lands on the
// title row).
void CheckBreak() {
  if (!CurrentPlatform().TakeBreak()) return;
  if (terminal != nullptr) terminal->DiscardInput();
  Draw("^C\r\n");
  const int below = LastDrawnRow() + 1;
  if (screen.row < below) {
    if (below > screen.rows) {
      screen.row = screen.rows;
      screen.LineFeed();
    } else {
      screen.row = below;
    }
  }
  Present();
  EndRun(255);
}

}  // namespace

void StartConsole(bool pauses) {
  pausing = pauses;
  framed = false;
  renderer.reset();
  terminal = CurrentPlatform().OpenTerminal();
  int rows = 25;
  bool clear = false;
  if (terminal != nullptr) {
    int columns, terminal_rows;
    if (terminal->Size(&columns, &terminal_rows) && columns == 80) {
      // The cursor's coordinates are single bytes.
      rows = std::min(terminal_rows, 255);
    } else {
      clear = true;
    }
    renderer =
        std::make_unique<Renderer>(*terminal, CurrentPlatform().Utf8Locale());
  }
  screen = Screen(80, rows, kStartAttribute);
  if (clear) renderer->ClearTerminal();
}

void FinishConsole() {
  if (renderer) {
    renderer->Present(screen, TakeChanges(screen));
    renderer->LeaveBelowWhatIsShown(screen);
    renderer->ResetColours();
  }
  renderer.reset();
  // Keys typed while the pass ran were never read: a full-screen program
  // that read them would have taken them, so the shell must not run them.
  if (terminal != nullptr) terminal->DiscardInput();
  terminal = nullptr;
  CurrentPlatform().ReleaseTerminal();
}

void ClearScreen() {
  screen.drawn = true;
  screen.BlankAll();
  screen.column = screen.row = 1;
}

void ClearToLineEnd() {
  screen.drawn = true;
  screen.BlankToRowEnd(screen.column, screen.row);
}

void ClearToScreenEnd() {
  screen.drawn = true;
  screen.BlankToEnd(screen.column, screen.row);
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
  // Colours from 16 on blink, as DOS's do.
  screen.attribute = WithForeground(screen.attribute, colour, colour >= 16);
}

void SetBackground(uint8_t colour) {
  screen.attribute = WithBackground(screen.attribute, colour);
}

uint8_t CurrentAttribute() { return screen.attribute; }

void WriteText(std::string_view bytes) {
  Draw(bytes);
  CheckBreak();
}

void WriteNumber(int64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  WriteText(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

void LineEnd() { WriteText("\r\n"); }

void Pause(uint16_t milliseconds) {
  Platform& host = CurrentPlatform();
  // The pause counts from here: the frame goes out inside it, so that a
  // paced pass lasts its pauses and what its records cost, not its frames
  // as well.
  int64_t began = host.MonotonicUs();
  if (!pausing && renderer) {
    if (framed && began - last_frame_us < kFrameUs &&
        !terminal->SignalsWaiting()) {
      CheckBreak();
      return;
    }
    framed = true;
    last_frame_us = began;
  }
  Present();
  // A stop (Ctrl-Z) or a resize cuts the wait short.  Then the screen is
  // painted again at once and the pause waits only what was left of it.
  // A break ends the wait at once.
  for (unsigned left = pausing ? milliseconds : 0; left > 0;) {
    left = host.Sleep(left, began);
    if (left > 0) {
      began = host.MonotonicUs();
      Present();
    }
  }
  // A break pressed while the line was read, or before, ends the run here,
  // before the next change: what the sysop saw is the last thing done.
  CheckBreak();
}

void PadToColumn79() {
  while (CursorColumn() <= 79) WriteText(" ");
}

int ScreenColumns() { return screen.columns; }
int ScreenRows() { return screen.rows; }
Cell CellAt(int column, int row) { return screen.At(column, row); }

}  // namespace tolvek
