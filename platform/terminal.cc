// The controlling terminal and the signals that act on it.
//
// The handlers touch only the volatile sig_atomic_t flags below and the
// saved modes, and call only async-signal-safe functions.  The modes are
// filled before the flag that lets a handler use them is raised, and the
// flag is lowered before they are given back at the end, so no handler ever
// applies modes that are half there.

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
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
#include <iterator>

#include "platform/posix.h"

namespace tolvek::posix {

namespace {

volatile sig_atomic_t break_pending = 0;
// Count the times the process was continued after a stop and the terminal
// was resized; a pause and the terminal each remember the counts they last
// saw.
volatile sig_atomic_t continues = 0;
volatile sig_atomic_t resizes = 0;
// The counts the last cut pause answered: a stop or a resize that comes
// between two pauses, or just before one, cuts the next pause once.
sig_atomic_t continues_slept = 0;
sig_atomic_t resizes_slept = 0;
volatile sig_atomic_t terminal_fd = -1;
// The terminal and standard error (when it is a terminal) opened again,
// each a file description of its own that never blocks: what a handler
// writes must not wait on a terminal whose output is stopped (Ctrl-S), nor
// must the run's own drawing keep a signal that ends it waiting.  -1 where
// the host would not open it so.
volatile sig_atomic_t terminal_nb_fd = -1;
volatile sig_atomic_t stderr_nb_fd = -1;
volatile sig_atomic_t terminal_modes_saved = 0;
// A file of the run's that an ending signal removes when it is still the
// one named: a journal with no change in it yet.
char removed_path[4096];
volatile sig_atomic_t removed_set = 0;
dev_t removed_device;
ino_t removed_inode;
struct termios saved_modes;  // the shell's
struct termios quiet_modes;  // the pass's: no echo

// Gives the shell its terminal back from a handler, as it was: its own
// colours (the prompt comes back in them) and its modes, with when saying
// how tcsetattr applies them.  Only async-signal-safe calls.
void GiveTerminalBack(int when) {
  if (!terminal_modes_saved) return;
  ssize_t ignored = ::write(
      terminal_nb_fd >= 0 ? terminal_nb_fd : terminal_fd, "\x1b[0m", 4);
  (void)ignored;
  // Keys typed ahead were for the screen, not for the shell.
  ::tcflush(terminal_fd, TCIFLUSH);
  ::tcsetattr(terminal_fd, when, &saved_modes);
}

void OnBreak(int) { break_pending = 1; }
void OnResize(int) { resizes = resizes + 1; }
void OnStop(int);
void OnContinue(int);
void OnEndingSignal(int);
void OnFatalSignal(int);

// Every signal the run handles, installed when the terminal is opened and
// given back when it is released: the break, a resize, a stop and
// continue, and every signal whose default course ends the process, so
// that none leaves the shell a terminal with echo off and the screen's
// colours set.  Those that end it without a core are OnEndingSignal's,
// those with one (a fault, an abort, a limit) OnFatalSignal's.  The
// real-time signals, which end the process too, are numbered at run time
// and handled as ending ones (HandlerOf).
struct HandledSignal {
  int sig;
  void (*handler)(int);
};
const HandledSignal kHandledSignals[] = {
    {SIGINT, OnBreak},          {SIGWINCH, OnResize},
    {SIGTSTP, OnStop},          {SIGCONT, OnContinue},
    {SIGTERM, OnEndingSignal},  {SIGHUP, OnEndingSignal},
    {SIGQUIT, OnEndingSignal},  {SIGUSR1, OnEndingSignal},
    {SIGUSR2, OnEndingSignal},  {SIGALRM, OnEndingSignal},
    {SIGVTALRM, OnEndingSignal}, {SIGPROF, OnEndingSignal},
    {SIGPIPE, OnEndingSignal},  {SIGIO, OnEndingSignal},
    {SIGPWR, OnEndingSignal},   {SIGSTKFLT, OnEndingSignal},
    {SIGSEGV, OnFatalSignal},   {SIGBUS, OnFatalSignal},
    {SIGFPE, OnFatalSignal},    {SIGILL, OnFatalSignal},
    {SIGABRT, OnFatalSignal},   {SIGXCPU, OnFatalSignal},
    {SIGXFSZ, OnFatalSignal},   {SIGSYS, OnFatalSignal},
    {SIGTRAP, OnFatalSignal},
};

// The handler the run installs for sig, or null for one it leaves alone.
void (*HandlerOf(int sig))(int) {
  for (const HandledSignal& handled : kHandledSignals) {
    if (handled.sig == sig) return handled.handler;
  }
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) return OnEndingSignal;
  return nullptr;
}

// What each handled signal had before the run installed its own, by its
// number, so that the end gives it back; and whether the run installed one.
struct sigaction previous_actions[NSIG];
bool installed[NSIG];

// The signals held off while the run draws (the stop, and those that end
// the run: not the faults, which cannot wait), and whether they are held
// now: let in once a settled frame is out and inside every pause.
sigset_t held;
volatile sig_atomic_t holding = 0;
// Those of them that end the run, and how deep the run holds them off
// around a step of its own (Platform::HoldEndingSignals), with or without
// a terminal.
sigset_t ending;
int steps_held = 0;

void MakeHeld() {
  sigemptyset(&held);
  sigemptyset(&ending);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!installed[sig]) continue;
    if (HandlerOf(sig) == OnStop || HandlerOf(sig) == OnEndingSignal) {
      sigaddset(&held, sig);
    }
    if (HandlerOf(sig) == OnEndingSignal) sigaddset(&ending, sig);
  }
}

