#include "console/renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/glyphs.h"
#include "testing/fake_platform.h"
#include "testing/pass_invariants.h"
#include "testing/vt_screen.h"

namespace tolvek {
namespace {

using testing::FakePlatform;
using testing::RecordingTerminal;
using testing::ScopedPlatform;
using testing::VtScreen;

Screen BlankScreen(uint8_t attribute = kStartAttribute) {
  Screen s(80, 25, attribute);
  s.drawn = true;
  return s;
}

Cell& At(Screen& s, int column, int row) {
  return s.cells[(row - 1) * 80 + (column - 1)];
}

::testing::AssertionResult OnlyOwnSequences(const std::string& out) {
  std::string stray = testing::StrayTerminalBytes(out);
  if (stray.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << stray;
}

TEST(Renderer, EveryGlyphColourAndBlinkReadsBackFromARealTerminal) {
  RecordingTerminal terminal;
  Renderer renderer(terminal, true);
  Screen s = BlankScreen();
  // 2000 cells: every CP437 byte several times, all 16 foregrounds against
  // all 8 backgrounds, with and without blink.
  for (int i = 0; i < 2000; ++i) {
    s.cells[i] =
        Cell{static_cast<uint8_t>(i % 256),
             Attribute(static_cast<uint8_t>(i % 16),
                       static_cast<uint8_t>((i / 16) % 8), (i / 128) % 2 == 1)};
  }
  s.column = 33;
  s.row = 7;
  renderer.Present(s, true);
  EXPECT_TRUE(OnlyOwnSequences(terminal.output));

  VtScreen vt(80, 25);
  vt.Feed(terminal.output);
  for (int i = 0; i < 2000; ++i) {
    int column = i % 80 + 1, row = i / 80 + 1;
    SCOPED_TRACE("column " + std::to_string(column) + " row " +
                 std::to_string(row));
    const Cell& cell = s.cells[i];
    testing::VtCell got = vt.At(column, row);
    // A blank (bytes 0, 32, 255) shows its background alone; its foreground
    // and blink cannot be seen, and the renderer does not send them.
    testing::VtCell want{Cp437CodePoint(cell.character), cell.attribute & 0x0F,
                         (cell.attribute >> 4) & 0x07,
                         (cell.attribute & 0x80) != 0};
    EXPECT_TRUE(testing::LooksTheSame(want, got))
        << "got '" << testing::Utf8Of(got.glyph) << "' fg " << got.foreground
        << " bg " << got.background;
  }
  EXPECT_EQ(vt.CursorColumn(), 33);
  EXPECT_EQ(vt.CursorRow(), 7);
  EXPECT_EQ(vt.property_changes, 0);
}

TEST(Renderer, ControlRangeAndScreenBytesHaveTheirVideoGlyphs) {
  const struct {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {{0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x08, U'◘'},
               {0x0A, U'◙'}, {0x0D, U'♪'}, {0x1B, U'←'}, {0x1F, U'▼'},
               {0x41, U'A'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9B, U'¢'},
               {0xB3, U'│'}, {0xC4, U'─'}, {0xDB, U'█'}, {0xE0, U'α'},
               {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U' '}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.byte));
    EXPECT_EQ(Cp437CodePoint(c.byte), c.glyph);
  }
  for (int b = 0; b < 256; ++b) {
    char32_t cp = Cp437CodePoint(static_cast<uint8_t>(b));
    EXPECT_TRUE(cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) << b;
    char ascii = Cp437Ascii(static_cast<uint8_t>(b));
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << b;
  }
}

TEST(Renderer, UnchangedScreenSendsNothingAndOneCellSendsAFewBytes) {
  RecordingTerminal terminal;
  Renderer renderer(terminal, true);
  Screen s = BlankScreen();
  renderer.Present(s, true);
  size_t full = terminal.output.size();
  {
    // The first frame paints every cell: each has the screen's background.
    VtScreen painted(80, 25);
    painted.Feed(terminal.output);
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(painted.At(column, row).background, kBlack)
            << "column " << column << " row " << row;
      }
    }
  }

  renderer.Present(s, true);
  EXPECT_EQ(terminal.output.size(), full);

  At(s, 40, 12) = Cell{0xDB, Attribute(kLightCyan, kBlue)};
  s.drawn_cells.Add(11 * 80 + 39, 11 * 80 + 39);
  renderer.Present(s, true);
  std::string one_cell = terminal.output.substr(full);
  EXPECT_LE(one_cell.size(), 32u) << one_cell;

  VtScreen vt(80, 25);
  vt.Feed(terminal.output);
  EXPECT_EQ(vt.At(40, 12).glyph, U'█');
  EXPECT_EQ(vt.At(40, 12).foreground, kLightCyan);
  EXPECT_EQ(vt.At(40, 12).background, kBlue);
  EXPECT_EQ(vt.CursorColumn(), 1);
  EXPECT_EQ(vt.CursorRow(), 1);
}

