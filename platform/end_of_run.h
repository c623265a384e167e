// The end of the run: how code anywhere below the entry stops the program.
//
// Nothing below the entry calls exit().  It asks for the end with EndRun or
// FatalStop, which unwind to the entry as RunEnded; the entry then writes out
// the screen, gives the terminal back, writes the report and returns the
// status.  Each checked operation that can take the fatal stop is a Site with
// a location pair of its own, and the one errno-to-code map is here.

#ifndef TOLVEK_PLATFORM_END_OF_RUN_H_
#define TOLVEK_PLATFORM_END_OF_RUN_H_

#include <string>

#include "platform/platform.h"

namespace tolvek {

// Each checked operation that can take the fatal stop.  Its location pair
// is in the one switch of SiteLocation, which names every site: a site
// added here without a pair does not compile.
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
};

// The two groups of four upper-case hex digits for a site, "0000:0000";
// empty for a value that names no site.
std::string SiteLocation(Site site);

// Thrown to end the run; caught only by the entry.  report is empty except
// after a fatal stop.
struct RunEnded {
  int status;
  std::string report;
};

// Ends the run with an exit status.
[[noreturn]] void EndRun(int status);

// Ends the run after a failed checked operation: the report
// "Runtime error NNN at SSSS:OOOO." and the code as the exit status.
[[noreturn]] void FatalStop(int code, Site site);

// Turns a host errno into the run's failure code: device-level failures
// become 150 plus the DOS device code, everything else stays the errno.
// The only place where an errno becomes a code.
int FailureCode(int host_errno);

// Takes the fatal stop at site when a checked file operation reported an
// error, with the code FailureCode gives; returns otherwise.
void CheckIo(const IoResult& result, Site site);

}  // namespace tolvek

#endif  // TOLVEK_PLATFORM_END_OF_RUN_H_
