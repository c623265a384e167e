// soak [N] [SEED]
//
// N real passes (default 100) of the built tolvek, each in a pseudo-terminal
// of its own on a random board of random size, each stopped at a random
// moment in one of the ways a sysop's session can stop it: SIGKILL, SIGTERM,
// SIGHUP, Ctrl-C typed into the terminal, or Ctrl-Z under a shell with job
// control and then fg.  After each: every record is as it was or as the
// rule makes it (none torn, nothing outside the phone slots changed), a run
// that ended with status 0 (by itself, or after fg) changed every number
// the rule changes, and after every stop but SIGKILL the terminal has its
// modes back (while stopped too, for Ctrl-Z).  In a third of the runs the
// base is also edited on the disk at a random moment, as a running board
// would (a name, a security level, or the base cut short): every edit must
// survive the pass and no record may be torn.  Half of the others keep a
// journal, and after the stop, whatever it was, --undo must give back the
// base byte for byte.  After every run, a plain pass is made again, as a
// sysop runs maintenance a week later: it must end with status 0 and leave
// every number exactly as one pass of the rule makes it of the base before
// the stopped one (with its edit), none changed twice, whatever the stopped
// pass made, finished or left.  Prints the counts by kind and
// every failure with its seed, so that one run can be made again; exits 1 on
// any failure.  Not a test: it takes minutes.

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/board.h"
#include "testing/fake_platform.h"
#include "testing/pass_invariants.h"
#include "testing/pty_process.h"
#include "testing/temp_directory.h"

namespace tolvek {
namespace {

enum Stop { kKill, kTerm, kHangUp, kCtrlC, kCtrlZ, kStops };
const char* const kStopNames[kStops] = {"SIGKILL", "SIGTERM", "SIGHUP",
                                        "Ctrl-C", "Ctrl-Z"};

enum Edit { kNoEdit, kName, kSecurity, kTruncate, kEdits };
const char* const kEditNames[kEdits] = {"none", "name", "security", "truncate"};

struct Outcome {
  Stop stop;
  bool ended_first;     // the pass was over before the stop came
  std::string failure;  // empty when every check held
  Edit edit = kNoEdit;
  bool journaled = false;  // kept a journal, undone after the stop
};

// Writes one edit into the base on the disk, as another program would, and
// returns before with the same edit: what every byte outside the phone
// slots must hold afterwards.
std::string EditBase(const std::string& path, const std::string& before,
                     Edit edit, std::mt19937& rng) {
  const size_t records = before.size() / 1016;
  const size_t record = rng() % records;
  std::string judged = before;
  int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) return judged;
  if (edit == kTruncate) {
    const size_t kept = (rng() % (records + 1)) * 1016;
    if (::ftruncate(fd, static_cast<off_t>(kept)) == 0) judged.resize(kept);
  } else {
    const size_t at = record * 1016 + (edit == kName ? 1 : 450);
    std::string bytes = edit == kName ? std::string("Edited") : "\x64\x00";
    if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
        static_cast<ssize_t>(bytes.size())) {
      judged.replace(at, bytes.size(), bytes);
    }
  }
  ::close(fd);
  return judged;
}

