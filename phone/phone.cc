#include "phone/phone.h"

#include <algorithm>
#include <string>

namespace tolvek {

namespace {

struct KindTexts {
  const char* empty_or_one_dash;
  const char* already_dashed;
  const char* formatted_to;  // ahead of the new number
  const char* does_not_fit;
  const char* record_changed;
};

// The data text for an already dashed number has a blank before its "]";
// the board's sysops know these lines as they stand.
constexpr KindTexts kVoiceTexts = {
    "[Voice number does not need formatting]",
    "[Voice number does not need formatting]",
    "[Voice number formatted to ",
    "[Voice number left as it is: dashes would not fit]",
    "[Voice number left as it is: the record changed during the pass]",
};
constexpr KindTexts kDataTexts = {
    "[Data number does not need formatting]",
    "[Data number does not need formatting ]",
    "[Data number formatted to ",
    "[Data number left as it is: dashes would not fit]",
    "[Data number left as it is: the record changed during the pass]",
};

const KindTexts& TextsOf(PhoneKind kind) {
  return kind == PhoneKind::Voice ? kVoiceTexts : kDataTexts;
}

}  // namespace

PhoneSlot SlotOf(UserRecord& record, PhoneKind kind) {
  return kind == PhoneKind::Voice ? VoicePhone(record) : DataPhone(record);
}

DashVerdict ApplyDashRule(PhoneSlot slot) {
  const uint8_t length = SlotByte(slot, 0);
  if ((SlotByte(slot, 1) == '1' && SlotByte(slot, 2) == '-') || length == 0) {
    return DashVerdict::EmptyOrOneDash;
  }
  if (SlotByte(slot, 4) == '-' && (SlotByte(slot, 8) == '-' || length <= 10)) {
    return DashVerdict::AlreadyDashed;
  }
  std::string number(SlotValue(slot).view());
  // The first dash tests slot byte 4, not the length: a short number whose
  // byte 4 is stale takes its dash at the end.
  if (SlotByte(slot, 4) != '-') {
    number.insert(std::min<size_t>(3, number.size()), 1, '-');
  }
  if (number.size() > 8 && number[7] != '-') number.insert(7, 1, '-');
  // Stored, the dashed form would overrun the field after the slot.
  if (number.size() > kPhoneSlotMaximum) return DashVerdict::DoesNotFit;
  AssignSlot(slot, number);
  return DashVerdict::Reformatted;
}

PhoneLine PhoneLineFor(PhoneKind kind, DashVerdict verdict) {
  const KindTexts& texts = TextsOf(kind);
  switch (verdict) {
    case DashVerdict::Reformatted:
      return {LineTone::kChanged, texts.formatted_to, true};
    case DashVerdict::EmptyOrOneDash:
      return {LineTone::kNeedsNothing, texts.empty_or_one_dash, false};
    case DashVerdict::AlreadyDashed:
      return {LineTone::kNeedsNothing, texts.already_dashed, false};
    case DashVerdict::DoesNotFit:
      return {LineTone::kLeft, texts.does_not_fit, false};
  }
  return {LineTone::kLeft, texts.does_not_fit, false};
}

PhoneLine RecordChangedLine(PhoneKind kind) {
  return {LineTone::kLeft, TextsOf(kind).record_changed, false};
}

}  // namespace tolvek
