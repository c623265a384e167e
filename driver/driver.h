// The commands: the program's entry and the runs it offers.
//
// The pass (pass.h) starts the console, finds the user base through the
// configuration lookup, opens USERS.BBS (a UserBase, base/user_base.h) for
// reading and writing, and walks it one record at a time from record 0 to
// the first read that fails, showing each record and deciding its voice
// and then its data number (decide/); its loop (pass.cc, RunPass) tells the
// whole pass.  The dry run (dry_run.h) lists what the pass would change
// and changes nothing; the undo (undo.h) puts back what a journal names;
// both look at the board as the pass finds it (look.h).  The command line
// (command_line.h) picks one of them, or the help.  The parts below decide
// and draw what they are handed; the commands do the file work and the
// sequencing.

#ifndef TOLVEK_DRIVER_DRIVER_H_
#define TOLVEK_DRIVER_DRIVER_H_

#include "driver/command_line.h"
#include "driver/dry_run.h"
#include "driver/job.h"
#include "driver/pass.h"
#include "driver/undo.h"

#endif  // TOLVEK_DRIVER_DRIVER_H_
