#include "phone/phone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace tolvek {
namespace {

struct RuleCase {
  std::string characters;     // slot bytes 1 on
  std::map<int, char> bytes;  // slot bytes set beyond the characters
  int length;                 // slot byte 0; -1 for the characters' count
  DashVerdict verdict;
  std::string after;  // the new value; "" for unchanged
};

const RuleCase kRuleCases[] = {
    {"5551234", {}, -1, DashVerdict::kReformatted, "555-1234"},
    {"5551234567", {}, -1, DashVerdict::kReformatted, "555-123-4567"},
    {"12345678", {}, -1, DashVerdict::kReformatted, "123-456-78"},
    {"555-1234", {}, -1, DashVerdict::kAlreadyDashed, ""},
    {"555-123456", {}, -1, DashVerdict::kAlreadyDashed, ""},
    {"555-1234567", {}, -1, DashVerdict::kReformatted, "555-123-4567"},
    {"555-123-4567", {}, -1, DashVerdict::kAlreadyDashed, ""},
    {"555123-4567", {}, -1, DashVerdict::kReformatted, "555-123-4567"},
    {"5551234-567", {}, -1, DashVerdict::kReformatted, "555-123-4-567"},
    {"1-800-555-1234", {}, -1, DashVerdict::kEmptyOrOneDash, ""},
    {"1-5551234", {}, -1, DashVerdict::kEmptyOrOneDash, ""},
    {"1 800 5551234", {}, -1, DashVerdict::kReformatted, "1 8-00 -5551234"},
    {"(555)123-4567", {}, -1, DashVerdict::kReformatted, "(55-5)1-23-4567"},
    {"5551234567890", {}, -1, DashVerdict::kReformatted, "555-123-4567890"},
    {"", {{1, '5'}, {2, '5'}, {4, '5'}}, -1, DashVerdict::kEmptyOrOneDash, ""},
    {"1", {}, -1, DashVerdict::kReformatted, "1-"},
    {"1", {{2, '-'}}, -1, DashVerdict::kEmptyOrOneDash, ""},
    {"12", {}, -1, DashVerdict::kReformatted, "12-"},
    {"12", {{4, '-'}}, -1, DashVerdict::kAlreadyDashed, ""},
    {"12-", {}, -1, DashVerdict::kReformatted, "12--"},
    {"555-123", {{8, '-'}}, -1, DashVerdict::kAlreadyDashed, ""},
    {"555-123-4567890", {}, 20, DashVerdict::kAlreadyDashed, ""},
    // A stale byte 4 beyond a short length still decides the first dash.
    {"123", {{4, '9'}, {5, '9'}}, -1, DashVerdict::kReformatted, "123-"},
    // Numbers whose dashed form would not fit: left exactly as they are.
    {"55512345678901", {}, -1, DashVerdict::kDoesNotFit, ""},
    {"555-12345678901", {}, -1, DashVerdict::kDoesNotFit, ""},
    {"555123456789012", {}, -1, DashVerdict::kDoesNotFit, ""},
    {"555123456789012", {}, 20, DashVerdict::kDoesNotFit, ""},
    // 14 characters that take one dash make 15 and fit.
    {"555-1234567890", {}, -1, DashVerdict::kReformatted, "555-123-4567890"},
    {"555123-4567890", {}, -1, DashVerdict::kReformatted, "555-123-4567890"},
};

std::string VerdictName(DashVerdict v) {
  switch (v) {
    case DashVerdict::kEmptyOrOneDash:
      return "EmptyOrOneDash";
    case DashVerdict::kAlreadyDashed:
      return "AlreadyDashed";
    case DashVerdict::kReformatted:
      return "Reformatted";
    case DashVerdict::kDoesNotFit:
      return "DoesNotFit";
  }
  return "?";
}

UserRecord RandomRecord(uint32_t seed) {
  std::mt19937 rng(seed);
  UserRecord record;
  for (uint8_t& b : record.bytes) b = static_cast<uint8_t>(rng());
  return record;
}

TEST(ApplyDashRuleTest, EveryRowHoldsInBothSlotsByteForByte) {
  for (size_t offset : {kVoicePhoneOffset, kDataPhoneOffset}) {
    for (const RuleCase& c : kRuleCases) {
      SCOPED_TRACE((offset == kVoicePhoneOffset ? "voice " : "data ") +
                   c.characters);
      UserRecord record = RandomRecord(42);
      uint8_t* slot = record.bytes + offset;
      std::memset(slot + 1, 0, 15);
      std::memcpy(slot + 1, c.characters.data(), c.characters.size());
      for (auto [k, b] : c.bytes) slot[k] = static_cast<uint8_t>(b);
      slot[0] =
          static_cast<uint8_t>(c.length < 0 ? c.characters.size() : c.length);
      UserRecord before = record;

      EXPECT_EQ(VerdictName(ApplyDashRule(PhoneSlot{slot})),
                VerdictName(c.verdict));

      UserRecord expected = before;
      if (!c.after.empty()) {
        expected.bytes[offset] = static_cast<uint8_t>(c.after.size());
        std::memcpy(expected.bytes + offset + 1, c.after.data(),
                    c.after.size());
      }
      for (size_t i = 0; i < kUserRecordSize; ++i) {
        EXPECT_EQ(record.bytes[i], expected.bytes[i]) << "record byte " << i;
      }
    }
  }
}

TEST(ApplyDashRuleTest, RepeatedPassesSettle) {
  // Tails of zero: a one- or two-character number grows a dash a pass until
  // its fourth character is one; "1" stops at "1-".
  const struct {
    const char* start;
    std::vector<std::string> passes;
  } cases[] = {{"9", {"9-", "9--", "9---", "9---"}},
               {"12", {"12-", "12--", "12--"}},
               {"1", {"1-", "1-"}},
               {"5551234567", {"555-123-4567", "555-123-4567"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    uint8_t slot[16] = {};
    slot[0] = static_cast<uint8_t>(std::strlen(c.start));
    std::memcpy(slot + 1, c.start, slot[0]);
    for (const std::string& expected : c.passes) {
      ApplyDashRule(PhoneSlot{slot});
      EXPECT_EQ(SlotValue(PhoneSlot{slot}).view(), expected);
    }
  }
}

struct DigitsCase {
  std::string characters;  // slot bytes 1 on
  int length;              // slot byte 0; -1 for the characters' count
  DigitsVerdict verdict;
  std::string after;  // the new value; "" for unchanged
};

const DigitsCase kDigitsCases[] = {
    // The shapes a sysop's users type, each the dashed form of its digits.
    {"5551234", -1, DigitsVerdict::kReformatted, "555-1234"},
    {"2125550123", -1, DigitsVerdict::kReformatted, "212-555-0123"},
    {"(212)555-0123", -1, DigitsVerdict::kReformatted, "212-555-0123"},
    {"(212) 555-0123", -1, DigitsVerdict::kReformatted, "212-555-0123"},
    {"212 555 0123", -1, DigitsVerdict::kReformatted, "212-555-0123"},
    {"212.555.0123", -1, DigitsVerdict::kReformatted, "212-555-0123"},
    {"212/555-0123", -1, DigitsVerdict::kReformatted, "212-555-0123"},
    {"212-5550123", -1, DigitsVerdict::kReformatted, "212-555-0123"},
    {"212555-0123", -1, DigitsVerdict::kReformatted, "212-555-0123"},
    {"555 1234", -1, DigitsVerdict::kReformatted, "555-1234"},
    {"18005551234", -1, DigitsVerdict::kReformatted, "1-800-555-1234"},
    {"1 (800) 555-1234", -1, DigitsVerdict::kPastSlot, ""},  // 16 long
    {"1(800)555-1234", -1, DigitsVerdict::kReformatted, "1-800-555-1234"},
    {"1 800 555 1234", -1, DigitsVerdict::kReformatted, "1-800-555-1234"},
    {"9999999", -1, DigitsVerdict::kReformatted, "999-9999"},
    {"2222222222", -1, DigitsVerdict::kReformatted, "222-222-2222"},
    // Exactly the 15 characters a slot holds.
    {"1 (800)555-1234", -1, DigitsVerdict::kReformatted, "1-800-555-1234"},
    // Already in the form, or empty: nothing to do.
    {"555-1234", -1, DigitsVerdict::kInForm, ""},
    {"212-555-0123", -1, DigitsVerdict::kInForm, ""},
    {"1-800-555-1234", -1, DigitsVerdict::kInForm, ""},
    {"", -1, DigitsVerdict::kEmpty, ""},
    // The counts of the form, but an area code or an exchange that begins
    // with 0 or 1, which no North American number has: other countries'.
    {"(030) 1234567", -1, DigitsVerdict::kNotNorthAmerican, ""},  // Berlin
    {"01 23 45 67 89", -1, DigitsVerdict::kNotNorthAmerican, ""},  // Paris
    {"(02) 9876 5432", -1, DigitsVerdict::kNotNorthAmerican, ""},  // Sydney
    {"03-1234-5678", -1, DigitsVerdict::kNotNorthAmerican, ""},  // Tokyo
    {"0123456", -1, DigitsVerdict::kNotNorthAmerican, ""},
    {"1234567", -1, DigitsVerdict::kNotNorthAmerican, ""},
    {"10005551234", -1, DigitsVerdict::kNotNorthAmerican, ""},
    {"1-012-555-1234", -1, DigitsVerdict::kNotNorthAmerican, ""},
    {"1-212-155-0123", -1, DigitsVerdict::kNotNorthAmerican, ""},
    {"011 555-1234", -1, DigitsVerdict::kNotNorthAmerican, ""},  // exit code
    {"5551234567", -1, DigitsVerdict::kNotNorthAmerican, ""},  // exchange 123
    {"555-123-4567", -1, DigitsVerdict::kNotNorthAmerican, ""},
    {"2120550123", -1, DigitsVerdict::kNotNorthAmerican, ""},
    // Other digit counts: left.
    {"1", -1, DigitsVerdict::kDigitCount, ""},
    {"12", -1, DigitsVerdict::kDigitCount, ""},
    {"12345678", -1, DigitsVerdict::kDigitCount, ""},
    {"1-5551234", -1, DigitsVerdict::kDigitCount, ""},
    {"25551234567", -1, DigitsVerdict::kDigitCount, ""},  // 11, no leading 1
    {"5551234567890", -1, DigitsVerdict::kDigitCount, ""},  // 13
    {"()-./ ", -1, DigitsVerdict::kDigitCount, ""},
    // Other characters: left.  A blank is a space; a tab is none.
    {"+4716123456789", -1, DigitsVerdict::kNotDigits, ""},
    {"+12125550123", -1, DigitsVerdict::kNotDigits, ""},
    {"555-1234 x12", -1, DigitsVerdict::kNotDigits, ""},
    {"555-CALL-NOW", -1, DigitsVerdict::kNotDigits, ""},
    {std::string("555\0" "1234", 8), -1, DigitsVerdict::kNotDigits, ""},
    {"555\xFF" "1234", -1, DigitsVerdict::kNotDigits, ""},
    {"555\t1234", -1, DigitsVerdict::kNotDigits, ""},
    // A length byte past the slot: the bytes it counts are not read.
    {"2125550123", 16, DigitsVerdict::kPastSlot, ""},
    {"2125550123", 255, DigitsVerdict::kPastSlot, ""},
};

// The count alone, as passes before the North American check went: the
// form of every count, which an undo of their journals takes.
TEST(ApplyByDigitCountTest, TakesEveryCountOfTheForm) {
  for (const auto& [characters, after] :
       {std::pair<std::string, std::string>{"5551234567", "555-123-4567"},
        {"0123456", "012-3456"},
        {"10005551234", "1-000-555-1234"},
        {"(030) 1234567", "030-123-4567"}}) {
    SCOPED_TRACE(characters);
    UserRecord record{};
    AssignSlot(SlotOf(record, PhoneKind::kVoice), characters);
    const PhoneSlot slot = SlotOf(record, PhoneKind::kVoice);
    EXPECT_EQ(ApplyByDigits(slot), DigitsVerdict::kNotNorthAmerican);
    EXPECT_EQ(ApplyByDigitCount(slot), DigitsVerdict::kReformatted);
    EXPECT_EQ(StoredValue(slot.bytes), after);
  }
}

// The second way over the shapes and their edges, in both slots of a
// record of random bytes: the new value's length and characters written,
// every other byte of the record as it was.
TEST(ApplyByDigitsTest, EveryRowHoldsInBothSlotsByteForByte) {
  for (size_t offset : {kVoicePhoneOffset, kDataPhoneOffset}) {
    for (const DigitsCase& c : kDigitsCases) {
      SCOPED_TRACE((offset == kVoicePhoneOffset ? "voice " : "data ") +
                   c.characters);
      UserRecord record = RandomRecord(43);
      uint8_t* slot = record.bytes + offset;
      const size_t held = std::min<size_t>(c.characters.size(), 15);
      std::memcpy(slot + 1, c.characters.data(), held);
      slot[0] =
          static_cast<uint8_t>(c.length < 0 ? c.characters.size() : c.length);
      const UserRecord before = record;

      EXPECT_EQ(static_cast<int>(ApplyByDigits(PhoneSlot{slot})),
                static_cast<int>(c.verdict));

      UserRecord expected = before;
      if (!c.after.empty()) {
        expected.bytes[offset] = static_cast<uint8_t>(c.after.size());
        std::memcpy(expected.bytes + offset + 1, c.after.data(),
                    c.after.size());
      }
      EXPECT_EQ(std::memcmp(record.bytes, expected.bytes, kUserRecordSize), 0);
      // A second time, nothing more to do.
      if (!c.after.empty()) {
        EXPECT_EQ(ApplyByDigits(PhoneSlot{slot}), DigitsVerdict::kInForm);
      }
    }
  }
}

TEST(SlotOfTest, VoiceAndDataAreTheirOwnSlots) {
  UserRecord record = RandomRecord(7);
  EXPECT_EQ(SlotOf(record, PhoneKind::kVoice).bytes,
            record.bytes + kVoicePhoneOffset);
  EXPECT_EQ(SlotOf(record, PhoneKind::kData).bytes,
            record.bytes + kDataPhoneOffset);
}

}  // namespace
}  // namespace tolvek
