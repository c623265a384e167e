// tolvek's benchmark: prints figures, asserts nothing.
//
//   bench [abcdef]   the measurements named, or all six
//
// (a) A pass over 32,768 random records in one process, pauses off, the
//     screen rendered to a sink that counts bytes: records per second, and
//     the terminal bytes each record cost against a full redraw of rows 1
//     to 11 for the same record.
// (b) Peak resident memory of a pass over real files of 1 and of 32,768
//     records, each in a fresh process.
// (c) A real pass of 200 records, 4 of them written back and synced, by the
//     built tolvek in a pseudo-terminal: wall time against the pauses it
//     asks for.
// (d) The dry run over 32,768 records against reading the same file with
//     cat, both to /dev/null.
// (e) A --no-pause pass of the built tolvek over 32,768 random records with
//     no terminal, with and without --journal, on the same board, each
//     beside its floor: a small program making the same reads, writes and
//     syncs and nothing else (--floor-child); and the journal's cost, a
//     line written and synced ahead of each write-back.
// (f) The lateness of a paced pass's pauses, 50 ms and 1.5 s, against a
//     plain clock_nanosleep of the same length; then a whole paced pass of
//     the built tolvek (about 225 s of pauses) against a plain sleeper
//     asking the same pauses, wall against wall.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/renderer.h"
#include "base/journal.h"
#include "driver/driver.h"
#include "driver/pass.h"
#include "phone/phone.h"
#include "platform/end_of_run.h"
#include "platform/platform.h"
#include "testing/board.h"
#include "testing/fake_platform.h"
#include "testing/pty_process.h"
#include "testing/temp_directory.h"
#ifdef TOLVEK_CURSES_PEER
#include "tools/curses_peer.h"
#endif

namespace tolvek {
namespace {

using Clock = std::chrono::steady_clock;

// The tolvek measured: the one built beside the benchmark, or another
// build named by TOLVEK_BENCH_BINARY, to set two builds side by side.
std::string Tolvek() {
  const char* other = std::getenv("TOLVEK_BENCH_BINARY");
  return other != nullptr && *other != '\0' ? other : TOLVEK_BINARY;
}

// Counts what it is sent; with a terminal type, it has that type's own
// description, as the real terminal would.
class CountingTerminal : public testing::RecordingTerminal {
 public:
  explicit CountingTerminal(const char* term = nullptr)
      : description_(DescribeTerminal(term)) {}
  void Write(std::string_view bytes) override { sent += bytes.size(); }
  const TerminalDescription* Description() const override {
    return description_.get();
  }
  size_t sent = 0;

 private:
  std::unique_ptr<TerminalDescription> description_;
};

// What a renderer that knew nothing would send for rows 1 to 11 as they
// stand now: the cost of redrawing the status screen in full.
size_t FullRedrawBytes() {
  CountingTerminal sink;
  sink.rows = 11;
  Screen rows(80, 11, kStartAttribute);
  rows.drawn = true;
  for (int row = 1; row <= 11; ++row) {
    for (int column = 1; column <= 80; ++column) {
      rows.At(column, row) = CellAt(column, row);
    }
  }
  Renderer renderer(sink, true);
  renderer.Present(rows, TakeChanges(rows));
  return sink.sent;
}

// The fake host, taking a record's cost at the pause that ends it: the
// bytes tolvek's renderer sent, the bytes the curses peer sends for the
// same screens with one refresh at each pause, and what a full redraw of
// the record's rows would take.
class MeasuringPlatform : public testing::FakePlatform {
 public:
  MeasuringPlatform(bool with_peer, bool with_redraw, const char* term)
      : with_redraw_(with_redraw) {
    auto sink = std::make_unique<CountingTerminal>(term);
    counter = sink.get();
    terminal = std::move(sink);
#ifdef TOLVEK_CURSES_PEER
    if (with_peer) peer_ = std::make_unique<CursesPeer>(term);
#else
    (void)with_peer;
#endif
  }
  unsigned Sleep(unsigned ms, int64_t) override {
#ifdef TOLVEK_CURSES_PEER
    if (peer_) curses_since_ += peer_->Refresh();
#endif
    if (ms != 50) return 0;
    per_record.push_back(counter->sent - at_last_record);
    at_last_record = counter->sent;
    curses_per_record.push_back(curses_since_);
    curses_since_ = 0;
    if (with_redraw_) full_redraw.push_back(FullRedrawBytes());
    return 0;
  }
  CountingTerminal* counter;
  size_t at_last_record = 0;
  std::vector<size_t> per_record;
  std::vector<size_t> curses_per_record;
  std::vector<size_t> full_redraw;

