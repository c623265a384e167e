// The platform layer: everything tolvek asks of the operating system.
//
// Files, the process environment, the terminal, the clock and the standard
// output all go through the Platform interface, so that tests can put an
// in-memory board, a file that fails on a chosen operation, a terminal that
// only records and a pause that only counts in place of the real host, and
// run a whole pass in one process.  PosixPlatform is the real one.  How the
// run ends, and the one errno-to-code map, is end_of_run.h's.

#ifndef TOLVEK_PLATFORM_PLATFORM_H_
#define TOLVEK_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/capabilities.h"

namespace tolvek {

// The outcome of one file operation: value is the byte count or offset,
// error the host's errno (0 on success).
struct IoResult {
  int64_t value = 0;
  int error = 0;
};

// Which file an open file is: its device and inode, and its real path (the
// path actually opened, after the case-insensitive lookup, with every
// symlink resolved).  Empty for a file opened some other way.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string real_path;
  // Who could have written it, as it was when it was opened: its owner's
  // uid, its permission bits and its number of links.
  uint32_t owner = 0;
  uint32_t mode = 0;
  uint64_t links = 1;
  // When its bytes last changed, as LocalTimeStamp writes a time.
  std::string modified;
};

// How a board file is opened.
enum class Access {
  kReadWrite,  // the pass
  kReadOnly,   // the dry run, which never writes
};

// An open file of the board.  Every operation reports failure through
// IoResult::error and never throws.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at the current position; value is the count read.
  virtual IoResult Read(void* buffer, size_t n) = 0;
  // Reads up to n bytes at offset, the position left as it was; value is
  // the count read (fewer at the end of the file).
  virtual IoResult ReadAt(int64_t offset, void* buffer, size_t n) = 0;
  // Writes n bytes at the current position; value is the count written.
  virtual IoResult Write(const void* buffer, size_t n) = 0;
  // Writes n bytes at offset, the position left as it was; value is the
  // count written.
  virtual IoResult WriteAt(int64_t offset, const void* buffer, size_t n) = 0;
  // Sets the position from the start of the file; value is the new position.
  virtual IoResult Seek(int64_t offset) = 0;
  // Learns the current position.
  virtual IoResult Tell() = 0;
  // Moves to the end of the file; value is the offset there, the size.
  virtual IoResult SeekEnd() = 0;
  // Waits until what was written is on the disk (its data; fdatasync).
  virtual IoResult Sync() = 0;
  // Cuts the file to size bytes (its position as it was).
  virtual IoResult Truncate(int64_t size) = 0;
  virtual IoResult Close() = 0;
  // The file's identity, as learnt when it was opened (or created).
  virtual const FileIdentity& Identity() const = 0;
  // value the file's size in bytes when it is still the one its path names
  // now (the path it was opened by, looked up again as the open looked it
  // up, every symlink followed: the same device and inode); -1 when another
  // file is there or none is: the file was replaced (or removed) since it
  // was opened.
  virtual IoResult StillAtItsPath() = 0;
  // Takes the exclusive lock of the file (flock), held until it is closed;
  // with wait false, fails at once with EWOULDBLOCK when another open
  // file holds it.
  virtual IoResult Lock(bool wait) = 0;
  // Takes a write lock of the one byte at offset, held by this open file
  // alone (an open-file-description lock, which no other descriptor of the
  // same file, in this process or another, shares or drops) until it is
  // closed.  Fails at once with EWOULDBLOCK when another open file holds a
  // lock that covers the byte.  Needs a file open for writing.
  virtual IoResult LockByte(int64_t offset) = 0;
};

// A directory that tolvek keeps its own files in between runs, opened
// once and used through what was opened: no name in it is ever looked up
// through a link, and the directory cannot be swapped for another under
// the run by renaming.
class Directory {
 public:
  virtual ~Directory() = default;
  // The directory's path, as it was opened: for messages and for the
  // names of the files in it.
  virtual const std::string& Path() const = 0;
  // Creates the new file name (no "/" in it) in the directory, for writing
  // only, readable and writable by its owner alone (0600).  Never over a
  // file that is there, nor through a symlink: null with the errno in
  // *error.
  virtual std::unique_ptr<File> CreateNew(const std::string& name,
                                          int* error) = 0;
  // Opens the file name in the directory, for reading and writing or for
  // reading only, without following a link, only when it is a regular file
  // of the caller's with no other link: null with the errno in *error
  // (ELOOP for a symlink, EPERM for another's file or a linked one).
  virtual std::unique_ptr<File> OpenOwn(const std::string& name, Access access,
                                        int* error) = 0;
  // Removes the file name when it is still the file expected (the same
  // device and inode, no link): 0, the errno, or ESTALE for another file.
  virtual int Remove(const std::string& name, const FileIdentity& expected) = 0;
  // Waits until the directory's entries are on the disk (fsync); 0, or the
  // errno.
  virtual int Sync() = 0;
  // The names of the directory's entries, "." and ".." left out, in byte
  // order: 0, or the errno of the listing.
  virtual int Names(std::vector<std::string>* names) = 0;
};

