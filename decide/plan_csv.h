// The plan's CSV: the one writer (the dry run's --csv) and the one reader
// (--plan) of its columns, its verdict words, its quoting and the formula
// guard, each kept in one table that both sides use.
//
// The writer writes RFC 4180 in UTF-8 whatever the locale: fields parted
// by ",", lines ended by a line feed, a field quoted when it holds a comma,
// a quote, a ";", a tab or a line end (a spreadsheet may split on any of
// them) or has a blank at either end (which a spreadsheet's "trim spaces"
// takes from a field not quoted), its quotes doubled.  Names come from
// remote callers, and a spreadsheet takes a field that starts with "=",
// "+", "-" or "@" as a formula, also after blanks: such a field, and one
// that starts with "'", gets one leading "'", inside quotes, which a
// spreadsheet shows as text; removing exactly that one "'" gives back the
// data.
//
// The reader reads what spreadsheets and scripts write of it: a UTF-8 BOM,
// CR LF, LF or CR line ends, every field quoted or none, the guard's "'"
// with or without quotes, "," or ";" or a tab as the separator (the one
// the header uses), rows of empty fields, and the columns by the names in
// the header, in any order, beside columns of the sysop's own (notes),
// which it passes over; the verdict's and the way's columns may be gone.

#ifndef TOLVEK_DECIDE_PLAN_CSV_H_
#define TOLVEK_DECIDE_PLAN_CSV_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decide/outcome.h"
#include "phone/phone.h"
#include "phone/region.h"

namespace tolvek {

// The columns, in the order a row read back holds them (the header the
// writer writes has the column table's order, plan_csv.cc).
enum class PlanColumn {
  kRecord,
  kName,
  kKind,
  kBefore,
  kAfter,
  kVerdict,
  kWay,
};
constexpr size_t kPlanColumns = 7;

// A column's place in a row.
constexpr size_t Column(PlanColumn column) {
  return static_cast<size_t>(column);
}

// The header line, without its line feed: the columns' names parted by
// commas.
std::string PlanHeader();

// The word in the verdict column for an outcome that the listing shows
// ("" for one it never lists).  A person reads it; the plan's reader
// passes over it.
const char* VerdictWord(Outcome outcome);

// The way a plan's dry run was made in, as its way column names it
// ("rule", "digits", "region-DE" with the region's code), and back: false
// for a word that names none, else the way and, for a region, its code.
std::string PlanWayWord(Way way, const Region* region = nullptr);
bool PlanWayNamed(std::string_view word, Way* way, std::string* code);

// One field as it goes out: text (already in its UTF-8 glyphs) quoted and
// guarded as it needs.
std::string CsvField(std::string_view text);

// One row of the plan as the dry run writes it, with its line feed: the
// number of kind in record (named name) whose slot holds before, what it
// becomes (after, empty when it is left), the outcome and the way it was
// decided in, board bytes each in their UTF-8 glyphs, in the order of the
// header's columns.
std::string PlanLine(int32_t record, std::string_view name, PhoneKind kind,
                     std::string_view before, std::string_view after,
                     Outcome outcome, std::string_view way);

// The same row's cells, unquoted, as a workbook holds them, and the
// header's.
std::vector<std::string> PlanCells(int32_t record, std::string_view name,
                                   PhoneKind kind, std::string_view before,
                                   std::string_view after, Outcome outcome,
                                   std::string_view way);
std::vector<std::string> PlanHeaderCells();

// One row of the text read back: the line it starts on (1-based) and its
// fields, each as the writer meant it (unquoted, its doubled quotes
// single, without the one "'" of the guard).
struct CsvRow {
  int line;
  std::vector<std::string> fields;
};

// Reads a plan's text into its rows after the header, each with its
// kPlanColumns fields in PlanColumn's order (a verdict or a way the header
// lacks empty), rows whose fields are all empty left out: "" or what is wrong,
// as it follows the plan's name: "is empty", "line 4: a quoted field runs
// on after its closing quote", "line 1: the header has no column
// \"after\" ...".
std::string ReadCsv(std::string_view text, std::vector<CsvRow>* rows);

// The rows of a plan's table (a CSV's, a workbook's sheet's), the first
// its header, as ReadCsv leaves them: the header gone, each row's fields
// in PlanColumn's order, and in *places each column's place in the table
// (kNoColumn for a verdict or a way it lacks).  With short_rows, a row
// may end before the header's last column (a sheet leaves out its empty
// cells), its fields past its end empty.  "" or what is wrong, as ReadCsv
// says it, the header's line named.
constexpr size_t kNoColumn = static_cast<size_t>(-1);
std::string PlanColumnsOf(std::vector<CsvRow>* rows, bool short_rows,
                          std::vector<size_t>* places);

}  // namespace tolvek

#endif  // TOLVEK_DECIDE_PLAN_CSV_H_
