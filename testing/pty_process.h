// Runs a program the way a sysop does: in a pseudo-terminal of its own, as
// the session leader with the terminal as its controlling terminal, so that
// Ctrl-C typed into it raises the break and the terminal's modes can be read
// back afterwards.  Or, for a run from cron, with no terminal at all
// (RunProgram).

#ifndef TOLVEK_TESTING_PTY_PROCESS_H_
#define TOLVEK_TESTING_PTY_PROCESS_H_

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek::testing {

class PtyProcess {
 public:
  // Starts program with its args and exactly env as its environment, in
  // directory cwd, in a new terminal of columns x rows.  As a job, it runs
  // under a small shell with job control, as the foreground job: when it
  // stops (Ctrl-Z), the shell takes the terminal back, says so, and waits
  // for "fg" typed on a line of its own to continue it.
  PtyProcess(const std::string& program, const std::vector<std::string>& env,
             const std::string& cwd, int columns = 80, int rows = 25,
             const std::vector<std::string>& args = {}, bool as_job = false);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Collects output until the program has exited and said everything, or
  // timeout_ms passed; true if it exited.
  bool WaitForExit(int timeout_ms);
  // Collects output until done(output) holds or timeout_ms passed.
  bool ReadUntil(const std::function<bool(const std::string&)>& done,
                 int timeout_ms);
  // Types bytes into the terminal, as the keyboard would.
  void Type(std::string_view bytes);
  void Signal(int sig);
  // Gives the terminal a new size, as a window manager does; the
  // foreground job gets SIGWINCH.
  void Resize(int columns, int rows);

  // The exit status, or 128 + the signal that ended the program; -1 while
  // it runs.
  int status() const { return status_; }
  const std::string& output() const { return output_; }
  // The terminal's modes now (valid also after the program exited).
  struct termios Modes() const;

 private:
  void Drain(int timeout_ms);
  void DrainToEnd();
  void Reap(bool block);

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string output_;
};

// What a pass sent to its terminal before the words it ends with on
// standard error ("tolvek: the pass changed ...", "tolvek: the pass
// stopped ..."), which come below the screen as a shell's prompt would:
// the screen as the pass left it, for the tests that read it back against
// the grid.  The words themselves in *words, when asked.
std::string WithoutPassWords(const std::string& output,
                             std::string* words = nullptr);

// Runs argv[0] with its arguments, exactly env as its environment, in cwd,
// with no terminal at all: no controlling terminal, standard input from
// /dev/null, standard output collected.  status as PtyProcess::status().
struct ProgramRun {
  int status;
  std::string output;
};
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& env,
                      const std::string& cwd);

}  // namespace tolvek::testing

#endif  // TOLVEK_TESTING_PTY_PROCESS_H_
