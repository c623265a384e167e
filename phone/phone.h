// The phone normaliser's rule: brings one telephone number of a user record
// into the dashed form, 555-123-4567 or 555-1234, and says what it did.
//
// The rule decides by the length and a few fixed character positions alone
// (slot bytes 1, 2, 4 and 8, read by position whatever the length); it
// knows nothing of digits or area codes.  It changes only the slot it is
// given.  This folder also holds the texts of the line that tells the sysop
// what became of each number; display/ draws that line, and the pass driver
// writes the record back and pauses.

#ifndef TOLVEK_PHONE_PHONE_H_
#define TOLVEK_PHONE_PHONE_H_

#include <cstddef>
#include <string_view>

#include "rafiles/rafiles.h"

namespace tolvek {

enum class DashVerdict {
  EmptyOrOneDash,  // empty, or begins with "1-": nothing changed
  AlreadyDashed,   // dash at 4 and at 8 or no more than 10 long: unchanged
  Reformatted,     // dashes inserted and the slot rewritten
  DoesNotFit,      // the dashed form would be longer than 15: unchanged
};

enum class PhoneKind { Voice, Data };

// Where in a record the kind's slot starts, and the slot itself.
constexpr size_t SlotOffset(PhoneKind kind) {
  return kind == PhoneKind::Voice ? kVoicePhoneOffset : kDataPhoneOffset;
}
PhoneSlot SlotOf(UserRecord& record, PhoneKind kind);

// Applies the dash rule to one slot.  On Reformatted it has written the
// slot's length byte and its characters up to the new length, and nothing
// else; on every other verdict all 16 slot bytes are as they were.  It
// touches neither screen nor file.
DashVerdict ApplyDashRule(PhoneSlot slot);

// How a number's line reads: changed (light red), needing nothing (light
// green), or left as it is (yellow).
enum class LineTone { kChanged, kNeedsNothing, kLeft };

// One number's line.  text is the whole line, or, with the new number,
// the part ahead of it: the number and "]" follow.
struct PhoneLine {
  LineTone tone;
  std::string_view text;
  bool with_number;
};

// The line that tells what the rule did to a number of the kind.
PhoneLine PhoneLineFor(PhoneKind kind, DashVerdict verdict);

// The line for a number the rule reformatted but the pass left as it is,
// because another program changed its record during the pass.
PhoneLine RecordChangedLine(PhoneKind kind);

}  // namespace tolvek

#endif  // TOLVEK_PHONE_PHONE_H_
