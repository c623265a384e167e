// Golden screens: the record screen as the screen table describes it,
// painted cell by cell, and compared with the console's grid or with what a
// real terminal emulator shows, with a readable list of differences.

#ifndef TOLVEK_TESTING_GOLDEN_H_
#define TOLVEK_TESTING_GOLDEN_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "testing/vt_screen.h"

namespace tolvek::testing {

class GoldenScreen {
 public:
  // 80 x 25 blanks in the start attribute, as a cleared screen.
  GoldenScreen();
  void Put(int column, int row, std::string_view bytes, uint8_t attribute);
  Cell At(int column, int row) const;

 private:
  std::vector<Cell> cells_;
};

// One record as the screen shows it; values of ordinary length (at most 60).
struct RecordView {
  int index;
  uint16_t security;
  std::string name, voice, data;
  std::string figure;  // "33.3"
  int filled;          // cells of the bar; -1 for no bar
};

// Paints rows 1 to 9 as the record screen leaves them over what the screen
// held, which stays in the cells the record screen never writes.
void PaintRecordScreen(GoldenScreen& screen, const RecordView& record);

// Paints a normaliser line: its text and blanks to the end of the row, in
// colour on black.
void PaintLine(GoldenScreen& screen, int row, std::string_view text,
               uint8_t colour);

// The bytes of a console row, trailing blanks dropped.
std::string ConsoleRowText(int row);

// Cell for cell: the console's grid, byte and attribute.
::testing::AssertionResult MatchesConsole(const GoldenScreen& expected,
                                          int first_row, int last_row);
// The first rows of the console's grid, cell for cell, as shown shows them
// (glyph, colours and blink, a blank by its background; with colour false,
// the glyphs alone): the frame the terminal was sent is the grid's.
::testing::AssertionResult ShowsTheGrid(const VtScreen& shown, int rows,
                                        bool colour = true);
// The same for a screen of the renderer's own, all its rows.
::testing::AssertionResult ShowsTheScreen(const VtScreen& shown,
                                          const Screen& screen,
                                          bool colour = true);

// Cell for cell as the terminal shows it: glyph, colours and blink; a blank
// (bytes 0, 32, 255) by its background alone, which is all of it that
// shows.
::testing::AssertionResult MatchesTerminal(const GoldenScreen& expected,
                                           const VtScreen& shown, int first_row,
                                           int last_row);

}  // namespace tolvek::testing

#endif  // TOLVEK_TESTING_GOLDEN_H_