// fd opened again as a file description of its own that never blocks, or
// -1.  The kernel names the file of every descriptor; without /proc, the
// terminal's own name.
int ReopenedNonBlocking(int fd) {
  const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  int reopened = ::open(path, flags);
  char name[256];
  if (reopened < 0 && ::ttyname_r(fd, name, sizeof name) == 0) {
    reopened = ::open(name, flags);
  }
  return reopened;
}

// Writes all of bytes to the non-blocking fd; where the terminal takes no
// more (its output stopped, or slow), waits for it with the signals that
// end the run let in, unless a step holds them.  False when the terminal
// is gone.
bool WriteLettingEndsIn(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    sigset_t during;
    ::sigprocmask(SIG_SETMASK, nullptr, &during);
    if (steps_held == 0) {
      for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&ending, sig) == 1) sigdelset(&during, sig);
      }
    }
    struct pollfd ready = {fd, POLLOUT, 0};
    if (::ppoll(&ready, 1, nullptr, &during) < 0 && errno != EINTR) {
      return false;
    }
    if ((ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  }
  return true;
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

// Ctrl-Z: the terminal goes back to the shell as it was, in its own
// colours and modes, and then the process stops as the default would have
// stopped it.  A frame is never cut in two by it (Write holds the signal
// off), so what was drawn is on the terminal.
void OnStop(int) {
  int saved_errno = errno;
  GiveTerminalBack(TCSADRAIN);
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

// The words an ending signal leaves on standard error: two buffers, the
// one the handler reads named by last_words_at, so that the handler never
// sees one half written.  Each grows, outside the handler, to hold the
// words whole: a command that names a journal deep in a state directory
// is never cut.
char* last_words[2] = {nullptr, nullptr};
size_t last_words_room[2] = {0, 0};
volatile sig_atomic_t last_words_size[2] = {0, 0};
volatile sig_atomic_t last_words_at = 0;

// SIGTERM, SIGHUP and SIGQUIT end the run where it stands; the terminal
// gets its modes back first (tcsetattr is async-signal-safe), then the
// run's last words, then the signal takes its default course so the
// parent sees how the run died.
void OnEndingSignal(int sig) {
  GiveTerminalBack(TCSANOW);
  if (removed_set) {
    struct stat st;
    if (::lstat(removed_path, &st) == 0 && st.st_dev == removed_device &&
        st.st_ino == removed_inode) {
      ::unlink(removed_path);
    }
  }
  const int at = last_words_at;
  if (last_words_size[at] > 0) {
    ssize_t ignored = ::write(stderr_nb_fd >= 0 ? stderr_nb_fd : STDERR_FILENO,
                              last_words[at],
                              static_cast<size_t>(last_words_size[at]));
    (void)ignored;
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// A fault (or an abort) kills the process, but the shell still gets its
// terminal back as it was.  Then what the signal had before takes it: it is
// put back and the signal raised again, held until this handler returns,
// so a fault ends as it would have (a core, or a sanitizer's report), and
// so does a signal sent from outside.
void OnFatalSignal(int sig) {
  GiveTerminalBack(TCSANOW);
  if (sig > 0 && sig < NSIG) ::sigaction(sig, &previous_actions[sig], nullptr);
  ::raise(sig);
}

class PosixTerminal : public Terminal {
 public:
  PosixTerminal(int fd, bool owned)
      : fd_(fd),
        owned_(owned),
        description_(DescribeTerminal(::getenv("TERM"))) {
    struct termios modes;
    if (::tcgetattr(fd_, &modes) == 0) {
      // Both sets of modes are in place before a handler may use them.
      saved_modes = modes;
      // Keys typed while the pass runs must not be echoed into the status
      // screen.  ISIG stays on, so Ctrl-C still raises the break and
      // Ctrl-Z the stop.
      quiet_modes = modes;
      quiet_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
      terminal_fd = fd_;
      terminal_nb_fd = ReopenedNonBlocking(fd_);
      terminal_modes_saved = 1;
      ::tcsetattr(fd_, TCSANOW, &quiet_modes);
    }
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
    holding = 1;
  }

  void Write(std::string_view bytes) override {
    // A terminal that is gone (hung up) is left alone; the pass goes on with
    // the grid in memory only.  A stop waits until the frame is out whole.
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &stop, &before);
    if (!gone_) {
      gone_ = terminal_nb_fd >= 0 ? !WriteLettingEndsIn(terminal_nb_fd, bytes)
                                  : WriteAll(fd_, bytes) != 0;
    }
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

  void DiscardInput() override { ::tcflush(fd_, TCIFLUSH); }

  void LetSignalsIn() override {
    // Any that came while the frame was drawn is taken here, with the
    // frame on the terminal; not inside a step the run holds them off for.
    if (steps_held > 0) return;
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
  }

  bool SignalsWaiting() override {
    sigset_t pending;
    if (::sigpending(&pending) != 0) return false;
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sigismember(&held, sig) == 1 && sigismember(&pending, sig) == 1) {
        return true;
      }
    }
    return false;
  }

  const TerminalDescription* Description() const override {
    return description_.get();
  }

  bool Resized() override {
    if (resizes == resizes_shown_) return false;
    resizes_shown_ = resizes;
    return true;
  }

  bool Continued() override {
    if (continues == continues_shown_) return false;
    continues_shown_ = continues;
    return true;
  }

  ~PosixTerminal() override {
    holding = 0;
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
    if (terminal_modes_saved) {
      // No handler may apply the modes once they are being given back.
      terminal_modes_saved = 0;
      ::tcsetattr(fd_, TCSANOW, &saved_modes);
    }
    const int nb = terminal_nb_fd;
    terminal_nb_fd = -1;
    if (nb >= 0) ::close(nb);
    terminal_fd = -1;
    if (owned_ && fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
  bool owned_;
  bool gone_ = false;
  // The counts last repainted for.
  sig_atomic_t continues_shown_ = continues;
  sig_atomic_t resizes_shown_ = resizes;
  std::unique_ptr<TerminalDescription> description_;
};

bool opened = false;
std::unique_ptr<PosixTerminal> terminal;

}  // namespace

bool LocaleTakesUtf8() {
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

Terminal* OpenTerminal() {
  if (opened) return terminal.get();
  opened = true;
  continues_slept = continues;
  resizes_slept = resizes;
  for (int sig = 1; sig < NSIG; ++sig) {
    installed[sig] = false;
    void (*handler)(int) = HandlerOf(sig);
    if (handler == nullptr) continue;
    if (::sigaction(sig, nullptr, &previous_actions[sig]) != 0) continue;
    // A signal ignored at start stays ignored: under nohup, or as a
    // background job of a script, the caller asked for exactly that.
    if (previous_actions[sig].sa_handler == SIG_IGN) continue;
    Install(sig, handler);
    installed[sig] = true;
  }
  MakeHeld();
  steps_held = 0;
  if (::isatty(STDERR_FILENO)) stderr_nb_fd = ReopenedNonBlocking(STDERR_FILENO);
  // A terminal that takes no escape sequences (an editor's shell buffer)
  // gets nothing at all: the grid lives in memory, as with no terminal.
  const char* term = ::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) {
    return nullptr;
  }
  if (::isatty(STDOUT_FILENO)) {
    terminal = std::make_unique<PosixTerminal>(STDOUT_FILENO, false);
  } else {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) terminal = std::make_unique<PosixTerminal>(fd, true);
  }
  return terminal.get();
}

void ReleaseTerminal() {
  terminal.reset();
  if (!opened) return;
  if (steps_held > 0) {
    steps_held = 0;
    ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  }
  removed_set = 0;
  const int nb = stderr_nb_fd;
  stderr_nb_fd = -1;
  if (nb >= 0) ::close(nb);
  // A later start opens the terminal and installs the handling afresh.
  opened = false;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (installed[sig]) ::sigaction(sig, &previous_actions[sig], nullptr);
    installed[sig] = false;
  }
}

namespace {

int64_t MonotonicNs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

int64_t MonotonicUs() { return MonotonicNs() / 1000; }

namespace {

struct timespec Timespec(int64_t ns) {
  return {static_cast<time_t>(ns / 1000000000),
          static_cast<long>(ns % 1000000000)};
}

}  // namespace

unsigned Sleep(unsigned ms, int64_t began_us) {
  // The kernel lets a wait end up to 50 us past its time (the thread's
  // timer slack), to wake sleepers together; a paced pass waits thousands
  // of times and each would end that much late.  It wakes a few times a
  // second, so it asks for none.
  static bool slack_taken = false;
  if (!slack_taken) {
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    slack_taken = true;
  }
  // A stop and continue, or a resize, ends the wait at once with what was
  // left, so that the screen is painted again now, not when the pause
  // ends.  The signals that say so are held off while the flags are
  // looked at and let in only inside the wait itself, so one that comes
  // just before the wait still cuts it.  A break (SIGINT), pending or
  // arriving, ends the wait at once, with nothing left: the pause that
  // asked checks the break next and ends the run there.
  sigset_t wake, outside;
  sigemptyset(&wake);
  sigaddset(&wake, SIGINT);
  sigaddset(&wake, SIGWINCH);
  sigaddset(&wake, SIGCONT);
  sigaddset(&wake, SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &wake, &outside);
  const int64_t deadline = began_us * 1000 + int64_t{ms} * 1000000;
  // What was left when the last signal came, before its handler ran (and
  // before any stop): what a cut pause still owes.  One that came before
  // the wait (a stop let in as the frame went out) owes the whole pause:
  // the time it stopped is not known, and must not be counted.
  int64_t left_at_signal = int64_t{ms} * 1000000;
  unsigned cut = 0;
  for (;;) {
    if (break_pending) break;
    if (continues != continues_slept || resizes != resizes_slept) {
      continues_slept = continues;
      resizes_slept = resizes;
      cut = static_cast<unsigned>((left_at_signal + 999999) / 1000000);
      break;
    }
    const int64_t remaining = deadline - MonotonicNs();
    if (remaining <= 0) break;
    // The kernel lets a poll-family timeout end late by 0.1 % of its length
    // (0.5 % for a niced process, at most 100 ms): 1.5 ms on a 1.5 s pause,
    // where clock_nanosleep is late by the timer slack alone.  So a long
    // wait aims early by more than that slack, and the short one after it,
    // whose slack is a few microseconds, goes to the deadline.
    const int64_t early =
        remaining > 2000000 ? std::min<int64_t>(remaining / 100, 100000000) : 0;
    const int64_t wait = remaining - early;
    struct timespec left = Timespec(wait);
    // The system call, not the C library's wrapper, which keeps its own
    // copy of the timeout: the kernel writes back what was left when a
    // signal came, before the handler ran, so the time stopped is not
    // counted.
    // The signals held off while drawing come in during the wait too.
    sigset_t during = outside;
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sigismember(&wake, sig) == 1) sigdelset(&during, sig);
      if (holding && steps_held == 0 && sigismember(&held, sig) == 1) {
        sigdelset(&during, sig);
      }
    }
    long woken = ::syscall(SYS_ppoll, nullptr, 0, &left, &during, _NSIG / 8);
    if (woken >= 0) continue;  // this wait is up; the deadline decides
    if (errno != EINTR) break;
    left_at_signal = static_cast<int64_t>(left.tv_sec) * 1000000000 +
                     left.tv_nsec + early;
  }
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
  return cut;
}

