// What a run is asked for: the command line read once, handed to the run
// whole, as the command line's reader filled it.

#ifndef TOLVEK_DRIVER_SETTINGS_H_
#define TOLVEK_DRIVER_SETTINGS_H_

#include <string>

#include <vector>

#include "base/journal.h"
#include "platform/platform.h"

namespace tolvek {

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
