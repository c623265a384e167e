#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix.h"

namespace tolvek::posix {

namespace {

bool Exists(const std::string& path);

class PosixFile : public File {
 public:
  // A standard stream is written through a PosixFile too, but not owned:
  // it is never closed here.
  explicit PosixFile(int fd, bool owned = true, FileIdentity identity = {})
      : fd_(fd), owned_(owned), identity_(std::move(identity)) {}
  // The host path the file was opened by, before the case-insensitive
  // lookup, and the path that lookup found: what StillAtItsPath looks at
  // again.  Where a component was found by a case-folded match, the exact
  // spelling beside it is kept too: a file of that spelling put there later
  // is what the lookup would find instead.
  void LookedUpAs(std::string host_path, std::string found) {
    looked_up_ = std::move(host_path);
    found_ = std::move(found);
    std::vector<std::string_view> spelt, taken;
    for (auto [path, parts] : {std::pair{std::string_view(looked_up_), &spelt},
                               std::pair{std::string_view(found_), &taken}}) {
      for (size_t at = 0; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        if (end > at) parts->push_back(path.substr(at, end - at));
        at = end + 1;
      }
    }
    if (spelt.size() != taken.size()) return;  // no walk of its own: none
    std::string prefix = found_.starts_with('/') ? "/" : "";
    for (size_t i = 0; i < spelt.size(); ++i) {
      if (spelt[i] != taken[i]) {
        exact_beside_.push_back(prefix + std::string(spelt[i]));
        // Any other spelling put into that directory later may be what the
        // lookup finds first: the directory's change time says one was.
        const std::string parent =
            prefix.size() > 1 ? prefix.substr(0, prefix.size() - 1) : prefix;
        folded_in_.push_back({parent.empty() ? "." : parent, ChangeTime(parent)});
      }
      prefix += std::string(taken[i]) + "/";
    }
  }
  ~PosixFile() override {
    // A file still open here belongs to a run that ended early; the host
    // would close it at exit anyway, and nothing of it is pending.
    if (fd_ >= 0 && owned_) ::close(fd_);
  }

  // One system call each way, as the board's files were always read and
  // written (a call cut by a signal before it moved a byte is made again):
  // a transfer of fewer bytes than asked is reported as it is, and the
  // caller decides (a short read ends the pass; UserBase completes a short
  // write or puts the record back).
  IoResult Read(void* buffer, size_t n) override {
    return Transferred([&] { return ::read(fd_, buffer, n); });
  }

  IoResult ReadAt(int64_t offset, void* buffer, size_t n) override {
    return Transferred(
        [&] { return ::pread(fd_, buffer, n, static_cast<off_t>(offset)); });
  }

