// Every file operation of a real run failed, one at a time and from each on:
// strace first lists every system call of a clean run that touches CONFIG.RA
// or USERS.BBS, then each of them is failed in a run of its own (only that
// call, and that call with every later call of the same system call, as
// strace's when=N+ counts them).  Each run must end as the
// program's rules say for that operation (a "Cannot find" screen, the end
// of the pass, or the fatal report with the operation's own location),
// leave the user base holding exactly the write-backs made before the
// failure, leave CONFIG.RA as it was, and give the terminal its modes back.
// A call the sweep cannot place fails it, so a new file operation cannot
// slip past.

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/board.h"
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
  kSeekBeforeRead,
  kRecordRead,  // a failed read ends the pass, by design
  kCountTell,
  kCountSeekEnd,
  kCountSeekBack,
  kWriteBackReread,  // the record read again just before its write-back
  kWriteBackSeek,
  kWriteBackWrite,
  kWriteBackSync,
  kUsersClose,
  kJournalCreate,  // with --journal: the journal made new
  kJournalWrite,
  kJournalSync,
  kJournalClose,
  kUnknown,
};

struct TracedCall {
  std::string name;  // the system call
  char file;         // 'c' CONFIG.RA, 'u' USERS.BBS, 'j' the journal
  std::string line;  // as strace logged it
  int ordinal = 0;   // its number among the calls of its name
  Call call = Call::kUnknown;
};

// The location pair each checked operation must report.
const std::map<Call, std::string> kLocations = {
    {Call::kConfigRead, "0001:0112"},      {Call::kConfigClose, "0001:0139"},
    {Call::kSeekBeforeRead, "0000:0254"},  {Call::kCountTell, "0000:00D2"},
    {Call::kCountSeekEnd, "0000:00E7"},    {Call::kCountSeekBack, "0000:00FC"},
    {Call::kWriteBackReread, "0000:0088"}, {Call::kWriteBackSeek, "0000:0097"},
    {Call::kWriteBackWrite, "0000:00B4"},  {Call::kJournalWrite, "0004:0021"},
    {Call::kJournalSync, "0004:0034"},     {Call::kJournalClose, "0004:0047"},
    {Call::kWriteBackSync, "0000:00C1"},   {Call::kUsersClose, "0000:02C9"},
};

