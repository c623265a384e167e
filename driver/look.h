// A look at the board, for the commands that do not make the pass (the dry
// run, the undo): the board found exactly as the pass finds it.

#ifndef TOLVEK_DRIVER_LOOK_H_
#define TOLVEK_DRIVER_LOOK_H_

#include "base/user_base.h"
#include "decide/plan.h"
#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

// Looks up CONFIG.RA and opens the user base it names with access, each as
// the pass would find them: true with the base open and its DOS path in
// *path, or false after the one line on standard error that says why not
// and which screen the pass would show.
bool OpenBoard(Access access, UserBase& base, ShortString* path, bool utf8);

// A plan beside the base the pass would find, read only and before
// anything is opened for writing (CheckPlan); its own text alone when
// there is no base to read, whose run then says why.
PlanCheck CheckPlanBesideBase(Plan& plan);

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_LOOK_H_
