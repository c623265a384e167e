#include "driver/plan.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include "console/glyphs.h"
#include "driver/messages.h"
#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

namespace {

constexpr std::string_view kHeader = "record,name,kind,before,after,verdict";
// A plan holds at most a row for each number of a pass's records, and a
// row is short; anything larger is not a plan, and is refused unread.
constexpr int64_t kMaxPlanBytes = int64_t{64} << 20;

struct Field {
  std::string text;
  bool quoted = false;
};

// One line's fields, RFC 4180: false when a quote is not closed or a
// quoted field runs on into text.
bool SplitFields(std::string_view line, std::vector<Field>* fields) {
  fields->assign(1, Field());
  for (size_t i = 0; i < line.size(); ++i) {
    Field& field = fields->back();
    const char c = line[i];
    if (c == ',') {
      fields->emplace_back();
    } else if (c == '"' && field.text.empty() && !field.quoted) {
      field.quoted = true;
      size_t end = i + 1;
      for (;; ++end) {
        if (end >= line.size()) return false;
        if (line[end] != '"') {
          field.text += line[end];
        } else if (end + 1 < line.size() && line[end + 1] == '"') {
          field.text += '"';
          ++end;
        } else {
          break;
        }
      }
      i = end;
      if (i + 1 < line.size() && line[i + 1] != ',') return false;
    } else {
      field.text += c;
    }
  }
  return true;
}

// A field as the listing meant it: without the one "'" its formula guard
// put inside the quotes of a field that starts with = + - @ or '.
std::string Unguarded(const Field& field) {
  if (field.quoted && field.text.size() >= 2 && field.text[0] == '\'' &&
      std::strchr("=+-@'", field.text[1]) != nullptr) {
    return field.text.substr(1);
  }
  return field.text;
}

// A field of the plan as a message shows it, quoted: its characters as
// typed, where they are printable (and, outside UTF-8, ASCII), any other
// as "?", so that no byte of the plan drives the terminal.
std::string Quoted(std::string_view text) {
  const bool utf8 = CurrentPlatform().Utf8Locale();
  std::string shown = "\"";
  for (size_t i = 0; i < text.size() && i < 60;) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length = Utf8SequenceLength(lead);
    if (length == 0 || i + length > text.size()) length = 1;
    bool whole = true;
    for (size_t k = 1; k < length; ++k) {
      whole = whole && (static_cast<uint8_t>(text[i + k]) & 0xC0) == 0x80;
    }
    const bool printable_ascii = length == 1 && lead >= 0x20 && lead < 0x7F;
    // C1 controls are U+0080 to U+009F: lead byte 0xC2, then 0x80-0x9F.
    const bool c1 = length == 2 && lead == 0xC2 &&
                    static_cast<uint8_t>(text[i + 1]) < 0xA0;
    if (printable_ascii || (utf8 && length > 1 && whole && !c1)) {
      shown += text.substr(i, length);
    } else {
      shown += '?';
    }
    i += whole ? length : 1;
  }
  return shown + "\"";
}

