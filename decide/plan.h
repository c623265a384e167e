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
// What a spreadsheet makes of a field (spreadsheet.h) is never written.
// tolvek knows what the dry run wrote: a row's before is the slot's number
// and its after is what the rule makes of it (or empty); an after or a
// before that differs from that and is what a spreadsheet writes for it
// read as a value ("-12" for "12-", "1934/01/02" for "1.2-34",
// "301234567" for "0301234567") refuses the whole plan, each such row
// named; a sysop's edit in a phone number's own shape is the sysop's.

#ifndef TOLVEK_DECIDE_PLAN_H_
#define TOLVEK_DECIDE_PLAN_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phone/phone.h"
#include "phone/region.h"
#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

// Why a row was not applied, as the pass found it.
enum class RowLeft {
  kNo,            // applied, or never reached
  kBeforeGone,    // the slot no longer shows the row's before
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

// A field of a row that a spreadsheet made of what tolvek wrote there.
struct PlanDamage {
  int line;
  int32_t record;
  PhoneKind kind;
  const char* column;  // "before" or "after"
  std::string found;   // the field as the plan has it
  std::string made_of;  // what tolvek wrote, in glyphs
};

struct Plan {
  // The way its dry run was made in, as its way column says (or, without
  // one, the verdicts only one way writes); the rule where it says none.
  Way way = Way::kRule;
  const Region* region = nullptr;  // with Way::kRegion
  bool way_said = false;
  // What ReadPlan read: the file's real path and its bytes' seal (PlanSeal).
  std::string real_path;
  std::string seal;
  std::vector<PlanRow> rows;
  // The rows' fields a spreadsheet made: a plan with any is refused whole.
  std::vector<PlanDamage> damaged;
  std::map<std::pair<int32_t, PhoneKind>, size_t> index;

  // The row for a number, or null.
  PlanRow* Find(int32_t record, PhoneKind kind);
};

// Reads a plan's text into *plan, each row checked: "" or the first thing
// wrong, as "line 4: the kind \"fax\" is neither voice nor data".  An after
// a spreadsheet made of the row's own before or of the rule's after of it
// is no such error: it is in plan->damaged, which CheckPlan refuses.  Two
// rows that name two ways are an error.
std::string ParsePlan(std::string_view text, Plan* plan);

// A plan's bytes sealed, so that a journal can name the plan it was made
// by and a later run know it unchanged: their size and their CRC-32,
// "2048-1a2b3c4d".
std::string PlanSeal(std::string_view bytes);

// Reads the plan at host_path (exactly as spelt, a regular file): "" or
// what is wrong with it, the file named.
std::string ReadPlan(const std::string& host_path, Plan* plan);

// The base's record index as it is now, or null past its end.
using RecordAt = std::function<const UserRecord*(int32_t index)>;

// What a plan read is to the base it is to be applied to.
struct PlanCheck {
  int status = 0;   // 0: it may be applied; else the run's status
  std::string why;  // for status 1 and 2: what follows the plan's name
};

// The plan beside the base (record_at; null when the base cannot be read,
// and only the plan's own text is checked), before anything is opened for
// writing: status 1 when no row names the user its record holds (another
// board's plan); status 2 when a spreadsheet made any row's before of the
// slot's number or its after of the number or of the rule's after of it,
// every such field named with its line and record, whatever else is wrong.
PlanCheck CheckPlan(Plan& plan, const RecordAt& record_at);

}  // namespace tolvek

#endif  // TOLVEK_DECIDE_PLAN_H_
