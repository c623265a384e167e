#include "console/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "console/console.h"
#include "rafiles/glyphs.h"
#include "testing/board.h"
#include "testing/fake_platform.h"
#include "testing/golden.h"
#include "testing/pass_invariants.h"
#include "testing/temp_directory.h"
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
  renderer.Present(s, TakeChanges(s));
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
  renderer.Present(s, TakeChanges(s));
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

  renderer.Present(s, TakeChanges(s));
  EXPECT_EQ(terminal.output.size(), full);

  At(s, 40, 12) = Cell{0xDB, Attribute(kLightCyan, kBlue)};
  s.drawn_cells.Add(11 * 80 + 39, 11 * 80 + 39);
  renderer.Present(s, TakeChanges(s));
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
  renderer.Present(s, TakeChanges(s));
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
  renderer.Present(s, TakeChanges(s));
  for (unsigned char b : terminal.output) EXPECT_LT(b, 0x80);
  EXPECT_TRUE(OnlyOwnSequences(terminal.output));
  VtScreen vt(80, 25);
  vt.Feed(terminal.output);
  // "é" is no ASCII letter it could be taken for: "?".
  EXPECT_EQ(vt.RowText(1).substr(0, 7), "-#.#<?A");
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
  renderer.Present(s, TakeChanges(s));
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
  renderer.Present(s, TakeChanges(s));
  size_t before = terminal.output.size();
  terminal.resized = true;
  renderer.Present(s, TakeChanges(s));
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

using testing::DescribedTerminal;

