#include "driver/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/end_of_run.h"
#include "testing/board.h"
#include "testing/fake_board.h"
#include "testing/fake_platform.h"
#include "testing/golden.h"
#include "testing/reference_rule.h"
#include "testing/vt_screen.h"

namespace tolvek {
namespace {

using testing::FakePlatform;
using testing::FileOp;
using testing::ScopedPlatform;

using Board = testing::FakeBoard;
using testing::kConfig;
using testing::kUsers;

using testing::kBothChange;
using testing::kDashed;

// A lookup run on the fake host: the directory found, or how the run ended.
struct Lookup {
  std::optional<ShortString> directory;
  std::optional<RunEnded> ended;
};

Lookup RunLookup(FakePlatform& host) {
  ScopedPlatform scope(host);
  StartConsole();
  Lookup lookup;
  try {
    lookup.directory = FindUserDirectory();
  } catch (const RunEnded& end) {
    lookup.ended = end;
  }
  return lookup;
}

TEST(FindUserDirectoryTest, FindsTheDirectoryWhereRaPoints) {
  const struct {
    const char* what;
    std::vector<std::string> environment;
    std::string config_path;  // host path of CONFIG.RA
    std::string directory;    // at offset 995
  } cases[] = {
      {"RA absent: the root", {}, "/CONFIG.RA", "C:\\BBS\\"},
      {"drive and backslashes", {"RA=C:\\RA"}, "/RA/CONFIG.RA", "\\RA\\"},
      {"a host path", {"RA=/srv/bbs"}, "/srv/bbs/CONFIG.RA", "/srv/bbs/"},
      {"relative", {"RA=BBS"}, "BBS/CONFIG.RA", ""},
      {"a backslash already there", {"RA=C:\\RA\\"}, "/RA//CONFIG.RA", "x"},
      {"200 characters", {"RA=\\R"}, "/R/CONFIG.RA", std::string(200, 'd')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform host;
    host.environment = c.environment;
    host.files[c.config_path].bytes = board::ConfigBytes(c.directory) + "more";
    Lookup lookup = RunLookup(host);
    ASSERT_TRUE(lookup.directory.has_value());
    EXPECT_EQ(lookup.directory->view(), c.directory);
    EXPECT_EQ(host.opens, std::vector<std::string>{c.config_path});
    EXPECT_EQ(host.closes, 1);
    EXPECT_TRUE(host.writes.empty());
    EXPECT_TRUE(host.terminal->output.empty());  // nothing drawn
  }
}

TEST(FindUserDirectoryTest, EachCallIsAFreshLookup) {
  FakePlatform host;
  ScopedPlatform scope(host);
  host.environment = {"RA=\\A"};
  host.files["/A/CONFIG.RA"].bytes = board::ConfigBytes("\\ONE\\");
  host.files["/B/CONFIG.RA"].bytes = board::ConfigBytes("\\TWO\\");
  StartConsole();
  EXPECT_EQ(FindUserDirectory()->view(), "\\ONE\\");
  host.environment = {"RA=\\B"};
  EXPECT_EQ(FindUserDirectory()->view(), "\\TWO\\");
  EXPECT_EQ(host.closes, 2);
}

TEST(FindUserDirectoryTest, UnopenableConfigIsReportedToTheCaller) {
  const struct {
    const char* what;
    std::vector<std::string> environment;
    bool read_only;
    int open_error;
  } cases[] = {
      {"RA absent, no root CONFIG.RA", {}, false, 0},
      {"RA names a directory without it", {"RA=\\EMPTY"}, false, 0},
      {"path cut at 79", {"RA=\\" + std::string(70, 'D')}, false, 0},
      {"read-only", {"RA=\\RO"}, true, 0},
      {"access refused", {"RA=\\RA"}, false, EACCES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform host;
    host.environment = c.environment;
    // The long RA's full path exists; only the cut name is opened.
    host.files["/" + std::string(70, 'D') + "/CONFIG.RA"].bytes =
        board::ConfigBytes("x");
    host.files["/RO/CONFIG.RA"].bytes = board::ConfigBytes("x");
    host.files["/RO/CONFIG.RA"].read_only = c.read_only;
    host.files["/RA/CONFIG.RA"].bytes = board::ConfigBytes("x");
    if (c.open_error) host.FailOpen("/RA/CONFIG.RA", c.open_error);
    Lookup lookup = RunLookup(host);
    EXPECT_FALSE(lookup.ended.has_value());
    EXPECT_FALSE(lookup.directory.has_value());
    EXPECT_EQ(host.opens.size(), 1u);
    EXPECT_EQ(host.closes, 0);
    EXPECT_TRUE(host.writes.empty());
    EXPECT_TRUE(host.terminal->output.empty());  // the lookup draws nothing
  }
}

TEST(FindUserDirectoryTest, ShortOrFailingReadsAndClosesTakeTheFatalStop) {
  const struct {
    const char* what;
    size_t size;
    FileOp op;
    int error;
    int code;
    const char* report;
  } cases[] = {
      {"empty", 0, FileOp::kRead, 0, 100,
       "Runtime error 100 at 0001:0112.\r\n"},
      {"one byte short", 6330, FileOp::kRead, 0, 100,
       "Runtime error 100 at 0001:0112.\r\n"},
      {"read error", 6331, FileOp::kRead, EIO, 162,
       "Runtime error 162 at 0001:0112.\r\n"},
      {"read on a drive not ready", 6331, FileOp::kRead, ENXIO, 152,
       "Runtime error 152 at 0001:0112.\r\n"},
      {"close error", 6331, FileOp::kClose, EBADF, EBADF,
       "Runtime error 009 at 0001:0139.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform host;
    host.files["/CONFIG.RA"].bytes = board::ConfigBytes("x").substr(0, c.size);
    if (c.error) host.FailOn(c.op, "/CONFIG.RA", c.error);
    Lookup lookup = RunLookup(host);
    ASSERT_TRUE(lookup.ended.has_value());
    EXPECT_EQ(lookup.ended->status, c.code);
    EXPECT_EQ(lookup.ended->report, c.report);
    // And in words: the operation and the file.
    EXPECT_TRUE(lookup.ended->words.starts_with(
        c.op == FileOp::kClose ? "tolvek: closing \\CONFIG.RA (/CONFIG.RA): "
                               : "tolvek: reading \\CONFIG.RA (/CONFIG.RA): "))
        << lookup.ended->words;
    EXPECT_TRUE(host.terminal->output.empty());  // nothing shown before
  }
}

TEST(PassTest, RandomBoardChangesNothingButWhatTheRuleAssigns) {
  std::mt19937 rng(2026);
  std::vector<board::User> users = board::RandomUsers(3000, rng);
  Board b(users, std::string(300, '\x5a'));
  b.host.terminal.reset();  // the grid in memory only: faster
  ASSERT_EQ(b.Run(), 0);

  // What the file may hold afterwards, record by record, and the writes and
  // pauses the pass must have asked for on the way.
  std::string expected = b.before;
  std::vector<int64_t> write_offsets;
  std::vector<unsigned> pauses;
  int changes = 0;
  for (size_t n = 0; n < users.size(); ++n) {
    size_t at = n * kUserRecordSize;
    for (size_t slot : {kVoicePhoneOffset, kDataPhoneOffset}) {
      auto rule = testing::ReferenceDashRule(
          reinterpret_cast<const uint8_t*>(expected.data() + at + slot));
      if (std::memcmp(rule.data(), expected.data() + at + slot, 16) != 0) {
        std::memcpy(expected.data() + at + slot, rule.data(), 16);
        write_offsets.push_back(static_cast<int64_t>(at + slot));
        pauses.push_back(1500);
        ++changes;
      }
    }
    pauses.push_back(50);
  }
  EXPECT_GT(changes, 1000);  // the board exercises the rule
  ASSERT_EQ(b.after().size(), b.before.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(b.after()[i], expected[i])
        << "byte " << i % kUserRecordSize << " of record "
        << i / kUserRecordSize;
  }
  ASSERT_EQ(b.host.writes.size(), write_offsets.size());
  for (size_t i = 0; i < write_offsets.size(); ++i) {
    EXPECT_EQ(b.host.writes[i].offset, write_offsets[i]);
    EXPECT_EQ(b.host.writes[i].bytes.size(), kPhoneSlotSize);
  }
  EXPECT_EQ(b.host.pauses, pauses);
  EXPECT_EQ(b.host.closes, 2);  // CONFIG.RA and USERS.BBS
}

TEST(PassTest, RecordWithTwoChangesIsWrittenTwiceAndShowsBothLines) {
  Board b({kDashed, kBothChange});
  b.host.terminal.reset();
  ASSERT_EQ(b.Run(), 0);
  // Each write holds its own slot and nothing else of the record.
  ASSERT_EQ(b.host.writes.size(), 2u);
  EXPECT_EQ(b.host.writes[0].offset, 1016 + kVoicePhoneOffset);
  EXPECT_EQ(b.host.writes[1].offset, 1016 + kDataPhoneOffset);
  EXPECT_EQ(b.host.writes[0].bytes,
            b.after().substr(1016 + kVoicePhoneOffset, kPhoneSlotSize));
  EXPECT_EQ(b.host.writes[1].bytes,
            b.after().substr(1016 + kDataPhoneOffset, kPhoneSlotSize));
  EXPECT_EQ(b.host.writes[0].bytes.substr(0, 13),
            "\x0c"
            "555-123-4567");
  EXPECT_EQ(b.host.writes[1].bytes.substr(0, 9),
            "\x08"
            "555-1234");
  EXPECT_EQ(b.host.pauses, (std::vector<unsigned>{50, 1500, 1500, 50}));

  testing::GoldenScreen expected;
  testing::PaintLine(expected, 10, "[Voice number formatted to 555-123-4567]",
                     kLightRed);
  testing::PaintLine(expected, 11, "[Data number formatted to 555-1234]",
                     kLightRed);
  EXPECT_TRUE(testing::MatchesConsole(expected, 10, 11));
}

TEST(PassTest, UnchangedBoardIsReadOncePerPositionAndNeverWritten) {
  Board b({kDashed, kDashed, kDashed, kDashed});
  ASSERT_EQ(b.Run(), 0);
  EXPECT_TRUE(b.host.writes.empty());
  EXPECT_EQ(b.after(), b.before);
  EXPECT_EQ(b.host.pauses, std::vector<unsigned>(4, 50));
  EXPECT_EQ(b.Calls(FileOp::kReadAt), 5);  // four records and the end
  EXPECT_EQ(b.Calls(FileOp::kSeekEnd), 4);  // a count for each record shown
  // Every read at its record's offset: no seek to it, no position asked.
  EXPECT_EQ(b.Calls(FileOp::kRead) + b.Calls(FileOp::kSeek) +
                b.Calls(FileOp::kTell),
            0);
  EXPECT_EQ(testing::ConsoleRowText(3), "User #: 3     Security : 10");
  EXPECT_EQ(testing::ConsoleRowText(10),
            "[Voice number does not need formatting]");
  EXPECT_EQ(testing::ConsoleRowText(11),
            "[Data number does not need formatting ]");
  EXPECT_EQ(b.host.standard_output, "");
  EXPECT_EQ(b.host.releases, 1);
}

// The terminal gets the settled frame: at every pause it shows exactly the
// grid, nothing goes out between pauses (while the files are worked on),
// and at every end (the pass's, a fatal report, a break) it shows the grid
// too, so that nothing drawn is lost.
TEST(PassTest, TheTerminalShowsTheGridAtEveryPauseAndEveryEnd) {
  auto shows_grid = [](const std::string& output, bool colour = true) {
    testing::VtScreen vt(80, 25);
    vt.Feed(output);
    return testing::ShowsTheGrid(vt, 25, colour);
  };
  {
    SCOPED_TRACE("every pause and the end");
    Board b({kBothChange, kDashed, kBothChange});
    int pauses = 0;
    size_t sent_at_pause = 0;
    b.host.on_sleep = [&](unsigned) {
      ++pauses;
      EXPECT_TRUE(shows_grid(b.host.terminal->output)) << "pause " << pauses;
      sent_at_pause = b.host.terminal->output.size();
    };
    b.host.on_call = [&](FileOp, const std::string&) {
      if (pauses > 0) {
        EXPECT_EQ(b.host.terminal->output.size(), sent_at_pause)
            << "sent between pauses, after pause " << pauses;
      }
    };
    ASSERT_EQ(b.Run(), 0);
    EXPECT_EQ(pauses, 3 + 4);  // a pause a record, and one a write-back
    EXPECT_TRUE(shows_grid(b.host.terminal->output));
  }
  // Terminals that move lines, and names of one to four rows, so that the
  // rows below a name stand elsewhere from one record to the next.
  for (const char* term : {"xterm-256color", "tmux-256color", "vt100"}) {
    SCOPED_TRACE(std::string(term) + ", names of several rows");
    std::vector<board::User> users;
    for (size_t length : {10, 150, 70, 230, 20, 100}) {
      std::string name;
      for (size_t k = 0; k < length; ++k)
        name += static_cast<char>('a' + k % 26);
      users.push_back({name, "5551234567", "555-1234", 20});
    }
    Board b(users);
    b.host.terminal = std::make_unique<testing::DescribedTerminal>(term);
    const bool colour = std::string(term) != "vt100";
    int pauses = 0;
    b.host.on_sleep = [&](unsigned) {
      ++pauses;
      EXPECT_TRUE(shows_grid(b.host.terminal->output, colour))
          << "pause " << pauses;
    };
    ASSERT_EQ(b.Run(), 0);
    EXPECT_EQ(pauses, 6 + 6);
    EXPECT_TRUE(shows_grid(b.host.terminal->output, colour));
    // Lines were moved: a scrolling region, or lines deleted.
    const std::string& out = b.host.terminal->output;
    EXPECT_TRUE(std::regex_search(out, std::regex("\x1b\\[[0-9;]*[rM]")));
  }
  {
    SCOPED_TRACE("a fatal report");
    Board b({kBothChange});
    b.host.FailOn(FileOp::kSync, kUsers, EIO);
    EXPECT_EQ(b.Run(), 162);
    EXPECT_TRUE(shows_grid(b.host.terminal->output));
  }
  {
    SCOPED_TRACE("a break");
    Board b({kBothChange, kBothChange});
    b.host.break_at_check = 120;
    EXPECT_EQ(b.Run(), 255);
    EXPECT_TRUE(shows_grid(b.host.terminal->output));
  }
}

TEST(PassTest, EmptyUserBaseLeavesABlankScreen) {
  Board b({});
  ASSERT_EQ(b.Run(), 0);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(CellAt(column, row), (Cell{' ', kStartAttribute}));
    }
  }
  EXPECT_EQ(b.Calls(FileOp::kSeekEnd), 0);  // no record shown or counted
  EXPECT_EQ(b.host.closes, 2);
  EXPECT_TRUE(b.host.pauses.empty());
  // Nothing drawn, but said: a completed pass of nothing.
  EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error),
            "tolvek: C:\\BBS\\USERS.BBS (/BBS/USERS.BBS) holds no record; "
            "nothing to do\n");
}

TEST(PassTest, TrailingPartialRecordIsNeitherShownNorTouched) {
  std::string tail(500, '\x31');
  Board b({kBothChange, kBothChange}, tail);
  b.host.terminal.reset();
  ASSERT_EQ(b.Run(), 0);
  EXPECT_EQ(b.Calls(FileOp::kSeekEnd), 2);  // a count for each record shown
  EXPECT_EQ(b.after().size(), b.before.size());
  EXPECT_EQ(b.after().substr(2 * 1016), tail);
  EXPECT_EQ(testing::ConsoleRowText(8).substr(0, 26),
            "Percent Complete : 100.0% ");
  EXPECT_EQ(b.host.writes.size(), 4u);
}

TEST(PassTest, ReadErrorInTheMiddleEndsThePassQuietly) {
  Board b({kBothChange, kBothChange, kBothChange});
  // The fourth read: record 0's, its two reads again before its two
  // write-backs, then record 1's.
  b.host.FailOn(FileOp::kReadAt, kUsers, EIO, 3);
  b.host.terminal.reset();
  EXPECT_EQ(b.Run(), 0);
  EXPECT_EQ(b.Calls(FileOp::kSeekEnd), 1);  // a count for each record shown
  EXPECT_EQ(b.host.standard_output, "");
  EXPECT_EQ(b.after().substr(1016), b.before.substr(1016));  // not visited
}

TEST(PassTest, CannotFindUserBaseNamesTheDirectoryLookedUpAfresh) {
  const struct {
    const char* what;
    std::string directory;
    bool read_only;
    std::string opened;  // the host path tried
    std::string why;     // the cause, on standard error, and what to do
  } cases[] = {
      {"missing", "C:\\NOWHERE\\", false, "/NOWHERE/USERS.BBS",
       "No such file or directory; the user directory in CONFIG.RA, "
       "C:\\NOWHERE\\ (/NOWHERE/), names no directory"},
      {"read-only", "C:\\BBS\\", true, kUsers, "no write bit"},
      {"no final backslash", "C:\\BBS", false, "/BBSUSERS.BBS",
       "No such file or directory; the user directory in CONFIG.RA, C:\\BBS, "
       "does not end in a backslash"},
      {"cut at 79 characters", "\\BBS\\" + std::string(70, 'x') + "\\", false,
       "/BBS/" + std::string(70, 'x') + "/USE",
       "No such file or directory; the user directory in CONFIG.RA, \\BBS\\" +
           std::string(70, 'x') + "\\ (/BBS/" + std::string(70, 'x') +
           "/), names no directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board b({kBothChange}, "", c.directory);
    b.host.files[kUsers].read_only = c.read_only;
    b.host.terminal.reset();
    // A board that could not be found is a failure, and says why.
    EXPECT_EQ(b.Run(), 1);
    EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error),
              "tolvek: cannot open " +
                  (c.directory + "USERS.BBS").substr(0, 79) + " (" + c.opened +
                  "): " + c.why + "; nothing was changed\n");
    EXPECT_EQ(b.host.opens,
              (std::vector<std::string>{kConfig, c.opened, kConfig}));
    // A long directory runs on into row 2, like any text.
    std::string line = "\xFE Cannot find USERS.BBS in " + c.directory;
    std::string shown = testing::ConsoleRowText(1);
    if (line.size() > 80) shown = shown + testing::ConsoleRowText(2);
    EXPECT_EQ(shown, line);
    EXPECT_EQ(CursorRow(), line.size() / 80 + 2);
    EXPECT_EQ(testing::ConsoleRowText(CursorRow()), "");
    EXPECT_EQ(CellAt(1, 1).attribute, kStartAttribute);
    EXPECT_EQ(b.after(), b.before);
    EXPECT_TRUE(b.host.writes.empty());
    EXPECT_EQ(b.host.standard_output, "");
  }
}

