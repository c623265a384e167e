// The built tolvek made to fail for real: strace injects a failure into one
// chosen system call on the board's files, and a read-only file system
// holds the user base.  Each failure must give the report and status the
// run's conventions name, and leave the user base holding every write-back
// made before it and nothing else changed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/fake_platform.h"
#include "testing/pass_invariants.h"
#include "testing/pty_process.h"
#include "testing/reference_rule.h"
#include "testing/temp_directory.h"
#include "testing/vt_screen.h"

namespace tolvek {
namespace {

using testing::RunProgram;

const char* const kStrace = "/usr/bin/strace";

// Record 0 changes both numbers (two write-backs); record 1 changes none.
const std::vector<board::User> kUsers = {
    {"Both", "5551234567", "5551234", 10},
    {"None", "555-123-4567", "555-1234", 20}};

// The board, in a directory of its own, and the environment of the run.
struct Board {
  Board() {
    board::WriteBoard(dir, kUsers, 5, false);
    before = board::ReadFileBytes(dir + "/USERS.BBS");
  }
  std::vector<std::string> Environment() const {
    // The leak checker of a sanitizer build cannot run under strace; the
    // option means nothing to a plain build.
    return {"PATH=/usr/bin:/bin", "RA=" + dir, "ASAN_OPTIONS=detect_leaks=0"};
  }
  // The user base with the first `writes` write-backs of the pass applied.
  std::string AfterWrites(int writes) const {
    std::string expected = before;
    const size_t slots[] = {403, 387};  // voice first, then data
    for (int i = 0; i < writes; ++i) {
      auto rule = testing::ReferenceDashRule(
          reinterpret_cast<const uint8_t*>(expected.data() + slots[i]));
      expected.replace(slots[i], 16, reinterpret_cast<const char*>(rule.data()),
                       16);
    }
    return expected;
  }

  testing::TempDirectory temp;
  std::string dir = temp.path();
  std::string before;
};

// The calls of a clean run on one of the board's files, in order, as
// strace logs them.  strace counts only the calls on the path it is given
// (-P), so the number of a call here is its number in a run with a failure
// injected, whatever else the process does (the sanitizers read files of
// their own).
std::vector<std::string> CleanRunCalls(const std::string& file) {
  Board board;
  std::string log = board.dir + "/trace.log";
  RunProgram({kStrace, "-qq", "-P", board.dir + "/" + file, "-e",
              "trace=read,pread64,write,pwrite64,lseek,close", "-o",
              log, TOLVEK_BINARY},
             board.Environment(), board.dir);
  std::vector<std::string> calls;
  std::istringstream lines(board::ReadFileBytes(log));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  return calls;
}

// The number, among the calls of `name` on `file`, of the nth one whose line
// holds every one of `marks`; 0 when there is none.
int CallNumber(const std::string& file, const std::string& name,
               const std::vector<std::string>& marks, int nth) {
  static std::map<std::string, std::vector<std::string>> runs;
  if (runs.count(file) == 0) runs[file] = CleanRunCalls(file);
  int of_name = 0, matched = 0;
  for (const std::string& line : runs[file]) {
    if (line.rfind(name + "(", 0) != 0) continue;
    ++of_name;
    bool all = true;
    for (const std::string& mark : marks) {
      all = all && line.find(mark) != std::string::npos;
    }
    if (all && ++matched == nth) return of_name;
  }
  return 0;
}

struct Fault {
  const char* what;
  const char* file;
  const char* call;
  std::vector<std::string> marks;
  int nth;
  const char* inject;  // "error=EIO", "retval=500"
  int status;
  const char* report;
  int writes_kept;  // write-backs that must be in the file afterwards
};

// Names the case, not its bytes, in test listings.
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.what; }

class SystemFaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(SystemFaultTest, ReportsAndKeepsEveryEarlierWriteBack) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed for this test";
  const Fault& f = GetParam();
  int number = CallNumber(f.file, f.call, f.marks, f.nth);
  ASSERT_GT(number, 0) << "no such call in a clean run";
  Board board;
  std::string inject = std::string("inject=") + f.call + ":" + f.inject +
                       ":when=" + std::to_string(number);
  auto run = RunProgram(
      {kStrace, "-qq", "-o", "/dev/null", "-P", board.dir + "/" + f.file, "-e",
       std::string("trace=") + f.call, "-e", inject, TOLVEK_BINARY},
      board.Environment(), board.dir);
  EXPECT_EQ(run.status, f.status);
  EXPECT_EQ(run.output, f.report);
  std::string after = board::ReadFileBytes(board.dir + "/USERS.BBS");
  EXPECT_EQ(after, board.AfterWrites(f.writes_kept));
  EXPECT_EQ(testing::PassOffence(board.before, after, false), "");
}

