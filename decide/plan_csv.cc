#include "decide/plan_csv.h"

#include <cstring>

namespace tolvek {

namespace {

constexpr const char* kColumnNames[kPlanColumns] = {
    "record", "name", "kind", "before", "after", "verdict",
};

// The verdict words the listing writes; a person reads them, the plan's
// reader knows them.
struct VerdictRow {
  Outcome outcome;
  const char* word;
};
constexpr VerdictRow kVerdicts[] = {
    {Outcome::kReformatted, "reformatted"},
    {Outcome::kDoesNotFit, "does-not-fit"},
    {Outcome::kChangedSincePlan, "changed-since-plan"},
};

// The characters that make a spreadsheet take a field as a formula, and
// the guard's own.
constexpr std::string_view kGuarded = "=+-@'";

}  // namespace

std::string PlanHeader() {
  std::string header;
  for (const char* name : kColumnNames) {
    if (!header.empty()) header += ',';
    header += name;
  }
  return header;
}

const char* VerdictWord(Outcome outcome) {
  for (const VerdictRow& row : kVerdicts) {
    if (row.outcome == outcome) return row.word;
  }
  return "";
}

std::optional<Outcome> VerdictNamed(std::string_view word) {
  for (const VerdictRow& row : kVerdicts) {
    if (word == row.word) return row.outcome;
  }
  return std::nullopt;
}

// Both rules look at the field as it goes out, in its glyphs: outside
// UTF-8 a board byte's ASCII look-alike may be any of these.
std::string CsvField(std::string_view text) {
  const bool formula =
      !text.empty() && kGuarded.find(text.front()) != std::string_view::npos;
  if (!formula && text.find_first_of(",\"") == std::string_view::npos) {
    return std::string(text);
  }
  std::string quoted = formula ? "\"'" : "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

bool ReadCsvLine(std::string_view line, std::vector<std::string>* fields) {
  fields->assign(1, std::string());
  bool quoted = false;
  auto unguard = [&] {
    // The guard stands only inside the quotes the writer put round it.
    std::string& field = fields->back();
    if (quoted && field.size() >= 2 && field[0] == '\'' &&
        kGuarded.find(field[1]) != std::string_view::npos) {
      field.erase(0, 1);
    }
  };
  for (size_t i = 0; i < line.size(); ++i) {
    std::string& field = fields->back();
    const char c = line[i];
    if (c == ',') {
      unguard();
      quoted = false;
      fields->emplace_back();
    } else if (c == '"' && field.empty() && !quoted) {
      quoted = true;
      size_t end = i + 1;
      for (;; ++end) {
        if (end >= line.size()) return false;
        if (line[end] != '"') {
          field += line[end];
        } else if (end + 1 < line.size() && line[end + 1] == '"') {
          field += '"';
          ++end;
        } else {
          break;
        }
      }
      i = end;
      if (i + 1 < line.size() && line[i + 1] != ',') return false;
    } else {
      field += c;
    }
  }
  unguard();
  return true;
}

}  // namespace tolvek