TEST(PassTest, SecondLookupFailingShowsTheConfigurationScreen) {
  Board b({kBothChange}, "", "C:\\NOWHERE\\");
  b.host.FailOpen(kConfig, ENOENT, 1);
  b.host.terminal.reset();
  EXPECT_EQ(b.Run(), 1);
  EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error),
            "tolvek: cannot open C:\\RA\\CONFIG.RA (/RA/CONFIG.RA): No such "
            "file or directory; nothing was changed\n");
  EXPECT_EQ(testing::ConsoleRowText(1),
            "\xFE Cannot find Environmental Variable for RemoteAccess");
  EXPECT_EQ(testing::ConsoleRowText(3), "     SET RA=<path to RemoteAccess>");
}

TEST(PassTest, EveryCheckedOperationTakesTheFatalStopWithItsOwnLocation) {
  // Record 0 changes its voice number only; record 1 changes nothing.  The
  // operations on USERS.BBS come in this order: seek 0 (read record 0),
  // tell 0, seek-end 0, seek 1 (back), seek 2 and write 0 (write-back),
  // seek 3 (read record 1), ..., close.
  const struct {
    const char* what;
    FileOp op;
    int after;
    int error;
    int64_t transfer;
    int status;
    const char* report;
    bool written;  // record 0's write-back reached the file first
    const char* words;  // the line on standard error
  } cases[] = {
      {"size query", FileOp::kSeekEnd, 0, EIO, 0, 162,
       "Runtime error 162 at 0000:00E7.\r\n", false,
       "tolvek: counting the records of C:\\BBS\\USERS.BBS (/BBS/USERS.BBS): Input/output error\n"},
      {"size query of the second record", FileOp::kSeekEnd, 1, EBADF, 0, 9,
       "Runtime error 009 at 0000:00E7.\r\n", true,
       "tolvek: counting the records of C:\\BBS\\USERS.BBS (/BBS/USERS.BBS): Bad file descriptor\n"},
      {"write-back on a write-protected disk", FileOp::kWrite, 0, EROFS, 0, 150,
       "Runtime error 150 at 0000:00B4.\r\n", false,
       "tolvek: writing a phone number back to C:\\BBS\\USERS.BBS (/BBS/USERS.BBS), record 0: Read-only file system\n"},
      {"write-back on a full disk", FileOp::kWrite, 0, ENOSPC, 0, 28,
       "Runtime error 028 at 0000:00B4.\r\n", false,
       "tolvek: writing a phone number back to C:\\BBS\\USERS.BBS (/BBS/USERS.BBS), record 0: No space left on device\n"},
      {"second read of the record before its write-back", FileOp::kReadAt, 1,
       EIO, 0, 162, "Runtime error 162 at 0000:0088.\r\n", false,
       "tolvek: reading a record again, before its write-back, in C:\\BBS\\USERS.BBS (/BBS/USERS.BBS), record 0: Input/output error\n"},
      {"sync after the write-back", FileOp::kSync, 0, EIO, 0, 162,
       "Runtime error 162 at 0000:00C1.\r\n", true,
       "tolvek: syncing a phone number's write-back to C:\\BBS\\USERS.BBS (/BBS/USERS.BBS), record 0: Input/output error\n"},
      {"sync on a full thin volume", FileOp::kSync, 0, ENOSPC, 0, 28,
       "Runtime error 028 at 0000:00C1.\r\n", true,
       "tolvek: syncing a phone number's write-back to C:\\BBS\\USERS.BBS (/BBS/USERS.BBS), record 0: No space left on device\n"},
      {"close", FileOp::kClose, 0, EIO, 0, 162,
       "Runtime error 162 at 0000:02C9.\r\n", true,
       "tolvek: closing C:\\BBS\\USERS.BBS (/BBS/USERS.BBS): Input/output error\n"},
  };
  const board::User voice_only{"V", "5551234567", "555-1234", 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board b({voice_only, kDashed});
    b.host.FailOn(c.op, kUsers, c.error, c.after, c.transfer);
    EXPECT_EQ(b.Run(), c.status);
    EXPECT_EQ(b.host.standard_output, c.report);
    EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error), c.words);
    EXPECT_EQ(b.host.releases, 1);
    std::string record0 = b.after().substr(0, 1016);
    if (c.written) {
      EXPECT_EQ(record0.substr(kVoicePhoneOffset, 13),
                "\x0c"
                "555-123-4567");
    } else {
      EXPECT_EQ(record0, b.before.substr(0, 1016));
    }
    EXPECT_EQ(b.after().substr(1016), b.before.substr(1016));
  }
}

