// What a run is asked for: the command line read once, handed to the run
// whole, as the command line's reader filled it, and the statuses a run
// ends with.

#ifndef TOLVEK_DRIVER_SETTINGS_H_
#define TOLVEK_DRIVER_SETTINGS_H_

#include <string>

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

// The options of a run, one field each, as the command line's reader sets
// them from its table of options.
struct RunSettings {
  // The pass without its pauses: the same pass, screen and file, that
  // never waits.
  bool no_pause = false;
  // The pass's journal, a new file; empty: one in the user's state
  // directory (state.h), unless no_journal.
  std::string journal;
  bool no_journal = false;
  // The plan the pass applies, as the command line names it; empty for
  // none (job.h reads it).
  std::string plan;
  // Numbers are decided by their digits, not by the rule; or by the
  // numbering plan of the country region names (--region=CC).
  bool by_digits = false;
  std::string region;
  // The journal of a pass that did not finish, which this one finishes.
  std::string resume;
  // The look (--dry-run), listed as CSV; the undo with dry_run lists only.
  bool csv = false;
  bool dry_run = false;
  // The look's plan also as a workbook, a new file (--xlsx=FILE); empty:
  // none.
  std::string xlsx;
  // The undo: the journal to put back, and whether the base is knowingly
  // not the file the journal names (moved, or restored from a copy).
  std::string undo;
  bool moved_base = false;
};

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_SETTINGS_H_