// Every kind of move and erase the renderer can choose, read back: a walk
// of changes near and far over a screen of 120 rows (rows past 100 make
// CNL and CPL the cheap way to a row's start), and runs of blanks in
// colour, each frame fed to a real terminal emulator, which must show the
// grid at the end.  Each terminal type gets only what its description
// offers, and gets each of those at least once.  Frames left unsettled
// now and then start the next from a cursor that is not the screen's, and
// a glyph in the last column leaves it not known (R2, R5).
TEST(Renderer, EveryMoveAndEraseReadsBackForEachTerminalType) {
  const struct {
    const char* term;     // null: no description
    const char* taken;    // CSI finals that must appear
    const char* allowed;  // every CSI final that may
  } cases[] = {
      {nullptr, "HCDGEFd", "HCDGEFdm"},
      {"xterm-256color", "HCDGEFABXKJb", "HCDGEFdABXKJbmLMrST"},
      {"tmux-256color", "HCDGEFAB", "HCDGEFdABmLMrST"},
      {"vt100", "HCDABKJ", "HCDABKJmr"},  // and no colour: its erase is exact
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "no description");
    DescribedTerminal terminal(c.term);
    terminal.rows = 120;
    const bool colourless =
        c.term != nullptr && std::string(c.term) == "vt100";
    Renderer renderer(terminal, true);
    Screen s(80, 120, kStartAttribute);
    s.drawn = true;
    renderer.Present(s, TakeChanges(s));
    VtScreen vt(80, 120);
    size_t fed = 0;
    // What the emulator shows at one cell against the grid.
    auto shows = [&](int col, int r) {
      const Cell cell = s.At(col, r);
      const bool blank = cell.character == ' ' || cell.character == 0;
      testing::VtCell want{blank ? U' ' : Cp437CodePoint(cell.character),
                           cell.attribute & 0x0F, (cell.attribute >> 4) & 0x07,
                           false};
      return colourless ? testing::LooksTheSameWithoutColour(want, vt.At(col, r))
                        : testing::LooksTheSame(want, vt.At(col, r));
    };
    std::mt19937 rng(7);
    int column = 1, row = 1;
    for (int step = 0; step < 3000; ++step) {
      // Mostly near the last change, sometimes anywhere.
      if (rng() % 4 == 0) {
        column = 1 + static_cast<int>(rng() % 80);
        row = 1 + static_cast<int>(rng() % 120);
      } else {
        column = std::clamp(column + static_cast<int>(rng() % 21) - 10, 1, 80);
        row = std::clamp(row + static_cast<int>(rng() % 7) - 3, 1, 120);
        if (rng() % 5 == 0) column = 1;
      }
      const uint8_t attribute = Attribute(static_cast<uint8_t>(rng() % 16),
                                          static_cast<uint8_t>(rng() % 8));
      if (rng() % 6 == 0) {
        // A run of blanks in a colour, to the row's end or not; now and
        // then the rest of the screen.
        const int end = rng() % 2 ? 80 : std::min(80, column + 20);
        for (int col = column; col <= end; ++col) {
          s.At(col, row) = Cell{' ', attribute};
        }
        if (rng() % 100 == 0) {
          for (size_t i = s.Index(1, row + 1 <= 120 ? row + 1 : row);
               row < 120 && i < s.cells.size(); ++i) {
            s.cells[i] = Cell{' ', attribute};
          }
        }
        s.drawn_cells.Add(s.Index(column, row), s.cells.size() - 1);
      } else {
        // A rule now and then, of a glyph of several bytes or of ASCII:
        // REP where it is offered, for the ASCII one alone.
        const int length = rng() % 8 == 0 ? 30 : 1;
        const uint8_t glyph =
            length > 1 ? (rng() % 2 ? 0xC4 : '=')
                       : static_cast<uint8_t>(33 + rng() % 90);
        for (int col = column; col < std::min(81, column + length); ++col) {
          s.At(col, row) = Cell{glyph, attribute};
        }
        s.drawn_cells.Add(s.Index(column, row),
                          s.Index(std::min(80, column + length - 1), row));
      }
      const bool settle = rng() % 3 == 0;
      if (settle) {
        renderer.Present(s, TakeChanges(s));
      } else {
        renderer.PresentUnsettledForTest(s, TakeChanges(s));
      }
      // The cell just changed shows at once: a move that went astray
      // cannot be mended by a later frame before it is seen.
      vt.Feed(std::string_view(terminal.output).substr(fed));
      fed = terminal.output.size();
      ASSERT_TRUE(shows(column, row))
          << "step " << step << ": column " << column << " row " << row;
    }
    renderer.Present(s, TakeChanges(s));
    vt.Feed(std::string_view(terminal.output).substr(fed));
    for (int r = 1; r <= 120; ++r) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_TRUE(shows(col, r)) << "column " << col << " row " << r;
      }
    }
    std::set<char> finals;
    for (size_t i = 0; i + 1 < terminal.output.size(); ++i) {
      if (terminal.output[i] != '\x1b' || terminal.output[i + 1] != '[') {
        continue;
      }
      size_t j = i + 2;
      while (j < terminal.output.size() &&
             (std::isdigit(static_cast<unsigned char>(terminal.output[j])) ||
              terminal.output[j] == ';')) {
        ++j;
      }
      if (j < terminal.output.size()) finals.insert(terminal.output[j]);
    }
    for (const char* f = c.taken; *f != '\0'; ++f) {
      EXPECT_EQ(finals.count(*f), 1u) << "never sent CSI " << *f;
    }
    // tmux repeats only the last byte of a glyph of several: REP follows
    // an ASCII glyph alone.
    const std::string& out = terminal.output;
    for (size_t i = 1; i + 2 < out.size(); ++i) {
      if (out[i] != '\x1b' || out[i + 1] != '[') continue;
      size_t j = i + 2;
      while (j < out.size() && std::isdigit(static_cast<unsigned char>(out[j]))) ++j;
      if (j < out.size() && out[j] == 'b') {
        EXPECT_LT(static_cast<unsigned char>(out[i - 1]), 0x80u)
            << "REP after a byte of a glyph of several, at " << i;
      }
    }
    for (char f : finals) {
      EXPECT_NE(std::string(c.allowed).find(f), std::string::npos)
          << "sent CSI " << f;
    }
  }
}

// The finals of the CSI sequences in a stream, each once.
std::set<char> CsiFinals(const std::string& out) {
  std::set<char> finals;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != '\x1b' || out[i + 1] != '[') continue;
    size_t j = i + 2;
    while (
        j < out.size() &&
        (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) {
      ++j;
    }
    if (j < out.size()) finals.insert(out[j]);
  }
  return finals;
}

