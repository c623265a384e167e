// Every file operation of a real run failed, one at a time and from each on:
// strace first lists every system call of a clean run that touches CONFIG.RA
// or USERS.BBS, then each of them is failed in a run of its own (only that
// call, and that call with every later call of the same system call, as
// strace's when=N+ counts them).  Each run must end as the
// program's rules say for that operation (a "Cannot find" screen, the end
// of the pass, or the fatal report with the operation's own location),
// leave the user base holding exactly the write-backs made before the
// failure, leave CONFIG.RA as it was, and give the terminal its modes back.
// The undo of a journaled pass is swept the same way: each of its calls
// failed must leave the base with exactly the changes put back before it,
// and a second undo must then finish the job.  A call the sweep cannot
// place fails it, so a new file operation cannot slip past.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/board.h"
#include "testing/fake_platform.h"
#include "testing/pty_process.h"
#include "testing/reference_rule.h"
#include "testing/temp_directory.h"
#include "testing/vt_screen.h"

namespace tolvek {
namespace {

const char* const kStrace = "/usr/bin/strace";

// Record 0 changes both numbers, record 1 none, record 2 its data number:
// every kind of operation comes more than once.
const std::vector<board::User> kUsers = {
    {"Both", "5551234567", "5551234", 10},
    {"None", "555-123-4567", "555-1234", 20},
    {"Data", "555-123-4567", "5559876", 30}};

// What one of the board's system calls is to the program.
enum class Call {
  kResolve,     // the name looked up as spelt: a failure is harmless
  kConfigOpen,  // open of CONFIG.RA, or its write-bit check
  kConfigRead,
  kConfigClose,
  kUsersOpen,  // open of USERS.BBS, or its write-bit check
  kBaseLock,   // the lock that keeps a second tolvek off the base
  kRecordRead,  // a failed read ends the pass, by design
  kCountSize,   // the base's size, for the share done
  kWriteBackReread,  // the record read again just before its write-back
  kBaseIdentity,     // then, and again just before the write, the base's
                     // path looked up and its size: still this file, and
                     // still reaching the record?
  kIdentityResolve,  // the name looked up as spelt then: harmless alone
  kWriteBackWrite,
  kWriteBackSync,
  kUsersClose,
  kJournalCreate,  // with --journal: the journal made new
  kJournalLock,    // its lock, taken by the pass and by the undo
  kJournalDirectoryOpen,  // its directory opened, to be synced
  kJournalDirectorySync,
  kJournalDirectoryClose,  // nothing is pending on a directory: harmless
  kJournalWrite,
  kJournalSync,
  kJournalEnd,  // the line that says the pass went to its end, and its sync
  kJournalClose,
  kJournalOpen,       // with --undo: the journal opened, or its type checked
  kJournalRead,       // its size, then read whole before the board is touched
  kJournalReadClose,  // nothing is pending on a file read: harmless
  kPlanRead,          // with --plan: opened, sized and read, before all else
  kPlanClose,         // nothing is pending on a file read: harmless
  kPlanLook,  // then CONFIG.RA and USERS.BBS read only, to check it: harmless
  kUnknown,
};

struct TracedCall {
  std::string name;  // the system call
  // 'c' CONFIG.RA, 'u' USERS.BBS, 'j' the journal, 'd' its directory, 'p'
  // the plan
  char file;
  std::string line;  // as strace logged it
  int ordinal = 0;   // its number among the calls of its name
  Call call = Call::kUnknown;
};

// The location pair each checked operation must report.
const std::map<Call, std::string> kLocations = {
    {Call::kConfigRead, "0001:0112"},      {Call::kConfigClose, "0001:0139"},
    {Call::kCountSize, "0000:00E7"},       {Call::kWriteBackReread, "0000:0088"},
    {Call::kWriteBackWrite, "0000:00B4"},  {Call::kJournalWrite, "0004:0021"},
    {Call::kJournalSync, "0004:0034"},     {Call::kJournalClose, "0004:0047"},
    {Call::kWriteBackSync, "0000:00C1"},   {Call::kUsersClose, "0000:02C9"},
    {Call::kBaseIdentity, "0000:0076"},    {Call::kJournalLock, "0004:0012"},
    {Call::kJournalDirectoryOpen, "0004:005A"},
    {Call::kJournalDirectorySync, "0004:005A"},
};

struct Board {
  Board() {
    board::WriteBoard(dir.path(), kUsers, 3, false);
    // The journal in a directory of its own, so that its directory's sync
    // is traced apart from every lookup in the board's.
    ::mkdir((dir / "j").c_str(), 0700);
    // A plan of exactly the rule's changes, for a planned pass.
    board::WriteFileBytes(dir / "PLAN.CSV",
                          "record,name,kind,before,after,verdict\n"
                          "0,Both,voice,5551234567,555-123-4567,reformatted\n"
                          "0,Both,data,5551234,555-1234,reformatted\n"
                          "2,Data,data,5559876,555-9876,reformatted\n");
    config = board::ReadFileBytes(dir / "CONFIG.RA");
    users = board::ReadFileBytes(dir / "USERS.BBS");
  }
  std::vector<std::string> Environment() const {
    // The leak checker of a sanitizer build cannot run under strace.
    return {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8",
            "RA=" + dir.path(), "ASAN_OPTIONS=detect_leaks=0"};
  }
  // tolvek's arguments for a pass.
  std::vector<std::string> Pass(bool pauses, bool journal,
                                bool plan = false) const {
    std::vector<std::string> args;
    if (!pauses) args.push_back("--no-pause");
    if (journal) args.push_back("--journal=" + Journal());
    if (plan) args.push_back("--plan=" + dir / "PLAN.CSV");
    return args;
  }
  std::vector<std::string> Undo() const { return {"--undo=" + Journal()}; }
  std::string Journal() const { return dir / "j/JOURNAL.TXT"; }
  // strace with extra, running tolvek with its arguments.
  std::vector<std::string> Strace(
      const std::vector<std::string>& extra,
      const std::vector<std::string>& tolvek) const {
    std::vector<std::string> args = {"-qq", "-y",
                                     "-P",  dir / "CONFIG.RA",
                                     "-P",  dir / "USERS.BBS",
                                     "-P",  Journal(),
                                     "-P",  dir / "PLAN.CSV",
                                     "-P",  dir / "j"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(TOLVEK_BINARY);
    args.insert(args.end(), tolvek.begin(), tolvek.end());
    return args;
  }
  // Runs tolvek itself, untraced, in a terminal; its status.
  int Run(const std::vector<std::string>& tolvek) const {
    testing::PtyProcess process(TOLVEK_BINARY, Environment(), dir.path(), 80,
                                25, tolvek);
    if (!process.WaitForExit(60000)) return -1;
    return process.status();
  }
  testing::TempDirectory dir;
  std::string config, users;
};

// Places each call of a clean run by its name, its arguments and the calls
// around it on the same file.
void Classify(std::vector<TracedCall>& calls) {
  std::map<std::string, int> seen;
  bool journal_created = false;  // else the undo reads it
  bool ended = false;  // the journal's end line is written
  bool read_any = false;  // a record of the base was read
  bool looking = false;  // the plan read, the base looked at for it
  for (size_t i = 0; i < calls.size(); ++i) {
    TracedCall& c = calls[i];
    c.ordinal = ++seen[c.name];
    // The next call on the same file, and whether it looks the base's
    // path up: what a record read again before its write-back is followed
    // by.
    auto next = [&]() -> const TracedCall* {
      for (size_t j = i + 1; j < calls.size(); ++j) {
        if (calls[j].file == c.file) return &calls[j];
      }
      return nullptr;
    };
    auto looks_up_path = [](const TracedCall* t) {
      return t != nullptr &&
             (t->name == "statx" ||
              (t->name == "newfstatat" &&
               t->line.find("AT_EMPTY_PATH") == std::string::npos));
    };
    const bool by_name =
        c.line.find("AT_SYMLINK_NOFOLLOW") != std::string::npos;

    if (c.file == 'p') {
      c.call = c.name == "close" ? Call::kPlanClose : Call::kPlanRead;
      looking = c.name == "close";
    } else if (looking) {
      c.call = Call::kPlanLook;
      looking = !(c.file == 'u' && c.name == "close");
    } else if (c.file == 'u' && c.name == "fcntl") {
      c.call = Call::kBaseLock;
    } else if (c.file == 'd') {
      if (c.name == "openat") c.call = Call::kJournalDirectoryOpen;
      if (c.name == "fsync") c.call = Call::kJournalDirectorySync;
      if (c.name == "close") c.call = Call::kJournalDirectoryClose;
    } else if (c.file == 'j' && c.name == "flock") {
      c.call = Call::kJournalLock;
    } else if (c.file == 'j' && c.name == "openat" &&
        c.line.find("O_CREAT") != std::string::npos) {
      journal_created = true;
      c.call = Call::kJournalCreate;
    } else if (c.file == 'j' && journal_created) {
      // The new file's identity is learnt as part of its creation.
      if (c.name == "newfstatat") c.call = Call::kJournalCreate;
      if (c.name == "write") {
        ended = c.line.find(", \"end ") != std::string::npos;
        c.call = ended ? Call::kJournalEnd : Call::kJournalWrite;
      }
      if (c.name == "fdatasync") {
        c.call = ended ? Call::kJournalEnd : Call::kJournalSync;
      }
      if (c.name == "close") c.call = Call::kJournalClose;
    } else if (c.file == 'j') {
      if (c.name == "openat" || c.name == "newfstatat") {
        c.call = Call::kJournalOpen;
      }
      if (c.name == "read" || c.name == "lseek") c.call = Call::kJournalRead;
      if (c.name == "close") c.call = Call::kJournalReadClose;
    } else if (c.file == 'u' && c.name == "lseek" &&
               c.line.find("SEEK_END") != std::string::npos) {
      c.call = Call::kCountSize;
    } else if ((c.name == "newfstatat" || c.name == "statx") && read_any) {
      c.call = by_name ? Call::kIdentityResolve : Call::kBaseIdentity;
    } else if (c.name == "newfstatat" && by_name) {
      c.call = Call::kResolve;
    } else if (c.name == "openat" || c.name == "newfstatat") {
      c.call = c.file == 'u' ? Call::kUsersOpen : Call::kConfigOpen;
    } else if (c.file == 'c') {
      if (c.name == "read") c.call = Call::kConfigRead;
      if (c.name == "close") c.call = Call::kConfigClose;
    } else if (c.name == "pread64") {
      // Every read of the base is at an offset, and no seek is made to
      // one: such a seek, or a read or a write at the position, is a call
      // the sweep cannot place.
      c.call = looks_up_path(next()) ? Call::kWriteBackReread
                                     : Call::kRecordRead;
      read_any = true;
    } else if (c.name == "pwrite64") {
      c.call = Call::kWriteBackWrite;
    } else if (c.name == "fdatasync") {
      c.call = Call::kWriteBackSync;
    } else if (c.name == "close") {
      c.call = Call::kUsersClose;
    }
  }
}

// The calls of a clean traced run of tolvek with its arguments, on board.
std::vector<TracedCall> Traced(const Board& board,
                               const std::vector<std::string>& tolvek) {
  std::string log = board.dir / "trace.log";
  testing::PtyProcess process(kStrace, board.Environment(), board.dir.path(),
                              80, 25, board.Strace({"-o", log}, tolvek));
  EXPECT_TRUE(process.WaitForExit(60000));
  EXPECT_EQ(process.status(), 0) << process.output();
  std::vector<TracedCall> calls;
  std::istringstream lines(board::ReadFileBytes(log));
  for (std::string line; std::getline(lines, line);) {
    TracedCall c;
    c.name = line.substr(0, line.find('('));
    c.file = line.find("USERS.BBS") != std::string::npos     ? 'u'
             : line.find("JOURNAL.TXT") != std::string::npos ? 'j'
             : line.find("PLAN.CSV") != std::string::npos    ? 'p'
             : line.find(board.dir / "j") != std::string::npos ? 'd'
                                                             : 'c';
    c.line = line;
    calls.push_back(c);
  }
  Classify(calls);
  return calls;
}

std::vector<TracedCall> CleanRun(bool pauses, bool journal = false,
                                 bool plan = false) {
  Board board;
  return Traced(board, board.Pass(pauses, journal, plan));
}

// How a run must end.
struct Expected {
  int status = 0;
  std::string location;          // of the report; empty for none
  const char* screen = nullptr;  // the first row's start, when it matters
  int writes = 0;                // write-backs in the file afterwards
};

constexpr char kConfigScreen[] = "■ Cannot find Environmental Variable";
constexpr char kUsersScreen[] = "■ Cannot find USERS.BBS in ";

// The outcome of failing call n alone, or with every later call of its
// name (onward).
Expected Expect(const std::vector<TracedCall>& calls, size_t n, bool onward,
                bool plan = false) {
  Expected e;
  for (size_t i = 0; i < n; ++i) {
    e.writes += calls[i].call == Call::kWriteBackWrite;
  }
  int all_writes = e.writes;
  for (size_t i = n; i < calls.size(); ++i) {
    all_writes += calls[i].call == Call::kWriteBackWrite;
  }
  switch (calls[n].call) {
    case Call::kResolve:
      // The name is then found by reading its directory and opened as
      // before.  From it on, the next call of the same name, the open's
      // write-bit check, fails too: that file counts as not found.
      // (For USERS.BBS, the screen's second lookup then checks CONFIG.RA's
      // write bit in turn and fails: its own screen replaces that one.)
      if (onward) {
        e.status = 1;
        e.screen = kConfigScreen;
        return e;
      }
      e.writes = all_writes;
      return e;
    case Call::kIdentityResolve:
      // Found by reading the directory, alone; from it on, the identity
      // check's own look at the path fails and stops the run.
      if (onward) {
        e.status = 162;
        e.location = kLocations.at(Call::kBaseIdentity);
        return e;
      }
      e.writes = all_writes;
      return e;
    case Call::kConfigOpen:
      // A board not found is a failure.
      e.status = 1;
      e.screen = kConfigScreen;
      return e;
    case Call::kUsersOpen:
      // The screen's second lookup opens CONFIG.RA again, with a call of
      // the same name: failed too from here on, its own screen replaces
      // this one.
      e.status = 1;
      e.screen = onward ? kConfigScreen : kUsersScreen;
      return e;
    case Call::kRecordRead:
      // The end of the pass, by design, with status 0: the reads after it
      // never come.  With a plan, a row whose record the pass did not reach
      // is a failure: status 3.
      if (plan && all_writes > e.writes) e.status = 3;
      return e;
    case Call::kJournalCreate:
    case Call::kBaseLock:
      // The run does not start: one line, status 1, nothing drawn.
      e.status = 1;
      return e;
    case Call::kPlanRead:
      // A plan that cannot be read touches nothing: one line, status 2.
      e.status = 2;
      return e;
    case Call::kPlanLook: {
      // The plan is then checked by its own text alone, and the pass goes
      // on as ever; from it on, the pass's own first call of that name
      // fails as it would from there.
      if (!onward) {
        e.writes = all_writes;
        return e;
      }
      for (size_t m = n + 1; m < calls.size(); ++m) {
        if (calls[m].name == calls[n].name &&
            calls[m].call != Call::kPlanLook) {
          return Expect(calls, m, true, plan);
        }
      }
      e.writes = all_writes;
      return e;
    }
    case Call::kPlanClose:
      // Harmless alone; from it on, CONFIG.RA's close fails next.
      if (onward) {
        e.status = 162;
        e.location = kLocations.at(Call::kConfigClose);
        return e;
      }
      e.writes = all_writes;
      return e;
    case Call::kJournalEnd:
      // Every change is made by then: the pass ends as ever, and a later
      // pass takes it for one that stopped, changing no number.
      e.writes = all_writes;
      return e;
    case Call::kJournalDirectoryClose:
      // Harmless alone; from it on, the user base's close fails next.
      e.writes = all_writes;
      if (onward) {
        e.status = 162;
        e.location = kLocations.at(Call::kUsersClose);
      }
      return e;
    case Call::kUnknown:
      ADD_FAILURE() << "a call the sweep cannot place: " << calls[n].line;
      return e;
    default:
      e.status = 162;  // EIO, a general failure
      e.location = kLocations.at(calls[n].call);
      return e;
  }
}

// The user base with its first `writes` write-backs made: record 0's voice,
// then its data, then record 2's data.
std::string AfterWrites(const std::string& before, int writes) {
  const size_t slots[] = {403, 387, 2 * 1016 + 387};
  std::string after = before;
  for (int i = 0; i < writes; ++i) {
    auto rule = testing::ReferenceDashRule(
        reinterpret_cast<const uint8_t*>(after.data() + slots[i]));
    after.replace(slots[i], 16, reinterpret_cast<const char*>(rule.data()), 16);
  }
  return after;
}

struct RunResult {
  std::string what;
  std::vector<std::string> failures;
};

// A traced run of tolvek with its arguments on board, with call n failed
// with EIO, alone or onward; nullptr when it did not end.
std::unique_ptr<testing::PtyProcess> RunFailing(
    const Board& board, const std::vector<std::string>& tolvek,
    const TracedCall& c, bool onward) {
  std::string inject = "inject=" + c.name +
                       ":error=EIO:when=" + std::to_string(c.ordinal) +
                       (onward ? "+" : "");
  auto process = std::make_unique<testing::PtyProcess>(
      kStrace, board.Environment(), board.dir.path(), 80, 25,
      board.Strace({"-o", "/dev/null", "-e", "trace=all", "-e", inject},
                   tolvek));
  if (!process->WaitForExit(60000)) return nullptr;
  return process;
}

// The status, and the fatal report at location or none when it is empty.
void CheckEnd(const testing::PtyProcess& process, int status,
              const std::string& location,
              const std::function<void(const std::string&)>& fail) {
  if (process.status() != status) {
    fail("status " + std::to_string(process.status()) + ", not " +
         std::to_string(status));
  }
  std::smatch report;
  static const std::regex kReport(
      "Runtime error ([0-9]{3}) at ([0-9A-F]{4}:[0-9A-F]{4})\\.");
  // The words as meant, their lines joined again where they were fitted
  // to 80 columns.
  const std::string output = testing::Unwrapped(process.output());
  bool reported = std::regex_search(output, report, kReport);
  if (location.empty() && reported) fail("reported " + report.str());
  if (!location.empty() && (!reported || report[2] != location)) {
    fail("report " + (reported ? report.str() : "missing") + ", not at " +
         location);
  }
  // Every report is followed by the same in words: what was being done,
  // to which file, and what the system said.
  static const std::regex kWords(
      "Runtime error [0-9]{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\r\n"
      "tolvek: [a-z][^\r\n]*(CONFIG\\.RA|USERS\\.BBS|JOURNAL\\.TXT)[^\r\n]*: "
      "[A-Z][^\r\n]*\r\n");
  if (reported && !std::regex_search(output, kWords)) {
    fail("no line in words after the report: " +
         output.substr(output.find("Runtime error")));
  }
}

RunResult FailCall(const std::vector<TracedCall>& calls, size_t n, bool onward,
                   bool journal = false, bool plan = false) {
  const TracedCall& c = calls[n];
  RunResult result;
  result.what = "call " + std::to_string(n + 1) + (onward ? " on: " : ": ") +
                c.line.substr(0, 90);
  auto fail = [&result](const std::string& why) {
    result.failures.push_back(why);
  };
  Board board;
  std::unique_ptr<testing::PtyProcess> run =
      RunFailing(board, board.Pass(false, journal, plan), c, onward);
  if (run == nullptr) {
    fail("did not end");
    return result;
  }
  const testing::PtyProcess& process = *run;
  const Expected e = Expect(calls, n, onward, plan);
  CheckEnd(process, e.status, e.location, fail);
  if (e.screen != nullptr) {
    testing::VtScreen screen(80, 25);
    screen.Feed(testing::Unwrapped(process.output()));
    if (screen.RowText(1).rfind(e.screen, 0) != 0) {
      fail("screen shows \"" + screen.RowText(1) + "\"");
    }
  }
  if (board::ReadFileBytes(board.dir / "USERS.BBS") !=
      AfterWrites(board.users, e.writes)) {
    fail("USERS.BBS does not hold exactly " + std::to_string(e.writes) +
         " write-backs");
  }
  if (board::ReadFileBytes(board.dir / "CONFIG.RA") != board.config) {
    fail("CONFIG.RA changed");
  }
  if (journal) {
    // Write-ahead: every write-back the base holds has its line, whole.
    std::string lines = board::ReadFileBytes(board.Journal());
    int changes = std::max<int>(
        0, static_cast<int>(std::count(lines.begin(), lines.end(), '\n')) - 1);
    if (changes < e.writes) {
      fail("the journal names " + std::to_string(changes) + " changes of " +
           std::to_string(e.writes) + " written");
    }
  }
  struct termios modes = process.Modes();
  if ((modes.c_lflag & ECHO) == 0 || (modes.c_lflag & ICANON) == 0) {
    fail("terminal modes not given back");
  }
  return result;
}

// Every call, alone (run 2n) and onward (run 2n + 1), a few at a time, and
// the count of the runs made, each of which names the call it failed.
void FailEveryCall(
    const std::vector<TracedCall>& calls, const char* what,
    const std::function<RunResult(size_t n, bool onward)>& fail_call) {
  std::vector<RunResult> results(2 * calls.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t run; (run = next++) < results.size();) {
      results[run] = fail_call(run / 2, run % 2 == 1);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0;
       t < std::max(2u, std::thread::hardware_concurrency() / 2); ++t) {
    threads.emplace_back(worker);
  }
  for (std::thread& t : threads) t.join();
  size_t made = 0;
  for (const RunResult& r : results) {
    for (const std::string& why : r.failures)
      ADD_FAILURE() << r.what << ": " << why;
    made += !r.what.empty();
  }
  std::printf(
      "sweep: %zu file operations of %s, each failed alone and onward: %zu "
      "runs\n",
      calls.size(), what, made);
  EXPECT_EQ(made, 2 * calls.size());
}

void FailEveryCall(const std::vector<TracedCall>& calls, bool journal,
                   bool plan = false) {
  FailEveryCall(calls,
                plan      ? "a planned run"
                : journal ? "a run with a journal"
                          : "a run",
                [&](size_t n, bool onward) {
                  return FailCall(calls, n, onward, journal, plan);
                });
}

// ---------------------------------------------------------------------------
// The undo of a journaled pass.

// A board on which a pass with a journal has been made.
struct UndoBoard : Board {
  UndoBoard() {
    pass_status = Run(Pass(false, true));
    changed = board::ReadFileBytes(dir / "USERS.BBS");
  }
  int pass_status;
  std::string changed;
};

// The journal's changes in the order the undo puts them back, newest
// first: record 2's data, then record 0's data, then its voice.
constexpr size_t kUndoSlots[] = {2 * 1016 + 387, 387, 403};

// The base with the changes in put_back given back.
std::string AfterPutBacks(const UndoBoard& board,
                          const std::vector<bool>& put_back) {
  std::string after = board.changed;
  for (size_t i = 0; i < put_back.size(); ++i) {
    if (put_back[i])
      after.replace(kUndoSlots[i], 16, board.users, kUndoSlots[i], 16);
  }
  return after;
}

struct UndoExpected {
  int status = 0;
  std::string location;           // of the report; empty for none
  const char* refused = nullptr;  // the file its one line names, if any
  std::vector<bool> put_back;     // each change, in the undo's order
};

// The outcome of failing call n of a clean undo alone, or onward.  A
// refusal (a journal or board file that cannot be used) puts nothing back;
// a fatal stop keeps the changes put back before it; a record that cannot
// be read is left, and the rest go back.
UndoExpected ExpectUndo(const std::vector<TracedCall>& calls, size_t n,
                        bool onward) {
  UndoExpected e;
  // Each change is read, then written back: by its record read and its
  // write-back write, the calls of each change.
  std::vector<size_t> reads, writes;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].call == Call::kRecordRead) reads.push_back(i);
    if (calls[i].call == Call::kWriteBackWrite) writes.push_back(i);
  }
  EXPECT_EQ(reads.size(), std::size(kUndoSlots));
  EXPECT_EQ(writes.size(), std::size(kUndoSlots));
  for (size_t i = 0; i < writes.size(); ++i) {
    e.put_back.push_back(writes[i] < n);
  }
  auto refused = [&](const char* file) {
    e.status = 1;
    e.refused = file;
    std::fill(e.put_back.begin(), e.put_back.end(), false);
    return e;
  };
  const char* const file = calls[n].file == 'c' ? "CONFIG.RA" : "USERS.BBS";
  switch (calls[n].call) {
    case Call::kResolve:
      // Found by reading the directory, alone; from it on, the open's
      // type check fails too and the file cannot be used.
      if (onward) return refused(file);
      std::fill(e.put_back.begin(), e.put_back.end(), true);
      return e;
    case Call::kIdentityResolve:
      // Found by reading the directory, alone; from it on, the identity
      // check's own look at the path fails and stops the undo.
      if (onward) {
        e.status = 162;
        e.location = kLocations.at(Call::kBaseIdentity);
        return e;
      }
      std::fill(e.put_back.begin(), e.put_back.end(), true);
      return e;
    case Call::kJournalOpen:
    case Call::kJournalLock:
    case Call::kJournalRead:
      return refused("journal");
    case Call::kJournalReadClose:
      // The journal, held under its lock to the end, is closed last:
      // nothing is pending on a file only read.
      std::fill(e.put_back.begin(), e.put_back.end(), true);
      return e;
    case Call::kConfigOpen:
    case Call::kConfigRead:
    case Call::kConfigClose:
    case Call::kUsersOpen:
    case Call::kBaseLock:
      return refused(file);
    case Call::kRecordRead:
      // Alone, that change alone is left; from it on, every later one.
      e.status = 3;
      for (size_t i = 0; i < reads.size(); ++i) {
        e.put_back[i] = onward ? writes[i] < n : reads[i] != n;
      }
      return e;
    case Call::kWriteBackReread:
    case Call::kBaseIdentity:
    case Call::kWriteBackWrite:
    case Call::kWriteBackSync:
    case Call::kUsersClose:
      e.status = 162;
      e.location = kLocations.at(calls[n].call);
      return e;
    default:
      ADD_FAILURE() << "a call the undo sweep cannot place: " << calls[n].line;
      return e;
  }
}

