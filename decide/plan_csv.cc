#include "decide/plan_csv.h"

#include <algorithm>
#include <iterator>

#include "rafiles/glyphs.h"

namespace tolvek {

namespace {

// The columns as the header names them and the writer writes them, in that
// order.  The reader finds them by these names.
struct ColumnName {
  PlanColumn column;
  const char* name;
};
constexpr ColumnName kColumnNames[] = {
    {PlanColumn::kRecord, "record"}, {PlanColumn::kName, "name"},
    {PlanColumn::kKind, "kind"},     {PlanColumn::kBefore, "before"},
    {PlanColumn::kAfter, "after"},   {PlanColumn::kVerdict, "verdict"},
    {PlanColumn::kWay, "way"},
};

// The ways a dry run lists in, as the way column names them.
struct PlanWay {
  Way way;
  const char* word;
};
constexpr PlanWay kPlanWays[] = {{Way::kRule, "rule"},
                                 {Way::kDigits, "digits"},
                                 {Way::kRegion, "region-"}};
static_assert(std::size(kColumnNames) == kPlanColumns);

// The characters that make a spreadsheet take a field as a formula, and
// the guard's own.
constexpr std::string_view kGuarded = "=+-@'";

// The separators a header may use, in the order they are tried.
constexpr char kSeparators[] = {',', ';', '\t'};

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Where the guard looks: past the blanks a spreadsheet trims (0x00 and
// 0xFF show as blanks too).
size_t FirstNonBlank(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  return at;
}

bool TakenAsFormula(std::string_view text) {
  const size_t at = FirstNonBlank(text);
  return at < text.size() && kGuarded.find(text[at]) != std::string_view::npos;
}

// A field as the writer meant it: without the one "'" its guard put
// before what a spreadsheet would take as a formula.
void Unguard(std::string* field) {
  if (field->size() >= 2 && (*field)[0] == '\'' &&
      TakenAsFormula(std::string_view(*field).substr(1))) {
    field->erase(0, 1);
  }
}

// The line, from 1, on which text's first byte that is not strict UTF-8
// stands, any line end (LF, CR LF or a CR alone) counted as one; 0 when
// all of it is.
int FirstLineNotUtf8(std::string_view text) {
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\n' ||
        (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
    char32_t cp;
    const size_t length = DecodeUtf8(text.substr(i), &cp);
    if (length == 0) return line;
    i += length;
  }
  return 0;
}

// Splits text into rows of fields parted by separator, RFC 4180, any line
// end ending a row outside quotes: "" or what is wrong.  With first_only,
// only the first row.
std::string Split(std::string_view text, char separator, bool first_only,
                  std::vector<CsvRow>* rows) {
  rows->clear();
  int line = 1;
  size_t i = 0;
  auto line_end = [&](size_t at) {
    return at < text.size() && (text[at] == '\n' || text[at] == '\r');
  };
  // Past one line end at i, counting it.
  auto past_line_end = [&] {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    ++i;
    ++line;
  };
  while (i < text.size()) {
    CsvRow row{line, {}};
    for (;;) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        const int opened = line;
        for (++i;; ++i) {
          if (i >= text.size()) {
            return "line " + std::to_string(opened) +
                   ": a quoted field is not closed";
          }
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              ++i;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() ||
                                                      text[i + 1] != '\n'))) {
            ++line;
          }
          field += text[i];
        }
        if (i < text.size() && text[i] != separator && !line_end(i)) {
          return "line " + std::to_string(line) +
                 ": a quoted field runs on after its closing quote";
        }
      } else {
        while (i < text.size() && text[i] != separator && !line_end(i)) {
          field += text[i++];
        }
      }
      Unguard(&field);
      row.fields.push_back(std::move(field));
      if (i < text.size() && text[i] == separator) {
        ++i;
        continue;
      }
      break;
    }
    if (i < text.size()) past_line_end();
    bool blank = true;
    for (const std::string& field : row.fields) blank = blank && field.empty();
    if (!blank) rows->push_back(std::move(row));
    if (first_only && !rows->empty()) break;
  }
  return "";
}

}  // namespace

std::string PlanHeader() {
  std::string header;
  for (const ColumnName& c : kColumnNames) {
    if (!header.empty()) header += ',';
    header += c.name;
  }
  return header;
}

const char* VerdictWord(Outcome outcome) { return RowOf(outcome).csv_word; }

std::string PlanWayWord(Way way, const Region* region) {
  for (const PlanWay& w : kPlanWays) {
    if (w.way != way) continue;
    return way == Way::kRegion && region ? w.word + region->Code() : w.word;
  }
  return "";
}

bool PlanWayNamed(std::string_view word, Way* way, std::string* code) {
  for (const PlanWay& w : kPlanWays) {
    if (w.way == Way::kRegion && word.starts_with(w.word) &&
        word.size() > std::string_view(w.word).size()) {
      *way = w.way;
      *code = word.substr(std::string_view(w.word).size());
      return true;
    }
    if (word == w.word && w.way != Way::kRegion) {
      *way = w.way;
      return true;
    }
  }
  return false;
}

// A blank at either end of a field, which a spreadsheet's "trim spaces"
// takes away from a field that is not quoted: a space, or the no-break
// space that 0xFF shows as.
bool BlankAtAnEnd(std::string_view text) {
  return text.starts_with(' ') || text.ends_with(' ') ||
         text.starts_with("\xC2\xA0") || text.ends_with("\xC2\xA0");
}

