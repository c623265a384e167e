/*
 * Simulates the host in memory: opens hand out FakeFile and FakeDirectory objects that work, by
 * path, on the files map of the FakePlatform they refer to, so the host must outlive them. File
 * operations that can be made to fail go through Fault, which runs the test's hook, counts the
 * call and picks a planted failure before the file's bytes are looked at. Opens take their
 * failures from open_failures instead. Sleep and TakeBreak share break_pending, which carries a
 * break from a pause to the next check.
 */
#include "testing/fake_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tolvek::testing {

namespace {

// One open file: position, access and lock holdings are its own, while bytes and lock flags sit in
// the host's entry, shared by all opens of the path.
class FakeFile : public File {
 public:
  FakeFile(FakePlatform& host, std::string path, Access access)
      : host_(host), path_(std::move(path)), access_(access) {
    static uint64_t next_inode = 0;
    // 0 marks an entry not opened yet. The counter is static, so numbers stay distinct across
    // several hosts, and a reopened entry keeps its number.
    if (Data().inode == 0) Data().inode = ++next_inode;
    // A snapshot taken at open: later changes to the entry do not reach it, which is what lets
    // StillAtItsPath notice a replacement.
    identity_.device = 1;
    identity_.inode = Data().inode;
    identity_.real_path = path_;
    identity_.owner = Data().owner;
    identity_.mode = Data().mode;
    identity_.links = Data().links;
    identity_.modified = Data().modified;
  }
  // Frees the locks of a file dropped without Close; after a Close both calls find nothing held.
  ~FakeFile() override {
    Unlock();
    UnlockByte();
  }

  IoResult Read(void* buffer, size_t n) override {
    IoResult read = CopyOut(FileOp::kRead, position_, buffer, n);
    // Moves by what was transferred: a short read leaves the position at the first unread byte, a
    // failed one leaves it alone.
    position_ += read.value;
    return read;
  }

  IoResult ReadAt(int64_t offset, void* buffer, size_t n) override {
    return CopyOut(FileOp::kReadAt, offset, buffer, n);
  }

  IoResult Write(const void* buffer, size_t n) override {
    // Both ways of writing share one kWrite count, so a planted fault can strike either.
    IoResult put = WriteAt(position_, buffer, n);
    position_ += put.value;
    return put;
  }

  IoResult WriteAt(int64_t offset, const void* buffer, size_t n) override {
    // As the host refuses a write to a file opened for reading.
    if (access_ == Access::kReadOnly) return {0, EBADF};
    // A fault without an errno cuts the write: with transfer 100, a write of 1016 bytes stores and
    // reports 100.
    if (const auto* fault = Fault(FileOp::kWrite)) {
      if (fault->error != 0) return {0, fault->error};
      n = std::min<size_t>(n, static_cast<size_t>(fault->transfer));
    }
    std::string& bytes = Data().bytes;
    size_t end = static_cast<size_t>(offset) + n;
    // A write past the end fills the gap with zeros; one inside the file leaves its size alone.
    if (bytes.size() < end) bytes.resize(end, '\0');
    std::memcpy(bytes.data() + offset, buffer, n);
    Data().modified = host_.time_stamp;
    // Holds the bytes stored after any cut, and how much the terminal had been sent, so a test can
    // check the order of screen and file output.
    host_.writes.push_back(
        {path_, offset, std::string(static_cast<const char*>(buffer), n),
         host_.terminal ? host_.terminal->output.size() : 0});
    return {static_cast<int64_t>(n), 0};
  }

  IoResult Seek(int64_t offset) override {
    if (const auto* fault = Fault(FileOp::kSeek)) return {0, fault->error};
    position_ = offset;
    return {position_, 0};
  }

  IoResult Tell() override {
    if (const auto* fault = Fault(FileOp::kTell)) return {0, fault->error};
    return {position_, 0};
  }

  IoResult SeekEnd() override {
    if (const auto* fault = Fault(FileOp::kSeekEnd)) return {0, fault->error};
    // With apparent_size 5000 and 2032 bytes held, the end is 5000; with apparent_size 0 it is
    // 2032.
    position_ = std::max(static_cast<int64_t>(Data().bytes.size()),
                         Data().apparent_size);
    return {position_, 0};
  }