// Writes all n bytes at the file's position, each part where the last one
// ended: the one loop for every writer.  value is the count written, short
// of n only when a write failed (error its errno) or took nothing (error
// 0, as a full disk or a file-size limit may answer).
IoResult WriteAll(File& file, const void* bytes, size_t n);
// The same at offset, each part at an offset of its own (pwrite): the
// file's position is never moved.
IoResult WriteAllAt(File& file, int64_t offset, const void* bytes, size_t n);

// What ReadBounded found: the errno of the seek or read that failed (0 for
// none), and whether the file was larger than the limit, at the start or
// once it grew while it was read (size then what it held, or what was read
// by the time it was past the limit).
struct BoundedRead {
  int error = 0;
  int64_t size = 0;
  bool too_large = false;
  bool grew = false;
};

// Reads the file open as file from its start, a chunk of at most 64 KiB at
// a time handed to take, which returns false to stop there: the one loop
// for every reader of a file of the user's (a plan, a journal), so that
// what is held at a time is bounded whatever the file.  A file larger than
// limit bytes is refused before anything of it is read.
BoundedRead ReadBounded(File& file, int64_t limit,
                        const std::function<bool(std::string_view)>& take);

// Text with every line wider than columns broken at blanks into lines that
// fit, each later part indented by two blanks, as a terminal of that width
// shows it without wrapping a word; a word wider than a line (a long path)
// stands alone on its own.  A character of several UTF-8 bytes is one
// column.
std::string FitToColumns(std::string_view text, size_t columns = 80);

// The host's words for an errno: the one place that words one.
std::string HostMessage(int error);
// Why a file could not be opened to be read (Platform::OpenToRead): the
// host's words, or "not a regular file" for a FIFO, a device or a socket.
std::string WhyNotRead(int error);

// What a terminal's own description (terminfo) says it takes: whether it
// erases in the current background colour, and the bytes of the erases and
// cursor moves it offers.
class TerminalDescription {
 public:
  using Cap = tolvek::Cap;
  virtual ~TerminalDescription() = default;
  // True when the terminal erases in the current background colour (bce):
  // only then do erased cells look like blanks drawn in the grid's colours.
  virtual bool ErasesInCurrentColour() const = 0;
  // How many colours the terminal shows (colors): 0 when it says none.
  virtual int Colours() const = 0;
  // The bytes of cap, without padding, its parameters as its row in
  // capabilities.h says.  Empty when the description has no such
  // capability.
  virtual std::string Sequence(Cap cap, int p1 = 0, int p2 = 0) const = 0;
};

// The description of the terminal type term from the system's terminfo
// database, or null when term is null or empty or no description of it can
// be read.
std::unique_ptr<TerminalDescription> DescribeTerminal(const char* term);

// The controlling terminal, as the console's renderer sees it.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Sends bytes; returns only when the terminal has all of them (or the
  // terminal is gone, which is not an error of the run).
  virtual void Write(std::string_view bytes) = 0;
  // Columns and rows the terminal has now; false if it cannot tell.
  virtual bool Size(int* columns, int* rows) = 0;
  // Drops keys typed ahead and not yet read.
  virtual void DiscardInput() = 0;
  // True once since the last call when the terminal has been resized.
  virtual bool Resized() = 0;
  // True once since the last call when the process was continued after a
  // stop (Ctrl-Z, then fg): what the terminal shows is not known.
  virtual bool Continued() = 0;
  // The stop (Ctrl-Z) and the signals that end the run are held off while
  // the run draws, so that the terminal shows the frame the grid holds when
  // they come; here, once a settled frame is out, and inside every pause,
  // they are let in.
  virtual void LetSignalsIn() {}
  // True when one of those signals has come and waits to be let in.
  virtual bool SignalsWaiting() { return false; }
  // The terminal's own description, or null when there is none: then only
  // what every terminal takes is sent (blanks, never an erase).
  virtual const TerminalDescription* Description() const { return nullptr; }
};

