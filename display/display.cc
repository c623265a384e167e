#include "display/display.h"

#include <cmath>
#include <string>

#include "console/console.h"

namespace tolvek {

namespace {

const std::string kRule(79, '\xC4');
constexpr char kFilled = '\xDB';
constexpr char kEmpty = '\xFA';

void ValueRow(const char* label, std::string_view value) {
  SetForeground(kWhite);
  WriteText(label);
  SetForeground(kYellow);
  WriteText(value);
  PadToColumn79();
  LineEnd();
}

// The share rounded to one decimal, halves going up: 3 to 5 characters,
// no sign and no padding.
std::string FigureText(double figure) {
  long long tenths = static_cast<long long>(std::floor(figure * 10.0 + 0.5));
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// The bar of the first row whose threshold (11, 21, ..., 101) the figure is
// strictly below: even the smallest figure shows one filled cell, and from
// 101 on there is no bar at all.
std::string BarText(double figure) {
  for (int filled = 1; filled <= 10; ++filled) {
    if (figure < filled * 10 + 1) {
      return std::string(filled, kFilled) + std::string(10 - filled, kEmpty);
    }
  }
  return "";
}

}  // namespace

void ShowCompletion(int64_t shown, int64_t records) {
  SetForeground(kLightGreen);
  double figure =
      static_cast<double>(shown) / static_cast<double>(records) * 100.0;
  WriteText(FigureText(figure));
  WriteText("%");
  ClearToLineEnd();
  MoveCursor(27, CursorRow());
  WriteText("- ");
  SetForeground(kCyan);
  WriteText("[");
  SetForeground(kLightCyan);
  WriteText(BarText(figure));
  SetForeground(kCyan);
  WriteText("]");
  PadToColumn79();
  LineEnd();
}

void ShowRecord(const UserRecord& record, int32_t record_index) {
  MoveCursor(1, 1);
  SetForeground(kYellow);
  SetBackground(kMagenta);
  WriteText("TOLVEK v" TOLVEK_VERSION);
  SetForeground(kBlack);
  SetBackground(kLightGrey);
  PadToColumn79();
  // Black on black: the first rule shows as blank.  Its first character
  // fills column 80 of row 1, the rest wrap onto row 2.
  SetBackground(kBlack);
  WriteText(kRule);
  LineEnd();

  SetForeground(kWhite);
  WriteText("User #: ");
  SetForeground(kYellow);
  WriteNumber(record_index);
  MoveCursor(15, CursorRow());
  SetForeground(kWhite);
  WriteText("Security : ");
  SetForeground(kYellow);
  // Six blanks wipe the previous record's level, six backspaces return,
  // and the level goes over them: in one write, so the terminal is sent
  // only the cells that end up changed.
  WriteText("      \b\b\b\b\b\b" + std::to_string(RecordSecurity(record)));
  LineEnd();

  SetForeground(kLightGrey);
  WriteText(kRule);
  LineEnd();

  SetBackground(kBlue);
  ValueRow("User             : ", RecordString(record, kNameOffset));
  ValueRow("Voice Phone      : ", RecordString(record, kVoicePhoneOffset));
  ValueRow("Data Phone       : ", RecordString(record, kDataPhoneOffset));
  SetForeground(kWhite);
  WriteText("Percent Complete : ");
}

void ShowClosingRule() {
  SetBackground(kBlack);
  SetForeground(kLightGrey);
  WriteText(kRule);
  LineEnd();
  // Below the rule, only this record's lines: another user's line left
  // from the record before would stand beside this one while it is read.
  ClearToScreenEnd();
}

PhoneLine LineFor(PhoneKind kind, Outcome outcome) {
  const OutcomeRow& row = RowOf(outcome);
  return {row.tone, kind == PhoneKind::kVoice ? row.voice_text : row.data_text,
          row.tone == LineTone::kChanged};
}

void ShowPhoneLine(const PhoneLine& line, std::string_view number) {
  switch (line.tone) {
    case LineTone::kChanged:
      SetForeground(kLightRed);
      break;
    case LineTone::kNeedsNothing:
      SetForeground(kLightGreen);
      break;
    case LineTone::kLeft:
      SetForeground(kYellow);
      break;
  }
  // The row is cleared in the line's colour first, so nothing of the
  // previous record's line remains.
  ClearToLineEnd();
  WriteText(line.text);
  if (line.with_number) {
    WriteText(number);
    WriteText("]");
  }
  LineEnd();
}

void ShowCannotFindConfig() {
  // Whatever kept CONFIG.RA from opening, the way out for the sysop is the
  // environment variable.  No colour is set first.
  ClearScreen();
  WriteText(std::string("\xFE ") + kCannotFindConfigTitle);
  LineEnd();
  WriteText("  Include this in your AUTOEXEC.BAT:");
  LineEnd();
  WriteText("     SET RA=<path to RemoteAccess>");
  LineEnd();
}

void ShowCannotFindUserBase() {
  ClearScreen();
  WriteText(std::string("\xFE ") + kCannotFindUserBaseTitle + " in ");
}

void ShowUserDirectory(const ShortString& directory) {
  WriteText(directory.view());
  LineEnd();
}

}  // namespace tolvek
