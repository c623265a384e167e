// The pass: the run that changes the user base, on its full-screen display.

#ifndef TOLVEK_DRIVER_PASS_H_
#define TOLVEK_DRIVER_PASS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "driver/job.h"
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
// read or a failed close takes the fatal stop; a CONFIG.RA found that is
// the pass's journal (journal) ends the run in words.
std::optional<ShortString> FindUserDirectory(
    ConfigLookup* seen = nullptr, const FileIdentity* journal = nullptr);

// Runs the whole pass of job on the current platform: start-up, the pass
// and the end of the run.  Returns the exit status (settings.h): done
// after a completed pass; cannot-start after a "Cannot find" screen (its
// cause on standard error) or a journal named that cannot be made; the
// failure code after a fatal stop (and its line in words); left-numbers
// where a number it was to change was left; base-held where another run
// holds the base; a break's.  With settings.no_pause the pass is the same,
// screen and file, but never waits.  The journal is kept at
// settings.journal, or by default in the state directory (state.h), of
// every change.
int RunTolvek(const RunSettings& settings = {}, Job job = {});

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_PASS_H_
