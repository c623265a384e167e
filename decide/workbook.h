// The plan as a workbook (.xlsx): every cell a string whose number format
// is text, so that a spreadsheet opens it with no import, shows every
// number as written and keeps what is typed into a cell as typed; and a
// workbook read back from whatever saved it, cell by cell, each cell with
// what it holds (text, or a number, a date, a formula: a cell someone
// cleared the text format of).
//
// The work is done by libxlsxwriter, libzip and expat, in a module of
// their own (workbook_module.cc), loaded only by a run that writes or
// reads a workbook.

#ifndef TOLVEK_DECIDE_WORKBOOK_H_
#define TOLVEK_DECIDE_WORKBOOK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

// What a file's bytes are, by their content, not their name.  A zip is
// taken for a workbook here; ReadWorkbook tells an OpenDocument file and
// a zip of neither apart, and says so.
enum class SheetFile {
  kText,      // anything else: a CSV is read as one
  kWorkbook,  // a zip
  kOldExcel,  // a compound document: Excel 97-2003 (.xls)
};
SheetFile SheetFileOf(std::string_view bytes);

// The light fill of a row, by what its verdict says.
enum class RowFill : uint8_t { kNone, kHeader, kChanged, kLeft, kNothing };

// A row to write: its cells' texts (UTF-8) and its fill.
struct WorkbookRow {
  std::vector<std::string> cells;
  RowFill fill = RowFill::kNone;
};

// The workbook of rows (the first the header, bold and frozen) into
// *bytes: "" or what went wrong.
std::string MakeWorkbook(const std::vector<WorkbookRow>& rows,
                         std::string* bytes);

// What a cell holds.
enum class CellKind : uint8_t {
  kText,
  kNumber,
  kDate,     // a number shown as a date or time by its format, or a date
  kFormula,
  kTruth,
  kError,
};

// "a number", "a date", "a formula", "a truth value", "an error".
const char* CellKindWords(CellKind kind);

struct SheetCell {
  int32_t row;     // 1-based, as the spreadsheet shows it
  int32_t column;  // 0-based: A is 0
  CellKind kind;
  std::string text;  // the text, or the value as the file holds it
};

// The cell reference a spreadsheet shows: "E7".
std::string CellName(int32_t row, int32_t column);

// The cells of the workbook's first sheet, in the order the file holds
// them (row by row), empty cells left out: "" or what is wrong with the
// workbook ("it holds no sheet").
std::string ReadWorkbook(std::string_view bytes, std::vector<SheetCell>* cells);

}  // namespace tolvek

#endif  // TOLVEK_DECIDE_WORKBOOK_H_