// Why a state directory was not used (Platform::OpenStateDirectory).
struct StateTrouble {
  std::string directory;     // the one at fault
  int error = 0;             // the errno of the open or make that failed
  bool making = false;       // it was missing and could not be made
  bool link = false;         // a symlink where tolvek's own directory goes
  bool others_own = false;   // it belongs to another user (owner)
  bool others_write = false; // its group or every user can write it (mode)
  uint32_t owner = 0;
  uint32_t mode = 0;
};

// Why an open failed.
struct OpenFailure {
  std::string tried;          // the host path opened, after the lookup
  int error = 0;              // the host's errno
  bool no_write_bit = false;  // the file is there but has no write bit
  bool not_regular = false;   // a FIFO, a device or a socket, not a file
};

class Platform {
 public:
  virtual ~Platform() = default;
  // Opens an existing file; never creates one.  kReadWrite opens it for
  // reading and writing.  kReadOnly opens it for reading only, yet fails
  // wherever kReadWrite would fail for want of write access, except on a
  // read-only file system, so that a dry run sees the board as the pass
  // would.  In both, a file without any write bit fails (EACCES, with
  // no_write_bit), as a DOS read-only file does, even for root; so do a
  // directory and a file that cannot be opened for any other reason, with
  // the errno in *failure.  Only a regular file is a board's file: a FIFO,
  // a device or a socket fails (not_regular), and the open never blocks on
  // one.  A symlink is followed.  host_path is a host path (rafiles/dos_path.h
  // maps the board's DOS paths onto the host); a component that does not
  // exist as spelt is matched without regard to case.
  virtual std::unique_ptr<File> OpenExisting(const std::string& host_path,
                                             Access access,
                                             OpenFailure* failure) = 0;
  // Creates a new file at host_path, exactly as spelt, for writing only,
  // readable and writable by its owner alone (0600).  Never over a file
  // that exists, nor through a symlink: null with the errno in *error.
  virtual std::unique_ptr<File> CreateNew(const std::string& host_path,
                                          int* error) = 0;
  // Opens the file at host_path, exactly as spelt, for reading only; null
  // with the errno in *error when it cannot.  Only a regular file is
  // opened, and the open never blocks on another kind.
  virtual std::unique_ptr<File> OpenToRead(const std::string& host_path,
                                           int* error) = 0;
  // Waits until the entry of the file at host_path in its directory is on
  // the disk (fsync of the directory), so that a file just created keeps
  // its name through a power cut; 0, or the errno.
  virtual int SyncDirectoryOf(const std::string& host_path) = 0;
  // Removes the file at host_path, exactly as spelt, when it is the file
  // expected (the same device and inode, the path itself no symlink); 0,
  // the errno, or ESTALE when another file stands there now, which is left.
  virtual int Remove(const std::string& host_path,
                     const FileIdentity& expected) = 0;
  // True when host_path names a directory, looked up as OpenExisting looks
  // a path up: for the messages that say why a board was not found.
  virtual bool IsDirectory(const std::string& host_path) = 0;
  // Opens the directory host_path (absolute) for what tolvek keeps between
  // runs, making each missing directory on the way only for its owner
  // (mode 0700), and trusts it as ssh trusts ~/.ssh: the components past
  // the first `given` bytes of the path (the ones tolvek names, below the
  // directory the user's environment names) are looked at without
  // following a link, and the directory itself must be a real directory
  // owned by the caller that neither its group nor others can write.  Null
  // with *trouble saying which directory and what is wrong with it
  // otherwise.
  virtual std::unique_ptr<Directory> OpenStateDirectory(
      const std::string& host_path, size_t given, StateTrouble* trouble) = 0;
  // The uid the run acts as (its effective uid): a file of tolvek's own
  // must be this user's.
  virtual uint32_t UserId() = 0;
  // The entries of the process environment, "NAME=value", in stored order.
  virtual std::vector<std::string> Environment() = 0;
  // The current directory, as the host names it; "" when it cannot be
  // learnt.  A relative DOS path is taken in it.
  virtual std::string CurrentDirectory() = 0;
  // The local time now, as "20261226-094119": for the names of what a pass
  // keeps.
  virtual std::string LocalTimeStamp() = 0;
  // Waits until ms milliseconds past began_us, a reading of MonotonicUs
  // taken when the pause began: what was done since (the frame drawn) is
  // part of the wait, not added to it.  A stop (Ctrl-Z) and continue, or a
  // resize of the terminal, cuts the wait short: it then returns the
  // milliseconds that were still to wait when the signal came; else 0.  A
  // break, one pending or one that arrives, ends the wait at once and
  // returns 0; the break stays pending for TakeBreak.
  virtual unsigned Sleep(unsigned ms, int64_t began_us) = 0;
  // Microseconds on a clock that only goes forward (not the time of day):
  // for the start of a pause and for spacing what is drawn.
  virtual int64_t MonotonicUs() = 0;
  // The controlling terminal, or null when the run has none or it is a
  // dumb one (TERM=dumb).  The first call installs the handling of the
  // break, a resize, a stop and continue, and the ending signals, and turns
  // echo off.
  virtual Terminal* OpenTerminal() = 0;
  // Gives the terminal its modes back and each handled signal what it had
  // before (a signal ignored at start was never taken); the terminal is
  // not used after it.  Safe to call more than once.
  virtual void ReleaseTerminal() = 0;
  // Writes all of bytes to the process's standard output, outside the
  // console, waiting while a non-blocking descriptor is full.  Returns 0,
  // or the errno of the write that failed (EBADF for a standard output
  // that was closed when the process started).
  virtual int WriteStandardOutput(std::string_view bytes) = 0;
  // Closes standard output once everything is written, where a last error
  // (a full disk, a network file system) may still show; 0 or the errno.
  virtual int CloseStandardOutput() = 0;
  // Writes text to the process's standard error: on a terminal each line
  // fit to the 80 columns of the screen above it (FitToColumns); to a file
  // or a pipe each message one whole line, for grep and a cron mail.
  void WriteStandardError(std::string_view text) {
    PutStandardError(ForStandardError(text));
  }
  // Text as WriteStandardError would write it.
  std::string ForStandardError(std::string_view text) {
    return StandardErrorIsTerminal() ? FitToColumns(text) : std::string(text);
  }
  // True when standard error is a terminal, learnt once for the run.
  virtual bool StandardErrorIsTerminal() = 0;
  // Writes bytes to the process's standard error as they are.
  virtual void PutStandardError(std::string_view bytes) = 0;
  // True when the user's locale takes UTF-8, false for plain ASCII: the
  // one answer for the screen, the listings and the messages alike,
  // learnt from the locale once, at the first asking, for the whole run.
  virtual bool Utf8Locale() = 0;
  // True once since the last call when the user break signal arrived.
  virtual bool TakeBreak() = 0;
  // What standard error is to say, as it stands (lines already fitted to
  // 80 columns), if a signal ends the run where it stands, from the
  // signal's handler, before the signal takes its course; "" for nothing.
  virtual void SetLastWords(std::string_view words) { (void)words; }
  // The signals that end the run where it stands (SIGTERM, SIGHUP, ...)
  // held off from here until LetEndingSignalsBack, with or without a
  // terminal: a step such as a change, from its journal's line to its count
  // in the last words, is then never cut in two by one.  Calls may nest.
  virtual void HoldEndingSignals() {}
  virtual void LetEndingSignalsBack() {}
  // A file of the run's own that a signal ending the run removes, when
  // the file at host_path is still the one identity names: a journal that
  // holds no change yet, which would only block the same command next time.
  // An empty host_path for none.
  virtual void SetRemovedIfEnded(const std::string& host_path,
                                 const FileIdentity& identity) {
    (void)host_path;
    (void)identity;
  }
  // The entry point symbol of module, a library of tolvek's own, loaded at
  // the first ask and kept for the run: from the directory of the running
  // program, else where tolvek is installed.  Null, with *why saying what
  // was tried and why, when it cannot be had.  A run that never asks never
  // maps the module.
  virtual void* ModuleSymbol(const std::string& module,
                             const std::string& symbol, std::string* why);
};

// Holds the signals that end the run for the life of the object.
class EndingSignalsHeld {
 public:
  explicit EndingSignalsHeld(Platform& host) : host_(host) {
    host_.HoldEndingSignals();
  }
  ~EndingSignalsHeld() { host_.LetEndingSignalsBack(); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  Platform& host_;
};

// The platform of the run, set by the entry (or a test) before anything
// else runs.  Asking for it when none is set is a programming error: the
// process stops with a message rather than guess at the real host, so a
// test that forgot its fake never touches the real terminal.
Platform& CurrentPlatform();
void SetPlatform(Platform* platform);

// The real host.  One per process.
Platform& PosixPlatform();

// Makes the process safe for the board's files, before anything else
// runs: a standard descriptor (0, 1, 2) that is closed is opened onto
// /dev/null, so that no file of the board can take its number and receive
// a report or a listing; and a write beyond the file-size limit fails with
// an error instead of killing the process halfway through a record.
void PrepareHostProcess();

}  // namespace tolvek

#endif  // TOLVEK_PLATFORM_PLATFORM_H_