RunResult FailUndoCall(const std::vector<TracedCall>& calls, size_t n,
                       bool onward) {
  const TracedCall& c = calls[n];
  RunResult result;
  result.what = "undo call " + std::to_string(n + 1) +
                (onward ? " on: " : ": ") + c.line.substr(0, 90);
  auto fail = [&result](const std::string& why) {
    result.failures.push_back(why);
  };
  UndoBoard board;
  if (board.pass_status != 0) {
    fail("the journaled pass ended with " + std::to_string(board.pass_status));
    return result;
  }
  std::unique_ptr<testing::PtyProcess> run =
      RunFailing(board, board.Undo(), c, onward);
  if (run == nullptr) {
    fail("did not end");
    return result;
  }
  const UndoExpected e = ExpectUndo(calls, n, onward);
  CheckEnd(*run, e.status, e.location, fail);
  if (e.refused != nullptr) {
    // One line that names the file that could not be used.
    const std::string& out = run->output();
    size_t line = out.find("tolvek: ");
    if (line == std::string::npos ||
        out.substr(line, out.find('\n', line) - line).find(e.refused) ==
            std::string::npos) {
      fail("no line naming " + std::string(e.refused) + " in \"" + out + "\"");
    }
  }
  if (board::ReadFileBytes(board.dir / "USERS.BBS") !=
      AfterPutBacks(board, e.put_back)) {
    fail("USERS.BBS does not hold exactly the changes put back");
  }
  if (board::ReadFileBytes(board.dir / "CONFIG.RA") != board.config) {
    fail("CONFIG.RA changed");
  }
  // Whatever stopped it, the undo made again finishes the job.
  const int again = board.Run(board.Undo());
  if (again != 0)
    fail("the undo made again ended with " + std::to_string(again));
  if (board::ReadFileBytes(board.dir / "USERS.BBS") != board.users) {
    fail("the undo made again did not give back the base");
  }
  return result;
}