struct Board {
  Board() {
    board::WriteBoard(dir.path(), kUsers, 3, false);
    config = board::ReadFileBytes(dir / "CONFIG.RA");
    users = board::ReadFileBytes(dir / "USERS.BBS");
  }
  std::vector<std::string> Environment() const {
    // The leak checker of a sanitizer build cannot run under strace.
    return {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8",
            "RA=" + dir.path(), "ASAN_OPTIONS=detect_leaks=0"};
  }
  std::vector<std::string> Strace(const std::vector<std::string>& extra,
                                  bool pauses = false,
                                  bool journal = false) const {
    std::vector<std::string> args = {"-qq", "-y",
                                     "-P",  dir / "CONFIG.RA",
                                     "-P",  dir / "USERS.BBS",
                                     "-P",  dir / "JOURNAL.TXT"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(TOLVEK_BINARY);
    if (!pauses) args.push_back("--no-pause");
    if (journal) args.push_back("--journal=" + dir / "JOURNAL.TXT");
    return args;
  }
  testing::TempDirectory dir;
  std::string config, users;
};

// Places each call of a clean run by its name, its arguments and the calls
// around it on the same file.
void Classify(std::vector<TracedCall>& calls) {
  std::map<std::string, int> seen;
  for (size_t i = 0; i < calls.size(); ++i) {
    TracedCall& c = calls[i];
    c.ordinal = ++seen[c.name];
    auto next = [&]() -> std::string {
      for (size_t j = i + 1; j < calls.size(); ++j) {
        if (calls[j].file == c.file) return calls[j].name;
      }
      return "";
    };
    const bool after_size =
        i > 0 && calls[i - 1].file == c.file &&
        calls[i - 1].line.find("SEEK_END") != std::string::npos;
    const bool by_name =
        c.line.find("AT_SYMLINK_NOFOLLOW") != std::string::npos;
    if (c.file == 'j') {
      if (c.name == "openat") c.call = Call::kJournalCreate;
      if (c.name == "write") c.call = Call::kJournalWrite;
      if (c.name == "fdatasync") c.call = Call::kJournalSync;
      if (c.name == "close") c.call = Call::kJournalClose;
    } else if (c.name == "newfstatat" && by_name) {
      c.call = Call::kResolve;
    } else if (c.name == "openat" || c.name == "newfstatat") {
      c.call = c.file == 'u' ? Call::kUsersOpen : Call::kConfigOpen;
    } else if (c.file == 'c') {
      if (c.name == "read") c.call = Call::kConfigRead;
      if (c.name == "close") c.call = Call::kConfigClose;
    } else if (c.name == "lseek") {
      if (c.line.find("SEEK_CUR") != std::string::npos) {
        c.call = Call::kCountTell;
      } else if (c.line.find("SEEK_END") != std::string::npos) {
        c.call = Call::kCountSeekEnd;
      } else if (after_size) {
        c.call = Call::kCountSeekBack;
      } else if (next() == "write") {
        c.call = Call::kWriteBackSeek;
      } else if (next() == "read") {
        c.call = Call::kSeekBeforeRead;
      }
    } else if (c.name == "read") {
      c.call = Call::kRecordRead;
    } else if (c.name == "pread64") {
      c.call = Call::kWriteBackReread;
    } else if (c.name == "write") {
      c.call = Call::kWriteBackWrite;
    } else if (c.name == "fdatasync") {
      c.call = Call::kWriteBackSync;
    } else if (c.name == "close") {
      c.call = Call::kUsersClose;
    }
  }
}

std::vector<TracedCall> CleanRun(bool pauses, bool journal = false) {
  Board board;
  std::string log = board.dir / "trace.log";
  testing::PtyProcess process(kStrace, board.Environment(), board.dir.path(),
                              80, 25,
                              board.Strace({"-o", log}, pauses, journal));
  EXPECT_TRUE(process.WaitForExit(60000));
  EXPECT_EQ(process.status(), 0);
  std::vector<TracedCall> calls;
  std::istringstream lines(board::ReadFileBytes(log));
  for (std::string line; std::getline(lines, line);) {
    TracedCall c;
    c.name = line.substr(0, line.find('('));
    c.file = line.find("USERS.BBS") != std::string::npos     ? 'u'
             : line.find("JOURNAL.TXT") != std::string::npos ? 'j'
                                                             : 'c';
    c.line = line;
    calls.push_back(c);
  }
  Classify(calls);
  return calls;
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
Expected Expect(const std::vector<TracedCall>& calls, size_t n, bool onward) {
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
        e.screen = kConfigScreen;
        return e;
      }
      e.writes = all_writes;
      return e;
    case Call::kConfigOpen:
      e.screen = kConfigScreen;
      return e;
    case Call::kUsersOpen:
      // The screen's second lookup opens CONFIG.RA again, with a call of
      // the same name: failed too from here on, its own screen replaces
      // this one.
      e.screen = onward ? kConfigScreen : kUsersScreen;
      return e;
    case Call::kRecordRead:
      // The end of the pass, by design, with status 0: the reads after it
      // never come.
      return e;
    case Call::kJournalCreate:
      // The run does not start: one line, status 1, nothing drawn.
      e.status = 1;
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

RunResult FailCall(const std::vector<TracedCall>& calls, size_t n, bool onward,
                   bool journal = false) {
  const TracedCall& c = calls[n];
  RunResult result;
  result.what = "call " + std::to_string(n + 1) + (onward ? " on: " : ": ") +
                c.line.substr(0, 90);
  auto fail = [&result](const std::string& why) {
    result.failures.push_back(why);
  };
  Board board;
  std::string inject = "inject=" + c.name +
                       ":error=EIO:when=" + std::to_string(c.ordinal) +
                       (onward ? "+" : "");
  testing::PtyProcess process(
      kStrace, board.Environment(), board.dir.path(), 80, 25,
      board.Strace({"-o", "/dev/null", "-e", "trace=all", "-e", inject}, false,
                   journal));
  if (!process.WaitForExit(60000)) {
    fail("did not end");
    return result;
  }
  const Expected e = Expect(calls, n, onward);
  if (process.status() != e.status) {
    fail("status " + std::to_string(process.status()) + ", not " +
         std::to_string(e.status));
  }
  std::smatch report;
  static const std::regex kReport(
      "Runtime error ([0-9]{3}) at ([0-9A-F]{4}:[0-9A-F]{4})\\.");
  bool reported = std::regex_search(process.output(), report, kReport);
  if (e.location.empty() && reported) fail("reported " + report.str());
  if (!e.location.empty() && (!reported || report[2] != e.location)) {
    fail("report " + (reported ? report.str() : "missing") + ", not at " +
         e.location);
  }
  if (e.screen != nullptr) {
    testing::VtScreen screen(80, 25);
    screen.Feed(process.output());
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
    std::string lines = board::ReadFileBytes(board.dir / "JOURNAL.TXT");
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
void FailEveryCall(const std::vector<TracedCall>& calls, bool journal) {
  std::vector<RunResult> results(2 * calls.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t run; (run = next++) < results.size();) {
      results[run] = FailCall(calls, run / 2, run % 2 == 1, journal);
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
      "sweep: %zu file operations of a run%s, each failed alone and "
      "onward: %zu runs\n",
      calls.size(), journal ? " with a journal" : "", made);
  EXPECT_EQ(made, 2 * calls.size());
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
    // Each write-back's line is written and synced just before it.
    if (calls[i].call == Call::kWriteBackReread) {
      EXPECT_TRUE(i + 2 < calls.size() &&
                  calls[i + 1].call == Call::kJournalWrite &&
                  calls[i + 2].call == Call::kJournalSync)
          << "no line ahead of " << calls[i].line;
    }
  }
  EXPECT_EQ(kinds[Call::kJournalCreate], 1);
  EXPECT_EQ(kinds[Call::kJournalWrite], 4);  // the first line and 3 changes
  EXPECT_EQ(kinds[Call::kJournalSync], 4);
  EXPECT_EQ(kinds[Call::kJournalClose], 1);
  FailEveryCall(calls, true);
}

}  // namespace
}  // namespace tolvek
