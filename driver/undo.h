// The undo: every change a journal names put back.

#ifndef TOLVEK_DRIVER_UNDO_H_
#define TOLVEK_DRIVER_UNDO_H_

#include <memory>
#include <string>

#include "base/journal.h"
#include "driver/settings.h"
#include "platform/platform.h"

namespace tolvek {

// Puts back, newest first, every change the journal at settings.undo names,
// where the record still holds the user's name and the bytes the pass wrote;
// lists each number put back or left, with its reason, then a summary that also
// counts the changes already put back.  The journal is read under its lock and
// must be the journal of the very file the board's base is now, unless
// settings.moved_base says the base was moved.  With settings.dry_run, lists
// the same and writes nothing.  No screen, no pause.  Returns 0 when nothing
// was left, 1 when something was or the journal or the board cannot be used
// (one line on standard error; nothing is written then).
int RunUndo(const RunSettings& settings);

// The journal at journal_path read and checked (J4) under its lock (J7),
// into *journal: the open file, which holds the lock until it goes, or
// null after the line that says why it cannot be used, ended with
// nothing_done ("nothing was put back").  With writing_with (the option,
// "--undo" or "--resume", of a run that writes what it says into the
// base), a journal another user owns or that others can write is refused,
// with the dry run that looks at it.
std::unique_ptr<File> ReadJournalLocked(const std::string& journal_path,
                                        JournalText* journal,
                                        const char* nothing_done,
                                        const char* writing_with);

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_UNDO_H_
