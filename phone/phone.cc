#include "phone/phone.h"

#include "phone/region.h"

#include <algorithm>
#include <string>

namespace tolvek {

const char* KindName(PhoneKind kind) {
  return kind == PhoneKind::kVoice ? "voice" : "data";
}

// Compares with KindName's own text, so the two agree; the match is exact, case included.
std::optional<PhoneKind> KindNamed(std::string_view name) {
  for (PhoneKind kind : {PhoneKind::kVoice, PhoneKind::kData}) {
    if (name == KindName(kind)) return kind;
  }
  return std::nullopt;
}

PhoneSlot SlotOf(UserRecord& record, PhoneKind kind) {
  return kind == PhoneKind::kVoice ? VoicePhone(record) : DataPhone(record);
}

DashVerdict ApplyDashRule(PhoneSlot slot) {
  const uint8_t length = SlotByte(slot, 0);
  if ((SlotByte(slot, 1) == '1' && SlotByte(slot, 2) == '-') || length == 0) {
    return DashVerdict::kEmptyOrOneDash;
  }
  // Slot byte 4 is the fourth character: "555-1234", length 8, passes without a second dash.
  if (SlotByte(slot, 4) == '-' && (SlotByte(slot, 8) == '-' || length <= 10)) {
    return DashVerdict::kAlreadyDashed;
  }
  std::string number(SlotValue(slot).view());
  // The first dash tests slot byte 4, not the length: a short number whose
  // byte 4 is stale takes its dash at the end.
  if (SlotByte(slot, 4) != '-') {
    number.insert(std::min<size_t>(3, number.size()), 1, '-');
  }
  // Index 7 already counts the first dash: "5551234567" becomes "555-1234567", then
  // "555-123-4567", while "555-1234" is too short for another.
  if (number.size() > 8 && number[7] != '-') number.insert(7, 1, '-');
  // Stored, the dashed form would overrun the field after the slot.
  if (number.size() > kPhoneSlotMaximum) return DashVerdict::kDoesNotFit;
  AssignSlot(slot, number);
  return DashVerdict::kReformatted;
}

namespace {

// True when digits, in the count the form takes, can be a North American
// number: its area code and its exchange begin with 2 to 9.
bool NorthAmerican(std::string_view digits) {
  if (digits.size() == 11) digits.remove_prefix(1);
  auto two_to_nine = [](char c) { return c >= '2' && c <= '9'; };
  if (digits.size() == 7) return two_to_nine(digits[0]);
  return two_to_nine(digits[0]) && two_to_nine(digits[3]);
}

DigitsVerdict ByDigits(PhoneSlot slot, bool north_american) {
  const uint8_t length = SlotByte(slot, 0);
  if (length == 0) return DigitsVerdict::kEmpty;
  // A length past the slot runs into the next field: what it counts is no
  // number to decide by.
  if (length > kPhoneSlotMaximum) return DigitsVerdict::kPastSlot;
  const std::string_view number(reinterpret_cast<const char*>(slot.bytes) + 1,
                                length);
  std::string digits;
  for (char c : number) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (std::string_view(" ()-./").find(c) == std::string_view::npos) {
      return DigitsVerdict::kNotDigits;
    }
  }
  std::string form;
  if (digits.size() == 7) {
    form = digits.substr(0, 3) + "-" + digits.substr(3);
  } else if (digits.size() == 10) {
    form = digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" +
           digits.substr(6);
  } else if (digits.size() == 11 && digits[0] == '1') {
    form = "1-" + digits.substr(1, 3) + "-" + digits.substr(4, 3) + "-" +
           digits.substr(7);
  } else {
    return DigitsVerdict::kDigitCount;
  }
  if (north_american && !NorthAmerican(digits)) {
    return DigitsVerdict::kNotNorthAmerican;
  }
  if (number == form) return DigitsVerdict::kInForm;
  AssignSlot(slot, form);
  return DigitsVerdict::kReformatted;
}

}  // namespace

DigitsVerdict ApplyByDigits(PhoneSlot slot) { return ByDigits(slot, true); }

DigitsVerdict ApplyByDigitCount(PhoneSlot slot) {
  return ByDigits(slot, false);
}

bool ReformatsBy(Way way, PhoneSlot slot, const Region* region) {
  if (way == Way::kRegion) {
    return region != nullptr &&
           ApplyRegion(slot, *region) == RegionVerdict::kReformatted;
  }
  return way == Way::kDigits
             ? ApplyByDigits(slot) == DigitsVerdict::kReformatted
             : ApplyDashRule(slot) == DashVerdict::kReformatted;
}

bool APlanMayWrite(std::string_view before, std::string_view after) {
  if (before.size() > kPhoneSlotMaximum || after.size() > kPhoneSlotMaximum) {
    return false;
  }
  for (char c : after) {
    const bool printable = c >= 0x20 && c < 0x7F;
    // An unprintable byte may stay if the old number held it, but a plan can't introduce one.
    if (!printable && before.find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace tolvek
