// The text console: the colour text screen that every screen of tolvek is
// drawn on, and the user break.
//
// The console is a grid of cells (screen.h), each a code-page-437 byte and
// a PC text attribute, with one cursor (1-based column and row) and the
// CurrentAttribute that new cells take.  This file is the thin face over
// it: start and finish, the operations below, the break check after each
// write and the pause.  The grid knows nothing of escape sequences; the
// renderer (renderer.h) turns it into terminal output, the settled frame
// alone: the grid as it stands goes out before each pause, at a break and
// at every end of the run, and the operations between change the grid
// only (after a WriteText the terminal has not yet been sent a byte of
// it; after a Pause it has all of them).  With no terminal the grid lives
// in memory only and every operation behaves the same.
//
// The console is global state of the run, like the pass driver's: every
// screen-writing part changes the cursor and CurrentAttribute in turn and
// nothing restores them.

#ifndef TOLVEK_CONSOLE_CONSOLE_H_
#define TOLVEK_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <string_view>

#include "console/screen.h"

namespace tolvek {

// The 16 PC text colours.  Backgrounds use 0 to 7.
enum Colour : uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// An attribute's bits: Attribute() and its readers, screen.h.
constexpr uint8_t kStartAttribute = Attribute(kLightGrey, kBlack);

// Starts the console on the platform's terminal (or in memory when there is
// none): the grid is the terminal's size when it is 80 columns wide, else
// 80 x 25 with the terminal cleared; CurrentAttribute light grey on black;
// the cursor at column 1, row 1 of the grid.  Nothing is drawn or moved on
// the terminal until the first operation that draws.  Calling it again
// starts afresh (tests run many passes in one process).  With pauses false
// every Pause still brings the terminal in line with the grid but waits
// for nothing.
void StartConsole(bool pauses = true);

// The console's part of every end of the run: what was drawn is on the
// terminal, the terminal's colours are reset for the shell (the contents
// stay), and the terminal's modes and the signals go back to the host.  On
// a terminal smaller than the grid, its cursor is left at the start of a
// line of its own below what it shows, so a report or the shell's prompt
// never lands inside a drawn row.
void FinishConsole();

// All cells blank in CurrentAttribute; the cursor to column 1, row 1.
void ClearScreen();
// The cursor's cell through the end of its row blank in CurrentAttribute;
// the cursor stays.
void ClearToLineEnd();
// The cursor's cell through the end of the screen blank in
// CurrentAttribute; the cursor stays.
void ClearToScreenEnd();
// Moves the cursor; nothing happens if either value is outside the screen.
void MoveCursor(uint8_t column, uint8_t row);
uint8_t CursorColumn();
uint8_t CursorRow();
// 0-15: foreground := colour, blink off; 16-255: foreground := colour mod
// 16, blink on.  The background stays.
void SetForeground(uint8_t colour);
// background := colour mod 8; foreground and blink stay.
void SetBackground(uint8_t colour);
uint8_t CurrentAttribute();

// Draws bytes at the cursor: 7 beeps, 8 moves one column left unless in
// column 1, 13 moves to column 1, 10 moves one row down or on the bottom row
// scrolls the screen up, the new row blank in CurrentAttribute.  Every other
// byte, 0 included, is drawn in CurrentAttribute and the cursor moves
// right; a byte drawn in the last column sends the cursor at once to column
// 1 of the next row, scrolling on the bottom row.  On the terminal with the
// next settled frame.  Then the break check: a pending break draws "^C"
// and a line end, sends the frame, and ends the run with status 255.
void WriteText(std::string_view bytes);
// Writes a number in decimal: no leading zeros or blanks, "-" when negative.
void WriteNumber(int64_t value);
// WriteText of bytes 13, 10.
void LineEnd();
// Brings the terminal fully in line with the grid, its cursor at the
// grid's, then waits; not at all for 0, nor when the console was started
// without pauses.  A stop (Ctrl-Z) or a resize during the wait: the screen
// is painted again at once and only the rest of the wait is waited.  A
// break ends the wait at once; then, and for one pending before it, the
// break check as after a write: "^C", a line end, status 255.
void Pause(uint16_t milliseconds);

// If the cursor column is 79 or less, writes blanks one at a time from the
// cursor column through column 79, leaving the cursor in column 80; in
// column 80 it writes nothing.
void PadToColumn79();

// Reading the grid back.  Columns and rows are 1-based.
int ScreenColumns();
int ScreenRows();
Cell CellAt(int column, int row);

}  // namespace tolvek

#endif  // TOLVEK_CONSOLE_CONSOLE_H_
