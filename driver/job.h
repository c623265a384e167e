// The job of a run: what it is asked to do and what it must be of.  The
// way its numbers are decided (the dash rule, the digits, a plan), the plan
// and its name, the pass it finishes with that pass's journal, and what
// every earlier pass of its base made, read from their journals.  This
// room reads and checks all of it, refuses a mismatch in one wording, and
// builds the command that finishes a job.
//
// A job is read in two steps: what the command line names, before anything
// is opened for writing or drawn (ReadJob); then, once the base is open
// (and, for a run that writes, locked), its history (ReadHistory).

#ifndef TOLVEK_DRIVER_JOB_H_
#define TOLVEK_DRIVER_JOB_H_

#include <memory>
#include <string>
#include <vector>

#include "base/journal.h"
#include "base/user_base.h"
#include "decide/decision.h"
#include "driver/settings.h"
#include "platform/platform.h"

namespace tolvek {

struct Job {
  // The way and the plan, with what earlier passes made, once the history
  // is read.
  Decider decider{Way::kRule};
  // The plan as the command line names it; empty for none.
  std::string plan_named;
  // The pass this one finishes, when there is one: its journal's path (as
  // --resume names it, or where the state directory holds it) and which
  // file it is (its real path among it), the journal read, and, for one
  // --resume names, the open file that holds its lock while the run lasts.
  std::string finishes;
  FileIdentity finished_identity;
  JournalText finished;
  std::unique_ptr<File> finished_held;
  // The line that names the pass of the base that did not finish, said at
  // the start of the run; empty for none.
  std::string unfinished;

  // What this pass's journal says of its job.
  JournalJob ForJournal() const;
  // The changes of the pass it finishes, which its journal carries ahead
  // of its own.
  const std::vector<JournalEntry>& Carried() const;
};

// What a refused job comes to: the run's status and the one line that says
// why (status 0 and no line: the job goes on).
struct JobRefusal {
  int status = 0;
  std::string line;
};

// Reads what the command line asks, before anything is opened for writing
// or drawn: the plan, read and checked beside the base, and the way it was
// made in; the journal --resume names, under its lock, and the way it
// records; each beside --by-digits.
JobRefusal ReadJob(const RunSettings& settings, Job* job);

// The job beside its base, open as base (at the DOS path path) and, for a
// run that writes, locked: the journal --resume names must be of it.  The
// journals of the base in the state directory (state; null for none) are
// read, so that no number they made is made again, and a pass of the base
// that did not finish is named in job->unfinished and finished in this
// pass where its way is this one's; where it is not, the run is refused,
// naming the command that finishes it.  For a dry run (dry_run) the same,
// said as what a pass would do.  Writes nothing.
JobRefusal ReadHistory(Job* job, const UserBase& base, const ShortString& path,
                       Directory* state, bool dry_run);

// The command that finishes a job stopped with its journal at journal
// (empty: none was kept): with a journal, --resume of it; without, the
// plan applied again; empty when no command can finish it without changing
// a number twice.
std::string FinishingCommand(const Job& job, const std::string& journal);

// "" when journal is the journal of the base open as base (at the DOS path
// path), else why not, as it follows the journal's name; for the undo,
// with how to undo it all the same.  A version-1 journal names its base by
// spelling alone.
std::string NotItsBase(const JournalText& journal, const ShortString& path,
                       const UserBase& base, bool utf8, bool undo);

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_JOB_H_