  IoResult Sync() override {
    if (const auto* fault = Fault(FileOp::kSync)) return {0, fault->error};
    ++host_.syncs;
    return {0, 0};
  }

  // A larger size grows the file with zeros. This takes no part in the faults or the call counts.
  IoResult Truncate(int64_t size) override {
    Data().bytes.resize(static_cast<size_t>(size));
    return {0, 0};
  }

  IoResult Close() override {
    ++host_.closes;
    // The locks go before the fault is looked up, so a close made to fail still releases them.
    Unlock();
    UnlockByte();
    if (const auto* fault = Fault(FileOp::kClose)) return {0, fault->error};
    return {0, 0};
  }

  const FileIdentity& Identity() const override { return identity_; }

  IoResult StillAtItsPath() override {
    if (const auto* fault = Fault(FileOp::kStillAtItsPath)) {
      return {0, fault->error};
    }
    // Looked up with find, so that a removed file is not created again by the check. A missing
    // entry or another inode gives -1 without an errno; a replacement not yet opened has inode 0
    // and so counts as another file.
    auto it = host_.files.find(path_);
    if (it == host_.files.end() || it->second.inode != identity_.inode) {
      return {-1, 0};
    }
    return {std::max(static_cast<int64_t>(it->second.bytes.size()),
                     it->second.apparent_size),
            0};
  }

  IoResult Lock(bool) override {
    if (const auto* fault = Fault(FileOp::kLock)) return {0, fault->error};
    // The holder may ask again and succeeds; other opens of the path run into the flag in the
    // file's data.
    if (holds_lock_) return {0, 0};
    // One process here: a lock held by another open file is never waited
    // for, whatever wait says.
    if (Data().locked) return {0, EWOULDBLOCK};
    Data().locked = holds_lock_ = true;
    return {0, 0};
  }

  // Independent of Lock. The offset is ignored, so two opens conflict whichever bytes they name.
  IoResult LockByte(int64_t) override {
    if (const auto* fault = Fault(FileOp::kLockByte)) return {0, fault->error};
    if (holds_byte_) return {0, 0};
    if (Data().byte_locked) return {0, EWOULDBLOCK};
    Data().byte_locked = holds_byte_ = true;
    return {0, 0};
  }

 private:
  void UnlockByte() {
    if (!holds_byte_) return;
    holds_byte_ = false;
    // Data() would put an empty entry back at a path whose file was removed, hence find.
    auto it = host_.files.find(path_);
    if (it != host_.files.end()) it->second.byte_locked = false;
  }

  void Unlock() {
    if (!holds_lock_) return;
    holds_lock_ = false;
    auto it = host_.files.find(path_);
    if (it != host_.files.end()) it->second.locked = false;
  }

  // Looked up afresh at each use, since a test may erase or replace the entry between calls. A
  // missing entry is created empty.
  FakeFileData& Data() { return host_.files[path_]; }

  // Up to n of the file's bytes from offset, as a read of op brings them.
  IoResult CopyOut(FileOp op, int64_t offset, void* buffer, size_t n) {
    if (const auto* fault = Fault(op)) {
      if (fault->error != 0) return {0, fault->error};
      n = std::min<size_t>(n, static_cast<size_t>(fault->transfer));
    }
    const std::string& bytes = Data().bytes;
    // An offset at or past the end gives 0 bytes and no error. With 1016 bytes held, 100 asked for
    // at 1000 bring 16.
    size_t available = offset < static_cast<int64_t>(bytes.size())
                           ? bytes.size() - static_cast<size_t>(offset)
                           : 0;
    size_t count = std::min(n, available);
    std::memcpy(buffer, bytes.data() + offset, count);
    return {static_cast<int64_t>(count), 0};
  }

  // The fault planted for this call of op, if any.
  const FakePlatform::Fault* Fault(FileOp op) {
    // Runs before the search, so a fault the hook plants can strike this very call.
    if (host_.on_call) host_.on_call(op, path_);
    // The number of earlier calls of op on this path: after = 0 strikes the first call, after = 2
    // the third. The match is exact, so later calls go through again.
    int call = host_.calls[{path_, op}]++;
    for (const auto& fault : host_.faults) {
      if (fault.op == op && fault.path == path_ && fault.after == call) {
        return &fault;
      }
    }
    return nullptr;
  }