// A line in light red means the change is on the disk: when the sync
// fails, the line never appears.
TEST(PassTest, EachWriteBackIsSyncedBeforeItsLineAppears) {
  Board ok({kBothChange});
  ok.host.terminal.reset();
  ASSERT_EQ(ok.Run(false), 0);
  EXPECT_EQ(ok.host.writes.size(), 2u);
  EXPECT_EQ(ok.host.syncs, 2);

  Board failing({kBothChange});
  failing.host.terminal.reset();
  failing.host.FailOn(FileOp::kSync, kUsers, EIO, 1);  // the data number's
  EXPECT_EQ(failing.Run(false), 162);
  EXPECT_EQ(failing.host.standard_output,
            "Runtime error 162 at 0000:00C1.\r\n");
  EXPECT_EQ(testing::ConsoleRowText(10),
            "[Voice number formatted to 555-123-4567]");
  EXPECT_EQ(testing::ConsoleRowText(11), "");
}

// A record is on the file before its red line is on the terminal.
TEST(PassTest, EachRecordIsWrittenBeforeItsLineIsSent) {
  Board b({kBothChange});
  ASSERT_EQ(b.Run(false), 0);
  ASSERT_EQ(b.host.writes.size(), 2u);
  const std::string& sent = b.host.terminal->output;
  const char* lines[] = {"555-123-4567]", "555-1234]"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(lines[i]);
    size_t shown = sent.find(lines[i]);
    ASSERT_NE(shown, std::string::npos);
    EXPECT_LT(b.host.writes[i].terminal_bytes, shown);
  }
}

