// What a run is asked for: the command line read once, handed to the run
// whole, as the command line's reader filled it.

#ifndef TOLVEK_DRIVER_SETTINGS_H_
#define TOLVEK_DRIVER_SETTINGS_H_

#include <string>

#include <vector>

#include "base/journal.h"
#include "platform/platform.h"

namespace tolvek {

// The exit statuses, for a script to act on: what each run ends with.
// A fatal stop ends with the code of its "Runtime error" report instead
// (an errno, 100, 101, 150 and up, 200), none of which is 3 or 4.
constexpr int kStatusDone = 0;
// It could not start, or could not go on (no board, a file that cannot be
// used, output that cannot be written): the setup needs fixing; nothing,
// or nothing more, was changed.
constexpr int kStatusCannotStart = 1;
// A wrong command line, or a plan that is wrong or unreadable.
constexpr int kStatusWrongCommand = 2;
// It ran to its end but left numbers it was to change (the board wrote
// their records, a plan's row no longer matched, an undo could not put one
// back), each said on standard error with the command that finishes it.
constexpr int kStatusLeftNumbers = 3;
// Another tolvek is at work on the base: try again once it has ended.
constexpr int kStatusBaseHeld = 4;
// Broken off with Ctrl-C.
constexpr int kStatusBreak = 255;

struct RunSettings {
  // The pass waits its pauses; without (--no-pause) it is the same pass,
  // screen and file, that never waits.
  bool pauses = true;
  // The pass's journal, a new file; empty: one in the user's state
  // directory (state.h), unless keep_journal is false (--no-journal).
  std::string journal;
  bool keep_journal = true;
  // The plan the pass applies, as the command line names it; empty for
  // the rule.
  std::string plan;
  // Numbers are decided by their digits (--by-digits), not by the rule;
  // with a plan, the way the plan was made.
  bool by_digits = false;
  // The journal of a pass that did not finish, which this one finishes:
  // what it changed is left as it stands; empty: none.
  std::string resume;
  // The base that journal is of: its identity (a version-1 journal's, its
  // host path alone), and its changes, which this pass's journal carries
  // ahead of its own.
  FileIdentity resume_base;
  std::vector<JournalEntry> resumed;
  // The look (--dry-run) lists as CSV; the undo with dry_run lists only.
  bool csv = false;
  bool dry_run = false;
  // The undo: the journal to put back, and whether the base is knowingly
  // not the file the journal names (moved, or restored from a copy).
  std::string undo;
  bool moved_base = false;
};

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_SETTINGS_H_