// The base is read and written at offsets alone (pread64, pwrite64); its
// size is a seek to its end.  Record 0: its read, its size, its voice
// number's read again and write-back, its data number's; then record 1.
const Fault kFaults[] = {
    {"second record write-back",
     "USERS.BBS",
     "pwrite64",
     {},
     2,
     "error=EIO",
     162,
     "Runtime error 162 at 0000:00B4.\r\n",
     1},
    {"write-back on a write-protected disk",
     "USERS.BBS",
     "pwrite64",
     {},
     1,
     "error=EROFS",
     150,
     "Runtime error 150 at 0000:00B4.\r\n",
     0},
    {"write-back when the drive is not ready",
     "USERS.BBS",
     "pwrite64",
     {},
     1,
     "error=ENXIO",
     152,
     "Runtime error 152 at 0000:00B4.\r\n",
     0},
    {"second read of the record before its write-back",
     "USERS.BBS",
     "pread64",
     {},
     3,
     "error=EIO",
     162,
     "Runtime error 162 at 0000:0088.\r\n",
     1},
    {"second record read", "USERS.BBS", "pread64", {}, 4, "error=EIO", 0, "", 2},
    {"size query",
     "USERS.BBS",
     "lseek",
     {"SEEK_END"},
     1,
     "error=EIO",
     162,
     "Runtime error 162 at 0000:00E7.\r\n",
     0},
    {"size query of the second record",
     "USERS.BBS",
     "lseek",
     {"SEEK_END"},
     2,
     "error=EBADF",
     9,
     "Runtime error 009 at 0000:00E7.\r\n",
     2},
    {"close of the user base",
     "USERS.BBS",
     "close",
     {},
     1,
     "error=EIO",
     162,
     "Runtime error 162 at 0000:02C9.\r\n",
     2},
    {"CONFIG.RA read",
     "CONFIG.RA",
     "read",
     {},
     1,
     "error=EIO",
     162,
     "Runtime error 162 at 0001:0112.\r\n",
     0},
    {"short CONFIG.RA read",
     "CONFIG.RA",
     "read",
     {},
     1,
     "retval=100",
     100,
     "Runtime error 100 at 0001:0112.\r\n",
     0},
    {"CONFIG.RA close",
     "CONFIG.RA",
     "close",
     {},
     1,
     "error=EBADF",
     9,
     "Runtime error 009 at 0001:0139.\r\n",
     0},
};

// The pass asks nothing of the system for the base that it does not need:
// every read and write at an offset, never a seek to one (the one seek is
// to the end, the size of the base for each record shown), never a
// transfer at the file's position.
TEST(SystemCallsTest, ThePassNeverSeeksTheBase) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed for this test";
  const std::vector<std::string> calls = CleanRunCalls("USERS.BBS");
  int preads = 0, pwrites = 0;
  for (const std::string& line : calls) {
    if (line.rfind("lseek(", 0) == 0) {
      EXPECT_NE(line.find("SEEK_END"), std::string::npos) << line;
    }
    EXPECT_NE(line.rfind("read(", 0), 0u) << line;
    EXPECT_NE(line.rfind("write(", 0), 0u) << line;
    preads += line.rfind("pread64(", 0) == 0;
    pwrites += line.rfind("pwrite64(", 0) == 0;
  }
  // Two records and the end, and each of record 0's numbers read again
  // before its write-back.
  EXPECT_EQ(preads, 5);
  EXPECT_EQ(pwrites, 2);
}

INSTANTIATE_TEST_SUITE_P(Faults, SystemFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& param_info) {
                           std::string name = param_info.param.what;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           }
                           return name;
                         });

// A read-only file system: the user base cannot be opened for writing, so
// it counts as not found.  Needs a mount namespace (root, or a host that
// lets unprivileged users make one).
TEST(ReadOnlyFileSystem, UserBaseThereCountsAsNotFound) {
  Board board;
  std::string ro = board.dir + "/ro";
  std::filesystem::create_directory(ro);
  std::string dos_ro = board::DosDirectoryOf(ro);
  board::WriteFileBytes(board.dir + "/CONFIG.RA", board::ConfigBytes(dos_ro));
  std::string script =
      "mount -t tmpfs tmpfs '" + ro + "' && cp '" + board.dir +
      "/USERS.BBS' '" + ro + "/' && mount -o remount,ro '" + ro +
      "' || exit 99; '" + TOLVEK_BINARY + "'; status=$?; cmp -s '" + ro +
      "/USERS.BBS' '" + board.dir + "/USERS.BBS' || exit 98; '" +
      TOLVEK_BINARY + "' --dry-run >/dev/null 2>&1; [ $? -eq 1 ] || exit 97; " +
      "exit $status";
  std::vector<std::string> env = board.Environment();
  env.push_back("LANG=C.UTF-8");
  testing::PtyProcess process("/usr/bin/unshare", env, board.dir, 80, 25,
                              {"-m", "/bin/sh", "-c", script});
  ASSERT_TRUE(process.WaitForExit(30000));
  if (process.status() == 99) GTEST_SKIP() << "no mount namespace here";
  // The file is as it was, and the dry run says that the pass would not
  // run there (status 1), as it does not; the pass says why after its
  // screen, in the system's words.
  EXPECT_EQ(process.status(), 1);
  testing::VtScreen screen(80, 25);
  screen.Feed(testing::Unwrapped(process.output()));
  EXPECT_EQ(screen.RowText(1).substr(0, 29 + dos_ro.size()),
            "■ Cannot find USERS.BBS in " + dos_ro);
  EXPECT_NE(testing::Unwrapped(process.output())
                .find("tolvek: cannot open " + dos_ro + "USERS.BBS (" + ro +
                      "/USERS.BBS): Read-only file system; "
                      "nothing was changed\r\n"),
            std::string::npos)
      << process.output();
}

}  // namespace
}  // namespace tolvek
