#include "decide/plan.h"

#include <charconv>
#include <memory>
#include <optional>

#include "decide/plan_csv.h"
#include "platform/platform.h"
#include "rafiles/glyphs.h"
#include "rafiles/rafiles.h"

namespace tolvek {

namespace {

// A plan holds at most a row for each number of a pass's records, and a
// row is short; anything larger is not a plan, and is refused unread.
constexpr int64_t kMaxPlanBytes = int64_t{64} << 20;

// A field of the plan as a message shows it, quoted: its characters as
// typed, so that no byte of the plan drives the terminal (glyphs.h).
std::string Quoted(std::string_view text) {
  return ShownTyped(text, CurrentPlatform().Utf8Locale());
}

// The minus signs a spreadsheet writes: ASCII's, and U+2212.
bool StartsWithMinus(std::string_view text) {
  return text.starts_with('-') || text.starts_with("\xE2\x88\x92");
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "5.55E+09", "5,55e9": a number in an exponent's form.
bool InExponentForm(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digits = i;
  while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') ||
                             text[i] == '.' || text[i] == ',')) {
    ++i;
  }
  if (i == digits || i >= text.size() || (text[i] != 'E' && text[i] != 'e')) {
    return false;
  }
  ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  return AllDigits(text.substr(i));
}

// The digits of text when it is a number as a spreadsheet writes one with
// its separators: grouped in thousands ("5,551,234,567", "5.551.234.567",
// "5 551 234 567", a no-break space or a narrow one), or with a decimal
// part of zeros ("5551234567.00"); empty for anything else.  A phone
// number's own grouping ("555 123 4567", "555.123.4567") is not one.
std::string DigitsOfASeparatedNumber(std::string_view text) {
  // A decimal part of zeros alone, at the end, is no digit of the number.
  const size_t point = text.find_last_of(".,");
  if (point != std::string_view::npos && point + 1 < text.size() &&
      text.find_first_not_of('0', point + 1) == std::string_view::npos &&
      AllDigits(text.substr(0, point))) {
    return std::string(text.substr(0, point));
  }
  std::string digits;
  std::string_view separator;
  size_t group = 0, groups = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits += text[i++];
      ++group;
      continue;
    }
    size_t length = 1;
    if (text.substr(i).starts_with("\xC2\xA0")) length = 2;
    if (text.substr(i).starts_with("\xE2\x80\xAF")) length = 3;
    const std::string_view here = text.substr(i, length);
    if (length == 1 && here != "," && here != "." && here != " " &&
        here != "'") {
      return "";
    }
    if (!separator.empty() && here != separator) return "";
    // The first group holds 1 to 3 digits, every later one 3.
    if (group == 0 || group > 3 || (groups > 0 && group != 3)) return "";
    separator = here;
    ++groups;
    group = 0;
    i += length;
  }
  if (groups == 0 || group != 3) return "";
  return digits;
}

// One row's fields into *row, or what is wrong with them.
std::string ParseRow(const std::vector<std::string>& f, PlanRow* row) {
  if (f.size() < kPlanColumns) {
    return std::to_string(f.size()) + (f.size() == 1 ? " field" : " fields") +
           ", not the " + std::to_string(kPlanColumns) + " of a row";
  }
  const std::string& record = f[Column(PlanColumn::kRecord)];
  auto [end, ec] = std::from_chars(record.data(), record.data() + record.size(),
                                   row->record);
  if (record.empty() || ec != std::errc() ||
      end != record.data() + record.size() || row->record < 0 ||
      row->record >= kMaxPassRecords) {
    return "the record " + Quoted(record) + " is not a number from 0 to " +
           std::to_string(kMaxPassRecords - 1);
  }
  const std::string& kind_named = f[Column(PlanColumn::kKind)];
  const std::optional<PhoneKind> kind = KindNamed(kind_named);
  if (!kind) {
    return "the kind " + Quoted(kind_named) + " is neither voice nor data";
  }
  row->kind = *kind;
  row->name = f[Column(PlanColumn::kName)];
  row->before = f[Column(PlanColumn::kBefore)];
  row->after_shown = f[Column(PlanColumn::kAfter)];
  const std::string& after = row->after_shown;
  if (!BytesOfGlyphs(after, &row->after)) {
    return "the after " + Quoted(after) +
           " holds a character that the screen's glyphs do not have";
  }
  const std::string slot_holds = " is longer than the " +
                                 std::to_string(kPhoneSlotMaximum) +
                                 " characters a slot holds";
  if (row->after.size() > kPhoneSlotMaximum) {
    return "the after " + Quoted(after) + slot_holds;
  }
  if (row->after.empty()) return "";
  // A row that changes nothing may show a damaged slot's longer value, as
  // the listing does; one that changes a number names one a slot holds.
  std::string before;
  if (BytesOfGlyphs(row->before, &before) && before.size() > kPhoneSlotMaximum) {
    return "the before " + Quoted(row->before) + slot_holds;
  }
  // A plan writes only what a person could mean for the number: no control
  // glyph becomes a raw control byte in a slot that did not hold it.
  if (!APlanMayWrite(before, row->after)) {
    return "the after " + Quoted(after) +
           " holds a character that is neither printable ASCII nor one of "
           "its before";
  }
  return "";
}

}  // namespace