// The stream as a terminal that does not erase in the current colour takes
// it: each line opened or deleted, or scroll, in the terminal's own
// colours (the pen saved, its background made the default, the pen put
// back after; the cursor, which the renderer takes as not known after a
// move, goes back too).  libvterm alone erases in the current colour.
std::string AsWithoutBce(std::string_view out) {
  std::string taken;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      size_t j = i + 2;
      while (j < out.size() &&
             (std::isdigit(static_cast<unsigned char>(out[j])) ||
              out[j] == ';')) {
        ++j;
      }
      if (j < out.size() && std::strchr("LMST", out[j]) != nullptr) {
        taken += "\x1b" "7\x1b[49m";
        taken += out.substr(i, j + 1 - i);
        taken += "\x1b" "8";
        i = j;
        continue;
      }
    }
    taken += out[i];
  }
  return taken;
}

// Rows that move as a block, as the record screen's do when a name takes
// more or fewer rows than the last one: a title and a rule, a name of one
// to four rows, then labelled values, a rule and a line, whose values
// change as well.  Every frame reads back as the grid, on a terminal of
// the grid's height and on a taller one, whose rows past the grid stay
// blank in the terminal's own colours.  A terminal that offers a way to
// move lines gets the moves, and the frames in which the rows moved cost
// fewer bytes than on the same terminal described without them (compiled
// here); one without a description never gets them.  The rows a move
// opens, unsure on a terminal that does not erase in the current colour,
// are painted (R1, R4); whatever the hashes took for alike, every frame
// reads back right (R3), and the shortest frame goes out (R6).
TEST(Renderer, RowsThatMoveAsABlockReadBackForEachTerminalType) {
  testing::TempDirectory terminfo;
  const struct {
    const char* term;   // null: no description
    const char* moves;  // CSI finals that move lines there
    bool colour;
    bool bce;  // lines it opens are in the current colour
  } cases[] = {
      {"xterm-256color", "LMrST", true, true},
      {"tmux-256color", "LMrST", true, false},
      {"screen", "LMrST", true, false},
      {"linux", "LMr", true, true},
      {"vt100", "r", false, true},
      {nullptr, "", true, true},
  };
  std::string twins;
  for (const auto& c : cases) {
    if (c.term == nullptr) continue;
    twins += std::string(c.term) + "-still|" + c.term +
             " that moves no lines,\n\tcsr@, il@, il1@, dl@, dl1@, indn@, "
             "rin@, ind@, ri@, use=" +
             c.term + ",\n";
  }
  ASSERT_TRUE(board::WriteFileBytes(terminfo / "still.src", twins));
  ASSERT_EQ(std::system(("tic -x -o '" + terminfo.path() + "' '" +
                         (terminfo / "still.src") + "'")
                            .c_str()),
            0);
  ::setenv("TERMINFO", terminfo.path().c_str(), 1);
  const int kNameRows[] = {1, 3, 2, 4, 4, 1, 2, 1, 3, 3, 1, 4};
  for (const auto& c : cases) {
    for (int rows : {25, 30}) {
      SCOPED_TRACE(std::string(c.term ? c.term : "no description") + ", " +
                   std::to_string(rows) + " rows");
      DescribedTerminal terminal(c.term);
      const std::string still_name =
          c.term ? std::string(c.term) + "-still" : "";
      DescribedTerminal still(c.term ? still_name.c_str() : nullptr);
      ASSERT_EQ(c.term == nullptr, still.Description() == nullptr);
      terminal.rows = still.rows = rows;
      Renderer renderer(terminal, true);
      Renderer still_renderer(still, true);
      Screen s = BlankScreen();
      VtScreen vt(80, rows);
      std::mt19937 rng(11);
      size_t fed = 0;
      size_t moved_bytes = 0, still_bytes = 0;
      int last_name_rows = 0;
      for (int name_rows : kNameRows) {
        auto put = [&s](int column, int row, const std::string& text,
                        uint8_t attribute) {
          for (size_t k = 0; k < text.size() && column + k <= 80; ++k) {
            s.At(column + static_cast<int>(k), row) =
                Cell{static_cast<uint8_t>(text[k]), attribute};
          }
        };
        auto value = [&rng](size_t length) {
          std::string v;
          for (size_t k = 0; k < length; ++k) {
            v += static_cast<char>('0' + rng() % 10);
          }
          return v;
        };
        const uint8_t on_blue = Attribute(kYellow, kBlue);
        const uint8_t label = Attribute(kWhite, kBlue);
        for (Cell& cell : s.cells) cell = Cell{' ', kStartAttribute};
        put(1, 1, "TITLE v1.0", Attribute(kLightCyan, kBlack));
        put(1, 2, std::string(79, '\xC4'), kStartAttribute);
        for (int r = 3; r < 3 + name_rows; ++r) {
          put(1, r, std::string(80, ' '), on_blue);
          std::string name;
          const size_t length = r + 1 < 3 + name_rows ? 80 : 10 + rng() % 50;
          for (size_t k = 0; k < length; ++k) {
            name += static_cast<char>('!' + rng() % 90);
          }
          put(1, r, name, on_blue);
        }
        const int below = 3 + name_rows;
        const char* const kLabels[] = {
            "Voice Phone      : ", "Data Phone       : ",
            "Percent Complete : "};
        for (int k = 0; k < 3; ++k) {
          put(1, below + k, std::string(80, ' '), on_blue);
          put(1, below + k, kLabels[k], label);
          put(20, below + k, value(7 + rng() % 8), on_blue);
        }
        put(1, below + 3, std::string(79, '\xC4'), kStartAttribute);
        put(1, below + 4, "[Voice number formatted to " + value(12) + "]",
            Attribute(kLightRed, kBlack));
        s.drawn_cells.Add(0, s.cells.size() - 1);
        const size_t before = terminal.output.size();
        const size_t still_before = still.output.size();
        const Changes changes = TakeChanges(s);
        renderer.Present(s, changes);
        still_renderer.Present(s, changes);
        if (last_name_rows != 0 && name_rows != last_name_rows) {
          moved_bytes += terminal.output.size() - before;
          still_bytes += still.output.size() - still_before;
        }
        last_name_rows = name_rows;
        const std::string_view sent =
            std::string_view(terminal.output).substr(fed);
        vt.Feed(c.bce ? std::string(sent) : AsWithoutBce(sent));
        fed = terminal.output.size();
        ASSERT_TRUE(testing::ShowsTheScreen(vt, s, c.colour));
        for (int r = 26; r <= rows; ++r) {
          for (int col = 1; col <= 80; ++col) {
            const testing::VtCell shown = vt.At(col, r);
            ASSERT_TRUE((shown.glyph == 0 || shown.glyph == U' ') &&
                        shown.background == -1)
                << "column " << col << " row " << r << " past the grid";
          }
        }
      }
      bool moved = false;
      for (char f : CsiFinals(terminal.output)) {
        if (std::strchr("LMrST", f) == nullptr) continue;
        EXPECT_NE(std::strchr(c.moves, f), nullptr) << "sent CSI " << f;
        moved = true;
      }
      EXPECT_EQ(moved, *c.moves != '\0');
      EXPECT_EQ(CsiFinals(still.output).count('r'), 0u);
      if (moved) {
        EXPECT_LT(moved_bytes, still_bytes);
      } else {
        EXPECT_EQ(moved_bytes, still_bytes);
      }
    }
  }
}

