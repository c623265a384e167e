// A board on the in-memory host, for the driver's tests: RA=C:\RA, its
// CONFIG.RA pointing at C:\BBS\, and a USERS.BBS of the given users.

#ifndef TOLVEK_TESTING_FAKE_BOARD_H_
#define TOLVEK_TESTING_FAKE_BOARD_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "testing/board.h"
#include "testing/fake_platform.h"

namespace tolvek::testing {

constexpr char kUsers[] = "/BBS/USERS.BBS";
constexpr char kConfig[] = "/RA/CONFIG.RA";
constexpr char kJournal[] = "/J";

// The value of the slot at byte at of base: its length byte's count of
// the characters after it.
inline std::string SlotText(const std::string& base, size_t at) {
  return base.substr(at + 1, static_cast<uint8_t>(base[at]));
}

// Bytes as a journal's fields hold them: two lower-case hexadecimal digits
// a byte.
inline std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    hex += kDigits[static_cast<uint8_t>(c) >> 4];
    hex += kDigits[static_cast<uint8_t>(c) & 0x0F];
  }
  return hex;
}

// Users the suites share: one whose numbers need nothing, one whose voice
// and data numbers both change.
inline const board::User kDashed{"Already", "555-123-4567", "555-1234", 10};
inline const board::User kBothChange{"Both", "5551234567", "5551234", 20};

struct FakeBoard {
  explicit FakeBoard(const std::vector<board::User>& users,
                     std::string tail = "",
                     const std::string& directory = "C:\\BBS\\") {
    host.environment = {"PATH=/bin", "RA=C:\\RA"};
    host.files[kConfig].bytes = board::ConfigBytes(directory);
    host.files[kUsers].bytes = board::UserBaseBytes(users, 11, true) + tail;
    // The directories the board's files lie in, whatever they hold now
    // (directory is only what CONFIG.RA names).
    host.directories = {"/BBS", "/RA"};
    before = host.files[kUsers].bytes;
  }

  // The pass, with or without its pauses.
  int Run(bool pauses = true) {
    ScopedPlatform scope(host);
    RunSettings settings;
    settings.no_pause = !pauses;
    return RunTolvek(settings);
  }

  // The program entry with a command line (argv[0] is added).
  int Main(std::vector<std::string> args) {
    args.insert(args.begin(), "tolvek");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ScopedPlatform scope(host);
    return TolvekMain(static_cast<int>(args.size()), argv.data());
  }

  // A pass without its pauses that keeps its journal at kJournal, with no
  // terminal.
  int JournaledPass(const std::vector<std::string>& more = {}) {
    host.terminal.reset();
    std::vector<std::string> args = {"--no-pause",
                                     std::string("--journal=") + kJournal};
    args.insert(args.end(), more.begin(), more.end());
    return Main(args);
  }

  // The undo of kJournal (or its dry run), its outputs taken afresh.
  int Undo(bool dry_run = false) {
    host.standard_output.clear();
    host.standard_error.clear();
    std::vector<std::string> args = {std::string("--undo=") + kJournal};
    if (dry_run) args.push_back("--dry-run");
    return Main(args);
  }

  // Every line a run wrote to standard error, when that is a terminal,
  // fits the 80 columns of the screen above it, but a word (a path) too
  // long for any line.
  ~FakeBoard() {
    if (!host.standard_error_terminal) return;  // one line a message there
    size_t start = 0;
    const std::string& text = host.standard_error;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      size_t columns = 0;
      for (char c : line) columns += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
      const size_t word = line.find_first_not_of(' ');
      EXPECT_TRUE(columns <= 80 || line.find(' ', word) == std::string::npos)
          << "a line of " << columns << " columns: " << line;
      start = end + 1;
    }
  }

  const std::string& after() { return host.files[kUsers].bytes; }
  int Calls(FileOp op) { return host.calls[{kUsers, op}]; }

  FakePlatform host;
  std::string before;
};

}  // namespace tolvek::testing

#endif  // TOLVEK_TESTING_FAKE_BOARD_H_