// A base emptied under the pass has no share to show: the fatal stop 200,
// with the completion row holding only its label.
// The pass stops at the 32,768th record, as it always has, and then says
// how many it did not visit; at the limit exactly, nothing.
TEST(PassTest, ABaseLongerThanTheLimitIsSaid) {
  for (int extra : {0, 32}) {
    SCOPED_TRACE(extra);
    std::vector<board::User> users(kMaxPassRecords + extra, kDashed);
    Board b(users);
    b.host.terminal.reset();
    EXPECT_EQ(b.Run(false), 0);
    EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error),
              extra == 0 ? ""
                         : "tolvek: the pass visits the first 32,768 records "
                           "only; 32 records past them were not visited\n");
  }
}

TEST(PassTest, BaseThatShrinksToNothingTakesTheFatalStop200) {
  Board b({kBothChange, kBothChange});
  b.host.terminal.reset();
  b.host.on_call = [&b](FileOp op, const std::string& path) {
    if (op == FileOp::kSeekEnd && path == kUsers) {
      b.host.files[kUsers].bytes.clear();
    }
  };
  EXPECT_EQ(b.Run(), 200);
  EXPECT_EQ(b.host.standard_output, "Runtime error 200 at 0003:0041.\r\n");
  EXPECT_EQ(testing::ConsoleRowText(8), "Percent Complete :");
}

