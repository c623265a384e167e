// What the sysop sees: the record screen drawn for every user record, its
// completion row with the ten-cell bar, and the two "Cannot find" screens
// that end a run whose files are not there.
//
// It speaks in rows, labels and colours through the console operations and
// knows nothing of terminals or files; it draws what it is handed, and the
// pass driver, which reads the files, tells it what they hold.  The screen is
// never cleared as a whole between records: each record is drawn over the
// previous one, from row 1, and the rows below its closing rule are cleared
// before its numbers' lines.  It leaves the cursor in column 1 of row 10,
// light grey on black, for the normaliser's lines.

#ifndef TOLVEK_DISPLAY_DISPLAY_H_
#define TOLVEK_DISPLAY_DISPLAY_H_

#include <cstdint>
#include <string_view>

#include "decide/decision.h"
#include "phone/phone.h"
#include "rafiles/rafiles.h"

namespace tolvek {

// Rows 1 to 7 for the record just read (title, user number and security,
// name and both numbers) and the label of the completion row.  May be
// entered with any cursor and attribute; leaves the cursor in column 20 of
// the completion row, white on blue, for ShowCompletion.
void ShowRecord(const UserRecord& record, int32_t record_index);

// Writes the completion row from column 20 on: shown of records as a
// percentage with one decimal and a ten-cell bar.  Expects the cursor in
// column 20 on a blue background and records above 0 (the driver takes the
// fatal stop for an empty base); leaves the cursor in column 1 of the next
// row, cyan on blue.
void ShowCompletion(int64_t shown, int64_t records);

// The rule under the completion row, and every row below it cleared in
// light grey on black, so that no earlier record's line stands beside this
// record's; leaves the cursor in column 1 of the row under the rule (row 10
// for a name of one row), light grey on black, for the numbers' lines.
void ShowClosingRule();

// One number's line, in its tone's colour: changed light red, needing
// nothing light green, left as it is yellow.  text is the whole line, or,
// with the new number, the part ahead of it: the number and "]" follow.
struct PhoneLine {
  LineTone tone;
  std::string_view text;
  bool with_number;
};

// The line that tells what became of a number of the kind: the rule's
// verdict, a plan's, or the board's write that kept the change from being
// made.
PhoneLine LineFor(PhoneKind kind, Outcome outcome);

// One number's line where the cursor stands, in its tone's colour on the
// background there, the row cleared first: the line's text, and with a new
// number that number and "]".  Leaves the cursor in column 1 of the next
// row.
void ShowPhoneLine(const PhoneLine& line, std::string_view number);

// The two "Cannot find" screens' titles, as the messages name them too.
inline constexpr char kCannotFindConfigTitle[] =
    "Cannot find Environmental Variable for RemoteAccess";
inline constexpr char kCannotFindUserBaseTitle[] = "Cannot find USERS.BBS";

// The screen for a CONFIG.RA that cannot be opened, whatever the cause:
// the screen cleared, then three lines on how to set RA, in the attribute
// the console started with.  Leaves the cursor in column 1 of row 4.
void ShowCannotFindConfig();

// The screen for a USERS.BBS that cannot be opened: the screen cleared and
// "■ Cannot find USERS.BBS in ", in the attribute the console started
// with.  ShowUserDirectory ends the line with the directory that a second
// lookup gives; when that lookup finds no CONFIG.RA, ShowCannotFindConfig
// replaces it all.
void ShowCannotFindUserBase();
void ShowUserDirectory(const ShortString& directory);

}  // namespace tolvek

#endif  // TOLVEK_DISPLAY_DISPLAY_H_
