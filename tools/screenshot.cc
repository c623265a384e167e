// screenshot OUT.svg
//
// Runs the built tolvek on the demo board in a pseudo-terminal of 80 x 25
// (--no-pause: the same screens, without the wait), reads the final screen
// back through libvterm, as a terminal shows it, and writes it as an SVG:
// every cell's glyph in its colours on its background, in the PC palette.

#include <cstdio>
#include <string>

#include "testing/board.h"
#include "testing/pty_process.h"
#include "testing/temp_directory.h"
#include "testing/vt_screen.h"

namespace {

using tolvek::testing::VtCell;
using tolvek::testing::VtScreen;

constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;

// The 16 PC text colours as a VGA card shows them.
const char* const kPalette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa",
                                  "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
                                  "#555555", "#5555ff", "#55ff55", "#55ffff",
                                  "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

std::string Escaped(char32_t glyph) {
  switch (glyph) {
    case U'<':
      return "&lt;";
    case U'>':
      return "&gt;";
    case U'&':
      return "&amp;";
    default:
      return tolvek::testing::Utf8Of(glyph);
  }
}

std::string Svg(const VtScreen& screen) {
  const int columns = 80, rows = 25;
  std::string out =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(columns * kCellWidth) + "\" height=\"" +
      std::to_string(rows * kCellHeight) +
      "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" "
      "font-size=\"16.6\">\n"
      "<style>.b{animation:b 1s steps(1) infinite}"
      "@keyframes b{50%{opacity:0}}</style>\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
  for (int row = 1; row <= rows; ++row) {
    const int y = (row - 1) * kCellHeight;
    // Backgrounds, a run of one colour at a time.
    for (int column = 1; column <= columns;) {
      int bg = screen.At(column, row).background;
      int end = column;
      while (end <= columns && screen.At(end, row).background == bg) ++end;
      if (bg > 0) {
        out += "<rect x=\"" + std::to_string((column - 1) * kCellWidth) +
               "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string((end - column) * kCellWidth) + "\" height=\"" +
               std::to_string(kCellHeight) + "\" fill=\"" + kPalette[bg] +
               "\"/>\n";
      }
      column = end;
    }
    // Glyphs, each in its cell; a full block fills it exactly.
    for (int column = 1; column <= columns; ++column) {
      VtCell cell = screen.At(column, row);
      if (cell.glyph == 0 || cell.glyph == U' ') continue;
      const char* fg = kPalette[cell.foreground < 0 ? 7 : cell.foreground];
      const std::string x = std::to_string((column - 1) * kCellWidth);
      const std::string blink = cell.blink ? " class=\"b\"" : "";
      if (cell.glyph == U'█') {
        out += "<rect x=\"" + x + "\" y=\"" + std::to_string(y) +
               "\" width=\"" + std::to_string(kCellWidth) + "\" height=\"" +
               std::to_string(kCellHeight) + "\" fill=\"" + fg + "\"" + blink +
               "/>\n";
        continue;
      }
      out += "<text x=\"" +
             std::to_string((column - 1) * kCellWidth + kCellWidth / 2) +
             "\" y=\"" + std::to_string(y + 15) +
             "\" text-anchor=\"middle\" fill=\"" + fg + "\"" + blink + ">" +
             Escaped(cell.glyph) + "</text>\n";
    }
  }
  return out + "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshot OUT.svg\n");
    return 2;
  }
  tolvek::testing::TempDirectory board;
  if (!tolvek::board::WriteBoard(board.path(), tolvek::board::DemoUsers(), 1,
                                 false)) {
    std::perror(board.path().c_str());
    return 1;
  }
  tolvek::testing::PtyProcess run(TOLVEK_BINARY,
                                  {"PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                   "TERM=xterm", "RA=" + board.path()},
                                  board.path(), 80, 25, {"--no-pause"});
  if (!run.WaitForExit(60000) || run.status() != 0) {
    std::fprintf(stderr, "screenshot: tolvek ended with status %d\n",
                 run.status());
    return 1;
  }
  VtScreen screen(80, 25);
  screen.Feed(run.output());
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::string svg = Svg(screen);
  std::fwrite(svg.data(), 1, svg.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
