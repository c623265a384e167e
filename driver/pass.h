// The pass: the run that changes the user base, on its full-screen display.

#ifndef TOLVEK_DRIVER_PASS_H_
#define TOLVEK_DRIVER_PASS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "decide/decision.h"
#include "driver/settings.h"
#include "rafiles/rafiles.h"

namespace tolvek {

// The pass's pace: a changed number's line stays this long to be read, and
// every record's screen this long besides.  The dry run tells the pass's
// time by them.
inline constexpr uint16_t kChangePauseMs = 1500;
inline constexpr uint16_t kRecordPauseMs = 50;

// The pass's lookup: the directory that holds USERS.BBS, or nothing when
// CONFIG.RA cannot be opened (for any reason: missing, read-only, access
// refused); the lookup in *seen, which then says why.  A short or failed
// read or a failed close takes the fatal stop.
std::optional<ShortString> FindUserDirectory(ConfigLookup* seen = nullptr);

// Runs the whole pass on the current platform: start-up, the pass and the
// end of the run.  Returns the exit status: 0 after a completed pass, 1
// after a "Cannot find" screen (its cause on standard error), the failure
// code after a fatal stop (and its line in words), 255 after a break.
// With settings.pauses false the pass is the same, screen and file, but
// never waits.  With a settings.journal path, the pass keeps a journal of
// every change there (base/journal.h): created new before the console
// starts, or the run ends at once with one line on standard error and
// status 1.  The decider says what becomes of each number: the rule, or a
// plan, whose rows not applied are said on standard error at the end
// (status 1).
int RunTolvek(const RunSettings& settings = {}, Decider decider = Decider());

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_PASS_H_