// One row's fields into *row, or what is wrong with them.
std::string ParseRow(const std::vector<Field>& f, PlanRow* row) {
  if (f.size() != 6) {
    return std::to_string(f.size()) + (f.size() == 1 ? " field" : " fields") +
           ", not the 6 of a row";
  }
  const std::string& record = f[0].text;
  auto [end, ec] = std::from_chars(record.data(), record.data() + record.size(),
                                   row->record);
  if (record.empty() || ec != std::errc() ||
      end != record.data() + record.size() || row->record < 0 ||
      row->record >= kMaxPassRecords) {
    return "the record " + Quoted(record) +
           " is not a number from 0 to 32767";
  }
  const std::optional<PhoneKind> kind = KindNamed(f[2].text);
  if (!kind) return "the kind " + Quoted(f[2].text) + " is neither voice nor data";
  row->kind = *kind;
  row->before_read = BytesOfGlyphs(Unguarded(f[3]), &row->before);
  const std::string after = Unguarded(f[4]);
  if (!BytesOfGlyphs(after, &row->after)) {
    return "the after " + Quoted(after) +
           " holds a character that the screen's glyphs do not have";
  }
  if (row->after.size() > kPhoneSlotMaximum) {
    return "the after " + Quoted(after) +
           " is longer than the 15 characters a slot holds";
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
  bool header = false;
  std::vector<Field> fields;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string at = "line " + std::to_string(number) + ": ";
    if (!header) {
      if (line != kHeader) {
        return at + "it is not the header " + std::string(kHeader);
      }
      header = true;
      continue;
    }
    if (line.empty()) continue;
    if (!SplitFields(line, &fields)) return at + "a quoted field is not closed";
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
  if (!header) return "line 1: it is not the header " + std::string(kHeader);
  return "";
}

std::string ReadPlan(const std::string& host_path, Plan* plan) {
  const std::string named =
      Glyphs(host_path, CurrentPlatform().Utf8Locale());
  int error = 0;
  std::unique_ptr<File> file = CurrentPlatform().OpenToRead(host_path, &error);
  if (!file) {
    return "cannot read the plan " + named + ": " +
           ReadFailure(error);
  }
  const IoResult size = file->SeekEnd();
  const IoResult start = size.error != 0 ? size : file->Seek(0);
  if (start.error != 0) {
    return "cannot read the plan " + named + ": " + HostMessage(start.error);
  }
  if (size.value > kMaxPlanBytes) {
    return "the plan " + named + " is larger than a plan can be (" +
           std::to_string(size.value) + " bytes, at most " +
           std::to_string(kMaxPlanBytes) + ")";
  }
  std::string text;
  char chunk[64 * 1024];
  for (;;) {
    const IoResult got = file->Read(chunk, sizeof chunk);
    if (got.error != 0) {
      return "cannot read the plan " + named + ": " + HostMessage(got.error);
    }
    if (got.value == 0) break;
    text.append(chunk, static_cast<size_t>(got.value));
    if (static_cast<int64_t>(text.size()) > kMaxPlanBytes) {
      return "the plan " + named + " grew past what a plan can be while read";
    }
  }
  file->Close();  // nothing is pending on a file only read
  if (const std::string why = ParsePlan(text, plan); !why.empty()) {
    return named + " " + why;
  }
  return "";
}

PlanOutcome DecideByPlan(Plan& plan, int32_t record, PhoneKind kind,
                         uint8_t* slot) {
  PlanRow* row = plan.Find(record, kind);
  if (row == nullptr || row->after.empty()) return PlanOutcome::kNotInPlan;
  row->reached = true;
  // A row's before that is not the glyphs of any bytes (a plan made under
  // LANG=C, in ASCII look-alikes) matches no slot: never a wrong write.
  if (!row->before_read || StoredValue(slot) != std::string_view(row->before)) {
    row->changed_since = true;
    return PlanOutcome::kChangedSince;
  }
  uint8_t planned[kPhoneSlotSize];
  std::memcpy(planned, slot, kPhoneSlotSize);
  AssignSlot(PhoneSlot{planned}, row->after);
  if (std::memcmp(planned, slot, kPhoneSlotSize) == 0) return PlanOutcome::kKept;
  std::memcpy(slot, planned, kPhoneSlotSize);
  return PlanOutcome::kChanged;
}

std::string PlanLeftovers(const Plan& plan, const std::string& named,
                          bool dry_run) {
  std::string lines;
  for (const PlanRow& row : plan.rows) {
    if (row.after.empty()) continue;
    const std::string at = "tolvek: " + named + " line " +
                           std::to_string(row.line) + ", record " +
                           std::to_string(row.record) + " " +
                           KindName(row.kind) + ": ";
    if (row.changed_since) {
      lines += at + "the number is no longer the plan's before; it " +
               (dry_run ? "would be" : "was") + " left as it is\n";
    } else if (!row.reached) {
      lines += at + "the " + (dry_run ? "run would" : "pass did") +
               " not reach this record; nothing " +
               (dry_run ? "would be" : "was") + " changed there\n";
    }
  }
  return lines;
}

}  // namespace tolvek