// ---------------------------------------------------------------------------
// The state directory of a pass that keeps its journal there by default.

// A board whose runs keep their state in dir/st/tolvek: strace traces the
// state directory, the directory above it and the words of the base's
// lock, and nothing of the board's own files, which the sweeps above fail.
struct StateBoard : Board {
  StateBoard() { ::mkdir(State().c_str(), 0700); }
  std::string State() const { return dir / "st"; }
  std::vector<std::string> Env() const {
    std::vector<std::string> env = Environment();
    env.push_back("XDG_STATE_HOME=" + State());
    return env;
  }
  std::string Words() const {
    struct stat st;
    ::stat((dir / "USERS.BBS").c_str(), &st);
    return State() + "/tolvek/" + std::to_string(st.st_dev) + "-" +
           std::to_string(st.st_ino) + ".lock";
  }
  std::vector<std::string> Strace(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {"-qq", "-y", "-P", State(),
                                     "-P", State() + "/tolvek", "-P", Words()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(TOLVEK_BINARY);
    args.push_back("--no-pause");
    return args;
  }
};

std::vector<TracedCall> StateCalls() {
  StateBoard board;
  const std::string log = board.dir / "trace.log";
  testing::PtyProcess process(kStrace, board.Env(), board.dir.path(), 80, 25,
                              board.Strace({"-o", log}));
  EXPECT_TRUE(process.WaitForExit(60000));
  EXPECT_EQ(process.status(), 0) << process.output();
  std::vector<TracedCall> calls;
  std::map<std::string, int> seen;
  std::istringstream lines(board::ReadFileBytes(log));
  for (std::string line; std::getline(lines, line);) {
    TracedCall c;
    c.name = line.substr(0, line.find('('));
    c.file = 's';
    c.line = line;
    c.ordinal = ++seen[c.name];
    calls.push_back(c);
  }
  return calls;
}

// Whatever of the state directory fails, the pass is the pass: every
// change made, nothing torn, and where it has no journal for it, it says
// so at its start and at its end; where it has one, the journal names
// every change.
RunResult FailStateCall(const std::vector<TracedCall>& calls, size_t n,
                        bool onward) {
  const TracedCall& c = calls[n];
  RunResult result;
  result.what = "state call " + std::to_string(n + 1) +
                (onward ? " on: " : ": ") + c.line.substr(0, 90);
  auto fail = [&result](const std::string& why) {
    result.failures.push_back(why);
  };
  StateBoard board;
  const std::string inject = "inject=" + c.name + ":error=EIO:when=" +
                             std::to_string(c.ordinal) + (onward ? "+" : "");
  testing::PtyProcess process(
      kStrace, board.Env(), board.dir.path(), 80, 25,
      board.Strace({"-o", "/dev/null", "-e", "trace=all", "-e", inject}));
  if (!process.WaitForExit(60000)) {
    fail("did not end");
    return result;
  }
  CheckEnd(process, 0, "", fail);
  if (board::ReadFileBytes(board.dir / "USERS.BBS") !=
      AfterWrites(board.users, 3)) {
    fail("USERS.BBS does not hold exactly the pass's 3 write-backs");
  }
  const std::string said = testing::Unwrapped(process.output());
  std::string journal;
  std::error_code missing;  // a state directory not made holds nothing
  for (const auto& entry :
       std::filesystem::directory_iterator(board.State() + "/tolvek", missing)) {
    if (entry.path().extension() == ".journal") journal = entry.path();
  }
  if (said.find("--undo=") == std::string::npos) {
    if (said.find("tolvek: this pass keeps no journal: ") == std::string::npos ||
        said.find("no journal was kept (") == std::string::npos) {
      fail("no journal, and no word of why: " + said);
    }
    if (!journal.empty()) fail("a journal left behind: " + journal);
  } else {
    // Its first line, the 3 changes, and its end where that could be
    // written.
    const std::string lines = board::ReadFileBytes(journal);
    const bool ended = lines.ends_with(" # the pass went to its end\n");
    if (std::count(lines.begin(), lines.end(), '\n') != (ended ? 5 : 4)) {
      fail("the journal does not name the 3 changes");
    }
  }
  struct termios modes = process.Modes();
  if ((modes.c_lflag & ECHO) == 0) fail("terminal modes not given back");
  return result;
}

// Every operation on the state directory and in it, failed alone and
// onward: the directory's open and make, the journal's and the words'
// creation, the directory's sync, the words' write and their removal.
TEST(SweepTest, EveryOperationOfTheStateDirectoryFailedOneByOne) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed for this test";
  const std::vector<TracedCall> calls = StateCalls();
  std::map<std::string, int> names;
  for (const TracedCall& c : calls) ++names[c.name];
  EXPECT_GE(names["openat"], 3);  // the directory, the journal, the words
  EXPECT_EQ(names["mkdirat"], 1);
  EXPECT_EQ(names["fsync"], 1);
  EXPECT_EQ(names["unlinkat"], 1);  // the words, at the end
  FailEveryCall(calls, "the state directory", [&](size_t n, bool onward) {
    return FailStateCall(calls, n, onward);
  });
}