// R3, R6: a move may carry rows outside the frame's changes along (the
// block carried on to the grid's last row, which a terminal moves more
// cheaply); the frame made after it then covers every row the move
// shifted, so a footer the move took along is painted back where it
// stands.
TEST(Renderer, RowsAMoveTakesAlongOutsideTheChangesArePaintedBack) {
  for (const char* term : {"xterm-256color", "tmux-256color"}) {
    SCOPED_TRACE(term);
    DescribedTerminal terminal(term);
    Renderer renderer(terminal, true);
    Screen s = BlankScreen();
    auto put = [&s](int row, const std::string& text) {
      for (size_t k = 0; k < text.size(); ++k) {
        s.At(1 + static_cast<int>(k), row) =
            Cell{static_cast<uint8_t>(text[k]), kStartAttribute};
      }
    };
    for (int row = 3; row <= 12; ++row) {
      put(row, "Row " + std::to_string(row) +
                   std::string(60, static_cast<char>('a' + row % 26)));
    }
    for (int row = 20; row <= 25; ++row) {
      put(row, "Footer " + std::to_string(row) + std::string(50, '='));
    }
    renderer.Present(s, TakeChanges(s));
    // The rows from 3 on one lower, a new row 3: only rows 3 to 13 change.
    for (int row = 13; row > 3; --row) {
      for (int column = 1; column <= 80; ++column) {
        s.At(column, row) = s.At(column, row - 1);
      }
    }
    put(3, "New row" + std::string(60, '#'));
    s.drawn_cells.Add(s.Index(1, 3), s.Index(80, 13));
    renderer.Present(s, TakeChanges(s));
    VtScreen vt(80, 25);
    vt.Feed(terminal.output);
    EXPECT_TRUE(testing::ShowsTheScreen(vt, s));
  }
}

