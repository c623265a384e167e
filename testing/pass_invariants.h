// What a pass may do to a user base, checked byte for byte: the file keeps
// its length, every byte outside the two phone slots of every whole record
// stays, each slot is either as it was or exactly what the dash rule (or the
// second way, --by-digits) makes of it, and the bytes after the last whole
// record stay.

#ifndef TOLVEK_TESTING_PASS_INVARIANTS_H_
#define TOLVEK_TESTING_PASS_INVARIANTS_H_

#include <string>
#include <string_view>

#include "phone/region.h"

namespace tolvek::testing {

// "" when after is a user base the pass may have left from before, else
// what is wrong, naming the first offending byte.  With complete, every slot
// of every record must be the rule's result (a pass that ran to its end).
// torn_record names a record whose write-back the host cut short (a short
// write ends the run with error 101): each of its slot bytes may then be
// the old or the new one.  With by_digits, the second way's result instead
// of the rule's.
// With region, that region's plan's result (the library is its own
// reference).
std::string PassOffence(std::string_view before, std::string_view after,
                        bool complete, long torn_record = -1,
                        bool by_digits = false,
                        const Region* region = nullptr);

// "" when every escape sequence in what was sent to the terminal is one the
// renderer sends on purpose (the cursor moves, erasing, colour) and no
// other control byte but the bell appears, else what and where the stray
// byte is.  A drawn ESC, OSC or CSI would be one.
std::string StrayTerminalBytes(std::string_view out);

}  // namespace tolvek::testing

#endif  // TOLVEK_TESTING_PASS_INVARIANTS_H_
