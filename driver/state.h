// What a run keeps of itself between runs, and where: its default journal
// and the words of its lock, in the user's state directory, a directory
// trusted as ssh trusts its own; and the lock that keeps two runs that
// write one base apart, on the base itself.

#ifndef TOLVEK_DRIVER_STATE_H_
#define TOLVEK_DRIVER_STATE_H_

#include <memory>
#include <string>
#include <vector>

#include "base/user_base.h"
#include "platform/platform.h"

namespace tolvek {

// The user's state directory for tolvek: $XDG_STATE_HOME/tolvek when
// XDG_STATE_HOME is an absolute path, else $HOME/.local/state/tolvek when
// HOME is one; empty when neither is.  Not made here.
std::string StateDirectory();

// The state directory, made where missing and open, when it can be
// trusted; else null, with *why saying in words which directory and what
// is wrong with it (or that the environment names none).
std::unique_ptr<Directory> OpenState(std::string* why);

// "can be written by every user (mode 0666" (or "by its group"): what a
// file or a directory of mode others may write is, its bracket left open
// for what follows.
std::string WritableByOthers(uint32_t mode);

// The name of a default journal for the base at real_path (its host path
// after the lookup), made at stamp (LocalTimeStamp), the attempt-th try
// (from 1) where an earlier one's name was taken:
// "20261226-094119-BBS-USERS.BBS.journal", "...-2.journal".  Only letters,
// digits, ".", "-" and "_" of the path are kept, each other byte a "_".
std::string DefaultJournalName(const std::string& real_path,
                               const std::string& stamp, int attempt);

// Takes the lock that keeps a second run that writes the base out while
// this one may write it, on the base's own open file: whatever the
// account, the environment or the path it was reached by.  0, EWOULDBLOCK
// when another run holds it, or the errno.  Held until the base is closed.
int LockBase(UserBase& base);

// LockBase for a run that writes the base, with what a second run is told:
// 0, or the run's status (base-held, cannot-start) with the one line that
// refuses it in *refusal, ended with nothing_done ("nothing was changed").
// state is where the holder's words are looked for (null: none).
int HoldBase(UserBase& base, Directory* state, const std::string& nothing_done,
             std::string* refusal);

// The words of the lock: what a second run is told of the one that holds
// it, kept in the state directory by the base's device and inode, written
// by the holder and taken back at its end.  Says returns the file it
// wrote (an empty identity when it could write none: the lock holds all
// the same); HeldBy what the holder said, or "" when this state
// directory holds no words of it.
FileIdentity SayWhoHolds(Directory& state, const FileIdentity& base,
                         const std::string& says);
std::string HeldBy(Directory* state, const FileIdentity& base);
void TakeBackWords(Directory& state, const FileIdentity& base,
                   const FileIdentity& words);

// A journal the sysop named (--journal) lives outside the state directory;
// a pass leaves a note of where in it, so that later passes of the base
// read it with the rest.  Says makes the note for the journal (open) and
// returns it (an empty identity when none could be made: the pass goes on);
// TakeBack removes it where the journal held no change; Elsewhere lists
// the paths the notes name, with the notes' names.
struct KeptElsewhere {
  std::string note;  // the note's name in the state directory
  std::string path;  // the journal's real path
};
FileIdentity SayKeptElsewhere(Directory& state, const FileIdentity& journal,
                              const std::string& stamp);
void TakeBackKeptElsewhere(Directory& state, const FileIdentity& note);
std::vector<KeptElsewhere> Elsewhere(Directory& state,
                                     const std::vector<std::string>& names);

// What a later run says of a journal of the base's history (journal: one
// in the state directory, or one a note names), in a file named after it:
// that an undo put it back, so that a later pass takes none of its changes
// for the history, nor its pass, if it stopped, for one to finish; or that
// a pass with no journal of its own finished its pass.  Said tells whether
// names (a listing of the state directory) hold that word of the journal or
// note name.
enum class Beside { kUndone, kFinished };
void SayBeside(Directory& state, const FileIdentity& journal, Beside word);
bool Said(const std::vector<std::string>& names, const std::string& name,
          Beside word);

// A time stamp of the host's (LocalTimeStamp, "20270104-132236") as a
// person reads a time: "2027-01-04 13:22:36".
std::string ReadableTime(const std::string& stamp);

// The line that refuses a run whose base another run holds, with what that
// one said of itself (held_by, "" for nothing) and what was not done.
std::string HeldLine(const std::string& base_named, const std::string& held_by,
                     const std::string& nothing_done);

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_STATE_H_
