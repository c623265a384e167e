// The renderer on arbitrary frames: a grid written over as a program does
// (text, runs of blanks, blocks of rows moved the way a name of more or
// fewer rows moves the rows below it, bells), shown now and then, under
// each common terminal's own description and under none, on a terminal of
// the grid's height or a taller one.  After every frame libvterm must show
// the grid cell for cell (the glyphs alone where there are no colours),
// and the rows past the grid must stay blank in the terminal's own
// colours.
//
// Input: the terminal (1 byte: its type, and bit 3 for a taller one), then
// operations to the end, each an opcode byte and its arguments.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "fuzz/fuzz_input.h"
#include "rafiles/glyphs.h"
#include "testing/fake_platform.h"
#include "testing/vt_screen.h"

namespace {

using tolvek::Cell;
using tolvek::Screen;
using tolvek::testing::DescribedTerminal;
using tolvek::testing::Input;
using tolvek::testing::Offence;
using tolvek::testing::VtCell;
using tolvek::testing::VtScreen;

constexpr const char* kTerms[] = {"xterm-256color", "tmux-256color", "screen",
                                  "linux",          "vt100",         nullptr};
constexpr int kTermCount = 6;

// Each type's terminal, its description read once.
DescribedTerminal& TerminalOf(int type) {
  static std::unique_ptr<DescribedTerminal> kept[kTermCount];
  if (!kept[type])
    kept[type] = std::make_unique<DescribedTerminal>(kTerms[type]);
  return *kept[type];
}

void CheckShown(const VtScreen& vt, const Screen& s, int rows, bool colour,
                int frame) {
  for (int row = 1; row <= s.rows; ++row) {
    for (int column = 1; column <= s.columns; ++column) {
      const Cell cell = s.At(column, row);
      const bool blank =
          cell.character == 0 || cell.character == ' ' || cell.character == 255;
      const VtCell want{blank ? U' ' : tolvek::Cp437CodePoint(cell.character),
                        cell.attribute & 0x0F, (cell.attribute >> 4) & 0x07,
                        (cell.attribute & 0x80) != 0};
      const VtCell shown = vt.At(column, row);
      if (colour ? !tolvek::testing::LooksTheSame(want, shown)
                 : !tolvek::testing::LooksTheSameWithoutColour(want, shown)) {
        Offence("frame " + std::to_string(frame) + ": column " +
                std::to_string(column) + " row " + std::to_string(row) +
                " is not the grid's");
      }
    }
  }
  for (int row = s.rows + 1; row <= rows; ++row) {
    for (int column = 1; column <= s.columns; ++column) {
      const VtCell shown = vt.At(column, row);
      if ((shown.glyph != 0 && shown.glyph != U' ') || shown.background != -1) {
        Offence("frame " + std::to_string(frame) + ": row " +
                std::to_string(row) + " past the grid was drawn on");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t how = in.Byte();
  const int type = (how & 7) % kTermCount;
  DescribedTerminal& terminal = TerminalOf(type);
  terminal.output.clear();
  terminal.columns = 80;
  terminal.rows = (how & 8) != 0 ? 30 : 25;
  terminal.resized = terminal.continued = false;
  const bool colour = type != 4;  // vt100's description has none
  tolvek::Renderer renderer(terminal, true);
  Screen s(80, 25, tolvek::kStartAttribute);
  s.drawn = true;
  VtScreen vt(80, terminal.rows);
  size_t fed = 0;
  int frames = 0;
  auto row_of = [&](uint8_t b) { return 1 + b % s.rows; };
  auto changed_rows = [&](int first, int last) {
    s.drawn_cells.Add(s.Index(1, first), s.Index(s.columns, last));
  };
  while (!in.AtEnd() && frames < 64) {
    switch (in.Byte() % 5) {
      case 0: {  // text on a row
        const int column = 1 + in.Byte() % s.columns;
        const int row = row_of(in.Byte());
        const uint8_t attribute = in.Byte();
        const std::string text = in.String();
        int c = column;
        for (char ch : text) {
          if (c > s.columns) break;
          s.At(c++, row) = Cell{static_cast<uint8_t>(ch), attribute};
        }
        changed_rows(row, row);
        break;
      }
      case 1: {  // rows of blanks
        const int first = row_of(in.Byte());
        const int last = std::min(s.rows, first + in.Byte() % 8);
        const uint8_t attribute = in.Byte();
        for (int r = first; r <= last; ++r) {
          for (int c = 1; c <= s.columns; ++c)
            s.At(c, r) = Cell{' ', attribute};
        }
        changed_rows(first, last);
        break;
      }
      case 2: {  // rows top to bottom moved by, the rows left blank
        int top = row_of(in.Byte());
        int bottom = row_of(in.Byte());
        if (top > bottom) std::swap(top, bottom);
        const int by = static_cast<int>(in.Byte() % 9) - 4;
        const uint8_t attribute = in.Byte();
        const Screen before = s;
        for (int r = top; r <= bottom; ++r) {
          const int from = r - by;
          for (int c = 1; c <= s.columns; ++c) {
            s.At(c, r) = from >= top && from <= bottom ? before.At(c, from)
                                                       : Cell{' ', attribute};
          }
        }
        changed_rows(top, bottom);
        break;
      }
      case 3:
        ++s.bells;
        break;
      case 4: {
        const bool settle = (in.Byte() & 1) != 0;
        if (settle) {
          renderer.Present(s, tolvek::TakeChanges(s));
        } else {
          renderer.PresentUnsettledForTest(s, tolvek::TakeChanges(s));
        }
        vt.Feed(std::string_view(terminal.output).substr(fed));
        fed = terminal.output.size();
        CheckShown(vt, s, terminal.rows, colour, ++frames);
        break;
      }
    }
  }
  renderer.Present(s, tolvek::TakeChanges(s));
  vt.Feed(std::string_view(terminal.output).substr(fed));
  CheckShown(vt, s, terminal.rows, colour, ++frames);
  return 0;
}
