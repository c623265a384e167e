// What the sysop sees: the record screen drawn for every user record, its
// completion row with the ten-cell bar, and the two "Cannot find" screens
// that end a run whose files are not there.
//
// It speaks in rows, labels and colours through the console operations and
// knows nothing of terminals or files; the parts that read the files tell
// it what they found.  The screen is never cleared between
// records: each record is drawn over the previous one, from row 1, and the
// cells it never writes keep what they held.  It leaves the cursor in
// column 1 of row 10, light grey on black, for the normaliser's lines.

#ifndef TOLVEK_DISPLAY_DISPLAY_H_
#define TOLVEK_DISPLAY_DISPLAY_H_

#include <cstdint>
#include <optional>

#include "rafiles/rafiles.h"

namespace tolvek {

// Counts the whole records of the user base; the driver's UserRecordCount,
// a checked operation.
using RecordCounter = int32_t (*)();

// Draws rows 1 to 9 for the record just read: title, user number and
// security, name and both numbers, the completion row (ShowCompletion) and
// the rules.  May be entered with any cursor and attribute.
void ShowRecord(const UserRecord& record, int16_t record_index,
                int16_t& processed_count, RecordCounter user_record_count);

// Writes the completion row from column 20 on: counts the record as
// processed, asks for the record count afresh, and shows the share as a
// percentage with one decimal and a ten-cell bar.  Expects the cursor in
// column 20 on a blue background; leaves it in column 1 of the next row,
// cyan on blue.  A record count of 0 takes the fatal stop with code 200.
void ShowCompletion(int16_t& processed_count, RecordCounter user_record_count);

// The screen for a CONFIG.RA that cannot be opened, whatever the cause:
// the screen cleared, then three lines on how to set RA, in the attribute
// the console started with.  Leaves the cursor in column 1 of row 4.
void ShowCannotFindConfig();

// The configuration lookup, run afresh: the user directory, or nothing when
// CONFIG.RA cannot be opened.
using DirectoryLookup = std::optional<ShortString> (*)();

// The screen for a USERS.BBS that cannot be opened: the screen cleared,
// "■ Cannot find USERS.BBS in ", then the directory that a second, complete
// lookup gives now, and a line end, in the attribute the console started
// with.  When that lookup finds no CONFIG.RA, its own screen replaces it.
void ShowCannotFindUserBase(DirectoryLookup find_user_directory);

}  // namespace tolvek

#endif  // TOLVEK_DISPLAY_DISPLAY_H_