std::string CsvField(std::string_view text) {
  const bool formula = TakenAsFormula(text);
  if (!formula && !BlankAtAnEnd(text) &&
      text.find_first_of(",\";\t\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string quoted = formula ? "\"'" : "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::vector<std::string> PlanCells(int32_t record, std::string_view name,
                                   PhoneKind kind, std::string_view before,
                                   std::string_view after, Outcome outcome,
                                   std::string_view way) {
  // A plan is data for another program: UTF-8 glyphs whatever the locale,
  // so that a plan made under LANG=C reads back as the board's bytes.
  std::string fields[kPlanColumns];
  fields[Column(PlanColumn::kRecord)] = std::to_string(record);
  fields[Column(PlanColumn::kName)] = Glyphs(name, true);
  fields[Column(PlanColumn::kKind)] = KindName(kind);
  fields[Column(PlanColumn::kBefore)] = Glyphs(before, true);
  fields[Column(PlanColumn::kAfter)] = Glyphs(after, true);
  fields[Column(PlanColumn::kVerdict)] = VerdictWord(outcome);
  fields[Column(PlanColumn::kWay)] = way;
  std::vector<std::string> cells;
  for (const ColumnName& c : kColumnNames) {
    cells.push_back(std::move(fields[Column(c.column)]));
  }
  return cells;
}

std::vector<std::string> PlanHeaderCells() {
  std::vector<std::string> cells;
  for (const ColumnName& c : kColumnNames) cells.push_back(c.name);
  return cells;
}

std::string PlanLine(int32_t record, std::string_view name, PhoneKind kind,
                     std::string_view before, std::string_view after,
                     Outcome outcome, std::string_view way) {
  std::string line;
  for (const std::string& cell :
       PlanCells(record, name, kind, before, after, outcome, way)) {
    if (!line.empty()) line += ',';
    line += CsvField(cell);
  }
  return line + "\n";
}

std::string ReadCsv(std::string_view text, std::vector<CsvRow>* rows) {
  rows->clear();
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  if (const int line = FirstLineNotUtf8(text); line != 0) {
    return "line " + std::to_string(line) +
           ": it is not UTF-8 text; save the plan as UTF-8";
  }
  if (text.find_first_not_of(" \t\r\n,;") == std::string_view::npos) {
    return "is empty";
  }
  // The header names the columns, in any order (a spreadsheet's sort or a
  // sysop's may move them), beside columns of the sysop's own; the verdict
  // is for a person and may be gone.  The separator is the one under
  // which it names the most of them.
  size_t best_known = 0;
  char best = ',';
  for (char separator : kSeparators) {
    std::vector<CsvRow> first;
    if (!Split(text, separator, true, &first).empty() || first.empty()) {
      continue;
    }
    size_t known = 0;
    for (const std::string& name : first.front().fields) {
      for (const ColumnName& c : kColumnNames) known += name == c.name;
    }
    if (known > best_known) {
      best_known = known;
      best = separator;
    }
  }
  if (best_known == 0) return "line 1: it is not the header " + PlanHeader();
  if (std::string why = Split(text, best, false, rows); !why.empty()) {
    return why;
  }
  std::vector<size_t> places;
  return PlanColumnsOf(rows, false, &places);
}

std::string PlanColumnsOf(std::vector<CsvRow>* rows, bool short_rows,
                          std::vector<size_t>* places) {
  const std::vector<std::string>& names = rows->front().fields;
  const std::string header = "line " + std::to_string(rows->front().line) + ": ";
  std::vector<size_t>& place = *places;
  place.assign(kPlanColumns, kNoColumn);
  size_t needed = 0;  // the fields a row must have
  size_t known = 0;
  for (size_t at = 0; at < names.size(); ++at) {
    for (const ColumnName& c : kColumnNames) {
      if (names[at] != c.name) continue;
      if (place[Column(c.column)] != kNoColumn) {
        return header + "the column \"" + std::string(c.name) +
               "\" is in the header twice";
      }
      place[Column(c.column)] = at;
      needed = at + 1;
      ++known;
    }
  }
  if (known == 0) return header + "it is not the header " + PlanHeader();
  std::string missing;
  size_t missing_count = 0;
  for (const ColumnName& c : kColumnNames) {
    if (place[Column(c.column)] != kNoColumn ||
        c.column == PlanColumn::kVerdict || c.column == PlanColumn::kWay) {
      continue;
    }
    missing += std::string(missing.empty() ? "\"" : ", \"") + c.name + "\"";
    ++missing_count;
  }
  if (missing_count > 0) {
    return header + "the header has no " +
           std::string(missing_count == 1 ? "column " : "columns ") + missing +
           " (a plan's columns are " + PlanHeader() + ")";
  }
  rows->erase(rows->begin());
  // Each row's fields in the columns' own order; the sysop's columns are
  // passed over.
  for (CsvRow& row : *rows) {
    if (short_rows && row.fields.size() < needed) row.fields.resize(needed);
    if (row.fields.size() < needed) {
      return "line " + std::to_string(row.line) + ": " +
             Counted(static_cast<int64_t>(row.fields.size()), "field",
                     "fields") +
             ", not the " +
             std::to_string(needed) + " of a row";
    }
    std::vector<std::string> ordered(kPlanColumns);
    for (size_t c = 0; c < kPlanColumns; ++c) {
      if (place[c] != kNoColumn) ordered[c] = std::move(row.fields[place[c]]);
    }
    row.fields = std::move(ordered);
  }
  return "";
}

}  // namespace tolvek
