// The dry run: what the pass would change, listed, with nothing changed.

#ifndef TOLVEK_DRIVER_DRY_RUN_H_
#define TOLVEK_DRIVER_DRY_RUN_H_

#include "driver/job.h"
#include "driver/settings.h"

namespace tolvek {

// Finds the board exactly as the pass does, opens both files for reading
// only, walks the records as the pass would and decides each number as the
// pass would (the job: its way or its plan, beside what the journals of
// earlier passes of the base say they made) on a copy.  On standard
// output, in record order, one line for every number the pass would change
// or leave for a reason, then a summary; with settings.csv, the same as
// CSV rows under a header (decide/plan_csv.h), with no summary.  Nothing
// is written, drawn, paused or locked, and the terminal's modes are not
// touched.  Returns 0 after a complete listing; 1, after one line on
// standard error, when the pass would stop at start-up or a read or size
// query fails, or, with a plan, when a row could not be applied (each said
// on standard error).
int RunDryRun(const RunSettings& settings, Job job = {});

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_DRY_RUN_H_