// A write that comes back short is completed; when the rest cannot be
// written, the bytes written so far go back as they were, so the record is
// never torn.
TEST(PassTest, ShortWriteBackIsCompletedOrPutBackWhole) {
  const board::User voice_only{"V", "5551234567", "555-1234", 1};
  Board completed({voice_only});
  completed.host.FailOn(FileOp::kWrite, kUsers, 0, 0, 5);
  completed.host.terminal.reset();
  EXPECT_EQ(completed.Run(false), 0);
  // The rest goes on where the cut left off: the whole base is the pass's.
  ASSERT_EQ(completed.host.writes.size(), 2u);
  EXPECT_EQ(completed.host.writes[1].offset, kVoicePhoneOffset + 5);
  std::string expected = completed.before;
  expected.replace(kVoicePhoneOffset, 13,
                   "\x0c"
                   "555-123-4567");
  EXPECT_TRUE(completed.after() == expected);
  EXPECT_EQ(testing::ConsoleRowText(10),
            "[Voice number formatted to 555-123-4567]");

  // Cut after its first bytes, or one byte short of whole.
  for (int64_t taken : {5, 15}) {
    for (int error : {ENOSPC, EFBIG, 0}) {
      SCOPED_TRACE(std::to_string(taken) + " bytes, then " +
                   std::to_string(error));
      Board cut({voice_only});
      cut.host.FailOn(FileOp::kWrite, kUsers, 0, 0, taken);
      cut.host.FailOn(FileOp::kWrite, kUsers, error, 1, 0);  // the rest
      cut.host.terminal.reset();
      EXPECT_EQ(cut.Run(false), 101);
      EXPECT_EQ(cut.host.standard_output,
                "Runtime error 101 at 0000:00B4.\r\n");
      EXPECT_EQ(cut.after(), cut.before);
      // The bytes put back are on the disk before the run stops.
      EXPECT_EQ(cut.host.writes.back().bytes,
                cut.before.substr(kVoicePhoneOffset,
                                  static_cast<size_t>(taken)));
      EXPECT_EQ(cut.Calls(FileOp::kSync), 1);
      EXPECT_EQ(testing::ConsoleRowText(10), "");  // no line for it
    }
  }
}

