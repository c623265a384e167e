// A plan: the dry run's CSV, reviewed and edited by the sysop, that a pass
// applies exactly (--plan=FILE).
//
// Its first line is the header (plan_csv.h), every other line a row of its
// six fields, quoted as the listing quotes them (RFC 4180, with the one "'"
// of the formula guard).  A row names a number
// by its record and kind; its before is the number as the slot shows it,
// its after what the number is to become, both in the screen's glyphs in
// UTF-8, or ASCII as itself.  A row with an empty after changes nothing
// (the dry run writes such rows for the numbers it leaves).  The name and
// the verdict are for a person and are not read.  A blank line is passed
// over, and a line may end in CR LF, as a spreadsheet saves it.

#ifndef TOLVEK_DECIDE_PLAN_H_
#define TOLVEK_DECIDE_PLAN_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phone/phone.h"
#include "platform/platform.h"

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

}  // namespace tolvek

#endif  // TOLVEK_DECIDE_PLAN_H_
