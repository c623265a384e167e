#include "decide/plan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>

#include "decide/plan_csv.h"
#include "decide/spreadsheet.h"
#include "decide/workbook.h"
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

// What way makes of the number of kind in record, in glyphs: what a dry
// run of that way wrote as its after, "" for a number it leaves.
std::string WayAfter(Way way, UserRecord record, PhoneKind kind,
                     const Region* region = nullptr) {
  if (way == Way::kRegion && region == nullptr) return "";
  const PhoneSlot slot = SlotOf(record, kind);
  return ReformatsBy(way, slot, region) ? Glyphs(StoredValue(slot.bytes), true)
                                        : "";
}

// The same of a number shown as glyphs, the slot's bytes past it taken as
// zeros ("" for one no slot holds).
std::string AfterOf(Way way, std::string_view glyphs,
                    const Region* region = nullptr) {
  std::string bytes;
  if (!BytesOfGlyphs(glyphs, &bytes) || bytes.size() > kPhoneSlotMaximum) {
    return "";
  }
  UserRecord record{};
  AssignSlot(SlotOf(record, PhoneKind::kVoice), bytes);
  return WayAfter(way, record, PhoneKind::kVoice, region);
}

// What a row's after may have been made of: what tolvek wrote for the
// number (either way's after of before) and, typed by the sysop, the
// before itself.  The first a spreadsheet could have made the after of, or
// null.  An after that is exactly a way's after (the first `ways` of
// written: the rule's, the digits', the plan's region's) is what the dry
// run wrote, never damage, however its value reads (the rule's "-0000" of
// "0000", "0-" of "0"): that is decided first, before any reading of
// values.  One that is exactly the before is not: a spreadsheet makes "0"
// of the rule's "0-".
const std::string* AfterMadeOf(const PlanRow& row, const std::string* written,
                               size_t count, size_t ways = 3) {
  for (size_t i = 0; i < ways && i < count; ++i) {
    if (row.after_shown == written[i]) return nullptr;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!written[i].empty() && ASpreadsheetMade(row.after_shown, written[i])) {
      return &written[i];
    }
  }
  return nullptr;
}

// True when after is before's digits less their leading zeros, as a
// spreadsheet makes a number of what the sysop typed: "089 123 4567"
// saved as "891234567".
bool LessLeadingZeros(std::string_view before, std::string_view after) {
  std::string digits;
  for (char c : before) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const size_t first = digits.find_first_not_of('0');
  return !after.empty() && first != 0 && first != std::string::npos &&
         after.find_first_not_of("0123456789") == std::string_view::npos &&
         std::string_view(digits).substr(first) == after;
}

// An after no sysop types and no way wrote: a spreadsheet's date, time or
// percentage, or a number of the before's digits less their leading
// zeros.  written holds the rule's, the digits' and the region's afters,
// then the before.  What the dry run wrote for the number (the way's
// after, else the before), or "".
std::string SpreadsheetsAfter(const PlanRow& row, const std::string* written,
                              size_t way) {
  const std::string& before = written[3];
  for (size_t i = 0; i < 4; ++i) {
    if (row.after_shown == written[i]) return "";
  }
  if (!ASpreadsheetsValue(row.after_shown) &&
      !LessLeadingZeros(before, row.after_shown)) {
    return "";
  }
  return written[way].empty() ? before : written[way];
}

// The place of a way's after in the written lists.
size_t WayPlace(Way way) {
  return way == Way::kDigits ? 1 : way == Way::kRegion ? 2 : 0;
}

