// A look at the board, for the commands that do not make the pass (the dry
// run, the undo): the board found exactly as the pass finds it.

#ifndef TOLVEK_DRIVER_LOOK_H_
#define TOLVEK_DRIVER_LOOK_H_

#include "base/user_base.h"
#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

// Looks up CONFIG.RA and opens the user base it names with access, each as
// the pass would find them: true with the base open and its DOS path in
// *path, or false after the one line on standard error that says why not
// and which screen the pass would show.
bool OpenBoard(Access access, UserBase& base, ShortString* path, bool utf8);

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_LOOK_H_