  IoResult Write(const void* buffer, size_t n) override {
    for (;;) {
      IoResult put = Transferred([&] { return ::write(fd_, buffer, n); });
      if (put.error != EAGAIN && put.error != EWOULDBLOCK) return put;
      // A non-blocking standard output whose reader is slow is not gone:
      // wait until there is room.  A board's file never answers so.
      struct pollfd ready = {fd_, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return {0, errno};
    }
  }

  IoResult WriteAt(int64_t offset, const void* buffer, size_t n) override {
    return Transferred([&] {
      return ::pwrite(fd_, buffer, n, static_cast<off_t>(offset));
    });
  }

  IoResult Sync() override {
    // A write only reaches the page cache; a disk that fails later would
    // lose a change the screen had already shown.
    int synced;
    do {
      synced = ::fdatasync(fd_);
    } while (synced != 0 && errno == EINTR);
    if (synced != 0) return {0, errno};
    return {0, 0};
  }

  IoResult Truncate(int64_t size) override {
    int cut;
    do {
      cut = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (cut != 0 && errno == EINTR);
    if (cut != 0) return {0, errno};
    return {0, 0};
  }

  IoResult Seek(int64_t offset) override { return Lseek(offset, SEEK_SET); }
  IoResult Tell() override { return Lseek(0, SEEK_CUR); }
  IoResult SeekEnd() override { return Lseek(0, SEEK_END); }

  const FileIdentity& Identity() const override { return identity_; }

  IoResult StillAtItsPath() override {
    // A board or an editor that saves by writing a new file and renaming
    // it over the old one leaves this descriptor on a file no one will
    // read again; the name then leads to another inode, or to none.  The
    // path the lookup found is looked at, every symlink followed (one
    // replaced names another file); the lookup is walked again only where
    // its answer may have moved: a file of the exact spelling now stands
    // beside a case-folded match, or the path found leads nowhere.
    if (looked_up_.empty()) return StillAt(identity_.real_path);
    bool walk = false;
    for (const std::string& exact : exact_beside_) {
      if (Exists(exact)) walk = true;
    }
    for (const FoldedIn& folded : folded_in_) {
      if (!walk && ChangeTime(folded.directory) != folded.changed) walk = true;
    }
    if (!walk) {
      const IoResult here = StillAt(found_);
      if (here.value >= 0 || here.error != 0) return here;
    }
    const IoResult again = StillAt(ResolveCaseInsensitive(looked_up_));
    // Walked again and still this file: the directories as they are now
    // are the ones the next look compares with.
    if (again.value >= 0 && again.error == 0) {
      for (FoldedIn& folded : folded_in_) {
        folded.changed = ChangeTime(folded.directory);
      }
    }
    return again;
  }

  IoResult Lock(bool wait) override {
    int locked;
    do {
      locked = ::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return {0, errno};
    return {0, 0};
  }

  IoResult LockByte(int64_t offset) override {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = 1;
    int locked;
    do {
      locked = ::fcntl(fd_, F_OFD_SETLK, &lock);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return {0, errno == EACCES ? EWOULDBLOCK : errno};
    return {0, 0};
  }

  IoResult Close() override {
    int fd = fd_;
    fd_ = -1;
    // After close() fails the descriptor is gone all the same (Linux), so
    // it is never closed twice.
    if (::close(fd) != 0) return {0, errno};
    return {0, 0};
  }

 private:
  IoResult Lseek(int64_t offset, int whence) {
    off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (at < 0) return {0, errno};
    return {static_cast<int64_t>(at), 0};
  }

  template <typename Call>
  static IoResult Transferred(const Call& call) {
    ssize_t moved;
    do {
      moved = call();
    } while (moved < 0 && errno == EINTR);
    if (moved < 0) return {0, errno};
    return {static_cast<int64_t>(moved), 0};
  }

  // The size of this file when path names it now (the same device and
  // inode); -1 when path names another file or none.  Only the inode and
  // the size are asked for: a full stat of a file just written waits on
  // ext4 for the journal to commit its block count, a sleep a change.
  IoResult StillAt(const std::string& path) const {
    uint64_t device, inode;
    int64_t size;
    struct statx sx;
    constexpr unsigned kAsked = STATX_INO | STATX_SIZE;
    const int asked = ::statx(AT_FDCWD, path.c_str(), 0, kAsked, &sx);
    if (asked != 0 && errno != ENOSYS) {
      if (errno == ENOENT || errno == ENOTDIR) return {-1, 0};
      return {0, errno};
    }
    if (asked == 0 && (sx.stx_mask & kAsked) == kAsked) {
      device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
      inode = sx.stx_ino;
      size = static_cast<int64_t>(sx.stx_size);
    } else {
      // A kernel or a filter without statx, or a file system that cannot
      // say: the plain stat.
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {-1, 0};
        return {0, errno};
      }
      device = static_cast<uint64_t>(st.st_dev);
      inode = static_cast<uint64_t>(st.st_ino);
      size = static_cast<int64_t>(st.st_size);
    }
    if (device != identity_.device || inode != identity_.inode) return {-1, 0};
    return {size, 0};
  }

  // The time a directory's entries last changed (its mtime, to the
  // nanosecond); zero when it cannot be learnt.
  static std::pair<int64_t, int64_t> ChangeTime(const std::string& directory) {
    struct statx sx;
    if (::statx(AT_FDCWD, directory.c_str(), 0, STATX_MTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_MTIME) != 0) {
      return {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    }
    struct stat st;
    if (::stat(directory.c_str(), &st) == 0) {
      return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
    return {0, 0};
  }

  // A directory in which a component was found by a case-folded match,
  // and when its entries had last changed then.
  struct FoldedIn {
    std::string directory;
    std::pair<int64_t, int64_t> changed;
  };

  int fd_;
  bool owned_;
  FileIdentity identity_;
  std::string looked_up_;  // the host path it was opened by, as spelt
  std::string found_;      // the path the lookup found for it
  std::vector<std::string> exact_beside_;  // spellings that would win now
  std::vector<FoldedIn> folded_in_;
};

// Which file st is and who could have written it, without its path.
FileIdentity StatIdentity(const struct stat& st) {
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(st.st_dev);
  identity.inode = static_cast<uint64_t>(st.st_ino);
  identity.owner = static_cast<uint32_t>(st.st_uid);
  identity.mode = static_cast<uint32_t>(st.st_mode & 07777);
  identity.links = static_cast<uint64_t>(st.st_nlink);
  identity.modified = TimeStamp(st.st_mtim.tv_sec);
  return identity;
}

// The real path of the file open as fd, which was opened as path.  The
// kernel knows the real path of every open file; where it cannot say (no
// /proc), the path is resolved by name.
std::string RealPathOf(int fd, const std::string& path) {
  char real[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t length = ::readlink(link.c_str(), real, sizeof real - 1);
  if (length > 0 && real[0] == '/') {
    return std::string(real, static_cast<size_t>(length));
  }
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    std::string found = resolved;
    std::free(resolved);
    return found;
  }
  return path;
}

// The identity of the file open as fd, whose stat is st and which was
// opened as path.
FileIdentity IdentityOf(int fd, const struct stat& st, const std::string& path) {
  FileIdentity identity = StatIdentity(st);
  identity.real_path = RealPathOf(fd, path);
  return identity;
}

// Board names are DOS names: only the letters A to Z have a case, in every
// locale, so the lookup finds the same file whatever LANG says.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto fold = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Only a regular file is a board's file: 0, or the errno that says what
// else it is.  A FIFO would hang the pass in its first read, and a device
// such as /dev/zero would be walked as a base of zeros.
int NotRegular(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The file just opened as fd, kept when it is a regular file, with
// real_path as its path (empty: none asked for); else closed, and null
// with the errno in *error.
std::unique_ptr<File> KeptIfRegular(int fd, std::string real_path,
                                    int* error) {
  struct stat st;
  int why = ::fstat(fd, &st) != 0 ? errno : NotRegular(st);
  if (why != 0) {
    *error = why;
    ::close(fd);
    return nullptr;
  }
  FileIdentity identity = StatIdentity(st);
  identity.real_path = std::move(real_path);
  return std::make_unique<PosixFile>(fd, true, std::move(identity));
}

}  // namespace

int WriteAll(int fd, std::string_view bytes) {
  PosixFile stream(fd, false);
  IoResult put = tolvek::WriteAll(stream, bytes.data(), bytes.size());
  if (put.error != 0) return put.error;
  return put.value < static_cast<int64_t>(bytes.size()) ? EIO : 0;
}

// Board files copied from DOS media are often lower-case on the host, so a
// component that does not exist as spelt is looked up in its directory
// without regard to case.  The exact spelling wins; among several
// case-insensitive matches the first in byte order is taken, so the choice
// does not depend on the directory's order.
std::string ResolveCaseInsensitive(const std::string& path) {
  std::string resolved = path.starts_with('/') ? "/" : "";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::string base = resolved.empty() ? "." : resolved;
    std::string joined = resolved.empty() || resolved.ends_with('/')
                             ? resolved + part
                             : resolved + "/" + part;
    if (part != "." && part != ".." && !Exists(joined)) {
      std::string best;
      if (DIR* dir = ::opendir(base.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
          if (SameIgnoringAsciiCase(entry->d_name, part) &&
              (best.empty() || best > entry->d_name)) {
            best = entry->d_name;
          }
        }
        ::closedir(dir);
      }
      if (!best.empty()) {
        joined = resolved.empty() || resolved.ends_with('/')
                     ? resolved + best
                     : resolved + "/" + best;
      }
    }
    resolved = joined;
  }
  return resolved;
}

std::unique_ptr<File> OpenExisting(const std::string& host_path, Access access,
                                   OpenFailure* failure) {
  *failure = OpenFailure();
  std::string path = ResolveCaseInsensitive(host_path);
  failure->tried = path;
  int flags = access == Access::kReadWrite ? O_RDWR : O_RDONLY;
  // O_NONBLOCK: a FIFO opened for reading would wait for a writer here.  On
  // the regular file that is all that is kept, it changes nothing.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    failure->error = errno;
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    failure->error = errno;
    ::close(fd);
    return nullptr;
  }
  if (int error = NotRegular(st); error != 0) {
    failure->error = error;
    failure->not_regular = error != EISDIR;
    ::close(fd);
    return nullptr;
  }
  // A file with no write bit is read-only and counts as not found, as on
  // DOS, even for root, whom the kernel lets open it for writing.
  if ((st.st_mode & 0222) == 0) {
    failure->error = EACCES;
    failure->no_write_bit = true;
    ::close(fd);
    return nullptr;
  }
  if (access == Access::kReadOnly) {
    // Opened for reading, it must still be a file that the pass could open
    // for writing, a read-only mount included, so that a dry run says what
    // the pass would do.
    if (::access(path.c_str(), W_OK) != 0) {
      failure->error = errno;
      ::close(fd);
      return nullptr;
    }
  }
  auto file = std::make_unique<PosixFile>(fd, true, IdentityOf(fd, st, path));
  file->LookedUpAs(host_path, path);
  return file;
}

std::unique_ptr<File> CreateNew(const std::string& host_path, int* error) {
  *error = 0;
  int fd = ::open(
      host_path.c_str(),
      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    *error = errno;
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd, true, IdentityOf(fd, st, host_path));
}

std::unique_ptr<File> OpenToRead(const std::string& host_path, int* error) {
  *error = 0;
  int fd =
      ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  // Who owns it and who may write it are what a reader of a journal must
  // know, and its real path what a journal that finishes it names.
  return KeptIfRegular(fd, RealPathOf(fd, host_path), error);
}

int SyncDirectoryOf(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : host_path.substr(0, slash);
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int synced;
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  const int error = synced != 0 ? errno : 0;
  // Nothing is pending on a directory only read: its close cannot lose
  // what the sync made durable.
  ::close(fd);
  return error;
}

int Remove(const std::string& host_path, const FileIdentity& expected) {
  struct stat st;
  if (::lstat(host_path.c_str(), &st) != 0) return errno;
  if (static_cast<uint64_t>(st.st_dev) != expected.device ||
      static_cast<uint64_t>(st.st_ino) != expected.inode) {
    return ESTALE;
  }
  return ::unlink(host_path.c_str()) == 0 ? 0 : errno;
}

namespace {

// The state directory, open: every name in it is taken through its
// descriptor, never through its path, so no link on the way is followed
// and a rename of the directory cannot put another under the run.
class PosixDirectory : public Directory {
 public:
  PosixDirectory(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixDirectory() override { ::close(fd_); }

  const std::string& Path() const override { return path_; }

  std::unique_ptr<File> CreateNew(const std::string& name,
                                  int* error) override {
    *error = 0;
    int fd;
    do {
      fd = ::openat(fd_, name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC |
                        O_NOCTTY,
                    0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      *error = errno;
      return nullptr;
    }
    return Opened(fd, name, error);
  }

  std::unique_ptr<File> OpenOwn(const std::string& name, Access access,
                                int* error) override {
    *error = 0;
    const int flags = (access == Access::kReadWrite ? O_RDWR : O_RDONLY) |
                      O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd;
    do {
      fd = ::openat(fd_, name.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      *error = errno;
      return nullptr;
    }
    std::unique_ptr<File> file = Opened(fd, name, error);
    if (!file) return nullptr;
    const FileIdentity& identity = file->Identity();
    if (identity.owner != ::geteuid() || identity.links != 1) {
      *error = EPERM;
      return nullptr;
    }
    return file;
  }

  int Remove(const std::string& name, const FileIdentity& expected) override {
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno;
    }
    if (static_cast<uint64_t>(st.st_dev) != expected.device ||
        static_cast<uint64_t>(st.st_ino) != expected.inode) {
      return ESTALE;
    }
    return ::unlinkat(fd_, name.c_str(), 0) == 0 ? 0 : errno;
  }

  int Sync() override {
    int synced;
    do {
      synced = ::fsync(fd_);
    } while (synced != 0 && errno == EINTR);
    return synced != 0 ? errno : 0;
  }

  int Names(std::vector<std::string>* names) override {
    names->clear();
    // The listing reads through a descriptor of its own: the directory's
    // stays where it is for every other use.
    const int listed = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return errno;
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
      const int error = errno;
      ::close(listed);
      return error;
    }
    int error = 0;
    for (;;) {
      errno = 0;
      const struct dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        error = errno;
        break;
      }
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names->emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names->begin(), names->end());
    return error;
  }

 private:
  // The file just opened as fd, when it is a regular file; its real path
  // is the directory's and its name.
  std::unique_ptr<File> Opened(int fd, const std::string& name, int* error) {
    return KeptIfRegular(fd, path_ + "/" + name, error);
  }

  int fd_;
  std::string path_;
};

// False, with *trouble saying why, when the directory open as fd is not
// one to keep tolvek's files in.
bool Trusted(int fd, StateTrouble* trouble) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    trouble->error = errno;
    return false;
  }
  trouble->owner = static_cast<uint32_t>(st.st_uid);
  trouble->mode = static_cast<uint32_t>(st.st_mode & 07777);
  trouble->others_own = st.st_uid != ::geteuid();
  trouble->others_write = (st.st_mode & 022) != 0;
  return !trouble->others_own && !trouble->others_write;
}

}  // namespace

std::unique_ptr<Directory> OpenStateDirectory(const std::string& host_path,
                                              size_t given,
                                              StateTrouble* trouble) {
  *trouble = StateTrouble();
  trouble->directory = "/";
  int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    trouble->error = errno;
    return nullptr;
  }
  // Down from the root, one component at a time, each opened in the one
  // above it: those the environment names as the user set them, links
  // followed; those tolvek names below them never through a link.
  for (size_t at = 1; at <= host_path.size();) {
    size_t end = host_path.find('/', at);
    if (end == std::string::npos) end = host_path.size();
    const std::string part = host_path.substr(at, end - at);
    trouble->directory = host_path.substr(0, end);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    bool ours = end > given;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int next = ::openat(fd, part.c_str(), flags | (ours ? O_NOFOLLOW : 0));
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(fd, part.c_str(), 0700) != 0 && errno != EEXIST) {
        trouble->error = errno;
        trouble->making = true;
        ::close(fd);
        return nullptr;
      }
      // One it made itself is its own: no link put there since is taken.
      ours = true;
      next = ::openat(fd, part.c_str(), flags | O_NOFOLLOW);
    }
    if (next < 0) {
      trouble->error = errno;
      struct stat st;
      trouble->link = ours &&
                      ::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
                          0 &&
                      S_ISLNK(st.st_mode);
      ::close(fd);
      return nullptr;
    }
    ::close(fd);
    fd = next;
  }
  trouble->directory = host_path;
  if (!Trusted(fd, trouble)) {
    ::close(fd);
    return nullptr;
  }
  *trouble = StateTrouble();
  return std::make_unique<PosixDirectory>(fd, host_path);
}

