/*
 * Turns plan rows into workbook bytes and workbook bytes back into cells, leaving the file format
 * itself to a module loaded at run time through the platform. Both directions first ask TheModule
 * for its function pointers and return a sentence saying why when there are none. Writing flattens
 * the rows into one row-by-row array of C strings and copies the module's buffer out. Reading
 * sorts out the old Excel format by its first bytes, then collects cells through a callback and
 * turns the module's result code into a message. An empty string means success in both.
 */
#include "decide/workbook.h"

#include <cstring>

#include "platform/platform.h"

namespace tolvek {

namespace {

constexpr char kModule[] = "tolvek-workbook.so";

// The module's face (workbook_module.cc).
using CellOut = void (*)(void* context, int32_t row, int32_t column, int kind,
                         const char* text, size_t length);
using Make = int (*)(const char* const* cells, size_t rows, size_t columns,
                     const uint8_t* fills, char** bytes, size_t* size,
                     char* why, size_t room);
using Free = void (*)(char* bytes);
using Read = int (*)(const char* bytes, size_t size, CellOut out,
                     void* context, char* why, size_t room);
// These two must match what tolvek_workbook_read returns; with them the module leaves why
// unfilled, so the messages are made here.
constexpr int kReadOpenDocument = 2;
constexpr int kReadOtherZip = 3;
// A plan has a row for each of at most two numbers of a pass's records,
// each of a few cells, and a sysop's notes: a sheet of more cells is not
// one, and its cells past these are not kept.
constexpr size_t kMostCells = size_t{1} << 21;

struct Module {
  Make make = nullptr;
  Free free = nullptr;
  Read read = nullptr;
  std::string why;  // why it could not be loaded
};

// The static is set up once, on first use, so a failed load is remembered with its reason and not
// tried again.
const Module& TheModule() {
  static const Module module = [] {
    Module loaded;
    Platform& host = CurrentPlatform();
    void* make = host.ModuleSymbol(kModule, "tolvek_workbook_make", &loaded.why);
    void* free = make ? host.ModuleSymbol(kModule, "tolvek_workbook_free",
                                          &loaded.why)
                      : nullptr;
    void* read = free ? host.ModuleSymbol(kModule, "tolvek_workbook_read",
                                          &loaded.why)
                      : nullptr;
    // Each symbol is looked up only if the one before it was found, so the pointers are set all
    // together or not at all, and a caller need test only the one it uses.
    if (read) {
      loaded.make = reinterpret_cast<Make>(make);
      loaded.free = reinterpret_cast<Free>(free);
      loaded.read = reinterpret_cast<Read>(read);
    }
    return loaded;
  }();
  return module;
}

std::string NotToBeHad() {
  return "workbooks cannot be written or read here (" + TheModule().why + ")";
}

}  // namespace

SheetFile SheetFileOf(std::string_view bytes) {
  // The second signature is that of an empty zip, which has no entries before its end record.
  if (bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06")) {
    return SheetFile::kWorkbook;
  }
  if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    return SheetFile::kOldExcel;
  }
  return SheetFile::kText;
}

std::string MakeWorkbook(const std::vector<WorkbookRow>& rows,
                         std::string* bytes) {
  const Module& module = TheModule();
  if (module.make == nullptr) return NotToBeHad();
  // The first row sets the width: under a header of five cells, a row of three gets two empty
  // ones, and a row of seven loses its last two.
  const size_t columns = rows.empty() ? 0 : rows.front().cells.size();
  std::vector<const char*> cells;
  std::vector<uint8_t> fills;
  cells.reserve(rows.size() * columns);
  for (const WorkbookRow& row : rows) {
    for (size_t c = 0; c < columns; ++c) {
      // Only pointers are kept here, so rows must stay unchanged until make returns.
      cells.push_back(c < row.cells.size() ? row.cells[c].c_str() : "");
    }
    fills.push_back(static_cast<uint8_t>(row.fill));
  }
  char* made = nullptr;
  size_t size = 0;
  char why[512] = "";
  if (module.make(cells.data(), rows.size(), columns, fills.data(), &made,
                  &size, why, sizeof why) != 0) {
    return why;
  }
  bytes->assign(made, size);
  // The module allocated the buffer, so its own function frees it, after the copy.
  module.free(made);
  return "";
}

const char* CellKindWords(CellKind kind) {
  switch (kind) {
    case CellKind::kText:
      return "text";
    case CellKind::kNumber:
      return "a number";
    case CellKind::kDate:
      return "a date";
    case CellKind::kFormula:
      return "a formula";
    case CellKind::kTruth:
      return "a truth value";
    case CellKind::kError:
      return "an error";
  }
  return "";
}

std::string CellName(int32_t row, int32_t column) {
  std::string letters;
  // Letters count from 1 with no zero, hence the c - 1: column 27 starts as 28, gives B and leaves
  // 1, which gives A in front: "AB".
  for (int32_t c = column + 1; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return letters + std::to_string(row);
}

std::string ReadWorkbook(std::string_view bytes,
                         std::vector<SheetCell>* cells) {
  cells->clear();
  if (SheetFileOf(bytes) == SheetFile::kOldExcel) {
    return "is an Excel 97-2003 workbook (.xls): save it as a workbook "
           "(.xlsx) or as CSV";
  }
  const Module& module = TheModule();
  if (module.read == nullptr) return NotToBeHad();
  char why[512] = "";
  struct Kept {
    std::vector<SheetCell>* cells;
    bool too_many = false;
  } kept{cells};
  const int read = module.read(
      bytes.data(), bytes.size(),
      [](void* context, int32_t row, int32_t column, int kind, const char* text,
         size_t length) {
        Kept* k = static_cast<Kept*>(context);
        // The callback has no way to stop the module, so further cells are dropped and the flag is
        // checked after the read.
        if (k->cells->size() >= kMostCells) {
          k->too_many = true;
          return;
        }
        k->cells->push_back({row, column, static_cast<CellKind>(kind),
                             std::string(text, length)});
      },
      &kept, why, sizeof why);
  if (read == kReadOpenDocument) {
    return "is an OpenDocument spreadsheet (.ods): save it as a workbook "
           "(.xlsx) or as CSV";
  }
  if (read == kReadOtherZip) {
    return "is a zip archive, but no workbook: save the plan as a workbook "
           "(.xlsx) or as CSV";
  }
  // Cells handed over before the failure are still in *cells, so the returned string decides
  // whether they count.
  if (read != 0) return std::string("is a workbook that cannot be read: ") + why;
  if (kept.too_many) {
    cells->clear();
    return "is a workbook of more cells than a plan can have (" +
           std::to_string(kMostCells) + ")";
  }
  return "";
}

}  // namespace tolvek
