// The pass driver: the program's entry and its only control loop.
//
// It starts the console, finds the user base through the configuration
// lookup, opens USERS.BBS for reading and writing, and walks it one record
// at a time from record 0 to the first read that fails, showing each record
// and normalising its voice and then its data number.  It owns the one
// record buffer and the pass counters, and offers the two file operations
// the other parts need: WriteBackRecord and UserRecordCount.
//
// Every end of the run comes back to RunTolvek, which does the end-of-run
// steps and returns the exit status: 0 after a completed pass or a "Cannot
// find" screen, the failure code after a fatal stop, 255 after a break.

#ifndef TOLVEK_DRIVER_DRIVER_H_
#define TOLVEK_DRIVER_DRIVER_H_

#include <cstdint>

#include "rafiles/rafiles.h"

namespace tolvek {

// Records shown so far in the pass; the completion row counts them.
extern int16_t ProcessedCount;

// The user base holds at most this many records for the pass: 0 to 32,767.
constexpr int32_t kMaxPassRecords = 32768;

// Runs the whole program on the current platform: start-up, the pass and
// the end of the run.  Returns the exit status.  Reads no arguments.
int RunTolvek();

// Writes the whole buffer back at the current record's position.  Checked:
// a failure takes the fatal stop, 101 for a short write.
void WriteBackRecord();

// The number of whole records in the user base now (size / 1016, the
// remainder dropped), with the file position kept.  Checked.
int32_t UserRecordCount();

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_DRIVER_H_