TEST(SweepTest, EveryFileOperationFailedOneByOne) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed for this test";
  const std::vector<TracedCall> calls = CleanRun(false);
  ASSERT_GT(calls.size(), 20u);

  // The pauses change no file operation: the paced run makes the same calls.
  std::vector<TracedCall> paced = CleanRun(true);
  ASSERT_EQ(paced.size(), calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(paced[i].call, calls[i].call) << paced[i].line;
  }

  // Each write-back is synced before anything else happens to the file.
  std::map<Call, int> kinds;
  for (size_t i = 0; i < calls.size(); ++i) {
    ++kinds[calls[i].call];
    if (calls[i].call == Call::kWriteBackWrite) {
      EXPECT_TRUE(i + 1 < calls.size() &&
                  calls[i + 1].call == Call::kWriteBackSync)
          << "write-back not synced: " << calls[i].line;
    }
  }
  for (const auto& [call, location] : kLocations) {
    if (call >= Call::kJournalCreate) continue;  // only with --journal
    EXPECT_GE(kinds[call], 1) << "no call for " << location;
  }
  EXPECT_EQ(kinds[Call::kWriteBackWrite], 3);

  FailEveryCall(calls, false);
}

// The same with a journal: its create, every line's write and sync, and
// its close failed too, and the base never holds a change that the journal
// does not name.
TEST(SweepTest, EveryFileOperationOfAPassWithAJournalFailedOneByOne) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed for this test";
  const std::vector<TracedCall> calls = CleanRun(false, true);
  std::map<Call, int> kinds;
  for (size_t i = 0; i < calls.size(); ++i) {
    ++kinds[calls[i].call];
    // Each write-back's line is written and synced just before it, once
    // the record is found as seen; then the base's path is looked at, once,
    // with nothing between the answer and the write.
    if (calls[i].call == Call::kWriteBackReread) {
      size_t at = i + 1;
      auto identity = [&] {
        int looks = 0;
        for (; at < calls.size() && (calls[at].call == Call::kBaseIdentity ||
                                     calls[at].call == Call::kIdentityResolve);
             ++at) {
          looks += calls[at].call == Call::kBaseIdentity;
        }
        return looks == 1;
      };
      auto next = [&](Call call) {
        return at < calls.size() && calls[at++].call == call;
      };
      EXPECT_TRUE(next(Call::kJournalWrite) && next(Call::kJournalSync) &&
                  identity() && next(Call::kWriteBackWrite))
          << "no line, or no look at the base, ahead of " << calls[i].line;
    }
  }
  // Locked, then the first line, then the directory synced.
  EXPECT_EQ(kinds[Call::kJournalLock], 1);
  EXPECT_EQ(kinds[Call::kJournalDirectorySync], 1);
  EXPECT_EQ(kinds[Call::kJournalCreate], 2);  // made, then its identity
  EXPECT_EQ(kinds[Call::kJournalWrite], 4);  // the first line and 3 changes
  EXPECT_EQ(kinds[Call::kJournalSync], 4);
  EXPECT_EQ(kinds[Call::kJournalEnd], 2);    // and the end, synced
  EXPECT_EQ(kinds[Call::kJournalClose], 1);
  FailEveryCall(calls, true);
}

