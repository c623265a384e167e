/*
 * Runs bytes through a libvterm terminal and turns the cells it ends up with into values a test
 * can compare. Feed changes the terminal's state, and At, RowText and the cursor methods read that
 * state back, shifting between libvterm's 0-based positions and the 1-based ones used here. During
 * Feed, libvterm calls back into the object to count property changes and bells. The two
 * comparison functions work on cells alone and need no terminal.
 */
#include "testing/vt_screen.h"

#include <vterm.h>

#include "rafiles/glyphs.h"

namespace tolvek::testing {

namespace {

// ANSI colour index to PC colour number (see the renderer for why they
// differ).
constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Indexed colours 0-15 keep their bright half while the low three bits are reordered: index 9
// gives 8 + kPcOfAnsi[1] = 12. RGB colours and indexes from 16 up give -2, which matches no PC
// colour and not the default.
int PcColour(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour)
                 : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
  int index = colour.indexed.idx;
  if (index < 8) return kPcOfAnsi[index];
  if (index < 16) return 8 + kPcOfAnsi[index - 8];
  return -2;
}

int OnProperty(VTermProp, VTermValue*, void* user) {
  ++static_cast<VtScreen*>(user)->property_changes;
  return 1;
}

int OnBell(void* user) {
  ++static_cast<VtScreen*>(user)->bells;
  return 1;
}

}  // namespace

std::string Utf8Of(char32_t cp) { return EncodeUtf8(cp); }

VtScreen::VtScreen(int columns, int rows) : columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer, not a copy; the object itself travels separately as
  // the user pointer.
  static VTermScreenCallbacks callbacks = {};
  callbacks.settermprop = OnProperty;
  callbacks.bell = OnBell;
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
  // As xterm and the Linux console draw it: bold with one of the first
  // eight colours shows its bright half, which is how a bright foreground
  // reaches a terminal of 8 colours.
  vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
  // The reset above reports initial properties through OnProperty, so the count restarts here to
  // cover only what is fed.
  property_changes = 0;
}

VtScreen::~VtScreen() { vterm_free(vt_); }

void VtScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

VtCell VtScreen::At(int column, int row) const {
  VTermPos pos{row - 1, column - 1};
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, pos, &cell);
  // Only the cell's first code point is kept; combining marks after it are dropped.
  return VtCell{cell.chars[0], PcColour(cell.fg, true),
                PcColour(cell.bg, false), cell.attrs.blink != 0};
}

int VtScreen::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int VtScreen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

std::string VtScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    char32_t glyph = At(column, row).glyph;
    text += Utf8Of(glyph == 0 ? U' ' : glyph);
  }
  return text;
}

bool LooksTheSameWithoutColour(const VtCell& want, const VtCell& shown) {
  const bool hidden = want.foreground == want.background;
  const bool blank_want = want.glyph == 0 || want.glyph == U' ' || hidden;
  const bool blank_shown = shown.glyph == 0 || shown.glyph == U' ';
  // Blanks are settled before colours, so a 7-on-7 letter matches an empty cell whatever that
  // cell's background.
  if (blank_want || blank_shown) return blank_want && blank_shown;
  return want.glyph == shown.glyph && want.blink == shown.blink &&
         shown.foreground == -1 && shown.background == -1;
}

bool LooksTheSame(const VtCell& a, const VtCell& b) {
  const bool blank_a = a.glyph == 0 || a.glyph == U' ';
  const bool blank_b = b.glyph == 0 || b.glyph == U' ';
  if (blank_a || blank_b)
    return blank_a && blank_b && a.background == b.background;
  return a.glyph == b.glyph && a.foreground == b.foreground &&
         a.background == b.background && a.blink == b.blink;
}

}  // namespace tolvek::testing
