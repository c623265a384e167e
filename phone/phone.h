// The phone normaliser's rule: brings one telephone number of a user record
// into the dashed form, 555-123-4567 or 555-1234, and says what it did.
//
// The rule decides by the length and a few fixed character positions alone
// (slot bytes 1, 2, 4 and 8, read by position whatever the length); it
// knows nothing of digits or area codes.  It changes only the slot it is
// given.  What the sysop reads of each verdict is display/'s; the pass
// driver writes the record back and pauses.

#ifndef TOLVEK_PHONE_PHONE_H_
#define TOLVEK_PHONE_PHONE_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "rafiles/rafiles.h"

namespace tolvek {

enum class DashVerdict {
  kEmptyOrOneDash,  // empty, or begins with "1-": nothing changed
  kAlreadyDashed,   // dash at 4 and at 8 or no more than 10 long: unchanged
  kReformatted,     // dashes inserted and the slot rewritten
  kDoesNotFit,      // the dashed form would be longer than 15: unchanged
};

enum class PhoneKind { kVoice, kData };

// "voice" or "data", as the listings and the journal name a kind, and the
// kind such a name names (nothing for any other text).
const char* KindName(PhoneKind kind);
std::optional<PhoneKind> KindNamed(std::string_view name);

// Where in a record the kind's slot starts, and the slot itself.
constexpr size_t SlotOffset(PhoneKind kind) {
  return kind == PhoneKind::kVoice ? kVoicePhoneOffset : kDataPhoneOffset;
}
PhoneSlot SlotOf(UserRecord& record, PhoneKind kind);

// Applies the dash rule to one slot.  On kReformatted it has written the
// slot's length byte and its characters up to the new length, and nothing
// else; on every other verdict all 16 slot bytes are as they were.  It
// touches neither screen nor file.
DashVerdict ApplyDashRule(PhoneSlot slot);

// Which way a change of a number was decided: by the dash rule, by the
// number's digits (below), or by a plan the sysop reviewed (decide/).
// How a pass decides its numbers: the dash rule, the digits (below), a
// plan (decide/plan.h), or a region's numbering plan (region.h).
enum class Way { kRule, kDigits, kPlan, kRegion };
class Region;

// The second way to decide a number (--by-digits): the dashed form its
// digits call for, whatever its shape, for a number that can be North
// American.  A number made only of digits, blanks (0x20; a tab is none)
// and the separators ( ) - . / whose digits are 7, 10, or 11 with a
// leading 1 becomes 555-1234, 555-123-4567 or 1-800-555-1234, where they
// can be a North American number: an exchange (the first of seven, the
// fourth of ten) and an area code (the first of ten) begin with 2 to 9.
// Every other shape is left for the sysop, with why.
enum class DigitsVerdict {
  kEmpty,        // no number: nothing changed
  kInForm,       // already in the dashed form of its digits: unchanged
  kReformatted,  // the slot rewritten in that form
  kNotDigits,    // holds a character besides digits and ( ) - . / or a blank
  kDigitCount,   // its digits are not 7, 10, or 11 with a leading 1
  kPastSlot,     // its length byte is past the slot's 15: left, unread
  kNotNorthAmerican,  // the count's, but an area code or exchange of 0 or 1
};

// Applies the second way to one slot.  On kReformatted it has written the
// slot's length byte and its characters up to the new length, and nothing
// else; on every other verdict all 16 slot bytes are as they were.
DigitsVerdict ApplyByDigits(PhoneSlot slot);

// The same by the count of the digits alone, as passes before the North
// American check made their changes: what an undo of their journals may
// take a digits line for.
DigitsVerdict ApplyByDigitCount(PhoneSlot slot);

// Applies the rule (Way::kRule), the digits (Way::kDigits) or region's
// plan (Way::kRegion, region.h) to one slot, as above: true when it
// rewrote the slot (the verdict kReformatted).
bool ReformatsBy(Way way, PhoneSlot slot, const Region* region = nullptr);

// True when a plan may make after of a number whose value is before: both
// at most the 15 characters a slot holds, and every character of after
// printable ASCII or one that before already holds.  So no plan, however
// edited, writes a control byte its number did not hold, and the journal
// takes back exactly the changes a plan could make.
bool APlanMayWrite(std::string_view before, std::string_view after);

}  // namespace tolvek

#endif  // TOLVEK_PHONE_PHONE_H_
