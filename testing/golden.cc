/*
 * Builds an expected text screen in memory and compares it with the console's grid or with what a
 * terminal emulator shows. The paint functions write cells through Put; the two Matches functions
 * read them back with At, collect a line for each differing cell and let Verdict turn the list
 * into a result. The two Shows functions use no golden screen: they hand ShowsCells a source of
 * cells, and it stops at the first difference. Columns and rows count from 1 throughout.
 */
#include "testing/golden.h"

#include <functional>
#include <sstream>

#include "console/console.h"
#include "rafiles/glyphs.h"

namespace tolvek::testing {

GoldenScreen::GoldenScreen() : cells_(80 * 25, Cell{' ', kStartAttribute}) {}

void GoldenScreen::Put(int column, int row, std::string_view bytes,
                       uint8_t attribute) {
  // Cells lie row after row, so column 80 of row 1 is index 79 and column 1 of row 2 is index 80.
  // Text that runs past column 80 therefore goes on in the next row; callers choose lengths that
  // fit.
  for (char c : bytes) {
    cells_[(row - 1) * 80 + (column - 1)] =
        Cell{static_cast<uint8_t>(c), attribute};
    ++column;
  }
}

Cell GoldenScreen::At(int column, int row) const {
  return cells_[(row - 1) * 80 + (column - 1)];
}

void PaintRecordScreen(GoldenScreen& s, const RecordView& r) {
  // One short of the full width: column 80 of rows 4 and 9 keeps what it held before.
  const std::string rule(79, '\xC4');
  s.Put(1, 1, "TOLVEK v1.0", Attribute(kYellow, kMagenta));
  s.Put(12, 1, std::string(68, ' '), Attribute(kBlack, kLightGrey));
  s.Put(80, 1, "\xC4", Attribute(kBlack, kBlack));
  // Ends at column 78, so columns 79 and 80 of this row are left as they were.
  s.Put(1, 2, std::string(78, '\xC4'), Attribute(kBlack, kBlack));

  std::string index = std::to_string(r.index);
  s.Put(1, 3, "User #: ", Attribute(kWhite, kBlack));
  // Not padded, unlike the security value: the cells between the last digit and column 15 keep
  // their old content.
  s.Put(9, 3, index, Attribute(kYellow, kBlack));
  s.Put(15, 3, "Security : ", Attribute(kWhite, kBlack));
  std::string security = std::to_string(r.security);
  // Fills columns 26 to 31. A 16-bit value has at most five digits, so nothing is cut.
  security.resize(6, ' ');
  s.Put(26, 3, security, Attribute(kYellow, kBlack));

  s.Put(1, 4, rule, Attribute(kLightGrey, kBlack));

  const struct {
    const char* label;
    // Refers to the strings in r, which outlive this table.
    const std::string& value;
  } rows[] = {{"User             : ", r.name},
              {"Voice Phone      : ", r.voice},
              {"Data Phone       : ", r.data}};
  int row = 5;
  for (const auto& value_row : rows) {
    s.Put(1, row, value_row.label, Attribute(kWhite, kBlue));
    std::string value = value_row.value;
    // Pads or cuts to columns 20 to 79; column 80 is not written.
    value.resize(60, ' ');
    s.Put(20, row, value, Attribute(kYellow, kBlue));
    ++row;
  }

  s.Put(1, 8, "Percent Complete : ", Attribute(kWhite, kBlue));
  std::string figure = r.figure + "%";
  figure.resize(7, ' ');  // columns 20 to 26
  s.Put(20, 8, figure, Attribute(kLightGreen, kBlue));
  s.Put(27, 8, "- ", Attribute(kLightGreen, kBlue));
  s.Put(29, 8, "[", Attribute(kCyan, kBlue));
  // Column of the closing bracket. With filled at 3, three full and seven empty cells take columns
  // 30 to 39, the bracket goes to 40 and 39 blanks reach column 79. Without a bar the bracket
  // follows the opening one at 30, and 49 blanks follow.
  int after = 30;
  // filled must not exceed 10, or the count of empty cells below would go negative.
  if (r.filled >= 0) {
    s.Put(30, 8,
          std::string(r.filled, '\xDB') + std::string(10 - r.filled, '\xFA'),
          Attribute(kLightCyan, kBlue));
    after = 40;
  }
  s.Put(after, 8, "]", Attribute(kCyan, kBlue));
  s.Put(after + 1, 8, std::string(79 - after, ' '), Attribute(kCyan, kBlue));
  s.Put(80, 8, " ", Attribute(kLightGreen, kBlue));

  s.Put(1, 9, rule, Attribute(kLightGrey, kBlack));
}

void PaintLine(GoldenScreen& s, int row, std::string_view text,
               uint8_t colour) {
  std::string line(text);
  // Overwrites the whole row, and cuts text longer than 80 bytes so that it cannot spill into the
  // next one.
  line.resize(80, ' ');
  s.Put(1, row, line, Attribute(colour, kBlack));
}

std::string ConsoleRowText(int row) {
  std::string text;
  for (int column = 1; column <= ScreenColumns(); ++column) {
    text += static_cast<char>(CellAt(column, row).character);
  }
  // For a row of blanks the search gives npos, and npos + 1 wraps to 0, so the result is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

namespace {

std::string Describe(uint8_t character, int fg, int bg, bool blink) {
  std::ostringstream out;
  out << "'" << Utf8Of(Cp437CodePoint(character)) << "' fg " << fg << " bg "
      << bg << (blink ? " blink" : "");
  return out.str();
}

::testing::AssertionResult Verdict(const std::vector<std::string>& diffs) {
  if (diffs.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << diffs.size() << " cells differ:";
  // The count above covers all differences, but only the first 25 are listed, to keep the message
  // readable.
  for (size_t i = 0; i < diffs.size() && i < 25; ++i)
    failure << "\n  " << diffs[i];
  return failure;
}

}  // namespace

::testing::AssertionResult MatchesConsole(const GoldenScreen& expected,
                                          int first_row, int last_row) {
  std::vector<std::string> diffs;
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = 1; column <= 80; ++column) {
      Cell want = expected.At(column, row);
      Cell got = CellAt(column, row);
      // Compares the raw cells, so a blank with another foreground counts as a difference here,
      // though MatchesTerminal lets it pass.
      if (want == got) continue;
      diffs.push_back("row " + std::to_string(row) + " column " +
                      std::to_string(column) + ": want " +
                      Describe(want.character, want.attribute & 15,
                               (want.attribute >> 4) & 7,
                               want.attribute & 0x80) +
                      ", got " +
                      Describe(got.character, got.attribute & 15,
                               (got.attribute >> 4) & 7, got.attribute & 0x80));
    }
  }
  return Verdict(diffs);
}

::testing::AssertionResult MatchesTerminal(const GoldenScreen& expected,
                                           const VtScreen& shown, int first_row,
                                           int last_row) {
  std::vector<std::string> diffs;
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = 1; column <= 80; ++column) {
      Cell want = expected.At(column, row);
      VtCell got = shown.At(column, row);
      // The low four bits are the foreground, the next three the background and the top bit blink:
      // 0x9E is foreground 14 on background 1, blinking.
      int fg = want.attribute & 15, bg = (want.attribute >> 4) & 7;
      bool blink = want.attribute & 0x80;
      // A blank shows its background alone: its foreground and blink are
      // not seen, so the renderer need not send them.
      if (LooksTheSame(VtCell{Cp437CodePoint(want.character), fg, bg, blink},
                       got)) {
        continue;
      }
      diffs.push_back(
          "row " + std::to_string(row) + " column " + std::to_string(column) +
          ": want " + Describe(want.character, fg, bg, blink) + ", got '" +
          Utf8Of(got.glyph) + "' fg " + std::to_string(got.foreground) +
          " bg " + std::to_string(got.background) +
          (got.blink ? " blink" : ""));
    }
  }
  return Verdict(diffs);
}

