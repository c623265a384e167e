/*
 * Paints the console's grid through ncurses into a temporary file and measures each repaint by how
 * much that file grew. The constructor registers the colour pairs that Refresh later picks by
 * attribute byte. Refresh hands over all 2000 cells, and ncurses sends only what differs from its
 * last screen.
 */
#include "tools/curses_peer.h"

#include <curses.h>
#include <unistd.h>

#include <clocale>

#include "console/console.h"
#include "rafiles/glyphs.h"

namespace tolvek {

namespace {

// PC colour order to the terminal's (see the renderer): the bright half is
// 8 on.
constexpr short kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

short TerminalColour(int pc) {
  // PC colour 9 becomes 8 + kAnsiOfPc[1] = 12.
  return static_cast<short>(pc < 8 ? kAnsiOfPc[pc] : 8 + kAnsiOfPc[pc - 8]);
}

// One colour pair for each of the 16 x 8 foreground and background pairs.
short PairOf(uint8_t attribute) {
  // Starts at 1 because curses reserves pair 0; 0x1F gives 1 + 15 * 8 + 1 = 122. Bit 7, blink, is
  // masked off.
  return static_cast<short>(1 + (attribute & 0x0F) * 8 +
                            ((attribute >> 4) & 7));
}

}  // namespace

CursesPeer::CursesPeer(const char* term) {
  // Must precede newterm, which takes its character encoding from the locale.
  std::setlocale(LC_ALL, "C.UTF-8");
  out_ = std::tmpfile();
  in_ = std::fopen("/dev/null", "r");
  screen_ = newterm(term, out_, in_);
  set_term(screen_);
  resizeterm(25, 80);
  start_color();
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      init_pair(PairOf(static_cast<uint8_t>(fg | (bg << 4))),
                TerminalColour(fg), TerminalColour(bg));
    }
  }
}

CursesPeer::~CursesPeer() {
  endwin();
  delscreen(screen_);
  std::fclose(in_);
  std::fclose(out_);
}

size_t CursesPeer::Refresh() {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      Cell cell = CellAt(column, row);
      wchar_t glyph[2] = {static_cast<wchar_t>(Cp437CodePoint(cell.character)),
                          0};
      cchar_t c;
      attr_t blink = (cell.attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
      setcchar(&c, glyph, blink, PairOf(cell.attribute), nullptr);
      mvadd_wch(row - 1, column - 1, &c);
    }
  }
  // Console positions count from 1, curses from 0.
  move(CursorRow() - 1, CursorColumn() - 1);
  refresh();
  std::fflush(out_);
  // The file's length is the running total, so the first result includes anything written since
  // construction.
  long now = ::lseek(fileno(out_), 0, SEEK_END);
  size_t sent = static_cast<size_t>(now - sent_);
  sent_ = now;
  return sent;
}

}  // namespace tolvek
