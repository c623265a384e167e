// The checked operations of a run: each one that can take the fatal stop,
// and the location pair its report names.
//
// The pass's and the journal's places are listed here, beside the files
// they work on, and nowhere below: platform/ keeps only the way out of the
// run (end_of_run.h).  SiteLocation is a switch with no default, so a site
// added without a pair does not compile.

#ifndef TOLVEK_BASE_SITES_H_
#define TOLVEK_BASE_SITES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tolvek {

enum class Site {
  kConfigRead,
  kConfigClose,
  kWriteBackReread,
  kWriteBackWrite,
  kWriteBackSync,
  kCountSize,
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
// "Runtime error NNN at SSSS:OOOO." and the code as the exit status, then
// words, the line on standard error that says it in words.
[[noreturn]] void FatalStop(int code, Site site, std::string words);

// The line in words after a report: what the run was doing at site, to
// which file (and record, from 0, when there is one), and why it failed:
// "tolvek: syncing the journal /srv/j: Input/output error".
std::string StopWords(Site site, std::string_view file, std::string_view why,
                      int64_t record = -1);

// Takes the fatal stop at site when a checked file operation on file (as
// the messages name it) reported an error: the code FailureCode gives, and
// the host's message in words; returns otherwise.
void CheckIo(const IoResult& result, Site site, const std::string& file,
             int64_t record = -1);

}  // namespace tolvek

#endif  // TOLVEK_BASE_SITES_H_
