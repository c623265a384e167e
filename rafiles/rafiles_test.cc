/*
 * Tests the string, environment and record code against known byte values. Environment lookups run
 * on a FakePlatform, while the record tests copy a user's bytes into a UserRecord and then read or
 * change its fields through the slot functions.
 */
#include "rafiles/rafiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "testing/board.h"
#include "testing/fake_platform.h"

namespace tolvek {
namespace {

using testing::FakePlatform;
using testing::FileOp;
using testing::ScopedPlatform;

TEST(ShortStringTest, ConcatenationCutsAt255AndFileNamesAt79OrZero) {
  ShortString a(std::string(200, 'a'));
  // 200 + 100 characters are cut to 255, so 55 of the b's remain, and positions 199 and 200 hold
  // the last a and the first b.
  ShortString joined = a + ShortString(std::string(100, 'b'));
  EXPECT_EQ(joined.size(), 255u);
  EXPECT_EQ(joined.view().substr(199, 2), "ab");
  EXPECT_EQ(ShortString(std::string(300, 'x')).size(), 255u);

  EXPECT_EQ(DosFileName(ShortString(std::string(100, 'p'))),
            std::string(79, 'p'));
  // The explicit length of 10 keeps the zero byte and "junk" in the string; without it the literal
  // would end at the zero.
  EXPECT_EQ(DosFileName(ShortString(std::string("C:\\RA\0junk", 10))),
            "C:\\RA");
  EXPECT_EQ(DosFileName(ShortString("\\CONFIG.RA")), "\\CONFIG.RA");

  // The prefix says 3, so the d must not be taken.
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
    // A new fake for each row, so no entry carries over from the row before.
    FakePlatform host;
    ScopedPlatform scope(host);
    host.environment = c.environment;
    EXPECT_EQ(EnvironmentValue(ShortString(c.name)).view(), c.value);
  }
}

TEST(UserRecordTest, FieldsAndSlotsReadAsTheLayoutSays) {
  std::mt19937 rng(7);
  board::User user{"Ada", "5551234567", "55512", 65535};
  std::string bytes = board::UserBytes(user, rng, false);
  UserRecord record;
  // Copies a full record, so bytes must hold at least 1016 characters.
  std::memcpy(record.bytes, bytes.data(), sizeof record.bytes);
  EXPECT_EQ(RecordString(record, kNameOffset), "Ada");
  EXPECT_EQ(RecordSecurity(record), 65535);
  EXPECT_EQ(SlotValue(VoicePhone(record)).view(), "5551234567");

  // Length 5 with 5551234 in slot bytes 1 to 7: the value is 55512, and
  // position 7 still reads 4.
  PhoneSlot data = DataPhone(record);
  // Slot bytes 6 and 7 lie past the stored length of 5, so writing them must not change the value.
  data.bytes[6] = '3';
  data.bytes[7] = '4';
  EXPECT_EQ(SlotValue(data).view(), "55512");
  EXPECT_EQ(SlotByte(data, 7), '4');

  // A length byte of 20 runs on into the voice slot, its length byte first.
  data.bytes[0] = 20;
  std::string value(SlotValue(data).view());
  // Ends the test on a wrong size, because the next lines index position 15 and cut at 16.
  ASSERT_EQ(value.size(), 20u);
  // Value index 15 is slot byte 16, and 387 + 16 = 403 is where the voice slot starts.
  EXPECT_EQ(static_cast<uint8_t>(value[15]), 10);  // the voice length byte
  EXPECT_EQ(value.substr(16), "5551");

  // 5 + 1 * 256 = 261; read in the other byte order it would be 1281.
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
  // Goes over all 1016 bytes, so a stray write outside the slot is caught too.
  for (size_t i = 0; i < kUserRecordSize; ++i) {
    SCOPED_TRACE(i);
    if (i == kVoicePhoneOffset) {
      EXPECT_EQ(record.bytes[i], 3);
    } else if (i > kVoicePhoneOffset && i <= kVoicePhoneOffset + 3) {
      // Offset 404 holds the first character: 404 - 403 - 1 = 0 picks the a.
      EXPECT_EQ(record.bytes[i], "abc"[i - kVoicePhoneOffset - 1]);
    } else {
      EXPECT_EQ(record.bytes[i], before.bytes[i]);
    }
  }
  // The old characters after the new length are still there by position.
  EXPECT_EQ(SlotByte(VoicePhone(record), 4), '1');
  // The old number was 555123456789, whose 12th digit is 9; "abc" replaced only the first three.
  EXPECT_EQ(SlotByte(VoicePhone(record), 12), '9');
}

}  // namespace
}  // namespace tolvek