// The same for a pass with a plan: the plan's open, size, read and close
// failed too, and the planned pass makes exactly the rule's changes.
TEST(SweepTest, EveryFileOperationOfAPlannedPassFailedOneByOne) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed for this test";
  const std::vector<TracedCall> calls = CleanRun(false, false, true);
  std::map<Call, int> kinds;
  for (const TracedCall& c : calls) ++kinds[c.call];
  EXPECT_GE(kinds[Call::kPlanRead], 3);
  EXPECT_EQ(kinds[Call::kPlanClose], 1);
  EXPECT_EQ(kinds[Call::kWriteBackWrite], 3);
  // The plan is read whole before any board file is opened.
  EXPECT_EQ(calls.front().call, Call::kPlanRead);
  FailEveryCall(calls, false, true);
}

// Every file operation of the undo of a journaled pass: the journal read,
// the board found, and each change's read and write-back.
TEST(SweepTest, EveryFileOperationOfAnUndoFailedOneByOne) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed for this test";
  UndoBoard board;
  ASSERT_EQ(board.pass_status, 0);
  const std::vector<TracedCall> calls = Traced(board, board.Undo());
  ASSERT_EQ(board::ReadFileBytes(board.dir / "USERS.BBS"), board.users);
  std::map<Call, int> kinds;
  for (const TracedCall& c : calls) ++kinds[c.call];
  EXPECT_EQ(kinds[Call::kJournalOpen], 2);  // the open and its type check
  EXPECT_EQ(kinds[Call::kJournalLock], 1);
  // For each change, after its record is read again and just before its
  // write: the base's path looked at, once.
  EXPECT_EQ(kinds[Call::kBaseIdentity], 3);
  EXPECT_GE(kinds[Call::kJournalRead], 1);
  EXPECT_EQ(kinds[Call::kJournalReadClose], 1);
  EXPECT_EQ(kinds[Call::kJournalCreate] + kinds[Call::kJournalWrite], 0);
  EXPECT_EQ(kinds[Call::kWriteBackSync], 3);
  FailEveryCall(calls, "an undo", [&](size_t n, bool onward) {
    return FailUndoCall(calls, n, onward);
  });
}

}  // namespace
}  // namespace tolvek
