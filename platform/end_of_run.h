// The end of the run: how code anywhere below the entry stops the program.
//
// Nothing below the entry calls exit().  It asks for the end with EndRun or
// StopWithReport, which unwind to the entry as RunEnded; the entry then
// writes out the screen, gives the terminal back, writes the report and
// returns the status.  Which operations are checked, and the location pair
// each one reports, is the user base's and the driver's to say
// (base/sites.h); here is only the way out and the one errno-to-code map.

#ifndef TOLVEK_PLATFORM_END_OF_RUN_H_
#define TOLVEK_PLATFORM_END_OF_RUN_H_

#include <string>
#include <string_view>

namespace tolvek {

// Thrown to end the run; caught only by the entry of a run (the pass's, or
// the undo's).  report is empty except after a fatal stop; words, when
// there are any, is the line on standard error that says in words what
// stopped the run, written after the report.
struct RunEnded {
  int status;
  std::string report;
  std::string words;
};

// Ends the run with an exit status, and words, when there are any, for
// standard error once the screen is finished.
[[noreturn]] void EndRun(int status, std::string words = "");

// Ends the run after a failed checked operation: the report
// "Runtime error NNN at LLLL:LLLL." and the code as the exit status.
// location is the operation's pair, two groups of four upper-case
// hexadecimal digits.
[[noreturn]] void StopWithReport(int code, std::string_view location,
                                 std::string words = "");

// Turns a host errno into the run's failure code: device-level failures
// become 150 plus the DOS device code, everything else stays the errno.
// The only place where an errno becomes a code.
int FailureCode(int host_errno);

}  // namespace tolvek

#endif  // TOLVEK_PLATFORM_END_OF_RUN_H_
