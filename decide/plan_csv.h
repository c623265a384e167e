// The plan's CSV: the one writer (the dry run's --csv) and the one reader
// (--plan) of its columns, its verdict words, its quoting and the formula
// guard, each kept in one table that both sides use.
//
// A line is RFC 4180: fields parted by ",", a field with a comma or a
// quote quoted, its quotes doubled.  Names come from remote callers, and a
// spreadsheet takes a field that starts with "=", "+", "-" or "@" as a
// formula: such a field, and one that starts with "'", gets one leading
// "'" inside its quotes, which a spreadsheet shows as text; removing
// exactly that one "'" gives back the data.

#ifndef TOLVEK_DECIDE_PLAN_CSV_H_
#define TOLVEK_DECIDE_PLAN_CSV_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decide/decision.h"

namespace tolvek {

// The columns, in their order.
enum class PlanColumn { kRecord, kName, kKind, kBefore, kAfter, kVerdict };
constexpr size_t kPlanColumns = 6;

// The header line, without its line feed: the columns' names parted by
// commas.
std::string PlanHeader();

// The word in the verdict column for an outcome that the listing shows,
// and the outcome such a word names (nothing for any other text).
const char* VerdictWord(Outcome outcome);
std::optional<Outcome> VerdictNamed(std::string_view word);

// One field as it goes out: text (already in its glyphs) quoted and
// guarded as it needs.
std::string CsvField(std::string_view text);

// One line's fields read back, each as the writer meant it: unquoted, its
// doubled quotes single, without the one "'" of the guard.  False when a
// quote is not closed or a quoted field runs on into text.
bool ReadCsvLine(std::string_view line, std::vector<std::string>* fields);

}  // namespace tolvek

#endif  // TOLVEK_DECIDE_PLAN_CSV_H_
