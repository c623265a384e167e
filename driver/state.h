// What a pass keeps of itself by default, and where: its journal, in the
// user's state directory, named by the time and the base, so that every
// pass can be undone unless the sysop says otherwise (--no-journal).

#ifndef TOLVEK_DRIVER_STATE_H_
#define TOLVEK_DRIVER_STATE_H_

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tolvek {

// The user's state directory for tolvek: $XDG_STATE_HOME/tolvek when
// XDG_STATE_HOME is an absolute path, else $HOME/.local/state/tolvek when
// HOME is one; empty when neither is.  Not made here.
std::string StateDirectory();

// The name of a default journal in directory for the base at real_path
// (its host path after the lookup), made at stamp (LocalTimeStamp), the
// attempt-th try (from 1) where an earlier one's name was taken:
// "20261226-094119-BBS-USERS.BBS.journal", "...-2.journal".  Only letters,
// digits, ".", "-" and "_" of the path are kept, each other byte a "_".
std::string DefaultJournalPath(const std::string& directory,
                               const std::string& real_path,
                               const std::string& stamp, int attempt);

// The lock a pass holds on its base for as long as it runs, so that a
// second tolvek on the same base is refused at its start rather than
// taken for the board: a file in directory named by the base's device and
// inode, locked (flock) while it is open.  Returns the file, which holds
// the lock; null when another tolvek holds it (*held_by then says what
// that one wrote in it: when it began and its journal) or when no lock
// can be made here (*held_by empty: the pass goes on without one).
std::unique_ptr<File> LockBase(const std::string& directory,
                               const FileIdentity& base, std::string* held_by);

// Writes into the lock what a second tolvek is told of this pass.
void SayInLock(File& lock, const std::string& says);

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_STATE_H_
