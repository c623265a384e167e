#include "rafiles/rafiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "console/console.h"
#include "platform/end_of_run.h"
#include "testing/board.h"
#include "testing/fake_platform.h"

namespace tolvek {
namespace {

using testing::FakePlatform;
using testing::FileOp;
using testing::ScopedPlatform;

TEST(ShortStringTest, ConcatenationCutsAt255AndFileNamesAt79OrZero) {
  ShortString a(std::string(200, 'a'));
  ShortString joined = a + ShortString(std::string(100, 'b'));
  EXPECT_EQ(joined.size(), 255u);
  EXPECT_EQ(joined.view().substr(199, 2), "ab");
  EXPECT_EQ(ShortString(std::string(300, 'x')).size(), 255u);

  EXPECT_EQ(DosFileName(ShortString(std::string(100, 'p'))),
            std::string(79, 'p'));
  EXPECT_EQ(DosFileName(ShortString(std::string("C:\\RA\0junk", 10))),
            "C:\\RA");
  EXPECT_EQ(DosFileName(ShortString("\\CONFIG.RA")), "\\CONFIG.RA");

  const uint8_t stored[] = {3, 'a', 'b', 'c', 'd'};
  EXPECT_EQ(ShortString::FromBytes(stored).view(), "abc");
}

TEST(EnvironmentValueTest, MatchesOnlyTheCapitalNameWithItsEquals) {
  const struct {
    const char* name;
    std::vector<std::string> environment;
    std::string value;
  } cases[] = {
      {"ra", {"PATH=/bin", "RA=C:\\RA"}, "C:\\RA"},
      {"RA", {"RA=C:\\RA"}, "C:\\RA"},
      {"ra", {"ra=lower", "Ra=mixed"}, ""},
      {"ra", {"RAX=1", "RA_DIR=2", "RA=3"}, "3"},
      {"ra", {"RA=first", "RA=second"}, "first"},
      {"ra", {"RA="}, ""},
      {"ra", {"XRA=1"}, ""},
      {"ra", {}, ""},
      {"ra", {"RA=" + std::string(300, 'v')}, std::string(255, 'v')},
      {"ra", {"RA=a=b"}, "a=b"},
      // Only the first 31 characters of the name count.
      {"abcdefghijklmnopqrstuvwxyz01234extra",
       {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234=found"},
       "found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform host;
    ScopedPlatform scope(host);
    host.environment = c.environment;
    EXPECT_EQ(EnvironmentValue(ShortString(c.name)).view(), c.value);
  }
}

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
    host.files["/RO/CONFIG.RA"] = {board::ConfigBytes("x"), c.read_only};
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
    EXPECT_TRUE(host.terminal->output.empty());  // nothing shown before
  }
}

TEST(UserRecordTest, FieldsAndSlotsReadAsTheLayoutSays) {
  std::mt19937 rng(7);
  board::User user{"Ada", "5551234567", "55512", 65535};
  std::string bytes = board::UserBytes(user, rng, false);
  UserRecord record;
  std::memcpy(record.bytes, bytes.data(), sizeof record.bytes);
  EXPECT_EQ(RecordString(record, kNameOffset).view(), "Ada");
  EXPECT_EQ(RecordSecurity(record), 65535);
  EXPECT_EQ(SlotValue(VoicePhone(record)).view(), "5551234567");

  // Length 5 with 5551234 in slot bytes 1 to 7: the value is 55512, and
  // position 7 still reads 4.
  PhoneSlot data = DataPhone(record);
  data.bytes[6] = '3';
  data.bytes[7] = '4';
  EXPECT_EQ(SlotValue(data).view(), "55512");
  EXPECT_EQ(SlotByte(data, 7), '4');

  // A length byte of 20 runs on into the voice slot, its length byte first.
  data.bytes[0] = 20;
  std::string value(SlotValue(data).view());
  ASSERT_EQ(value.size(), 20u);
  EXPECT_EQ(static_cast<uint8_t>(value[15]), 10);  // the voice length byte
  EXPECT_EQ(value.substr(16), "5551");

  record.bytes[kSecurityOffset] = 5;
  record.bytes[kSecurityOffset + 1] = 1;
  EXPECT_EQ(RecordSecurity(record), 261);  // little-endian
}

TEST(UserRecordTest, AssignmentWritesOnlyTheLengthAndTheNewCharacters) {
  std::mt19937 rng(9);
  std::string bytes = board::UserBytes({"N", "555123456789", "", 1}, rng, true);
  UserRecord record;
  std::memcpy(record.bytes, bytes.data(), sizeof record.bytes);
  UserRecord before = record;
  AssignSlot(VoicePhone(record), "abc");
  for (size_t i = 0; i < kUserRecordSize; ++i) {
    SCOPED_TRACE(i);
    if (i == kVoicePhoneOffset) {
      EXPECT_EQ(record.bytes[i], 3);
    } else if (i > kVoicePhoneOffset && i <= kVoicePhoneOffset + 3) {
      EXPECT_EQ(record.bytes[i], "abc"[i - kVoicePhoneOffset - 1]);
    } else {
      EXPECT_EQ(record.bytes[i], before.bytes[i]);
    }
  }
  // The old characters after the new length are still there by position.
  EXPECT_EQ(SlotByte(VoicePhone(record), 4), '1');
  EXPECT_EQ(SlotByte(VoicePhone(record), 12), '9');
}

}  // namespace
}  // namespace tolvek
