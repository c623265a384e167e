// A plan: the dry run's CSV, reviewed and edited by the sysop, that a pass
// applies exactly (--plan=FILE).
//
// Its first line is the header "record,name,kind,before,after,verdict",
// every other line a row of six fields, quoted as the listing quotes them
// (RFC 4180, with the one "'" of the formula guard).  A row names a number
// by its record and kind; its before is the number as the slot shows it,
// its after what the number is to become, both in the screen's glyphs in
// UTF-8, or ASCII as itself.  A row with an empty after changes nothing
// (the dry run writes such rows for the numbers it leaves).  The name and
// the verdict are for a person and are not read.  A blank line is passed
// over, and a line may end in CR LF, as a spreadsheet saves it.

#ifndef TOLVEK_DRIVER_PLAN_H_
#define TOLVEK_DRIVER_PLAN_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phone/phone.h"

namespace tolvek {

struct PlanRow {
  int line;  // 1-based, in the plan
  int32_t record;
  PhoneKind kind;
  std::string before;  // the slot's value, as bytes
  bool before_read;    // false: its text is not the glyphs of any bytes
  std::string after;   // what it becomes, as bytes; empty: nothing
  // What the pass found: the row's record was reached, and its slot no
  // longer showed before.
  bool reached = false;
  bool changed_since = false;
};

struct Plan {
  std::vector<PlanRow> rows;
  std::map<std::pair<int32_t, PhoneKind>, size_t> index;

  // The row for a number, or null.
  PlanRow* Find(int32_t record, PhoneKind kind);
};

// Reads a plan's text into *plan, checked whole: "" or the first error, as
// "line 4: the kind \"fax\" is neither voice nor data".
std::string ParsePlan(std::string_view text, Plan* plan);

// Reads the plan at host_path (exactly as spelt, a regular file): "" or
// what is wrong with it, the file named.
std::string ReadPlan(const std::string& host_path, Plan* plan);

// What the plan makes of one number, the pass's and the dry run's alike.
enum class PlanOutcome {
  kNotInPlan,     // no row, or one with an empty after: left as it is
  kChangedSince,  // the slot no longer shows the row's before: left
  kKept,          // the row's after is the number as it is
  kChanged,       // the slot now holds the row's after
};

// Decides the number of kind in record by the plan, on slot's 16 bytes:
// on kChanged they hold the row's after as the value, the bytes past the
// new length as they were; else they are untouched.  Marks the row
// reached, or changed since.
PlanOutcome DecideByPlan(Plan& plan, int32_t record, PhoneKind kind,
                         uint8_t* slot);

// The lines on standard error after a planned run: one for each row whose
// slot no longer showed its before, and for each that names a record the
// run did not reach.  Empty when there is none.
std::string PlanLeftovers(const Plan& plan, const std::string& named,
                          bool dry_run);

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_PLAN_H_
