// A real terminal emulator (libvterm) for tests: feed it what tolvek sent
// to the terminal and read back, cell by cell, the glyph, the PC colours
// and blink that a user would see.

#ifndef TOLVEK_TESTING_VT_SCREEN_H_
#define TOLVEK_TESTING_VT_SCREEN_H_

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace tolvek::testing {

struct VtCell {
  char32_t glyph;  // 0 for a cell never written
  int foreground;  // PC colour 0-15, or -1 for the terminal's default
  int background;  // PC colour 0-7, or -1 for the terminal's default
  bool blink;
};

class VtScreen {
 public:
  VtScreen(int columns, int rows);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  void Feed(std::string_view bytes);

  // 1-based, like the console.
  VtCell At(int column, int row) const;
  int CursorColumn() const;
  int CursorRow() const;
  // The row's glyphs in UTF-8, never-written cells as blanks.
  std::string RowText(int row) const;

  // How often the stream asked the terminal to change one of its
  // properties (title, cursor visibility, modes...) or rang the bell.
  int property_changes = 0;
  int bells = 0;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int columns_;
};

// True when the two cells look the same to a user: the same glyph, colours
// and blink, but a blank (or a cell never written) by its background alone,
// which is all of it that shows.
bool LooksTheSame(const VtCell& a, const VtCell& b);

// The same on a terminal without colours, to which nothing but glyphs and
// blink is sent: want is the cell as the grid has it in colour; a glyph
// drawn in its own background's colour shows as the blank it is.
bool LooksTheSameWithoutColour(const VtCell& want, const VtCell& shown);

// UTF-8 of one code point.
std::string Utf8Of(char32_t cp);

}  // namespace tolvek::testing

#endif  // TOLVEK_TESTING_VT_SCREEN_H_