  FakePlatform& host_;
  std::string path_;
  Access access_;
  int64_t position_ = 0;
  FileIdentity identity_;
  bool holds_lock_ = false;
  bool holds_byte_ = false;
};

// A state directory of the fake: its files are the host's, at its path.
class FakeDirectory : public Directory {
 public:
  FakeDirectory(FakePlatform& host, std::string path)
      : host_(host), path_(std::move(path)) {}
  const std::string& Path() const override { return path_; }
  std::unique_ptr<File> CreateNew(const std::string& name,
                                  int* error) override {
    return host_.CreateNew(path_ + "/" + name, error);
  }
  // Owner and link count are checked before the open, so a file refused for them, like a missing
  // one, leaves no entry in opens. The access asked for is ignored: the file is opened for reading
  // and writing.
  std::unique_ptr<File> OpenOwn(const std::string& name, Access,
                                int* error) override {
    auto it = host_.files.find(path_ + "/" + name);
    if (it == host_.files.end()) {
      *error = ENOENT;
      return nullptr;
    }
    if (it->second.owner != host_.user_id || it->second.links != 1) {
      *error = EPERM;
      return nullptr;
    }
    OpenFailure failure;
    std::unique_ptr<File> file =
        host_.OpenExisting(path_ + "/" + name, Access::kReadWrite, &failure);
    *error = failure.error;
    return file;
  }
  int Remove(const std::string& name, const FileIdentity& expected) override {
    return host_.Remove(path_ + "/" + name, expected);
  }
  int Sync() override {
    host_.directory_syncs.push_back(path_);
    return host_.directory_sync_error;
  }
  int Names(std::vector<std::string>* names) override {
    names->clear();
    const std::string prefix = path_ + "/";
    for (const auto& [path, data] : host_.files) {
      // Direct children only: in /s, /s/a is listed as a and /s/b/c is left out. The map's order
      // makes the names come out sorted.
      if (path.starts_with(prefix) &&
          path.find('/', prefix.size()) == std::string::npos) {
        names->push_back(path.substr(prefix.size()));
      }
    }
    return host_.directory_list_error;
  }

 private:
  FakePlatform& host_;
  std::string path_;
};

}  // namespace

FakePlatform::FakePlatform()
    : terminal(std::make_unique<RecordingTerminal>()) {}

void FakePlatform::FailOn(FileOp op, const std::string& path, int error,
                          int after, int64_t transfer) {
  faults.push_back({op, path, error, after, transfer});
}

void FakePlatform::FailOpen(const std::string& path, int error, int after) {
  open_failures[path] = {error, after};
}

std::unique_ptr<File> FakePlatform::OpenExisting(const std::string& host_path,
                                                 Access access,
                                                 OpenFailure* failure) {
  // Recorded before anything can fail, so refused opens show too.
  opens.push_back(host_path);
  open_accesses.push_back(access);
  *failure = OpenFailure();
  failure->tried = host_path;
  int earlier = open_counts[host_path]++;
  auto planted = open_failures.find(host_path);
  // With after = 2 the first two opens get through and the later ones fail, unlike a Fault, which
  // strikes at one call number.
  if (planted != open_failures.end() && earlier >= planted->second.second) {
    failure->error = planted->second.first;
    return nullptr;
  }
  auto it = files.find(host_path);
  if (it == files.end()) {
    failure->error = ENOENT;
    return nullptr;
  }
  if (it->second.not_regular) {
    failure->error = ENODEV;
    failure->not_regular = true;
    return nullptr;
  }
  if (it->second.read_only) {
    failure->error = EACCES;
    failure->no_write_bit = true;
    return nullptr;
  }
  return std::make_unique<FakeFile>(*this, host_path, access);
}

