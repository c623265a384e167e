#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace tolvek {

namespace {

Platform* current_platform = nullptr;

// ---------------------------------------------------------------------------
// Files.

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    // A file still open here belongs to a run that ended early; the host
    // would close it at exit anyway, and nothing of it is pending.
    if (fd_ >= 0) ::close(fd_);
  }

  // One system call each way, as the board's files were always read and
  // written: a transfer of fewer bytes than asked is reported as it is (a
  // short read ends the pass, a short write is error 101), never topped up.
  IoResult Read(void* buffer, size_t n) override {
    ssize_t got;
    do {
      got = ::read(fd_, buffer, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return {0, errno};
    return {static_cast<int64_t>(got), 0};
  }

  IoResult Write(const void* buffer, size_t n) override {
    ssize_t put;
    do {
      put = ::write(fd_, buffer, n);
    } while (put < 0 && errno == EINTR);
    if (put < 0) return {0, errno};
    return {static_cast<int64_t>(put), 0};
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

  IoResult Seek(int64_t offset) override { return Lseek(offset, SEEK_SET); }
  IoResult Tell() override { return Lseek(0, SEEK_CUR); }
  IoResult SeekEnd() override { return Lseek(0, SEEK_END); }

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

  int fd_;
};

// Writes all of bytes to fd, waiting out signals; false when the descriptor
// takes no more (a terminal that hung up, a closed pipe).
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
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
          if (::strcasecmp(entry->d_name, part.c_str()) == 0 &&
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

// The user's locale (LANG, LC_ALL, LC_CTYPE) decides whether glyphs go out
// as UTF-8 or as ASCII look-alikes.
bool LocaleTakesUtf8() {
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// ---------------------------------------------------------------------------
// Terminal and signals.  The handlers touch only these.

volatile sig_atomic_t break_pending = 0;
volatile sig_atomic_t resize_pending = 0;
// Counts the times the process was continued after a stop; a pause and
// the terminal each remember the count they last saw.
volatile sig_atomic_t continues = 0;
int terminal_fd = -1;
volatile sig_atomic_t terminal_modes_saved = 0;
struct termios saved_modes;  // the shell's
struct termios quiet_modes;  // the pass's: no echo

const int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

void Install(int sig, void (*handler)(int));

void OnBreak(int) { break_pending = 1; }
void OnResize(int) { resize_pending = 1; }

// Ctrl-Z: the terminal goes back to the shell as it was, in its own
// colours and modes, and then the process stops as the default would have
// stopped it.  A frame is never cut in two by it (Write holds the signal
// off), so what was drawn is on the terminal.
void OnStop(int) {
  int saved_errno = errno;
  if (terminal_modes_saved) {
    ssize_t ignored = ::write(terminal_fd, "\x1b[0m", 4);
    (void)ignored;
    ::tcsetattr(terminal_fd, TCSADRAIN, &saved_modes);
  }
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);  // stopped here until fg
  Install(SIGTSTP, OnStop);
  errno = saved_errno;
}

// Back from a stop (fg): no echo again; the renderer learns from the count
// that the terminal's contents are lost and repaints, and a pause that the
// stop cut short waits what was left of it.
void OnContinue(int) {
  int saved_errno = errno;
  if (terminal_modes_saved) {
    ::tcsetattr(terminal_fd, TCSADRAIN, &quiet_modes);
  }
  continues = continues + 1;
  errno = saved_errno;
}

// SIGTERM, SIGHUP and SIGQUIT end the run where it stands; the terminal
// gets its modes back first (tcsetattr is async-signal-safe), then the
// signal takes its default course so the parent sees how the run died.
void OnEndingSignal(int sig) {
  if (terminal_modes_saved) {
    // The shell's prompt comes back in its own colours.
    ssize_t ignored = ::write(terminal_fd, "\x1b[0m", 4);
    (void)ignored;
    ::tcsetattr(terminal_fd, TCSANOW, &saved_modes);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // SA_RESTART: a break never cuts a file operation or a screen write
  // short; the console acts on it after its next write.
  action.sa_flags = SA_RESTART;
  ::sigaction(sig, &action, nullptr);
}

class PosixTerminal : public Terminal {
 public:
  explicit PosixTerminal(int fd, bool owned)
      : fd_(fd), owned_(owned), utf8_(LocaleTakesUtf8()) {
    terminal_fd = fd_;
    if (::tcgetattr(fd_, &saved_modes) == 0) {
      terminal_modes_saved = 1;
      // Keys typed while the pass runs must not be echoed into the status
      // screen.  ISIG stays on, so Ctrl-C still raises the break and
      // Ctrl-Z the stop.
      quiet_modes = saved_modes;
      quiet_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
      ::tcsetattr(fd_, TCSANOW, &quiet_modes);
    }
  }

  void Write(std::string_view bytes) override {
    // A terminal that is gone (hung up) is left alone; the pass goes on with
    // the grid in memory only.  A stop waits until the frame is out whole.
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &stop, &before);
    if (!gone_ && !WriteAll(fd_, bytes)) gone_ = true;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
  }

  bool Size(int* columns, int* rows) override {
    struct winsize size;
    if (::ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 ||
        size.ws_row == 0) {
      return false;
    }
    *columns = size.ws_col;
    *rows = size.ws_row;
    return true;
  }

  bool Utf8() override { return utf8_; }

  void DiscardInput() override { ::tcflush(fd_, TCIFLUSH); }

  bool Resized() override {
    if (!resize_pending) return false;
    resize_pending = 0;
    return true;
  }

  bool Continued() override {
    if (continues == seen_continues_) return false;
    seen_continues_ = continues;
    return true;
  }

  ~PosixTerminal() override {
    if (terminal_modes_saved) {
      ::tcsetattr(fd_, TCSANOW, &saved_modes);
      terminal_modes_saved = 0;
    }
    if (owned_ && fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
  bool owned_;
  bool utf8_;
  bool gone_ = false;
  sig_atomic_t seen_continues_ = continues;
};

class Posix : public Platform {
 public:
  std::unique_ptr<File> OpenExisting(const std::string& host_path,
                                     Access access,
                                     OpenFailure* failure) override {
    *failure = OpenFailure();
    std::string path = ResolveCaseInsensitive(host_path);
    int flags = access == Access::kReadWrite ? O_RDWR : O_RDONLY;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      failure->error = errno;
      return nullptr;
    }
    // A file with no write bit is read-only and counts as not found, as on
    // DOS, even for root, whom the kernel lets open it for writing.
    struct stat st;
    if (::fstat(fd, &st) != 0 || (st.st_mode & 0222) == 0) {
      failure->error = EACCES;
      failure->no_write_bit = true;
      ::close(fd);
      return nullptr;
    }
    if (access == Access::kReadOnly) {
      // Opened for reading, it must still be a file that the pass could
      // open for writing.  Only a read-only mount is let through: looking
      // at a board there is what a dry run is for.
      int refused = 0;
      if (S_ISDIR(st.st_mode)) {
        refused = EISDIR;
      } else if (::access(path.c_str(), W_OK) != 0 && errno != EROFS) {
        refused = errno;
      }
      if (refused != 0) {
        failure->error = refused;
        ::close(fd);
        return nullptr;
      }
    }
    return std::make_unique<PosixFile>(fd);
  }

  std::vector<std::string> Environment() override {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr;
         ++entry) {
      entries.emplace_back(*entry);
    }
    return entries;
  }

  unsigned Sleep(unsigned ms) override {
    struct timespec left = {static_cast<time_t>(ms / 1000),
                            static_cast<long>(ms % 1000) * 1000000L};
    const sig_atomic_t before = continues;
    // A signal (the break) cuts nanosleep short; the pause still runs to
    // its end, since the pause has no break check of its own.  The time
    // left is taken when the signal came, so a stop and continue returns
    // what was left before the stop, without the time stopped.
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
      if (continues != before) {
        return static_cast<unsigned>(left.tv_sec * 1000 +
                                     (left.tv_nsec + 999999) / 1000000);
      }
    }
    return 0;
  }

  Terminal* OpenTerminal() override {
    if (opened_) return terminal_.get();
    opened_ = true;
    Install(SIGINT, OnBreak);
    Install(SIGWINCH, OnResize);
    Install(SIGTSTP, OnStop);
    Install(SIGCONT, OnContinue);
    for (int sig : kEndingSignals) Install(sig, OnEndingSignal);
    // A terminal that takes no escape sequences (an editor's shell buffer)
    // gets nothing at all: the grid lives in memory, as with no terminal.
    const char* term = ::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) {
      return nullptr;
    }
    if (::isatty(STDOUT_FILENO)) {
      terminal_ = std::make_unique<PosixTerminal>(STDOUT_FILENO, false);
    } else {
      int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) terminal_ = std::make_unique<PosixTerminal>(fd, true);
    }
    return terminal_.get();
  }

  void ReleaseTerminal() override {
    terminal_.reset();
    if (!opened_) return;
    // A later start opens the terminal and installs the handling afresh.
    opened_ = false;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGWINCH, SIG_DFL);
    ::signal(SIGTSTP, SIG_DFL);
    ::signal(SIGCONT, SIG_DFL);
    for (int sig : kEndingSignals) ::signal(sig, SIG_DFL);
  }

  void WriteStandardOutput(std::string_view bytes) override {
    WriteAll(STDOUT_FILENO, bytes);
  }

  void WriteStandardError(std::string_view bytes) override {
    WriteAll(STDERR_FILENO, bytes);
  }

  bool Utf8Locale() override { return LocaleTakesUtf8(); }

  bool TakeBreak() override {
    if (!break_pending) return false;
    break_pending = 0;
    return true;
  }

 private:
  bool opened_ = false;
  std::unique_ptr<PosixTerminal> terminal_;
};

}  // namespace

Platform& CurrentPlatform() {
  if (current_platform == nullptr) {
    static const char kMessage[] =
        "tolvek: internal error: no platform set before the run\n";
    ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
    std::abort();
  }
  return *current_platform;
}

void SetPlatform(Platform* platform) { current_platform = platform; }

Platform& PosixPlatform() {
  static Posix posix;
  return posix;
}

}  // namespace tolvek
