// The lines on standard error that say why a command could not go on, and
// the statuses that go with them: for the pass's start-up, the dry run,
// the undo and the command line.  Board bytes and arguments are shown as
// glyphs, and a board file is named by its DOS path and the host path it
// maps to.

#ifndef TOLVEK_DRIVER_MESSAGES_H_
#define TOLVEK_DRIVER_MESSAGES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "phone/phone.h"
#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

// Writes one line "tolvek: message" on standard error; returns status 1.
int Failed(const std::string& message);

// The status of a run whose job is its output (the dry run, the undo, the
// help, the version): 0 for error 0; else, after one line "tolvek: write
// error: ..." on standard error, 1.
int OutputStatus(int error);

// A board file's label: the DOS path the pass builds (with its
// 79-character cut) and, in brackets, the host path it maps to, or with a
// failed open the host path actually tried (after the case-insensitive
// lookup).
std::string FileLabel(const ShortString& dos_path, bool utf8);
std::string FileLabel(const ShortString& dos_path, const OpenFailure& f,
                      bool utf8);

// Why a board file did not open, in one of the two sentences that say it:
// after a colon ("no write bit"), or after the file's label as its
// predicate (" has no write bit").
enum class Sentence { kAfterColon, kAfterLabel };
std::string WhyNotOpened(const OpenFailure& f, Sentence sentence);

// What the sysop can do about a board file that did not open, after "; ",
// or "": for CONFIG.RA, that RA is not set, or empty, and how to set it;
// for USERS.BBS, that the user directory CONFIG.RA names (directory) does
// not end in a backslash, or names no directory here.
std::string ConfigHint();
std::string UserDirectoryHint(const ShortString& directory, bool utf8);

// The pass's line after a "Cannot find" screen, with hint (or none).
std::string CannotFindLine(const ShortString& dos_path, const OpenFailure& f,
                           bool utf8, const std::string& hint = "");

// What a look (the dry run, the undo) says of a board file that does not
// open: labelled, why, the screen the pass would show, titled so, and the
// hint (or none).
std::string WouldNotOpenLine(const std::string& label, const OpenFailure& f,
                             const char* screen_title,
                             const std::string& hint = "");

// Why the lookup of CONFIG.RA did not find the user directory, as a look
// says it.
std::string ConfigFailureLine(const ConfigLookup& lookup, bool utf8);

// The line after a pass for a number of record index, whose user is
// named name, left because the board wrote the record during the pass.
std::string BoardWroteLine(int32_t index, std::string_view name,
                           PhoneKind kind);

// The line when what (a file's label, "the journal ...") is the same file
// as other: two of the board's files, or the journal and one of them,
// where the sysop is told to name the journal elsewhere.
std::string OneFileLine(const std::string& what, const std::string& other,
                        bool journal);

// What a pass says at its end, whatever the end: how far it went, what it
// changed and left, where its journal is or why it kept none, and, where
// numbers remain to be done, the one command that finishes the job
// without changing a number twice.
struct PassWords {
  int32_t visited = 0;  // records shown, the last one perhaps unfinished
  int changed = 0;
  int records_changed = 0;
  int left = 0;
  bool stopped = false;     // it did not go to its end
  bool unfinished = false;  // numbers remain that a pass would change
  std::string journal;      // the journal kept; empty: none
  std::string no_journal;   // why none was kept, where none was
  // The command that finishes the job (job.h); empty where none can.
  std::string finish;
  bool carried = false;     // its journal holds the pass it finished too
};
std::string PassEndLine(const PassWords& words, bool utf8);

// A file's name (host bytes) as a POSIX shell gives it back when the
// command it is in is pasted: as it is where that is safe, else in single
// quotes, each byte that is not printable (in the locale: UTF-8 letters
// where it takes UTF-8) given by printf's octal escapes, so that the line
// shows no control byte and names exactly that file.
std::string ShellQuoted(std::string_view bytes, bool utf8);

// The line for a user directory that names no absolute path (relative,
// "C:BBS\" with no backslash after the drive, or empty): taken in the
// current directory, as DOS took it, which the line names with the base it
// led to; "" for an absolute one.  A backup copy in the sysop's home would
// otherwise be changed instead of the live base, unsaid.
std::string RelativeDirectoryLine(const ShortString& directory,
                                  const std::string& base_real_path,
                                  bool utf8);

// The line at the start of a pass that keeps no journal: why, and how to
// keep one.
std::string NoJournalLine(const std::string& why);

// "the journal /home/sysop/pass.journal": how every message names the
// journal at path, in the locale's glyphs.
std::string JournalNamed(const std::string& path, bool utf8);

// "shorter than one 6331-byte record", of a CONFIG.RA.
std::string ShorterThanConfigRecord();

// The one sentence for a pass or a look that stopped at the record limit,
// past whole records left past it: "a pass visits the first 32,768 records
// only; 2 records past them would not be visited", and as the line on
// standard error, "tolvek: " ahead.
std::string PastTheLimit(int64_t past, bool dry_run);
std::string PastTheLimitLine(int64_t past, bool dry_run);

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_MESSAGES_H_