namespace {

::testing::AssertionResult ShowsCells(
    const VtScreen& shown, int rows, bool colour,
    const std::function<Cell(int, int)>& cell_at) {
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell cell = cell_at(column, row);
      // Bytes 0 and 255 also show as empty cells, so all three are compared as a space.
      const bool blank =
          cell.character == 0 || cell.character == ' ' || cell.character == 255;
      VtCell want{blank ? U' ' : Cp437CodePoint(cell.character),
                  cell.attribute & 0x0F, (cell.attribute >> 4) & 0x07,
                  (cell.attribute & 0x80) != 0};
      if (colour ? !LooksTheSame(want, shown.At(column, row))
                 : !LooksTheSameWithoutColour(want, shown.At(column, row))) {
        return ::testing::AssertionFailure()
               << "column " << column << " row " << row << " shows U+"
               << std::hex << static_cast<uint32_t>(shown.At(column, row).glyph)
               << ", the grid holds U+" << static_cast<uint32_t>(want.glyph);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult ShowsTheGrid(const VtScreen& shown, int rows,
                                        bool colour) {
  // CellAt already takes column and row in the order ShowsCells passes them.
  return ShowsCells(shown, rows, colour, CellAt);
}

::testing::AssertionResult ShowsTheScreen(const VtScreen& shown,
                                          const Screen& screen, bool colour) {
  // Capturing by reference is enough, as the function is called only while ShowsCells runs.
  return ShowsCells(shown, screen.rows, colour, [&screen](int column, int row) {
    return screen.At(column, row);
  });
}

}  // namespace tolvek::testing
