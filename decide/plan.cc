#include "decide/plan.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include "rafiles/glyphs.h"
#include "decide/plan_csv.h"
#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

namespace {

constexpr size_t Column(PlanColumn column) {
  return static_cast<size_t>(column);
}

// A plan holds at most a row for each number of a pass's records, and a
// row is short; anything larger is not a plan, and is refused unread.
constexpr int64_t kMaxPlanBytes = int64_t{64} << 20;

// A field of the plan as a message shows it, quoted: its characters as
// typed, so that no byte of the plan drives the terminal (glyphs.h).
std::string Quoted(std::string_view text) {
  return ShownTyped(text, CurrentPlatform().Utf8Locale());
}

// One row's fields into *row, or what is wrong with them.
std::string ParseRow(const std::vector<std::string>& f, PlanRow* row) {
  if (f.size() != kPlanColumns) {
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
  row->before_read =
      BytesOfGlyphs(f[Column(PlanColumn::kBefore)], &row->before);
  const std::string& after = f[Column(PlanColumn::kAfter)];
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
  // (A row that changes nothing may show a damaged slot's longer value,
  // as the listing does.)
  if (!row->after.empty() && row->before_read &&
      row->before.size() > kPhoneSlotMaximum) {
    return "the before " + Quoted(f[Column(PlanColumn::kBefore)]) + slot_holds;
  }
  // A plan writes only what a person could mean for the number: no control
  // glyph becomes a raw control byte in a slot that did not hold it.
  if (row->before_read && !row->after.empty() &&
      !APlanMayWrite(row->before, row->after)) {
    return "the after " + Quoted(after) +
           " holds a character that is neither printable ASCII nor one of "
           "its before";
  }
  return "";
}

}  // namespace

PlanRow* Plan::Find(int32_t record, PhoneKind kind) {
  auto it = index.find({record, kind});
  return it == index.end() ? nullptr : &rows[it->second];
}

std::string ParsePlan(std::string_view text, Plan* plan) {
  *plan = Plan();
  int number = 0;
  bool header_read = false;
  const std::string header = PlanHeader();
  std::vector<std::string> fields;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string at = "line " + std::to_string(number) + ": ";
    if (!header_read) {
      if (line != header) return at + "it is not the header " + header;
      header_read = true;
      continue;
    }
    if (line.empty()) continue;
    if (!ReadCsvLine(line, &fields)) return at + "a quoted field is not closed";
    PlanRow row{};
    row.line = number;
    if (const std::string why = ParseRow(fields, &row); !why.empty()) {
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
  if (!header_read) return "line 1: it is not the header " + header;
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
