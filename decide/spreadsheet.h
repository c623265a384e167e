// What a spreadsheet makes of a plan's text.  A plan comes back through a
// spreadsheet, which reads each field as a value when it can (a number, a
// date, a time, a fraction, a percentage, a truth value) and writes the
// value back in a form of its own: "12-" as "-12", "1.2-34" as
// "1934/01/02", "0301234567" as "301234567", "12:30" as "12:30:00 PM".
// tolvek knows what it wrote into each field, so an after or a before that
// differs from it is either the sysop's edit or such a conversion; this
// tells them apart.

#ifndef TOLVEK_DECIDE_SPREADSHEET_H_
#define TOLVEK_DECIDE_SPREADSHEET_H_

#include <string_view>

namespace tolvek {

// True when text (UTF-8, as a plan's field holds it) is what a spreadsheet
// could have written of written, tolvek's own text for that field: written
// read as a value in any of the ways the common spreadsheets read one,
// under any common locale, and text a form they write that same value in.
// Never true for text equal to written.  The shapes phone numbers are typed
// in ("555-123-4567", "+47 22 12 34 56", "089/1234567", "(555) 123-4567",
// "912 345 678") are none of the forms a spreadsheet writes, so an edit in
// them is the sysop's.
bool ASpreadsheetMade(std::string_view text, std::string_view written);

// The same for a before, which is never an edit: text is what a
// spreadsheet or a script could have made of slot, the number the slot
// holds, read in any way any of them reads one (also grouped by blanks or
// dots of any length, "020 7946 0958"; and the words a script's table
// takes for no value, "N/A", "None", "nan", which it writes as nothing).
bool ASpreadsheetMadeOfSlot(std::string_view text, std::string_view slot);

// True for text in a form a spreadsheet writes a date, a time, a
// date-time or a percentage in ("2007/03/02", "15:00:00", "-224%"): no
// phone number's shape, so an after in it is a spreadsheet's.
bool ASpreadsheetsValue(std::string_view text);

}  // namespace tolvek

#endif  // TOLVEK_DECIDE_SPREADSHEET_H_