std::unique_ptr<File> FakePlatform::CreateNew(const std::string& host_path,
                                              int* error) {
  opens.push_back(host_path);
  open_accesses.push_back(Access::kReadWrite);
  *error = 0;
  auto planted = open_failures.find(host_path);
  if (planted != open_failures.end()) {
    *error = planted->second.first;
    return nullptr;
  }
  if (files.count(host_path) != 0) {
    *error = EEXIST;
    return nullptr;
  }
  // Its inode stays 0 until the FakeFile constructor numbers it.
  files[host_path] = FakeFileData();
  return std::make_unique<FakeFile>(*this, host_path, Access::kReadWrite);
}

std::unique_ptr<File> FakePlatform::OpenToRead(const std::string& host_path,
                                               int* error) {
  opens.push_back(host_path);
  open_accesses.push_back(Access::kReadOnly);
  *error = 0;
  auto planted = open_failures.find(host_path);
  if (planted != open_failures.end()) {
    *error = planted->second.first;
    return nullptr;
  }
  auto it = files.find(host_path);
  if (it == files.end()) {
    *error = ENOENT;
    return nullptr;
  }
  if (it->second.not_regular) {
    *error = ENODEV;
    return nullptr;
  }
  return std::make_unique<FakeFile>(*this, host_path, Access::kReadOnly);
}

int FakePlatform::SyncDirectoryOf(const std::string& host_path) {
  directory_syncs.push_back(host_path);
  return directory_sync_error;
}

std::unique_ptr<Directory> FakePlatform::OpenStateDirectory(
    const std::string& host_path, size_t, StateTrouble* trouble) {
  *trouble = StateTrouble();
  if (make_directories_error != 0) {
    trouble->directory = host_path;
    trouble->error = make_directories_error;
    trouble->making = true;
    return nullptr;
  }
  if (!state_trouble.directory.empty()) {
    *trouble = state_trouble;
    return nullptr;
  }
  // Adds each ancestor, then the path itself: /a/b gives /a and /a/b. The break must come before
  // the loop's step, because npos + 1 wraps to 0 and the search would start over.
  for (size_t end = host_path.find('/', 1);; end = host_path.find('/', end + 1)) {
    directories.insert(host_path.substr(0, end));
    if (end == std::string::npos) break;
  }
  return std::make_unique<FakeDirectory>(*this, host_path);
}

bool FakePlatform::IsDirectory(const std::string& host_path) {
  // The final slash keeps /BBS2/X from making /BBS a directory. The set holds paths without it, so
  // that lookup cuts it off again.
  const std::string below =
      host_path.ends_with('/') ? host_path : host_path + "/";
  if (directories.count(below.substr(0, below.size() - 1)) != 0) return true;
  for (const auto& [path, data] : files) {
    if (path.starts_with(below)) return true;
  }
  return false;
}

int FakePlatform::Remove(const std::string& host_path,
                         const FileIdentity& expected) {
  removes.push_back(host_path);
  auto it = files.find(host_path);
  if (it == files.end()) return ENOENT;
  // A file that has taken the expected one's place is left alone.
  if (it->second.inode != expected.inode) return ESTALE;
  files.erase(it);
  return 0;
}

unsigned FakePlatform::Sleep(unsigned ms, int64_t began_us) {
  pauses.push_back(ms);
  pauses_began_us.push_back(began_us);
  // Counts from when the pause began: 20 ms begun at 5000 end at 25000. A clock already past that
  // does not go back, and the wide type keeps the product from wrapping.
  clock_us = std::max(clock_us, began_us + int64_t{ms} * 1000);
  if (on_sleep) on_sleep(ms);
  if (static_cast<int>(pauses.size()) == break_at_sleep) break_pending = true;
  // A break wins over a stop planned for the same pause, and stays pending until TakeBreak takes
  // it.
  if (break_pending) return 0;
  if (static_cast<int>(pauses.size()) != stop_at_sleep) return 0;
  if (terminal) terminal->continued = true;
  return stop_left;
}

Terminal* FakePlatform::OpenTerminal() {
  ++terminal_opens;
  // The host keeps ownership; the result is null when a test has reset terminal.
  return terminal.get();
}

bool FakePlatform::TakeBreak() {
  ++break_checks;
  if (break_pending) {
    // Cleared as it is taken, so one break is reported once.
    break_pending = false;
    return true;
  }
  return break_at_check != 0 && break_checks == break_at_check;
}

}  // namespace tolvek::testing