bool ASpreadsheetMade(std::string_view text, std::string_view before) {
  if (text == before) return false;
  if (StartsWithMinus(text) && !StartsWithMinus(before)) return true;
  if (InExponentForm(text) && !InExponentForm(before)) return true;
  // Leading zeros lost: "0123456789" as "123456789".
  if (AllDigits(before) && before.starts_with('0')) {
    const size_t first = before.find_first_not_of('0');
    const std::string_view kept =
        first == std::string_view::npos ? "0" : before.substr(first);
    if (text == kept) return true;
  }
  // A separator put in: "5,551,234,567" for "5551234567".
  const std::string digits = DigitsOfASeparatedNumber(text);
  return !digits.empty() && AllDigits(before) &&
         DigitsOfASeparatedNumber(before).empty() && digits == before;
}

PlanRow* Plan::Find(int32_t record, PhoneKind kind) {
  auto it = index.find({record, kind});
  return it == index.end() ? nullptr : &rows[it->second];
}

std::string ParsePlan(std::string_view text, Plan* plan) {
  *plan = Plan();
  std::vector<CsvRow> csv;
  if (std::string why = ReadCsv(text, &csv); !why.empty()) return why;
  // Every row a spreadsheet's number conversion damaged, named together:
  // the sysop fixes the import once, not one row a run.
  std::string damaged;
  int damaged_rows = 0;
  for (const CsvRow& line : csv) {
    const std::string at = "line " + std::to_string(line.line) + ": ";
    PlanRow row{};
    row.line = line.line;
    if (const std::string why = ParseRow(line.fields, &row); !why.empty()) {
      return at + why;
    }
    if (!row.after.empty() && ASpreadsheetMade(row.after_shown, row.before)) {
      ++damaged_rows;
      damaged += "\n  line " + std::to_string(row.line) + ", record " +
                 std::to_string(row.record) + " " + KindName(row.kind) +
                 ": the after " + Quoted(row.after_shown) + " for " +
                 Quoted(row.before);
    }
    const auto [it, added] =
        plan->index.insert({{row.record, row.kind}, plan->rows.size()});
    if (!added) {
      return at + "record " + std::to_string(row.record) + " " +
             KindName(row.kind) + " is planned twice (line " +
             std::to_string(plan->rows[it->second].line) + " too)";
    }
    plan->rows.push_back(std::move(row));
  }
  if (damaged_rows > 0) {
    return "holds " + std::to_string(damaged_rows) +
           (damaged_rows == 1 ? " number" : " numbers") +
           " that a spreadsheet made (it read the column as numbers);\n"
           "  nothing was changed: import before and after as text, and "
           "save again" +
           damaged;
  }
  return "";
}

std::string ReadPlan(const std::string& host_path, Plan* plan) {
  const std::string named =
      Glyphs(host_path, CurrentPlatform().Utf8Locale());
  int error = 0;
  std::unique_ptr<File> file = CurrentPlatform().OpenToRead(host_path, &error);
  if (!file) return "cannot read the plan " + named + ": " + WhyNotRead(error);
  std::string text;
  const BoundedRead read =
      ReadBounded(*file, kMaxPlanBytes, [&text](std::string_view chunk) {
        text.append(chunk);
        return true;
      });
  file->Close();  // nothing is pending on a file only read
  if (read.error != 0) {
    return "cannot read the plan " + named + ": " + HostMessage(read.error);
  }
  if (read.too_large) {
    return "the plan " + named + " is larger than a plan can be (" +
           std::to_string(read.size) + " bytes, at most " +
           std::to_string(kMaxPlanBytes) + ")";
  }
  if (read.grew) {
    return "the plan " + named + " grew past what a plan can be while read";
  }
  if (const std::string why = ParsePlan(text, plan); !why.empty()) {
    return named + " " + why;
  }
  return "";
}

}  // namespace tolvek