// The board may write the base while the pass holds a record: what it
// wrote stands, and the number whose write-back would revert it is left.
TEST(PassTest, RecordChangedDuringThePassKeepsTheChange) {
  Board b({kBothChange, kBothChange});
  b.host.terminal.reset();
  bool edited = false;
  b.host.on_sleep = [&](unsigned ms) {
    if (ms != 1500 || edited) return;
    edited = true;  // in the voice number's pause of record 0
    std::string& bytes = b.host.files[kUsers].bytes;
    bytes[450] = 100;  // the sysop raises the security level
    bytes.replace(1, 4, "Bolt");
  };
  // The number left is a failure of the run, said with its record.
  ASSERT_EQ(b.Run(), 3);
  EXPECT_EQ(testing::BesidesPassWords(b.host.standard_error),
            "tolvek: record 0 data (Both): the board wrote the record during "
            "the pass, so the number was left as it is\n");
  std::string record0 = b.after().substr(0, 1016);
  EXPECT_EQ(record0[450], 100);
  EXPECT_EQ(record0.substr(1, 4), "Bolt");
  EXPECT_EQ(record0.substr(kVoicePhoneOffset, 13),
            "\x0c"
            "555-123-4567");
  EXPECT_EQ(record0.substr(kDataPhoneOffset, 8), b.before.substr(387, 8));
  // Record 1 was read after the edit and is normalised as ever.
  EXPECT_EQ(b.after().substr(1016 + kDataPhoneOffset, 9),
            "\x08"
            "555-1234");
  EXPECT_EQ(b.host.writes.size(), 3u);
  EXPECT_EQ(b.host.pauses, (std::vector<unsigned>{1500, 50, 1500, 1500, 50}));
}

TEST(PassTest, RecordChangedDuringThePassSaysSoInYellow) {
  Board b({kBothChange});
  // The board writes the data number while the voice line is read.
  b.host.on_sleep = [&](unsigned ms) {
    if (ms == 1500) b.host.files[kUsers].bytes[kDataPhoneOffset + 1] = '7';
  };
  ASSERT_EQ(b.Run(), 3);
  testing::GoldenScreen expected;
  testing::PaintLine(expected, 11,
                     "[Data number left as it is: the record changed during "
                     "the pass]",
                     kYellow);
  EXPECT_TRUE(testing::MatchesConsole(expected, 11, 11));
}