bool IsDirectory(const std::string& host_path) {
  struct stat st;
  return ::stat(ResolveCaseInsensitive(host_path).c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

std::string TimeStamp(int64_t seconds) {
  const time_t at = static_cast<time_t>(seconds);
  struct tm local;
  char stamp[32];
  if (::localtime_r(&at, &local) == nullptr ||
      ::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local) == 0) {
    return std::to_string(static_cast<long long>(seconds));
  }
  return stamp;
}

void* ModuleSymbol(const std::string& module, const std::string& symbol,
                   std::string* why) {
  // The directories a module is looked for in, in turn: the running
  // program's own, then those the build names (where it is installed, and
  // the build's own tree).  None comes from the environment.
  std::vector<std::string> directories;
  char self[PATH_MAX];
  if (const ssize_t length =
          ::readlink("/proc/self/exe", self, sizeof self - 1);
      length > 0) {
    const std::string program(self, static_cast<size_t>(length));
    directories.push_back(program.substr(0, program.rfind('/')));
  }
  for (std::string_view rest = TOLVEK_MODULE_DIRS; !rest.empty();) {
    const size_t colon = rest.find(':');
    directories.emplace_back(rest.substr(0, colon));
    rest.remove_prefix(colon == std::string_view::npos ? rest.size()
                                                       : colon + 1);
  }
  std::string tried;
  for (const std::string& directory : directories) {
    const std::string path = directory + "/" + module;
    if (::access(path.c_str(), F_OK) != 0) {
      tried += (tried.empty() ? "" : ", ") + path;
      continue;
    }
    // Loaded once and kept: dlopen counts its own, and the module's state
    // (the numbering plans read) lives as long as the run.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = ::dlerror();
      *why = "cannot load " + path + ": " + (error ? error : "no reason given");
      return nullptr;
    }
    if (void* entry = ::dlsym(handle, symbol.c_str())) return entry;
    *why = path + " has no " + symbol;
    return nullptr;
  }
  *why = "no " + module + " in " + tried;
  return nullptr;
}

}  // namespace tolvek::posix