void SetLastWords(std::string_view words) {
  // The handler reads only the other buffer, and the run does not go on
  // while it runs: this one may be made anew.
  const int next = 1 - last_words_at;
  const size_t n = words.size();
  if (last_words_room[next] < n) {
    delete[] last_words[next];
    last_words[next] = new char[n];
    last_words_room[next] = n;
  }
  if (n > 0) std::memcpy(last_words[next], words.data(), n);
  last_words_size[next] = static_cast<sig_atomic_t>(n);
  last_words_at = next;
}

void HoldEndingSignals() {
  if (!opened) return;
  if (steps_held++ == 0) ::sigprocmask(SIG_BLOCK, &ending, nullptr);
}

void LetEndingSignalsBack() {
  if (!opened || steps_held == 0) return;
  // With a terminal they stay held until the settled frame is out.
  if (--steps_held == 0 && !holding) {
    ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  }
}

void SetRemovedIfEnded(const std::string& host_path,
                       const FileIdentity& identity) {
  // Held off while the name changes, so the handler never reads half of
  // one.
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  removed_set = 0;
  if (!host_path.empty() && host_path.size() < sizeof removed_path) {
    std::memcpy(removed_path, host_path.c_str(), host_path.size() + 1);
    removed_device = static_cast<dev_t>(identity.device);
    removed_inode = static_cast<ino_t>(identity.inode);
    removed_set = 1;
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool TakeBreak() {
  if (!break_pending) return false;
  break_pending = 0;
  return true;
}

}  // namespace tolvek::posix
