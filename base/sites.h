// The checked operations of a run: each one that can take the fatal stop,
// and the location pair its report names.
//
// The pass's and the journal's places are listed here, beside the files
// they work on, and nowhere below: platform/ keeps only the way out of the
// run (end_of_run.h).  SiteLocation is a switch with no default, so a site
// added without a pair does not compile.

#ifndef TOLVEK_BASE_SITES_H_
#define TOLVEK_BASE_SITES_H_

#include <string>

#include "platform/platform.h"

namespace tolvek {

enum class Site {
  kConfigRead,
  kConfigClose,
  kUserSeekBeforeRead,
  kWriteBackReread,
  kWriteBackSeek,
  kWriteBackWrite,
  kWriteBackSync,
  kCountTell,
  kCountSeekEnd,
  kCountSeekBack,
  kUserClose,
  kCompletionDivide,
  kJournalWrite,
  kJournalSync,
  kJournalClose,
  kJournalLock,
  kJournalDirectorySync,
  kBaseIdentity,
};

// The two groups of four upper-case hex digits for a site, "0000:0000";
// empty for a value that names no site.
std::string SiteLocation(Site site);

// Ends the run after a failed checked operation at site: the report
// "Runtime error NNN at SSSS:OOOO." and the code as the exit status.
[[noreturn]] void FatalStop(int code, Site site, std::string words = "");

// Takes the fatal stop at site when a checked file operation reported an
// error, with the code FailureCode gives; returns otherwise.
void CheckIo(const IoResult& result, Site site);

}  // namespace tolvek

#endif  // TOLVEK_BASE_SITES_H_
