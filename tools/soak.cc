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
// modes back (while stopped too, for Ctrl-Z).  Prints the counts by kind and
// every failure with its seed, so that one run can be made again; exits 1 on
// any failure.  Not a test: it takes minutes.

#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/pass_invariants.h"
#include "testing/pty_process.h"
#include "testing/temp_directory.h"
#include "testing/board.h"

namespace tolvek {
namespace {

enum Stop { kKill, kTerm, kHangUp, kCtrlC, kCtrlZ, kStops };
const char* const kStopNames[kStops] = {"SIGKILL", "SIGTERM", "SIGHUP",
                                        "Ctrl-C", "Ctrl-Z"};

struct Outcome {
  Stop stop;
  bool ended_first;     // the pass was over before the stop came
  std::string failure;  // empty when every check held
};

Outcome SoakOne(uint32_t seed) {
  std::mt19937 rng(seed);
  Outcome outcome{static_cast<Stop>(rng() % kStops), false, ""};
  testing::TempDirectory dir;
  std::vector<board::User> users =
      board::RandomUsers(1 + static_cast<int>(rng() % 30), rng);
  board::WriteBoard(dir.path(), users, seed, true);
  const std::string before = board::ReadFileBytes(dir / "USERS.BBS");

  // Ctrl-Z needs a shell with job control to stop in and come back from.
  testing::PtyProcess process(
      TOLVEK_BINARY,
      {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm", "RA=" + dir.path()},
      dir.path(), 80, 25, {}, outcome.stop == kCtrlZ);
  if (!process.ReadUntil([](const std::string& out) { return !out.empty(); },
                         20000)) {
    outcome.failure = "nothing drawn";
    return outcome;
  }
  const int delay = static_cast<int>(rng() % 5000);
  process.ReadUntil([](const std::string&) { return false; }, delay);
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
  if (outcome.stop == kCtrlZ && process.status() != 0) {
    outcome.failure = "the pass did not run to its end after fg";
  }
  const std::string after = board::ReadFileBytes(dir / "USERS.BBS");
  std::string offence =
      testing::PassOffence(before, after, process.status() == 0);
  if (!offence.empty()) {
    outcome.failure = offence;
  } else if (outcome.stop != kKill && outcome.failure.empty()) {
    struct termios modes = process.Modes();
    if ((modes.c_lflag & ECHO) == 0 || (modes.c_lflag & ICANON) == 0) {
      outcome.failure = "terminal modes not given back";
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
  std::vector<std::string> failures;
  auto worker = [&] {
    for (int i; (i = next++) < runs;) {
      uint32_t seed = base + static_cast<uint32_t>(i);
      Outcome o = SoakOne(seed);
      std::lock_guard<std::mutex> hold(lock);
      ++count[o.stop];
      ended_first[o.stop] += o.ended_first;
      if (!o.failure.empty()) {
        ++failed[o.stop];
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
  for (const std::string& f : failures) std::printf("  FAILED %s\n", f.c_str());
  std::printf("soak: %zu of %d runs failed\n", failures.size(), runs);
  return failures.empty() ? 0 : 1;
}
