// A plan: the dry run's CSV, reviewed and edited by the sysop (often in a
// spreadsheet), that a pass applies exactly (--plan=FILE).
//
// Its first line is the header (plan_csv.h), every other line a row of its
// six fields.  A row names a number by its record, the user's name and its
// kind; its before is the number as the slot shows it, its after what the
// number is to become, all in the screen's glyphs in UTF-8 (ASCII as
// itself).  A row with an empty after changes nothing (the dry run writes
// such rows for the numbers it leaves).  The verdict is for a person and
// is not read.
//
// What a spreadsheet's number conversion makes of a number is never
// written: an after with a minus sign its before has not ("-1" made of
// "1-"), in an exponent's form ("5.55E+09"), or with a thousands or decimal
// separator its before has not refuses the whole plan, each such row
// named; a before so damaged (or with its leading zeros lost) matches no
// slot, and the row is left, the cause said.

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

// Why a row was not applied, as the pass found it.
enum class RowLeft {
  kNo,            // applied, or never reached
  kBeforeGone,    // the slot no longer shows the row's before
  kZerosLost,     // ... and the before is the slot's number without its zeros
  kMadeANumber,   // ... and the before is what a spreadsheet made of it
  kOtherUser,     // the record names another user now
};

struct PlanRow {
  int line;  // 1-based, in the plan
  int32_t record;
  PhoneKind kind;
  std::string name;    // the user's name in glyphs, as the dry run wrote it
  std::string before;  // the number in glyphs, as the slot showed it
  std::string after;   // what it becomes, as bytes; empty: nothing
  std::string after_shown;  // the same in glyphs, as the plan has it
  // What the pass found: the row's record was reached, and why the row was
  // left, with the number and the name the record held then (glyphs).
  bool reached = false;
  RowLeft left = RowLeft::kNo;
  std::string found;
};

struct Plan {
  std::vector<PlanRow> rows;
  std::map<std::pair<int32_t, PhoneKind>, size_t> index;

  // The row for a number, or null.
  PlanRow* Find(int32_t record, PhoneKind kind);
};

// Reads a plan's text into *plan, checked whole: "" or what is wrong, as
// "line 4: the kind \"fax\" is neither voice nor data", or, for numbers a
// spreadsheet made, every such row on a line of its own.
std::string ParsePlan(std::string_view text, Plan* plan);

// Reads the plan at host_path (exactly as spelt, a regular file): "" or
// what is wrong with it, the file named.
std::string ReadPlan(const std::string& host_path, Plan* plan);

// What a spreadsheet that read before (a number in glyphs) as a number
// would have written of it, in every form this reader knows, when it
// differs: true when text is one of them.  "0123456789" as "123456789",
// "1-" as "-1", "5551234567" as "5.55E+09" or "5,551,234,567".
bool ASpreadsheetMade(std::string_view text, std::string_view before);

}  // namespace tolvek

#endif  // TOLVEK_DECIDE_PLAN_H_