 private:
  bool with_redraw_;
  size_t curses_since_ = 0;
#ifdef TOLVEK_CURSES_PEER
  std::unique_ptr<CursesPeer> peer_;
#endif
};

size_t Percentile(std::vector<size_t> v, double p) {
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

// A whole pass over users on the fake host; returns the status.
int MeasuredPass(const std::vector<board::User>& users,
                 MeasuringPlatform& host) {
  host.environment = {"RA=\\RA"};
  host.files["/RA/CONFIG.RA"].bytes = board::ConfigBytes("\\BBS\\");
  host.files["/BBS/USERS.BBS"].bytes = board::UserBaseBytes(users, 7, true);
  SetPlatform(&host);
  int status = RunTolvek();
  SetPlatform(nullptr);
  return status;
}

void PrintCosts(const char* board, const char* who,
                const std::vector<size_t>& costs) {
  std::printf("      %-30s %-8s %6zu %7zu %6zu %6zu\n", board, who, costs[0],
              Percentile(costs, 0.5), Percentile(costs, 0.99),
              *std::max_element(costs.begin(), costs.end()));
}

void PassInProcess() {
  std::mt19937 rng(1016);
  const std::vector<board::User> random_users =
      board::RandomUsers(kMaxPassRecords, rng);
  const std::vector<board::User> ordinary_users =
      board::OrdinaryUsers(kMaxPassRecords, rng);

  MeasuringPlatform timed(false, true, "xterm-256color");
  auto start = Clock::now();
  int status = MeasuredPass(random_users, timed);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The full-redraw figures are worked out inside the pass; take their cost
  // out of the pass's time by timing them alone.
  auto redraw_start = Clock::now();
  for (int i = 0; i < 1000; ++i) FullRedrawBytes();
  double redraw_each =
      std::chrono::duration<double>(Clock::now() - redraw_start).count() / 1000;
  double pass_seconds =
      seconds - redraw_each * static_cast<double>(timed.per_record.size());

  size_t records = timed.per_record.size();
  std::printf("(a) pass in one process, pauses off, %zu records (status %d)\n",
              records, status);
  std::printf("    records per second:        %.0f\n",
              static_cast<double>(records) / pass_seconds);
  std::printf(
      "    terminal bytes per record                  who      first  median"
      "    p99    max\n");
  const struct {
    const char* name;
    const std::vector<board::User>& users;
  } boards[] = {{"random board", random_users},
                {"ordinary board", ordinary_users}};
  // Each terminal type with its own description: xterm's and the Linux
  // console's erase in the current colour (bce), tmux's and screen's do
  // not, and vt100's has no colours, no erase of a count of cells and no
  // way to open or delete lines but a scrolling region.
  for (const char* term :
       {"xterm-256color", "tmux-256color", "vt100", "screen", "linux"}) {
    for (const auto& b : boards) {
      MeasuringPlatform measured(true, false, term);
      MeasuredPass(b.users, measured);
      const std::string name = std::string(b.name) + ", " + term;
      PrintCosts(name.c_str(), "tolvek", measured.per_record);
#ifdef TOLVEK_CURSES_PEER
      PrintCosts("", "ncurses", measured.curses_per_record);
#else
      std::printf("      %-30s ncurses  (not built: libncurses-dev missing)\n",
                  "");
#endif
    }
  }
  std::printf(
      "    full redraw of rows 1-11:  median %zu, p99 %zu, max %zu\n",
      Percentile(timed.full_redraw, 0.5), Percentile(timed.full_redraw, 0.99),
      *std::max_element(timed.full_redraw.begin(), timed.full_redraw.end()));
  std::printf("    median ratio:              %.3f of a full redraw\n",
              static_cast<double>(Percentile(timed.per_record, 0.5)) /
                  static_cast<double>(Percentile(timed.full_redraw, 0.5)));
}

// The real host with the pauses off and a terminal that only counts.
class NoPausePlatform : public Platform {
 public:
  std::unique_ptr<File> OpenExisting(const std::string& path, Access access,
                                     OpenFailure* failure) override {
    return PosixPlatform().OpenExisting(path, access, failure);
  }
  std::unique_ptr<File> CreateNew(const std::string& path,
                                  int* error) override {
    return PosixPlatform().CreateNew(path, error);
  }
  std::unique_ptr<File> OpenToRead(const std::string& path,
                                   int* error) override {
    return PosixPlatform().OpenToRead(path, error);
  }
  int SyncDirectoryOf(const std::string& path) override {
    return PosixPlatform().SyncDirectoryOf(path);
  }
  bool IsDirectory(const std::string& path) override {
    return PosixPlatform().IsDirectory(path);
  }
  int Remove(const std::string& path, const FileIdentity& expected) override {
    return PosixPlatform().Remove(path, expected);
  }
  std::vector<std::string> Environment() override {
    return PosixPlatform().Environment();
  }
  std::unique_ptr<Directory> OpenStateDirectory(const std::string& path,
                                                size_t given,
                                                StateTrouble* trouble) override {
    return PosixPlatform().OpenStateDirectory(path, given, trouble);
  }
  uint32_t UserId() override { return PosixPlatform().UserId(); }
  bool StandardErrorIsTerminal() override {
    return PosixPlatform().StandardErrorIsTerminal();
  }
  std::string CurrentDirectory() override {
    return PosixPlatform().CurrentDirectory();
  }
  std::string LocalTimeStamp() override {
    return PosixPlatform().LocalTimeStamp();
  }
  unsigned Sleep(unsigned, int64_t) override { return 0; }
  int64_t MonotonicUs() override { return PosixPlatform().MonotonicUs(); }
  Terminal* OpenTerminal() override { return &sink_; }
  void ReleaseTerminal() override {}
  int WriteStandardOutput(std::string_view bytes) override {
    return PosixPlatform().WriteStandardOutput(bytes);
  }
  int CloseStandardOutput() override { return 0; }
  void PutStandardError(std::string_view bytes) override {
    PosixPlatform().PutStandardError(bytes);
  }
  bool Utf8Locale() override { return PosixPlatform().Utf8Locale(); }
  bool TakeBreak() override { return false; }

 private:
  CountingTerminal sink_;
};

// The high-water mark of this process's resident memory, in KiB.
long ResidentHighWaterKiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

// Peak resident set of a fresh process running a pass over `records` real
// records; the process reports its own high-water mark, so nothing of this
// one's memory counts.
long PeakResidentKiB(const char* self, int records) {
  testing::TempDirectory temp;
  const std::string& dir = temp.path();
  std::mt19937 rng(static_cast<unsigned>(records));
  board::WriteBoard(dir, board::RandomUsers(records, rng), 3, true);
  testing::ProgramRun run =
      testing::RunProgram({self, "--pass-child"}, {"RA=" + dir}, dir);
  return std::atol(run.output.c_str());
}

void Memory(const char* self) {
  std::printf("(b) peak resident memory of a pass over real files\n");
  for (int records : {1, kMaxPassRecords}) {
    std::printf("    %5d records:  %ld KiB\n", records,
                PeakResidentKiB(self, records));
  }
}

void RealPass() {
  testing::TempDirectory temp;
  const std::string& dir = temp.path();
  // Numbers that need nothing but every 50th voice number: the pass asks
  // for 200 x 50 ms and 4 x 1.5 s, and syncs 4 write-backs on the way.
  std::vector<board::User> users(200,
                                 {"Steady", "555-123-4567", "555-1234", 1});
  for (size_t i = 0; i < users.size(); i += 50) users[i].voice = "5551234567";
  board::WriteBoard(dir, users, 9, false);
  auto start = Clock::now();
  testing::PtyProcess process(
      TOLVEK_BINARY,
      {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm", "RA=" + dir}, dir);
  process.WaitForExit(120000);
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  double paused = 200 * 0.050 + 4 * 1.5;
  std::printf("(c) real pass of 200 records in a pseudo-terminal (status %d)\n",
              process.status());
  std::printf(
      "    pauses asked for: %.3f s, wall time: %.3f s, overhead: %.2f%%\n",
      paused, wall, (wall - paused) / paused * 100.0);
}

// The best of five wall times of a shell command, in seconds.
double BestOfFive(const std::string& command, const std::string& dir) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto start = Clock::now();
    testing::RunProgram({"/bin/sh", "-c", command},
                        {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "RA=" + dir},
                        dir);
    best = std::min(
        best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

void DryRun() {
  testing::TempDirectory temp;
  const std::string& dir = temp.path();
  std::mt19937 rng(995);
  board::WriteBoard(dir, board::RandomUsers(kMaxPassRecords, rng), 5, true);
  double dry = BestOfFive(
      std::string("'") + TOLVEK_BINARY + "' --dry-run >/dev/null", dir);
  double cat = BestOfFive("cat USERS.BBS >/dev/null", dir);
  // By a region's numbering plan, each number read by libphonenumber.
  double region = BestOfFive(
      std::string("'") + TOLVEK_BINARY + "' --dry-run --region=US >/dev/null",
      dir);
  std::printf("(d) dry run of %d records, best of 5, against cat\n",
              kMaxPassRecords);
  std::printf("    tolvek --dry-run: %.4f s, cat: %.4f s, ratio: %.2f\n", dry,
              cat, dry / cat);
  std::printf("    tolvek --dry-run --region=US: %.4f s, %.2f times the "
              "rule's\n",
              region, region / dry);
}

// The floor of a pass's file work: what any program that made the pass's
// changes safely beside a running board would do, and nothing else.  It
// reads CONFIG.RA's record and every record of the base in order, one read
// each; for each number the rule changes it reads the record again (the
// compare), with a journal writes the change's line and syncs it, then
// writes the 16 bytes of the slot and syncs them.  With a journal it is
// created first, its first line written and synced, and its directory
// synced.  No identity look, no count, no screen.  Its status: 0.
int FloorChild(const std::string& dir, bool journal, bool paced) {
  auto pause = [paced](long ms) {
    if (!paced) return;
    struct timespec t = {static_cast<time_t>(ms / 1000),
                         static_cast<long>(ms % 1000) * 1000000L};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) == EINTR) {
    }
  };
  auto fail = [](const char* what) {
    std::perror(what);
    return 1;
  };
  uint8_t config[kConfigRecordSize];
  const int config_fd = ::open((dir + "/CONFIG.RA").c_str(), O_RDONLY);
  if (config_fd < 0 || ::read(config_fd, config, sizeof config) < 0) {
    return fail("CONFIG.RA");
  }
  ::close(config_fd);
  const int fd = ::open((dir + "/USERS.BBS").c_str(), O_RDWR);
  if (fd < 0) return fail("USERS.BBS");
  int journal_fd = -1;
  if (journal) {
    journal_fd = ::open((dir + "/JOURNAL.TXT").c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (journal_fd < 0) return fail("JOURNAL.TXT");
    const std::string header = JournalHeaderLine("C:\\BBS\\USERS.BBS", {}, true);
    if (::write(journal_fd, header.data(), header.size()) < 0 ||
        ::fdatasync(journal_fd) != 0) {
      return fail("journal");
    }
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir_fd < 0 || ::fsync(dir_fd) != 0) return fail("directory");
    ::close(dir_fd);
  }
  UserRecord record;
  for (int64_t index = 0; index < kMaxPassRecords; ++index) {
    if (::read(fd, record.bytes, kUserRecordSize) !=
        static_cast<ssize_t>(kUserRecordSize)) {
      break;
    }
    for (PhoneKind kind : {PhoneKind::kVoice, PhoneKind::kData}) {
      const UserRecord seen = record;
      if (ApplyDashRule(SlotOf(record, kind)) != DashVerdict::kReformatted) {
        continue;
      }
      const off_t at = static_cast<off_t>(index * kUserRecordSize);
      UserRecord now;
      if (::pread(fd, now.bytes, kUserRecordSize, at) < 0) return fail("pread");
      const size_t slot = SlotOffset(kind);
      if (journal) {
        const std::string line = JournalChangeLine(
            index, kind, RecordString(seen, kNameOffset), seen.bytes + slot,
            record.bytes + slot, true);
        if (::write(journal_fd, line.data(), line.size()) < 0 ||
            ::fdatasync(journal_fd) != 0) {
          return fail("journal");
        }
      }
      if (::pwrite(fd, record.bytes + slot, kPhoneSlotSize,
                   at + static_cast<off_t>(slot)) < 0 ||
          ::fdatasync(fd) != 0) {
        return fail("write-back");
      }
      pause(kChangePauseMs);
    }
    pause(kRecordPauseMs);
  }
  ::close(fd);
  if (journal) ::close(journal_fd);
  return 0;
}

// The wall time of a shell command run once in dir, in seconds.
double WallOf(const std::string& command, const std::string& dir) {
  const auto start = Clock::now();
  testing::RunProgram({"/bin/sh", "-c", command + " >/dev/null 2>&1"},
                      {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "RA=" + dir}, dir);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void JournalCost(const std::string& self) {
  testing::TempDirectory temp;
  const std::string& dir = temp.path();
  std::mt19937 rng(1016);
  const std::vector<board::User> users =
      board::RandomUsers(kMaxPassRecords, rng);
  constexpr int kRounds = 3;
  std::printf("(e) --no-pause pass of %d records, no terminal, in %s, "
              "against the floor\n"
              "    (the same reads, writes and syncs, and nothing else), "
              "side by side, best of %d\n",
              kMaxPassRecords, dir.c_str(), kRounds);
  const std::string tolvek = "'" + Tolvek() + "' --no-pause";
  const std::string floor = "'" + self + "' --floor-child '" + dir + "'";
  // The same pass in an 80x25 pseudo-terminal, its frames read as a
  // terminal would: the time, and the bytes the terminal was sent.
  double in_pty = 1e9;
  size_t sent = 0;
  for (int round = 0; round < kRounds; ++round) {
    board::WriteBoard(dir, users, 5, true);
    ::sync();
    const auto start = Clock::now();
    testing::PtyProcess process(
        Tolvek(),
        {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm", "RA=" + dir},
        dir, 80, 25, {"--no-pause", "--no-journal"});
    process.WaitForExit(600000);
    in_pty = std::min(
        in_pty, std::chrono::duration<double>(Clock::now() - start).count());
    sent = process.output().size();
  }
  double plain = 0;
  for (bool journal : {false, true}) {
    // Taken in turn, each on a board written afresh and on its disk, so
    // that the disk's own pace falls on both alike.
    double pass = 1e9, bottom = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      for (bool is_floor : {false, true}) {
        board::WriteBoard(dir, users, 5, true);
        std::filesystem::remove(dir + "/JOURNAL.TXT");
        ::sync();
        const std::string command =
            is_floor ? floor + (journal ? " journal" : "")
                     : tolvek + (journal ? " --journal=JOURNAL.TXT"
                                         : " --no-journal");
        double& best = is_floor ? bottom : pass;
        best = std::min(best, WallOf(command, dir));
      }
    }
    if (!journal) {
      plain = pass;
      std::printf("    in an 80x25 pty  : tolvek %.3f s, %.2f times the pass "
                  "with no terminal, %.2f times the floor; %zu bytes to the "
                  "terminal\n",
                  in_pty, in_pty / pass, in_pty / bottom, sent);
    }
    std::printf("    %s: tolvek %.3f s, floor %.3f s: %.2f times the floor",
                journal ? "with --journal   " : "without a journal", pass,
                bottom, pass / bottom);
    if (journal) {
      std::printf(", %.2f times the pass without; journal %ju bytes",
                  pass / plain,
                  static_cast<uintmax_t>(
                      std::filesystem::file_size(dir + "/JOURNAL.TXT")));
    }
    std::printf("\n");
  }
}

// A paced pass of the built tolvek in a pseudo-terminal, against a plain
// sleeper in a process of its own asking the same pauses (clock_nanosleep,
// one after another): what the pass costs besides its pauses, the syncs,
// the identity looks and the frames.  1,500 records, every 15th with a
// number to change: 100 changes, about 225 s of pauses.
void PacedAgainstSleeper(const std::string& self) {
  testing::TempDirectory temp;
  const std::string& dir = temp.path();
  std::vector<board::User> users(1500,
                                 {"Steady", "555-123-4567", "555-1234", 1});
  for (size_t i = 0; i < users.size(); i += 15) users[i].voice = "5551234567";
  board::WriteBoard(dir, users, 9, false);
  // The pauses the pass asks for, as the in-memory host records them.
  std::string pauses;
  double asked = 0;
  {
    testing::FakePlatform host;
    host.environment = {"RA=C:\\RA"};
    host.files["/RA/CONFIG.RA"].bytes = board::ConfigBytes("C:\\BBS\\");
    host.files["/BBS/USERS.BBS"].bytes = board::UserBaseBytes(users, 9, false);
    testing::ScopedPlatform scope(host);
    RunSettings settings;
    settings.no_journal = true;
    RunTolvek(settings);
    for (unsigned ms : host.pauses) {
      pauses += " " + std::to_string(ms);
      asked += ms / 1000.0;
    }
  }
  ::sync();
  auto start = Clock::now();
  testing::PtyProcess process(
      Tolvek(),
      {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm", "RA=" + dir}, dir,
      80, 25, {"--no-journal"});
  process.WaitForExit(1200000);
  const double pass = std::chrono::duration<double>(Clock::now() - start).count();
  start = Clock::now();
  testing::RunProgram({"/bin/sh", "-c", "exec '" + self + "' --sleep-child" +
                                             pauses},
                      {"PATH=/usr/bin:/bin"}, dir);
  const double sleeper =
      std::chrono::duration<double>(Clock::now() - start).count();
  // The floor's reads, writes and syncs with the same pauses, on the board
  // as it was.
  board::WriteBoard(dir, users, 9, false);
  ::sync();
  start = Clock::now();
  testing::RunProgram({"/bin/sh", "-c",
                       "exec '" + self + "' --floor-child '" + dir + "' paced"},
                      {"PATH=/usr/bin:/bin"}, dir);
  const double floor =
      std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("    a paced pass of 1500 records, 100 changes (status %d): "
              "%.3f s;\n"
              "    a plain sleeper of the same %.3f s of pauses: %.3f s; "
              "the pass %+.3f%%;\n"
              "    the floor's reads, writes and syncs with those pauses: "
              "%.3f s, %+.3f%% of the sleeper\n",
              process.status(), pass, asked, sleeper,
              (pass - sleeper) / sleeper * 100.0, floor,
              (floor - sleeper) / sleeper * 100.0);
}

}  // namespace
}  // namespace tolvek

namespace tolvek {

// How late the pauses of a paced pass end, on the real host's wait, next to
// a plain sleeper (clock_nanosleep) of the same pauses in the same run: a
// paced pass's mix, 50 ms after each record and 1.5 s after each change.
void PauseLateness() {
  const std::vector<unsigned> pauses = [] {
    std::vector<unsigned> mix;
    for (int i = 0; i < 40; ++i) mix.push_back(i % 10 == 9 ? 1500 : 50);
    return mix;
  }();
  auto mean_late_us = [&pauses](const auto& wait, unsigned of) {
    double late = 0;
    int n = 0;
    for (unsigned ms : pauses) {
      if (ms != of) continue;
      auto start = Clock::now();
      wait(ms);
      late += std::chrono::duration<double, std::micro>(Clock::now() - start)
                  .count() -
              ms * 1000.0;
      ++n;
    }
    return late / n;
  };
  auto tolvek_wait = [](unsigned ms) {
    Platform& host = PosixPlatform();
    host.Sleep(ms, host.MonotonicUs());
  };
  auto sleeper = [](unsigned ms) {
    struct timespec t = {static_cast<time_t>(ms / 1000),
                         static_cast<long>(ms % 1000) * 1000000L};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) == EINTR) {
    }
  };
  std::printf("(f) mean lateness of a paced pass's pauses, against a plain "
              "sleeper\n");
  for (unsigned of : {50u, 1500u}) {
    std::printf("    %4u ms pauses: tolvek %.1f us late, clock_nanosleep "
                "%.1f us late\n",
                of, mean_late_us(tolvek_wait, of), mean_late_us(sleeper, of));
  }
}

// The sleeper of (f): each pause in turn, milliseconds each.
int SleepChild(int count, char** pauses) {
  for (int i = 0; i < count; ++i) {
    const long ms = std::strtol(pauses[i], nullptr, 10);
    struct timespec t = {static_cast<time_t>(ms / 1000),
                         static_cast<long>(ms % 1000) * 1000000L};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) == EINTR) {
    }
  }
  return 0;
}

}  // namespace tolvek

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--sleep-child") == 0) {
    return tolvek::SleepChild(argc - 2, argv + 2);
  }
  if (argc > 2 && std::strcmp(argv[1], "--floor-child") == 0) {
    const bool journal = argc > 3 && std::strcmp(argv[3], "journal") == 0;
    const bool paced = argc > 3 && std::strcmp(argv[argc - 1], "paced") == 0;
    return tolvek::FloorChild(argv[2], journal, paced);
  }
  if (argc > 1 && std::strcmp(argv[1], "--pass-child") == 0) {
    tolvek::NoPausePlatform host;
    tolvek::SetPlatform(&host);
    // The memory of the pass itself: no journal in the user's state.
    tolvek::RunSettings settings;
    settings.no_journal = true;
    int status = tolvek::RunTolvek(settings);
    std::printf("%ld\n", tolvek::ResidentHighWaterKiB());
    return status;
  }
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  // Only the measurements named (a, b, c, d, e, f), or all of them.
  std::string only = argc > 1 ? argv[1] : "abcdef";
  if (only.find('a') != std::string::npos) tolvek::PassInProcess();
  if (only.find('b') != std::string::npos) tolvek::Memory(self);
  if (only.find('c') != std::string::npos) tolvek::RealPass();
  if (only.find('d') != std::string::npos) tolvek::DryRun();
  if (only.find('e') != std::string::npos) tolvek::JournalCost(self);
  if (only.find('f') != std::string::npos) {
    tolvek::PauseLateness();
    tolvek::PacedAgainstSleeper(self);
  }
  return 0;
}