TEST(Renderer, NothingIsSentBeforeTheFirstDrawing) {
  RecordingTerminal terminal;
  Renderer renderer(terminal, true);
  Screen s = BlankScreen();
  s.drawn = false;
  renderer.Present(s, true);
  EXPECT_EQ(terminal.output, "");
}

TEST(Renderer, HostileTextShowsAsGlyphsAndLeavesTheTerminalAlone) {
  FakePlatform host;
  ScopedPlatform scope(host);
  StartConsole();
  ClearScreen();
  WriteText("Name: ");
  // A title change (OSC), a clear screen and a colour (CSI), a C1 CSI, a
  // cursor report request and a terminal reset, inside a user name.
  const std::string hostile =
      "\x1b]0;owned\x1b\\\x1b[2J\x1b[31m!\x9b"
      "6n\x1b"
      "c\x1b[?25l";
  WriteText(hostile);
  FinishConsole();
  const std::string& out = host.terminal->output;
  EXPECT_TRUE(OnlyOwnSequences(out));

  VtScreen vt(80, 25);
  vt.Feed(out);
  std::string expected = "Name: ";
  for (unsigned char b : hostile)
    expected += testing::Utf8Of(Cp437CodePoint(b));
  EXPECT_EQ(vt.RowText(1).substr(0, expected.size()), expected);
  EXPECT_EQ(vt.At(7, 1).glyph, U'←');
  EXPECT_EQ(vt.At(7, 1).foreground, kLightGrey);
  EXPECT_EQ(vt.CursorRow(), 1);
  EXPECT_EQ(vt.CursorColumn(), 7 + static_cast<int>(hostile.size()));
  EXPECT_EQ(vt.property_changes, 0);  // no title, no hidden cursor
}

TEST(Renderer, AsciiLookAlikesOutsideUtf8) {
  RecordingTerminal terminal;
  Renderer renderer(terminal, false);
  Screen s = BlankScreen();
  const uint8_t bytes[] = {0xC4, 0xDB, 0xFA, 0xFE, 0x1B, 0x82, 'A'};
  for (int i = 0; i < 7; ++i) At(s, i + 1, 1) = Cell{bytes[i], kStartAttribute};
  renderer.Present(s, true);
  for (unsigned char b : terminal.output) EXPECT_LT(b, 0x80);
  EXPECT_TRUE(OnlyOwnSequences(terminal.output));
  VtScreen vt(80, 25);
  vt.Feed(terminal.output);
  EXPECT_EQ(vt.RowText(1).substr(0, 7), "-#.#<eA");
}

TEST(Renderer, SmallerTerminalShowsThePartThatFitsWithoutWrapping) {
  RecordingTerminal terminal;
  terminal.columns = 40;
  terminal.rows = 10;
  Renderer renderer(terminal, true);
  Screen s = BlankScreen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      At(s, column, row) =
          Cell{static_cast<uint8_t>('A' + row % 26), kStartAttribute};
    }
  }
  renderer.Present(s, true);
  VtScreen vt(40, 10);
  vt.Feed(terminal.output);
  for (int row = 1; row <= 10; ++row) {
    EXPECT_EQ(vt.RowText(row),
              std::string(40, static_cast<char>('A' + row % 26)));
  }
}

TEST(Renderer, ResizeRepaintsEverything) {
  RecordingTerminal terminal;
  Renderer renderer(terminal, true);
  Screen s = BlankScreen(Attribute(kYellow, kBlue));
  At(s, 3, 3) = Cell{'x', kStartAttribute};
  renderer.Present(s, true);
  size_t before = terminal.output.size();
  terminal.resized = true;
  renderer.Present(s, true);
  std::string repaint = terminal.output.substr(before);
  VtScreen vt(80, 25);
  vt.Feed(repaint);  // a terminal that lost everything before the resize
  EXPECT_EQ(vt.At(3, 3).glyph, U'x');
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (row == 3 && column == 3) continue;
      ASSERT_EQ(vt.At(column, row).background, kBlue)
          << "column " << column << " row " << row;
    }
  }
}

TEST(Renderer, BellRingsOnce) {
  FakePlatform host;
  ScopedPlatform scope(host);
  StartConsole();
  ClearScreen();
  WriteText("a\ab");
  FinishConsole();
  VtScreen vt(80, 25);
  vt.Feed(host.terminal->output);
  EXPECT_EQ(vt.bells, 1);
  EXPECT_EQ(vt.RowText(1).substr(0, 3), "ab ");
}

}  // namespace
}  // namespace tolvek