// Characters a sysop's keyboard or a word processor puts in for a plain
// one, and the one to type instead.
struct LookAlike {
  char32_t first, last;
  char type;  // 0: the code point's offset from first added to it
};
constexpr LookAlike kLookAlikes[] = {
    {0x2010, 0x2015, '-'}, {0x2212, 0x2212, '-'}, {0xFE58, 0xFE58, '-'},
    {0xFE63, 0xFE63, '-'}, {0xFF0D, 0xFF0D, '-'}, {0x2000, 0x200A, ' '},
    {0x202F, 0x202F, ' '}, {0x3000, 0x3000, ' '}, {0x2018, 0x201B, '\''},
    {0x201C, 0x201F, '"'}, {0x2024, 0x2024, '.'}, {0xFF0E, 0xFF0E, '.'},
    {0x2044, 0x2044, '/'}, {0x2215, 0x2215, '/'}, {0xFF0F, 0xFF0F, '/'},
    {0xFF08, 0xFF08, '('}, {0xFF09, 0xFF09, ')'}, {0xFF0B, 0xFF0B, '+'},
    {0xFF10, 0xFF19, 0},
};

std::string CodePoint(char32_t cp) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (char32_t v = cp; v != 0 || hex.size() < 4; v >>= 4) {
    hex.insert(hex.begin(), kHex[v & 0xF]);
  }
  return "U+" + hex;
}

// What is wrong with an after that holds a character no byte shows as:
// the first such character, its code point and its place, and what to
// type instead when it stands for a plain one.
std::string NoGlyphFor(std::string_view after) {
  size_t place = 1;
  for (size_t at = 0; at < after.size(); ++place) {
    char32_t cp = 0;
    const size_t length = DecodeUtf8(after.substr(at), &cp);
    const std::string_view one = after.substr(at, length == 0 ? 1 : length);
    std::string byte;
    at += one.size();
    if (BytesOfGlyphs(one, &byte)) continue;
    std::string why = "the after " + Quoted(after) + " holds " + Quoted(one) +
                      " (" + CodePoint(cp) + ") at " + std::to_string(place) +
                      ", which the screen's glyphs do not have";
    for (const LookAlike& l : kLookAlikes) {
      if (cp < l.first || cp > l.last) continue;
      const char type = l.type != 0 ? l.type
                                    : static_cast<char>('0' + (cp - l.first));
      why += ": type " + Quoted(std::string(1, type));
    }
    return why;
  }
  return "the after " + Quoted(after) +
         " holds a character that the screen's glyphs do not have";
}

