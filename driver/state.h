// What a pass keeps of itself by default, and where: its journal, in the
// user's state directory, named by the time and the base, so that every
// pass can be undone unless the sysop says otherwise (--no-journal).

#ifndef TOLVEK_DRIVER_STATE_H_
#define TOLVEK_DRIVER_STATE_H_

#include <string>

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

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_STATE_H_