// A board in use writes other fields all the time (a login bumps a
// counter): the pass writes the slot alone, so such a write is no reason
// to leave a number.  Every number is changed, and every field the board
// wrote holds what it wrote.  The name, which binds the number to its
// user, and the slot itself are what the write depends on.
TEST(PassTest, ABoardWritingOtherFieldsLeavesNoNumber) {
  const struct {
    const char* why;
    size_t offset;  // the byte the board counts up at every pause
    int status;
    size_t writes;
  } cases[] = {
      {"the security word", kSecurityOffset, 0, 6},
      {"a byte past the phone slots", 1000, 0, 6},
      {"the voice slot past its number, after its change",
       kVoicePhoneOffset + 14, 0, 6},
      {"the data slot past its number", kDataPhoneOffset + 14, 3, 3},
      {"the name", kNameOffset + 1, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Board b({kBothChange, kBothChange, kBothChange});
    b.host.terminal.reset();
    // At every pause, in every record: first in the first record's voice
    // pause, between its two changes.
    char count = 'a';
    b.host.on_sleep = [&](unsigned) {
      std::string& bytes = b.host.files[kUsers].bytes;
      ++count;
      for (size_t r = 0; r * kUserRecordSize < bytes.size(); ++r) {
        bytes[r * kUserRecordSize + c.offset] = count;
      }
    };
    ASSERT_EQ(b.Run(), c.status);
    EXPECT_EQ(b.host.writes.size(), c.writes);
    for (size_t r = 0; r < 3; ++r) {
      const std::string record =
          b.after().substr(r * kUserRecordSize, kUserRecordSize);
      EXPECT_EQ(record[c.offset], count) << r;
      if (c.status == 0) {
        EXPECT_EQ(record.substr(kVoicePhoneOffset, 13),
                  "\x0c" "555-123-4567") << r;
        EXPECT_EQ(record.substr(kDataPhoneOffset, 9), "\x08" "555-1234") << r;
      }
    }
  }
}

// A re-read that brings less than a record is a record changed, whatever
// the bytes it did bring say: even when the name and the slot it brought
// are as seen, nothing is written.
TEST(PassTest, AShortReReadLeavesTheNumber) {
  Board b({kBothChange});
  b.host.terminal.reset();
  // The first re-read, the voice number's, brings the name and both slots
  // (up to byte 450) and no more.
  b.host.FailOn(FileOp::kReadAt, kUsers, 0, 1, 450);  // past record 0's read
  ASSERT_EQ(b.Run(), 3);
  EXPECT_NE(testing::BesidesPassWords(b.host.standard_error)
                .find("record 0 voice (Both): the board wrote the record"),
            std::string::npos)
      << b.host.standard_error;
  // The data number's re-read is whole: it alone is written.
  ASSERT_EQ(b.host.writes.size(), 1u);
  EXPECT_EQ(b.host.writes[0].offset, static_cast<int64_t>(kDataPhoneOffset));
}

// A base cut short under the pass: no write-back grows it again.
TEST(PassTest, BaseTruncatedDuringThePassIsNeverWrittenPastItsEnd) {
  for (size_t kept : {size_t{0}, size_t{500}, size_t{1016}}) {
    SCOPED_TRACE(kept);
    Board b({kBothChange, kBothChange});
    b.host.terminal.reset();
    b.host.on_sleep = [&](unsigned ms) {
      std::string& bytes = b.host.files[kUsers].bytes;
      if (ms == 1500 && bytes.size() > kept) bytes.resize(kept);
    };
    // Where the cut left record 0 whole, its data number is left.
    ASSERT_EQ(b.Run(), kept == 1016 ? 0 : 3);
    EXPECT_EQ(b.after().size(), kept);
    // Record 0's voice, before the cut; its data too where the cut left
    // record 0 whole.
    EXPECT_EQ(b.host.writes.size(), kept == 1016 ? 2u : 1u);
  }
}

// A sparse base of more than 2^31 records: the count never wraps into a
// negative share or a false end of the base.
TEST(PassTest, CountOfABaseBeyond32BitsIsTrue) {
  Board b({kDashed});
  b.host.files[kUsers].apparent_size = ((int64_t{1} << 31) + 5) * 1016;
  b.host.terminal.reset();
  ASSERT_EQ(b.Run(), 0);
  EXPECT_EQ(testing::ConsoleRowText(8).substr(0, 24),
            "Percent Complete : 0.0% ");
}

TEST(PassTest, BreakEndsThePassWithStatus255) {
  Board b({kBothChange, kBothChange, kBothChange});
  b.host.terminal.reset();
  b.host.break_at_check = 40;  // somewhere in the first record's screen
  EXPECT_EQ(b.Run(), 255);
  EXPECT_EQ(b.host.standard_output, "");
  EXPECT_EQ(b.host.releases, 1);
  EXPECT_TRUE(b.host.writes.empty());
  bool caret_c = false;
  for (int row = 1; row <= 25; ++row) {
    caret_c = caret_c || testing::ConsoleRowText(row).ends_with("^C");
  }
  EXPECT_TRUE(caret_c);
}

// What a record costs the terminal, held as a figure: on this board of
// random names and numbers under tmux's description, the median bytes a
// record are 229; a renderer that kept its unsure marks after sending
// their cells would send them again in every frame (469 here), though the
// screen would read right.
TEST(PassTest, ARecordCostsTheTerminalFewBytes) {
  std::mt19937 rng(77);
  Board b(board::RandomUsers(400, rng));
  b.host.terminal = std::make_unique<testing::DescribedTerminal>("tmux-256color");
  std::vector<size_t> per_record;
  size_t sent = 0;
  b.host.on_sleep = [&](unsigned ms) {
    if (ms != 50) return;
    per_record.push_back(b.host.terminal->output.size() - sent);
    sent = b.host.terminal->output.size();
  };
  ASSERT_EQ(b.Run(), 0);
  ASSERT_EQ(per_record.size(), 400u);
  std::sort(per_record.begin() + 1, per_record.end());
  const size_t median = per_record[1 + per_record.size() / 2];
  EXPECT_LT(median, 300u) << "median bytes a record";
}

// While a record's voice line is read, the row below it is this record's
// too: blank, never the previous record's data line beside this user.
// Read back through libvterm at every pause, as a Ctrl-Z would freeze it.
TEST(PassTest, TheRowsBelowARecordShowOnlyItsOwnLines) {
  Board b({kBothChange, {"Margaret", "5551234567", "555-1234", 20},
           {"Ken", "12345678", "1", 20}});
  int pauses = 0;
  bool first_of_record = true;
  b.host.on_sleep = [&](unsigned ms) {
    ++pauses;
    testing::VtScreen vt(80, 25);
    vt.Feed(b.host.terminal->output);
    SCOPED_TRACE("pause " + std::to_string(pauses) + " of " +
                 std::to_string(ms) + " ms");
    // Every record here changes its voice number: its first pause is the
    // voice line's, and the data line is not drawn yet.
    if (first_of_record) {
      EXPECT_NE(vt.RowText(10).find("Voice number formatted"),
                std::string::npos);
      EXPECT_EQ(vt.RowText(11), std::string(80, ' '));
    }
    first_of_record = ms == 50;
    for (int row = 12; row <= 25; ++row) {
      EXPECT_EQ(vt.RowText(row), std::string(80, ' ')) << row;
    }
    // The blanks are light grey on black, as the record screen ends.
    EXPECT_EQ(vt.At(1, 12).background, 0);
  };
  ASSERT_EQ(b.Run(), 0);
  EXPECT_EQ(pauses, 3 + 2 + 3);
}

// The moment a sysop presses Ctrl-C is a pause, mostly the 1.5 s in which
// a number's line is read: the break ends the pause at once and the run
// there, before the next change.  "^C" and a line end go where the cursor
// stands, and the terminal shows exactly that.
TEST(BreakTest, ABreakInAPauseEndsTheRunBeforeTheNextChange) {
  const struct {
    const char* why;
    int sleep;  // the pause the break comes in, 1 = the first
    size_t writes;
    int caret_row;
  } cases[] = {
      {"in the voice number's pause", 1, 1, 11},
      {"in the data number's pause", 2, 2, 12},
      {"in the pause after the record", 3, 2, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Board b({kBothChange, kBothChange});
    b.host.break_at_sleep = c.sleep;
    EXPECT_EQ(b.Run(), 255);
    EXPECT_EQ(b.host.writes.size(), c.writes);
    EXPECT_EQ(b.host.pauses.size(), static_cast<size_t>(c.sleep));
    if (c.writes == 1) {
      // The data number, decided and shown nowhere, is as it was.
      EXPECT_EQ(b.after().substr(kDataPhoneOffset, 8), "\x07" "5551234");
    }
    testing::VtScreen vt(80, 25);
    vt.Feed(b.host.terminal->output);
    EXPECT_EQ(vt.RowText(c.caret_row).substr(0, 3), "^C ");
    for (int row = c.caret_row + 1; row <= 25; ++row) {
      EXPECT_EQ(vt.RowText(row), std::string(80, ' ')) << row;
    }
    EXPECT_EQ(vt.CursorRow(), c.caret_row + 1);
    EXPECT_EQ(vt.CursorColumn(), 1);
  }
}

// A break acted on after a write, while the next record's title is drawn:
// "^C" stands there, and the shell's prompt comes below everything drawn,
// never over the screen.
TEST(BreakTest, ABreakBetweenRecordsLeavesTheCursorBelowTheScreen) {
  int checks_a_record = 0;
  {
    Board one({kBothChange});
    ASSERT_EQ(one.Run(), 0);
    checks_a_record = one.host.break_checks;
  }
  Board b({kBothChange, kBothChange});
  b.host.break_at_check = checks_a_record + 1;
  EXPECT_EQ(b.Run(), 255);
  EXPECT_EQ(b.host.writes.size(), 2u);
  testing::VtScreen vt(80, 25);
  vt.Feed(b.host.terminal->output);
  EXPECT_EQ(vt.RowText(1).substr(0, 13), "TOLVEK v1.0^C");
  // Record 0's data line is on row 11: the prompt comes on row 12.
  EXPECT_NE(vt.RowText(11).find("Data number formatted"), std::string::npos);
  EXPECT_EQ(vt.CursorRow(), 12);
  EXPECT_EQ(vt.CursorColumn(), 1);
}

TEST(PassTest, PassVisitsAtMostTheFirst32768Records) {
  std::vector<board::User> users(kMaxPassRecords + 1, kDashed);
  users.back() = kBothChange;  // would change, if it were visited
  Board b(users);
  b.host.terminal.reset();
  ASSERT_EQ(b.Run(), 0);
  EXPECT_EQ(b.host.pauses.size(), static_cast<size_t>(kMaxPassRecords));
  EXPECT_EQ(b.Calls(FileOp::kReadAt), kMaxPassRecords);
  EXPECT_TRUE(b.host.writes.empty());
  EXPECT_EQ(testing::ConsoleRowText(3), "User #: 32767 Security : 10");
  EXPECT_EQ(b.host.closes, 2);
}

// The pass without its pauses is the same pass: the same file, the same
// writes, the same screen at the end, with a frame a clock tick instead of
// a frame a record.
TEST(NoPauseTest, SamePassScreenAndFileWithoutWaiting) {
  std::mt19937 rng(50);
  std::vector<board::User> users = board::RandomUsers(300, rng);
  Board paced(users), quick(users);
  ASSERT_EQ(paced.Run(), 0);
  std::vector<Cell> paced_screen;
  for (int row = 1; row <= ScreenRows(); ++row) {
    for (int column = 1; column <= ScreenColumns(); ++column) {
      paced_screen.push_back(CellAt(column, row));
    }
  }
  ASSERT_EQ(quick.Main({"--no-pause"}), 0);
  EXPECT_FALSE(paced.host.pauses.empty());
  EXPECT_TRUE(quick.host.pauses.empty());
  EXPECT_EQ(quick.after(), paced.after());
  EXPECT_NE(quick.after(), quick.before);
  EXPECT_EQ(quick.host.writes.size(), paced.host.writes.size());
  // Without pauses the frames are spaced in time: on this host's clock,
  // which stands still, only the first goes out before the last; the
  // terminal shows the same screen at the end all the same.
  EXPECT_LT(quick.host.terminal->output.size(),
            paced.host.terminal->output.size() / 20);
  testing::VtScreen paced_vt(80, 25), quick_vt(80, 25);
  paced_vt.Feed(paced.host.terminal->output);
  quick_vt.Feed(quick.host.terminal->output);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_TRUE(testing::LooksTheSame(quick_vt.At(column, row),
                                        paced_vt.At(column, row)))
          << "column " << column << " row " << row;
    }
  }
  size_t i = 0;
  for (int row = 1; row <= ScreenRows(); ++row) {
    for (int column = 1; column <= ScreenColumns(); ++column) {
      ASSERT_EQ(CellAt(column, row), paced_screen[i++])
          << "column " << column << " row " << row;
    }
  }
}

}  // namespace
}  // namespace tolvek
