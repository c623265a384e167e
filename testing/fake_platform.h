// An in-memory host for tests: files that live in a map and can fail a
// chosen operation, an environment given as a list, a pause that only
// records, a terminal that only collects bytes, and a break that the test
// raises.  Everything the run touched is recorded so a test can assert on
// it.

#ifndef TOLVEK_TESTING_FAKE_PLATFORM_H_
#define TOLVEK_TESTING_FAKE_PLATFORM_H_

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tolvek::testing {

enum class FileOp {
  kRead,
  kReadAt,
  kWrite,  // at the position or at an offset
  kSeek,
  kTell,
  kSeekEnd,
  kClose,
  kSync,
  kStillAtItsPath,
  kLock,
  kLockByte,
};

struct FakeFileData {
  std::string bytes;
  bool read_only = false;
  bool not_regular = false;  // a FIFO or a device where the file should be
  // A sparse file: the size the host reports when it is larger than the
  // bytes held (which read as they are; the rest is never read).
  int64_t apparent_size = 0;
  // Which file it is, given at its first open, unique in the process (0
  // until then): a test that saves a new file over the old one, as an
  // editor does, puts a new FakeFileData at the path.
  uint64_t inode = 0;
  bool locked = false;  // an open file holds its exclusive lock
  bool byte_locked = false;  // an open file holds its one-byte lock
  uint32_t owner = 1000;     // its owner's uid, as the host would say
  uint32_t mode = 0600;
  uint64_t links = 1;
  // When it was last written: the host's time_stamp then ("" for a file a
  // test made and no run wrote).
  std::string modified;
};

// One write that reached a file.
struct WriteRecord {
  std::string path;
  int64_t offset;
  std::string bytes;
  size_t terminal_bytes;  // what the terminal had been sent by then
};

class RecordingTerminal : public Terminal {
 public:
  void Write(std::string_view bytes) override {
    output.append(bytes);
    if (on_write) on_write();
  }
  bool Size(int* c, int* r) override {
    if (columns <= 0) return false;
    *c = columns;
    *r = rows;
    return true;
  }
  void DiscardInput() override { ++discards; }
  bool Resized() override {
    bool was = resized;
    resized = false;
    return was;
  }
  bool Continued() override {
    bool was = continued;
    continued = false;
    return was;
  }

  std::string output;
  std::function<void()> on_write;  // a slow terminal: moves a clock
  int columns = 80;
  int rows = 25;
  bool resized = false;
  bool continued = false;
  int discards = 0;
};

// A recording terminal of a given type, with that type's description from
// terminfo (none for null or an unknown type).
class DescribedTerminal : public RecordingTerminal {
 public:
  explicit DescribedTerminal(const char* term)
      : description_(DescribeTerminal(term)) {}
  const TerminalDescription* Description() const override {
    return description_.get();
  }

 private:
  std::unique_ptr<TerminalDescription> description_;
};

class FakePlatform : public Platform {
 public:
  FakePlatform();

  // Makes the (after + 1)th call of op on the file at path fail: with the
  // errno error, or, when error is 0, transfer only `transfer` bytes.
  void FailOn(FileOp op, const std::string& path, int error, int after = 0,
              int64_t transfer = 0);
  // Makes every open of path after the first `after` fail with errno error.
  void FailOpen(const std::string& path, int error, int after = 0);

  std::unique_ptr<File> OpenExisting(const std::string& host_path,
                                     Access access,
                                     OpenFailure* failure) override;
  // A new file in files, failing with EEXIST when there is one already.
  std::unique_ptr<File> CreateNew(const std::string& host_path,
                                  int* error) override;
  std::unique_ptr<File> OpenToRead(const std::string& host_path,
                                   int* error) override;
  // Records the path; fails with directory_sync_error when it is set.
  int SyncDirectoryOf(const std::string& host_path) override;
  int Remove(const std::string& host_path,
             const FileIdentity& expected) override;
  // A directory is one of directories, or any path that a file's lies
  // below.
  bool IsDirectory(const std::string& host_path) override;
  std::set<std::string> directories;  // without a final "/"
  std::vector<std::string> Environment() override { return environment; }
  // The directory, in directories, unless state_trouble names one: then
  // null with that trouble (make_directories_error: it could not be made).
  std::unique_ptr<Directory> OpenStateDirectory(const std::string& host_path,
                                                size_t given,
                                                StateTrouble* trouble) override;
  uint32_t UserId() override { return user_id; }
  uint32_t user_id = 1000;
  StateTrouble state_trouble;
  void HoldEndingSignals() override { ++holds; }
  void LetEndingSignalsBack() override { --holds; }
  int holds = 0;  // how deep the ending signals are held now
  void SetRemovedIfEnded(const std::string& host_path,
                         const FileIdentity&) override {
    removed_if_ended = host_path;
  }
  std::string removed_if_ended;
  std::string LocalTimeStamp() override { return time_stamp; }
  std::string CurrentDirectory() override { return current_directory; }
  std::string current_directory = "/home/sysop";
  // Records the pause and when it began; the clock then stands at its end.
  unsigned Sleep(unsigned ms, int64_t began_us) override;
  std::vector<int64_t> pauses_began_us;
  // The clock stands still unless a test moves it (or a pause does, to
  // where it ends).
  int64_t MonotonicUs() override { return clock_us; }
  int64_t clock_us = 0;
  Terminal* OpenTerminal() override;
  void ReleaseTerminal() override { ++releases; }
  int WriteStandardOutput(std::string_view bytes) override {
    if (standard_output_error != 0) return standard_output_error;
    standard_output.append(bytes);
    return 0;
  }
  int CloseStandardOutput() override {
    ++standard_output_closes;
    return close_error;
  }
  void PutStandardError(std::string_view bytes) override {
    standard_error.append(bytes);
  }
  bool Utf8Locale() override { return utf8_locale; }
  // Standard error as a terminal, its lines fit to 80 columns, unless a
  // test says it is a file.
  bool StandardErrorIsTerminal() override { return standard_error_terminal; }
  bool standard_error_terminal = true;
  bool TakeBreak() override;
  void SetLastWords(std::string_view words) override {
    last_words = std::string(words);
  }
  std::string last_words;

  // The board's files by host path.
  std::map<std::string, FakeFileData> files;
  std::vector<std::string> environment;
  std::string time_stamp = "20261226-094119";
  // The state directory cannot be made, with this errno; 0 never.
  int make_directories_error = 0;
  std::vector<unsigned> pauses;
  std::vector<WriteRecord> writes;
  std::vector<std::string> opens;     // every open asked for, by host path
  std::vector<Access> open_accesses;  // and the access each asked for
  int closes = 0;
  int syncs = 0;
  std::vector<std::string> directory_syncs;  // the file each was for
  int directory_sync_error = 0;
  // A state directory's listing fails with it when it is set.
  int directory_list_error = 0;
  std::vector<std::string> removes;
  std::string standard_output;
  std::string standard_error;
  int standard_output_error = 0;  // every write to standard output fails so
  int close_error = 0;            // and its close
  int standard_output_closes = 0;
  bool utf8_locale = true;
  int terminal_opens = 0;
  int releases = 0;
  // The terminal the run gets; null runs with the grid in memory only.
  std::unique_ptr<RecordingTerminal> terminal;
  // A stop and continue cuts the Sleep call of this number (1 = the first)
  // short, with stop_left milliseconds still to wait; 0 never.
  int stop_at_sleep = 0;
  unsigned stop_left = 0;
  // Called at the start of every Sleep with its milliseconds: a test holds
  // the pass in a pause there and changes the board under it.
  std::function<void(unsigned)> on_sleep;
  // Called before every operation on a file, with the operation and the
  // file's host path: the board changes between two calls of the pass.
  std::function<void(FileOp, const std::string&)> on_call;
  // The break arrives at the TakeBreak call of this number (1 = the
  // first); 0 never.  Or it arrives during the Sleep call of that number
  // (1 = the first), which it ends at once, and waits to be taken.
  int break_at_check = 0;
  int break_checks = 0;
  int break_at_sleep = 0;
  bool break_pending = false;

  struct Fault {
    FileOp op;
    std::string path;
    int error;
    int after;
    int64_t transfer;
  };
  std::vector<Fault> faults;
  std::map<std::string, std::pair<int, int>> open_failures;  // error, after
  std::map<std::string, int> open_counts;
  std::map<std::pair<std::string, FileOp>, int> calls;
};

// Text written to standard error with the breaks that fitted its lines to
// 80 columns taken out again (platform.h, FitToColumns), "\r\n" as a
// terminal shows a line feed included: the words as the program meant
// them, for tests that read what a message says rather than its layout.
inline std::string Unwrapped(std::string text) {
  for (const std::string_view wrap : {"\r\n  ", "\n  "}) {
    for (size_t at; (at = text.find(wrap)) != std::string::npos;) {
      text.replace(at, wrap.size(), " ");
    }
  }
  return text;
}

// Unwrapped text without the words every pass begins and ends with (that
// it keeps no journal, and what it did): for the tests of the other lines,
// which the tests of those words read whole.
inline std::string BesidesPassWords(const std::string& text) {
  const std::string words = Unwrapped(text);
  std::string kept;
  for (size_t at = 0; at < words.size();) {
    const size_t end = std::min(words.find('\n', at), words.size() - 1) + 1;
    const std::string_view line(words.data() + at, end - at);
    if (!line.starts_with("tolvek: this pass keeps no journal: ") &&
        !line.starts_with("tolvek: the pass changed ") &&
        !line.starts_with("tolvek: the pass stopped ")) {
      kept += line;
    }
    at = end;
  }
  return kept;
}

// Makes the fake the platform of the run for the scope of one test.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform& platform) { SetPlatform(&platform); }
  ~ScopedPlatform() { SetPlatform(nullptr); }
};

}  // namespace tolvek::testing

#endif  // TOLVEK_TESTING_FAKE_PLATFORM_H_
