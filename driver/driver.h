// The pass driver: the program's entry and its only control loop.
//
// It starts the console, finds the user base through the configuration
// lookup, opens USERS.BBS (a UserBase, base/user_base.h) for reading and
// writing, and walks it one record at a time from record 0 to the first
// read that fails, showing each record and normalising its voice and then
// its data number.  The parts below it decide and draw what they are
// handed; the driver does the file work and the sequencing, and its loop
// (driver.cc, RunPass) tells the whole pass.
//
// Every end of the run comes back to RunTolvek, which does the end-of-run
// steps and returns the exit status: 0 after a completed pass, 1 after a
// "Cannot find" screen (its cause on standard error), the failure code
// after a fatal stop (and its line in words), 255 after a break.  The
// command line (command_line.cc) picks the pass, its dry run (dry_run.cc),
// which lists what the pass would change and changes nothing, the undo
// (undo.cc), a plan to apply (plan.h), or the help.

#ifndef TOLVEK_DRIVER_DRIVER_H_
#define TOLVEK_DRIVER_DRIVER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "rafiles/rafiles.h"

namespace tolvek {

// The pass's lookup: the directory that holds USERS.BBS, or nothing when
// CONFIG.RA cannot be opened (for any reason: missing, read-only, access
// refused), with the lookup in *seen then, which says why.  A short or
// failed read or a failed close takes the fatal stop.
std::optional<ShortString> FindUserDirectory(ConfigLookup* seen = nullptr);

// Runs the whole pass on the current platform: start-up, the pass and the
// end of the run.  Returns the exit status.  With pauses false the pass is
// the same, screen and file, but never waits.  With a journal path, the
// pass keeps a journal of every change there (journal.h): created new
// before the console starts, or the run ends at once with one line on
// standard error and status 1.
// With a plan (plan.h), a number changes only as the plan says; rows it
// could not apply are said on standard error at the end, named by
// plan_named, and the status is then 1.
struct Plan;
int RunTolvek(bool pauses = true, const std::string& journal_path = "",
              Plan* plan = nullptr, const std::string& plan_named = "");

// Puts back, newest first, every change the journal at journal_path names,
// where the record still holds the user's name and the bytes the pass
// wrote; lists each number put back or left, with its reason, then a
// summary that also counts the changes already put back.  The journal is
// read under its lock and must be the journal of the very file the board's
// base is now, unless moved_base says the base was moved.  With dry_run,
// lists the same and writes nothing.  No screen, no pause.  Returns 0 when
// nothing was left, 1 when something was or the journal or the board
// cannot be used (one line on standard error; nothing is written then).
int RunUndo(const std::string& journal_path, bool dry_run,
            bool moved_base = false);

// The dry run: finds the board exactly as the pass does, opens both files
// for reading only, walks the records as the pass would and decides each
// number with the pass's own rule on a copy.  On standard output, in record
// order, one line for every number the pass would reformat or leave because
// its dashed form does not fit, then a summary; with csv, the same as CSV
// rows under a header, with no summary.  Nothing is written, drawn, paused
// or locked, and the terminal's modes are not touched.  Returns 0 after a
// complete listing; 1, after one line on standard error, when the pass
// would stop at start-up or a read or size query fails.
// With a plan, lists what the planned pass would do, in the same form, and
// says on standard error which rows it could not apply (status 1).
int RunDryRun(bool csv, Plan* plan = nullptr,
              const std::string& plan_named = "");

// The program entry: reads the command line (GNU conventions) and runs what
// it asks for: the pass, the dry run, the help or the version.  Returns the
// exit status; 2 for a wrong command line, which, like --help and
// --version, touches no file and no terminal mode.
int TolvekMain(int argc, char* argv[]);

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_DRIVER_H_