// Colours as the description has them: every foreground on every
// background, drawn and read back, and the SGR codes sent.  16 colours or
// more: bright foregrounds as 90-97; 8: as bold with 30-37; none: no
// colour code at all, and a glyph in its own background as a blank.
TEST(Renderer, ColoursAsTheDescriptionHasThem) {
  // A description of exactly 16 colours, which no system entry has: xterm's
  // with its number of colours raised, compiled here.
  testing::TempDirectory terminfo;
  ASSERT_TRUE(board::WriteFileBytes(
      terminfo / "sixteen.src",
      "xterm-sixteen|xterm with sixteen colours,\n\tcolors#16, use=xterm,\n"));
  ASSERT_EQ(std::system(("tic -x -o '" + terminfo.path() + "' '" +
                         (terminfo / "sixteen.src") + "'")
                            .c_str()),
            0);
  ::setenv("TERMINFO", terminfo.path().c_str(), 1);
  const std::vector<std::string> bright = {"90", "91", "92", "93",
                                           "94", "95", "96", "97"};
  const struct {
    const char* term;
    std::vector<std::string> forbidden;  // SGR codes that may not be sent
    std::vector<std::string> required;   // codes that must be
  } cases[] = {
      {"xterm-256color", {"1"}, bright},
      {"xterm-sixteen", {"1"}, bright},  // 16 is as many as tolvek sends
      {"xterm", bright, {"1", "30", "37", "47"}},
      {"screen", bright, {"1", "30", "37", "47"}},
      {"vt100", {}, {}},  // 0 alone: see below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    DescribedTerminal terminal(c.term);
    Renderer renderer(terminal, true);
    Screen s(80, 25, kStartAttribute);
    s.drawn = true;
    for (int fg = 0; fg < 16; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        s.At(1 + fg * 2, 1 + bg) =
            Cell{0xC4, Attribute(static_cast<uint8_t>(fg),
                                 static_cast<uint8_t>(bg))};
      }
    }
    s.drawn_cells.Add(0, s.cells.size() - 1);
    renderer.Present(s, TakeChanges(s));
    std::set<std::string> codes;
    const std::string& out = terminal.output;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
      if (out[i] != '\x1b' || out[i + 1] != '[') continue;
      size_t j = i + 2;
      std::string code;
      std::vector<std::string> params;
      for (; j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) ||
                                out[j] == ';');
           ++j) {
        if (out[j] == ';') {
          params.push_back(code);
          code.clear();
        } else {
          code += out[j];
        }
      }
      params.push_back(code);
      if (j < out.size() && out[j] == 'm') {
        for (const std::string& p : params) codes.insert(p.empty() ? "0" : p);
      }
    }
    const bool none = std::string(c.term) == "vt100";
    if (none) {
      EXPECT_EQ(codes, std::set<std::string>{"0"});
    }
    for (const std::string& code : c.forbidden) {
      EXPECT_EQ(codes.count(code), 0u) << "sent SGR " << code;
    }
    for (const std::string& code : c.required) {
      EXPECT_EQ(codes.count(code), 1u) << "no SGR " << code;
    }
    VtScreen vt(80, 25);
    vt.Feed(out);
    for (int fg = 0; fg < 16; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        const Cell cell = s.At(1 + fg * 2, 1 + bg);
        testing::VtCell want{Cp437CodePoint(cell.character), fg, bg, false};
        const testing::VtCell got = vt.At(1 + fg * 2, 1 + bg);
        EXPECT_TRUE(none ? testing::LooksTheSameWithoutColour(want, got)
                         : testing::LooksTheSame(want, got))
            << "fg " << fg << " bg " << bg;
      }
    }
  }
  ::unsetenv("TERMINFO");
}

}  // namespace
}  // namespace tolvek
