// The platform layer: everything tolvek asks of the operating system.
//
// Files, the process environment, the terminal, the clock and the standard
// output all go through the Platform interface, so that tests can put an
// in-memory board, a file that fails on a chosen operation, a terminal that
// only records and a pause that only counts in place of the real host, and
// run a whole pass in one process.  PosixPlatform is the real one.
//
// This header also owns the end of the run: code anywhere below the entry
// asks for the end with EndRun or FatalStop, which unwind to the entry
// (RunEnded); nothing below the entry calls exit().

#ifndef TOLVEK_PLATFORM_PLATFORM_H_
#define TOLVEK_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

// The outcome of one file operation: value is the byte count or offset,
// error the host's errno (0 on success).
struct IoResult {
  int64_t value = 0;
  int error = 0;
};

// An open file of the board.  Every operation reports failure through
// IoResult::error and never throws.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at the current position; value is the count read.
  virtual IoResult Read(void* buffer, size_t n) = 0;
  // Writes n bytes at the current position; value is the count written.
  virtual IoResult Write(const void* buffer, size_t n) = 0;
  // Sets the position from the start of the file; value is the new position.
  virtual IoResult Seek(int64_t offset) = 0;
  // Learns the current position.
  virtual IoResult Tell() = 0;
  // Moves to the end of the file; value is the offset there, the size.
  virtual IoResult SeekEnd() = 0;
  virtual IoResult Close() = 0;
};

// The controlling terminal, as the console's renderer sees it.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Sends bytes; returns only when the terminal has all of them (or the
  // terminal is gone, which is not an error of the run).
  virtual void Write(std::string_view bytes) = 0;
  // Columns and rows the terminal has now; false if it cannot tell.
  virtual bool Size(int* columns, int* rows) = 0;
  // True when the terminal takes UTF-8, false for plain ASCII.
  virtual bool Utf8() = 0;
  // Drops keys typed ahead and not yet read.
  virtual void DiscardInput() = 0;
  // True once since the last call when the terminal has been resized.
  virtual bool Resized() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // Opens an existing file for reading and writing; never creates one.  A
  // file without any write bit, a directory, or one that cannot be opened
  // so for any other reason fails with the errno in *error.  host_path is
  // a host path (see DosToHostPath); components are matched
  // case-insensitively where the exact spelling does not exist.
  virtual std::unique_ptr<File> OpenExisting(const std::string& host_path,
                                             int* error) = 0;
  // The entries of the process environment, "NAME=value", in stored order.
  virtual std::vector<std::string> Environment() = 0;
  // Waits ms milliseconds.
  virtual void Sleep(unsigned ms) = 0;
  // The controlling terminal, or null when the run has none.  The first
  // call installs the break and resize handling and turns echo off.
  virtual Terminal* OpenTerminal() = 0;
  // Gives the terminal its modes back and the signals to the host; the
  // terminal is not used after it.  Safe to call more than once.
  virtual void ReleaseTerminal() = 0;
  // Writes to the process's standard output, outside the console.
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
  // True once since the last call when the user break signal arrived.
  virtual bool TakeBreak() = 0;
};

// The platform of the run; set by the entry (or a test) before anything
// else runs.
Platform& CurrentPlatform();
void SetPlatform(Platform* platform);

// The real host.  One per process.
Platform& PosixPlatform();

// Maps a DOS path onto the host: every "\" becomes "/", a leading drive
// letter and colon is dropped, and what is left is absolute when it starts
// with "/", else relative to the current directory.
std::string DosToHostPath(std::string_view dos_path);

// Turns a host errno into the run's failure code: device-level failures
// become 150 plus the DOS device code, everything else stays the errno.
// The only place where an errno becomes a code.
int FailureCode(int host_errno);

// ---------------------------------------------------------------------------
// The end of the run.

// Each checked operation that can take the fatal stop; each has a location
// pair of its own in the report (see kSites in platform.cc).
enum class Site {
  kConfigRead,
  kConfigClose,
  kUserSeekBeforeRead,
  kWriteBackSeek,
  kWriteBackWrite,
  kCountTell,
  kCountSeekEnd,
  kCountSeekBack,
  kUserClose,
  kCompletionDivide,
};

// The two groups of four upper-case hex digits for a site, "0000:0000".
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

// Takes the fatal stop at site when a checked file operation reported an
// error, with the code FailureCode gives; returns otherwise.
void CheckIo(const IoResult& result, Site site);

}  // namespace tolvek

#endif  // TOLVEK_PLATFORM_PLATFORM_H_
