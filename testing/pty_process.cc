#include "testing/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace tolvek::testing {

namespace {

// Pointers to the strings, null-terminated, as execve takes them; valid as
// long as the strings are.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A wait status as a shell shows it: the exit status, or 128 + the signal.
int ExitStatus(int raw) {
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

}  // namespace

namespace {

// The shell's part, in the session leader: the program is its one job, in
// a process group of its own in the terminal's foreground.  When the job
// stops, the shell takes the terminal back, writes its line as a shell
// does, reads a line (the "fg") and hands the terminal back to the job
// with SIGCONT.  It ends with the job's status.
[[noreturn]] void RunAsJob(char* const argv[], char* const envp[]) {
  ::signal(SIGTTOU, SIG_IGN);
  ::signal(SIGTTIN, SIG_IGN);
  ::signal(SIGTSTP, SIG_IGN);
  ::signal(SIGINT, SIG_IGN);
  pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(0, ::getpid());
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT}) ::signal(sig, SIG_DFL);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(0, job);
  for (;;) {
    int raw;
    if (::waitpid(job, &raw, WUNTRACED) != job) continue;
    if (!WIFSTOPPED(raw)) ::_exit(ExitStatus(raw));
    ::tcsetpgrp(0, ::getpgrp());
    static const char kStopped[] =
        "\r\n[1]+  Stopped                 tolvek\r\n$ ";
    ssize_t put = ::write(1, kStopped, sizeof kStopped - 1);
    char line[64];
    ssize_t got = ::read(0, line, sizeof line);
    (void)put;
    (void)got;
    ::tcsetpgrp(0, job);
    ::kill(-job, SIGCONT);
  }
}

}  // namespace

PtyProcess::PtyProcess(const std::string& program,
                       const std::vector<std::string>& env,
                       const std::string& cwd, int columns, int rows,
                       const std::vector<std::string>& args, bool as_job) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ::grantpt(master_);
  ::unlockpt(master_);
  // ptsname_r, not ptsname, whose one static buffer another thread's
  // process may fill meanwhile (the sweep starts several at once): this
  // program would then run on another's terminal, and its output be lost.
  char name[128] = {};
  ::ptsname_r(master_, name, sizeof name);
  const std::string slave_name = name;
  struct winsize size = {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // Close-on-exec: a process another thread starts meanwhile must not keep
  // this terminal open.
  int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ::ioctl(slave, TIOCSWINSZ, &size);
  ::close(slave);

  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings = env;
  std::vector<char*> argv = CStrings(argv_strings);
  std::vector<char*> envp = CStrings(env_strings);

  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    // Opened after setsid, the terminal becomes the controlling one.
    int terminal = ::open(slave_name.c_str(), O_RDWR);
    ::dup2(terminal, 0);
    ::dup2(terminal, 1);
    ::dup2(terminal, 2);
    if (terminal > 2) ::close(terminal);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::signal(SIGINT, SIG_DFL);
    if (as_job) RunAsJob(argv.data(), envp.data());
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

PtyProcess::~PtyProcess() {
  if (status_ < 0 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) ::close(master_);
}

void PtyProcess::Reap(bool block) {
  if (status_ >= 0) return;
  int raw;
  if (::waitpid(pid_, &raw, block ? 0 : WNOHANG) == pid_) {
    status_ = ExitStatus(raw);
  }
}

void PtyProcess::Drain(int timeout_ms) {
  if (master_ < 0) return;
  struct pollfd pfd = {master_, POLLIN, 0};
  if (::poll(&pfd, 1, timeout_ms) <= 0) return;
  char buffer[65536];
  ssize_t got = ::read(master_, buffer, sizeof buffer);
  if (got > 0) output_.append(buffer, static_cast<size_t>(got));
}

// Whatever the program wrote before it ended may still be on its way
// through the terminal: the kernel hands it to this side when it gets to
// it, which under load can take long.  The terminal says when the last
// byte is read: once no one holds its other side, a read fails with EIO.
// A process left behind that still holds it (a job-control shell's child)
// is waited for only until a second passes with nothing to read.
void PtyProcess::DrainToEnd() {
  if (master_ < 0) return;
  for (;;) {
    struct pollfd pfd = {master_, POLLIN, 0};
    int ready = ::poll(&pfd, 1, 1000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    char buffer[65536];
    ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return;
    output_.append(buffer, static_cast<size_t>(got));
  }
}

bool PtyProcess::WaitForExit(int timeout_ms) {
  auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    Reap(false);
    if (status_ >= 0) {
      DrainToEnd();
      return true;
    }
    Drain(10);
  }
  return false;
}

bool PtyProcess::ReadUntil(const std::function<bool(const std::string&)>& done,
                           int timeout_ms) {
  auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done(output_)) return true;
    Drain(10);
  }
  return done(output_);
}

void PtyProcess::Type(std::string_view bytes) {
  if (master_ >= 0) {
    ssize_t put = ::write(master_, bytes.data(), bytes.size());
    (void)put;
  }
}

void PtyProcess::Signal(int sig) { ::kill(pid_, sig); }

void PtyProcess::Resize(int columns, int rows) {
  struct winsize size;
  std::memset(&size, 0, sizeof size);
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

struct termios PtyProcess::Modes() const {
  struct termios modes;
  std::memset(&modes, 0, sizeof modes);
  if (master_ >= 0) ::tcgetattr(master_, &modes);
  return modes;
}

ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& env,
                      const std::string& cwd) {
  std::vector<std::string> argv_strings = argv, env_strings = env;
  std::vector<char*> argp = CStrings(argv_strings);
  std::vector<char*> envp = CStrings(env_strings);
  // Close-on-exec, so that only the program's standard output holds the
  // pipe: a daemon it starts (a tmux server) keeps nothing of it open.
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {-1, ""};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(null, 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ProgramRun run{-1, ""};
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(out[0], buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    run.output.append(buffer, static_cast<size_t>(got));
  }
  ::close(out[0]);
  int raw;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  run.status = ExitStatus(raw);
  return run;
}

std::string WithoutPassWords(const std::string& output, std::string* words) {
  size_t at = std::string::npos;
  for (const char* start : {"tolvek: the pass changed ", "tolvek: the pass stopped "}) {
    const size_t found = output.rfind(start);
    if (found != std::string::npos && (at == std::string::npos || found > at)) {
      at = found;
    }
  }
  if (at == std::string::npos) {
    if (words) words->clear();
    return output;
  }
  if (words) *words = output.substr(at);
  return output.substr(0, at);
}

}  // namespace tolvek::testing