// One row's fields (in the columns' order) into *row, or what is wrong with
// them.  An after a spreadsheet made goes into *damaged instead, its other
// checks left: that it is not what the dry run wrote is its fault.
std::string ParseRow(const std::vector<std::string>& f, Way way,
                     const Region* region, PlanRow* row,
                     std::vector<PlanDamage>* damaged) {
  const std::string& record = f[Column(PlanColumn::kRecord)];
  auto [end, ec] = std::from_chars(record.data(), record.data() + record.size(),
                                   row->record);
  if (record.empty() || ec != std::errc() ||
      end != record.data() + record.size() || row->record < 0 ||
      row->record >= kMaxPassRecords) {
    // "0.0", "1,0": a tool's number of the record's, which hides what it is.
    const std::string whole = record.substr(0, record.find_first_of(".,"));
    if (!whole.empty() && whole.size() < 6 &&
        whole.find_first_not_of("0123456789") == std::string::npos &&
        ASpreadsheetMade(record, whole)) {
      return "the record " + Quoted(record) + " is the record " +
             Quoted(std::to_string(std::stoi(whole))) +
             " as a spreadsheet or a script wrote it (it read the column as "
             "numbers): import the columns as text, and save again";
    }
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
  if (after.empty()) return "";
  const std::string written[] = {AfterOf(Way::kRule, row->before),
                                 AfterOf(Way::kDigits, row->before),
                                 AfterOf(Way::kRegion, row->before, region),
                                 row->before};
  if (const std::string* of = AfterMadeOf(*row, written, std::size(written))) {
    damaged->push_back(
        {row->line, row->record, row->kind, "after", after, *of});
    return "";
  }
  if (const std::string of =
          SpreadsheetsAfter(*row, written, WayPlace(way));
      !of.empty()) {
    damaged->push_back({row->line, row->record, row->kind, "after", after, of});
    return "";
  }
  if (!BytesOfGlyphs(after, &row->after)) return NoGlyphFor(after);
  const std::string slot_holds = " is longer than the " +
                                 std::to_string(kPhoneSlotMaximum) +
                                 " characters a slot holds";
  if (row->after.size() > kPhoneSlotMaximum) {
    return "the after " + Quoted(after) + slot_holds;
  }
  // A row that changes nothing may show a damaged slot's longer value, as
  // the listing does; one that changes a number names one a slot holds.
  std::string before;
  if (BytesOfGlyphs(row->before, &before) &&
      before.size() > kPhoneSlotMaximum) {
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

// The refusal of a plan with damaged fields: every one, in the plan's order.
std::string DamageRefusal(std::vector<PlanDamage> damaged) {
  std::stable_sort(
      damaged.begin(), damaged.end(),
      [](const PlanDamage& a, const PlanDamage& b) { return a.line < b.line; });
  const size_t n = damaged.size();
  std::string why = "holds " +
                    Counted(static_cast<int64_t>(n), "number", "numbers") +
                    " that a spreadsheet made (it read the columns as numbers "
                    "or dates);\n"
                    "  nothing was changed: import before and after as text, "
                    "and save again,\n"
                    "  or edit the plan as a workbook (tolvek --dry-run "
                    "--xlsx=FILE), which keeps them text";
  for (const PlanDamage& d : damaged) {
    why += "\n  line " + std::to_string(d.line) + ", record " +
           std::to_string(d.record) + " " + KindName(d.kind) + ": the " +
           d.column + " " + Quoted(d.found) + ", made of " + Quoted(d.made_of);
  }
  return why;
}

}  // namespace

PlanRow* Plan::Find(int32_t record, PhoneKind kind) {
  auto it = index.find({record, kind});
  return it == index.end() ? nullptr : &rows[it->second];
}

namespace {

// The way the rows say they were made in, into *plan: by the way column,
// else by the verdicts only one way writes (a person's column: where they
// disagree, the plan says no way).  "" or what is wrong.
std::string TakeWay(const std::vector<CsvRow>& csv, Plan* plan) {
  const CsvRow* said = nullptr;  // the first row that names a way
  for (const CsvRow& line : csv) {
    const std::string& word = line.fields[Column(PlanColumn::kWay)];
    if (word.empty()) continue;
    Way way = Way::kRule;
    std::string code;
    if (!PlanWayNamed(word, &way, &code)) {
      return "line " + std::to_string(line.line) + ": the way " + Quoted(word) +
             " is neither " + PlanWayWord(Way::kRule) + " nor " +
             PlanWayWord(Way::kDigits) + " nor " + PlanWayWord(Way::kRegion) +
             "CC";
    }
    const Region* region = nullptr;
    if (way == Way::kRegion) {
      std::string why;
      region = Region::Named(code, &why);
      if (region == nullptr) {
        return "line " + std::to_string(line.line) + ": the way " +
               Quoted(word) + ": the region " + Quoted(code) + " " + why;
      }
    }
    if (said == nullptr) {
      said = &line;
      plan->way = way;
      plan->region = region;
      plan->way_said = true;
    } else if (way != plan->way || region != plan->region) {
      return "line " + std::to_string(line.line) + ": the way " + Quoted(word) +
             " is not line " + std::to_string(said->line) + "'s " +
             Quoted(said->fields[Column(PlanColumn::kWay)]) +
             ": a plan is made in one way";
    }
  }
  if (said != nullptr) return "";
  // The verdicts of the shapes only one way leaves.
  struct Only {
    Outcome outcome;
    Way way;
  };
  static constexpr Only kOnly[] = {{Outcome::kDoesNotFit, Way::kRule},
                                   {Outcome::kNotDigits, Way::kDigits},
                                   {Outcome::kDigitCount, Way::kDigits},
                                   {Outcome::kPastSlot, Way::kDigits},
                                   {Outcome::kNotNorthAmerican, Way::kDigits}};
  bool rule = false, digits = false;
  for (const CsvRow& line : csv) {
    for (const Only& only : kOnly) {
      if (line.fields[Column(PlanColumn::kVerdict)] ==
          VerdictWord(only.outcome)) {
        (only.way == Way::kRule ? rule : digits) = true;
      }
    }
  }
  if (rule != digits) {
    plan->way = digits ? Way::kDigits : Way::kRule;
    plan->way_said = true;
  }
  return "";
}

// "2007-03-02" for a day a spreadsheet counts from the end of 1899 (the
// days of its calendar, which has a 29 February 1900 that never was), or
// the value as the file holds it.
std::string DayOf(const std::string& value) {
  int64_t day = 0;
  const auto [end, ec] =
      std::from_chars(value.data(), value.data() + value.size(), day);
  if (ec != std::errc() || day < 61 || day > 2958465 ||
      (end != value.data() + value.size() && *end != '.')) {
    return value;
  }
  // Days since 1970-01-01, then the civil date of them.
  int64_t z = day - 25569 + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(y),
                static_cast<int>(m), static_cast<int>(d));
  return text;
}

// A whole number as a record's cell holds it: "12", "12.0".
bool WholeNumber(const std::string& value) {
  const size_t point = value.find('.');
  return !value.empty() && value[0] != '-' &&
         value.find_first_not_of("0123456789.") == std::string::npos &&
         (point == std::string::npos ||
          value.find_first_not_of('0', point + 1) == std::string::npos);
}

// The first sheet of a workbook as a plan's rows (PlanColumnsOf).  A
// cell of the plan's own columns that holds a number, a date or a formula
// where the plan wrote text is never read as text: each is named in
// *not_text (a record's whole number is its text).
std::string SheetRows(std::string_view bytes, std::vector<CsvRow>* rows,
                      std::vector<std::string>* not_text) {
  std::vector<SheetCell> cells;
  if (std::string why = ReadWorkbook(bytes, &cells); !why.empty()) return why;
  rows->clear();
  for (const SheetCell& cell : cells) {
    if (rows->empty() || rows->back().line != cell.row) {
      rows->push_back({cell.row, {}});
    }
    std::vector<std::string>& fields = rows->back().fields;
    fields.resize(static_cast<size_t>(cell.column) + 1);
    fields.back() = cell.text;
  }
  if (rows->empty()) return "is empty";
  std::vector<size_t> places;
  const int header = rows->front().line;
  if (std::string why = PlanColumnsOf(rows, true, &places); !why.empty()) {
    return why;
  }
  for (const SheetCell& cell : cells) {
    if (cell.kind == CellKind::kText || cell.row == header) continue;
    for (size_t c = 0; c < kPlanColumns; ++c) {
      if (places[c] != static_cast<size_t>(cell.column) ||
          c == Column(PlanColumn::kVerdict)) {
        continue;
      }
      if (c == Column(PlanColumn::kRecord) && cell.kind == CellKind::kNumber &&
          WholeNumber(cell.text)) {
        // The record's number, as its text, in its row: the rows are in
        // the sheet's order, each line once.
        const auto row = std::lower_bound(
            rows->begin(), rows->end(), cell.row,
            [](const CsvRow& r, int32_t line) { return r.line < line; });
        if (row != rows->end() && row->line == cell.row) {
          row->fields[c] = cell.text.substr(0, cell.text.find('.'));
        }
        continue;
      }
      const std::string value =
          cell.kind == CellKind::kDate ? DayOf(cell.text) : cell.text;
      not_text->push_back(CellName(cell.row, cell.column) + ": " +
                          CellKindWords(cell.kind) + ", " + Quoted(value) +
                          ", not the text the plan wrote");
    }
  }
  return "";
}

}  // namespace

std::string ParsePlan(std::string_view text, Plan* plan) {
  *plan = Plan();
  std::vector<CsvRow> csv;
  if (SheetFileOf(text) != SheetFile::kText) {
    std::vector<std::string> not_text;
    if (std::string why = SheetRows(text, &csv, &not_text); !why.empty()) {
      return why;
    }
    if (!not_text.empty()) {
      std::string why =
          "holds " +
          Counted(static_cast<int64_t>(not_text.size()),
                  "cell that no longer holds", "cells that no longer hold") +
          " text (its text format was cleared);\n  nothing was changed: give "
          "each the text format, type it again, and save";
      for (const std::string& cell : not_text) why += "\n  " + cell;
      return why;
    }
  } else if (std::string why = ReadCsv(text, &csv); !why.empty()) {
    return why;
  }
  if (std::string why = TakeWay(csv, plan); !why.empty()) return why;
  for (const CsvRow& line : csv) {
    const std::string at = "line " + std::to_string(line.line) + ": ";
    PlanRow row{};
    row.line = line.line;
    if (const std::string why =
            ParseRow(line.fields, plan->way, plan->region, &row,
                     &plan->damaged);
        !why.empty()) {
      return at + why;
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
  return "";
}

PlanCheck CheckPlan(Plan& plan, const RecordAt& record_at) {
  if (record_at) {
    // The record the row names when it holds the row's user, else null:
    // names compared in glyphs, as the pass compares them.
    auto users_record = [&record_at](const PlanRow& row) -> const UserRecord* {
      const UserRecord* record = record_at(row.record);
      return record != nullptr && Glyphs(RecordString(*record, kNameOffset),
                                         true) == row.name
                 ? record
                 : nullptr;
    };
    // A plan of another board names other users in every record: said
    // once, not once a row.
    bool names_one = plan.rows.empty();
    for (const PlanRow& row : plan.rows) {
      names_one = names_one || users_record(row) != nullptr;
    }
    if (!names_one) {
      return {1,
              "names none of this base's users in their records: it is "
              "another board's plan; nothing was changed"};
    }
    for (const PlanRow& row : plan.rows) {
      const UserRecord* record = users_record(row);
      if (row.after_shown.empty() || record == nullptr) continue;
      const std::string now =
          Glyphs(StoredValue(record->bytes + SlotOffset(row.kind)), true);
      // A slot that holds exactly the row's after is already as the plan
      // has it (applied before, or finished): nothing in the row is damage.
      if (now == row.after_shown) continue;
      // A before is never an edit: one that differs from the slot by a
      // reading a tool makes of it is damage, not a board's change.
      if (row.before != now && ASpreadsheetMadeOfSlot(row.before, now)) {
        plan.damaged.push_back(
            {row.line, row.record, row.kind, "before", row.before, now});
      }
      // What a dry run wrote when the slot held what it holds now.
      const std::string written[] = {
          WayAfter(Way::kRule, *record, row.kind),
          WayAfter(Way::kDigits, *record, row.kind),
          WayAfter(Way::kRegion, *record, row.kind, plan.region), now};
      const std::string* of = AfterMadeOf(row, written, std::size(written));
      const std::string value =
          of ? *of : SpreadsheetsAfter(row, written, WayPlace(plan.way));
      // An after ParsePlan found made of the row's own before has no bytes:
      // it is named already, and now by what the dry run wrote of the slot
      // (a damaged before made it of the damage).
      if (row.after.empty()) {
        for (PlanDamage& d : plan.damaged) {
          if (d.line == row.line && std::string_view(d.column) == "after" &&
              !value.empty()) {
            d.made_of = value;
          }
        }
        continue;
      }
      if (!value.empty()) {
        plan.damaged.push_back(
            {row.line, row.record, row.kind, "after", row.after_shown, value});
      }
    }
  }
  if (!plan.damaged.empty()) return {2, DamageRefusal(plan.damaged)};
  return {};
}

std::string PlanSeal(std::string_view bytes) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(bytes));
  return std::to_string(bytes.size()) + "-" + crc;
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
  plan->real_path = file->Identity().real_path;
  plan->seal = PlanSeal(text);
  return "";
}

}  // namespace tolvek
