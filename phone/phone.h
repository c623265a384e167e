// The phone normaliser: brings one telephone number of the current user
// record into the dashed form, 555-123-4567 or 555-1234.
//
// The rule decides by the length and a few fixed character positions alone
// (slot bytes 1, 2, 4 and 8, read by position whatever the length); it
// knows nothing of digits or area codes.  The normaliser changes only the
// slot it is given, inside the driver's record buffer, has the whole record
// written back when it changed it, and reports in one screen line.

#ifndef TOLVEK_PHONE_PHONE_H_
#define TOLVEK_PHONE_PHONE_H_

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

// Applies the dash rule to one slot.  On Reformatted it has written the
// slot's length byte and its characters up to the new length, and nothing
// else; on every other verdict all 16 slot bytes are as they were.  It
// touches neither screen nor file.
DashVerdict ApplyDashRule(PhoneSlot slot);

// Runs the rule on the slot and reports on one line where the cursor
// stands.  A reformatted number has the record written back first (by
// write_back, the driver's WriteBackRecord), then shows in light red, then
// the run pauses 1500 ms; a number left alone shows in light green (a
// number too long to dash, in yellow) with no pause.
void NormalisePhone(PhoneSlot slot, PhoneKind kind, void (*write_back)());

}  // namespace tolvek

#endif  // TOLVEK_PHONE_PHONE_H_