Outcome SoakOne(uint32_t seed) {
  std::mt19937 rng(seed);
  Outcome outcome{static_cast<Stop>(rng() % kStops), false, ""};
  testing::TempDirectory dir;
  std::vector<board::User> users =
      board::RandomUsers(1 + static_cast<int>(rng() % 30), rng);
  board::WriteBoard(dir.path(), users, seed, true);
  const std::string before = board::ReadFileBytes(dir / "USERS.BBS");

  // Ctrl-Z needs a shell with job control to stop in and come back from.
  // In a third of the runs the board writes the base meanwhile, as a
  // running board does: a sysop's edit of a name or a security level, or
  // the base cut short.  What the pass then may leave is judged against the
  // base with that edit in it.  Half of the other runs keep a journal, and
  // after the stop the undo must give back the base byte for byte.
  const Edit edit = static_cast<Edit>(rng() % 3 == 0 ? 1 + rng() % 3 : 0);
  outcome.journaled = edit == kNoEdit && rng() % 2 == 0;
  const std::vector<std::string> env = {
      "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm", "RA=" + dir.path(),
      "XDG_STATE_HOME=" + dir / "state"};
  std::vector<std::string> args;
  if (outcome.journaled) args.push_back("--journal=" + dir / "JOURNAL.TXT");
  testing::PtyProcess process(TOLVEK_BINARY, env, dir.path(), 80, 25, args,
                              outcome.stop == kCtrlZ);
  if (!process.ReadUntil([](const std::string& out) { return !out.empty(); },
                         20000)) {
    outcome.failure = "nothing drawn";
    return outcome;
  }
  const int delay = static_cast<int>(rng() % 5000);
  std::string judged = before;
  const int edit_at = static_cast<int>(rng() % (delay + 1));
  if (edit != kNoEdit) {
    process.ReadUntil([](const std::string&) { return false; }, edit_at);
    judged = EditBase(dir / "USERS.BBS", before, edit, rng);
    outcome.edit = edit;
  }
  process.ReadUntil([](const std::string&) { return false; },
                    edit != kNoEdit ? delay - edit_at : delay);
  switch (outcome.stop) {
    case kKill:
      process.Signal(SIGKILL);
      break;
    case kTerm:
      process.Signal(SIGTERM);
      break;
    case kHangUp:
      process.Signal(SIGHUP);
      break;
    case kCtrlC:
      process.Type("\x03");
      break;
    case kCtrlZ: {
      process.Type("\x1a");
      auto stopped = [](const std::string& out) {
        return out.find("Stopped") != std::string::npos;
      };
      if (process.ReadUntil(stopped, 5000)) {
        struct termios modes = process.Modes();
        if ((modes.c_lflag & ECHO) == 0 || (modes.c_lflag & ICANON) == 0) {
          outcome.failure = "terminal modes not given back while stopped";
        }
        process.Type("fg\n");
      } else if (!process.WaitForExit(100)) {
        outcome.failure = "did not stop";
        return outcome;
      }
      break;
    }
    case kStops:
      break;
  }
  if (!process.WaitForExit(120000)) {
    outcome.failure = "did not end";
    return outcome;
  }
  // Ctrl-Z and fg runs the pass to its end.
  outcome.ended_first = process.status() == 0 &&
                        process.output().find("Stopped") == std::string::npos;
  // A pass that ran to its end beside an edit of the base may have left
  // the numbers whose records the board wrote or cut: status 3 then.
  const bool to_its_end =
      process.status() == 0 || (edit != kNoEdit && process.status() == 3);
  if (outcome.stop == kCtrlZ && !to_its_end) {
    outcome.failure = "the pass did not run to its end after fg";
  }
  const std::string after = board::ReadFileBytes(dir / "USERS.BBS");
  // A pass beside an edit may have left numbers whose record changed.
  std::string offence = testing::PassOffence(
      judged, after, process.status() == 0 && edit == kNoEdit);
  if (!offence.empty()) {
    outcome.failure = offence;
  } else if (outcome.journaled &&
             ::access((dir / "JOURNAL.TXT").c_str(), F_OK) != 0 &&
             testing::Unwrapped(process.output())
                     .find("holds no change and was removed") !=
                 std::string::npos) {
    // A pass that changed nothing removes its journal, and says so: the
    // base is then as it was, with nothing to undo.
    if (after != before) outcome.failure = "a journal of no change removed";
  } else if (outcome.journaled) {
    // However the pass stopped, its journal undoes every change it made.
    testing::ProgramRun undo = testing::RunProgram(
        {TOLVEK_BINARY, "--undo=" + dir / "JOURNAL.TXT"}, env, dir.path());
    if (undo.status != 0) {
      outcome.failure = "the undo ended with " + std::to_string(undo.status);
    } else if (board::ReadFileBytes(dir / "USERS.BBS") != before) {
      outcome.failure = "the undo did not give back the base";
    }
  }
  if (outcome.failure.empty() && outcome.stop != kKill) {
    struct termios modes = process.Modes();
    if ((modes.c_lflag & ECHO) == 0 || (modes.c_lflag & ICANON) == 0) {
      outcome.failure = "terminal modes not given back";
    }
  }
  if (outcome.failure.empty()) {
    // The plain pass again: what the stopped one made is known from its
    // journal, so nothing is made twice.  An undone pass made nothing.
    const std::string from = outcome.journaled ? before : judged;
    testing::ProgramRun again = testing::RunProgram(
        {TOLVEK_BINARY, "--no-pause"}, env, dir.path());
    const std::string again_offence = testing::PassOffence(
        from, board::ReadFileBytes(dir / "USERS.BBS"), true);
    if (again.status != 0) {
      outcome.failure = "the pass made again ended with " +
                        std::to_string(again.status) + ": " +
                        testing::Unwrapped(again.output);
    } else if (!again_offence.empty()) {
      outcome.failure = "the pass made again: " + again_offence;
    }
  }
  if (!outcome.failure.empty()) {
    outcome.failure += " (stopped " + std::to_string(delay) +
                       " ms in, status " + std::to_string(process.status()) +
                       ")";
  }
  return outcome;
}

}  // namespace
}  // namespace tolvek

int main(int argc, char** argv) {
  using namespace tolvek;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 100;
  const uint32_t base =
      argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10))
               : std::random_device()();
  std::printf("soak: %d runs from seed %u\n", runs, base);
  std::fflush(stdout);

  std::atomic<int> next{0};
  std::mutex lock;
  int count[kStops] = {}, ended_first[kStops] = {}, failed[kStops] = {};
  int edits[kEdits] = {}, edits_failed[kEdits] = {};
  int journaled = 0, journaled_failed = 0;
  std::vector<std::string> failures;
  auto worker = [&] {
    for (int i; (i = next++) < runs;) {
      uint32_t seed = base + static_cast<uint32_t>(i);
      Outcome o = SoakOne(seed);
      std::lock_guard<std::mutex> hold(lock);
      ++count[o.stop];
      ++edits[o.edit];
      journaled += o.journaled;
      ended_first[o.stop] += o.ended_first;
      if (!o.failure.empty()) {
        ++failed[o.stop];
        ++edits_failed[o.edit];
        journaled_failed += o.journaled;
        failures.push_back("seed " + std::to_string(seed) + ", " +
                           kStopNames[o.stop] + ": " + o.failure);
      }
    }
  };
  std::vector<std::thread> threads;
  unsigned width = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < width; ++t) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();

  for (int s = 0; s < kStops; ++s) {
    std::printf("  %-8s %5d runs, %4d ended before the stop, %d failed\n",
                kStopNames[s], count[s], ended_first[s], failed[s]);
  }
  for (int e = kName; e < kEdits; ++e) {
    std::printf("  edit %-8s %4d runs, %d failed\n", kEditNames[e], edits[e],
                edits_failed[e]);
  }
  std::printf("  journal, then undo %4d runs, %d failed\n", journaled,
              journaled_failed);
  for (const std::string& f : failures) std::printf("  FAILED %s\n", f.c_str());
  std::printf("soak: %zu of %d runs failed\n", failures.size(), runs);
  return failures.empty() ? 0 : 1;
}
