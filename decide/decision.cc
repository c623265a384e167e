#include "decide/decision.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "decide/plan.h"
#include "platform/platform.h"
#include "rafiles/glyphs.h"

namespace tolvek {

Outcome OutcomeOf(DashVerdict verdict) {
  switch (verdict) {
    case DashVerdict::kEmptyOrOneDash:
      return Outcome::kEmptyOrOneDash;
    case DashVerdict::kAlreadyDashed:
      return Outcome::kAlreadyDashed;
    case DashVerdict::kReformatted:
      return Outcome::kReformatted;
    case DashVerdict::kDoesNotFit:
      return Outcome::kDoesNotFit;
  }
  return Outcome::kDoesNotFit;
}

Outcome OutcomeOf(DigitsVerdict verdict) {
  switch (verdict) {
    case DigitsVerdict::kEmpty:
      return Outcome::kEmptyOrOneDash;
    case DigitsVerdict::kInForm:
      return Outcome::kAlreadyDashed;
    case DigitsVerdict::kReformatted:
      return Outcome::kReformatted;
    case DigitsVerdict::kNotDigits:
      return Outcome::kNotDigits;
    case DigitsVerdict::kDigitCount:
      return Outcome::kDigitCount;
    case DigitsVerdict::kPastSlot:
      return Outcome::kPastSlot;
    case DigitsVerdict::kNotNorthAmerican:
      return Outcome::kNotNorthAmerican;
  }
  return Outcome::kNotDigits;
}

Outcome OutcomeOf(RegionVerdict verdict) {
  switch (verdict) {
    case RegionVerdict::kEmpty:
      return Outcome::kEmptyOrOneDash;
    case RegionVerdict::kInForm:
      return Outcome::kAlreadyDashed;
    case RegionVerdict::kReformatted:
      return Outcome::kReformatted;
    case RegionVerdict::kNotPossible:
      return Outcome::kNotPossible;
    case RegionVerdict::kDoesNotFit:
      return Outcome::kDoesNotFit;
    case RegionVerdict::kPastSlot:
      return Outcome::kPastSlot;
  }
  return Outcome::kNotPossible;
}

namespace {

// What a way makes of slot, in it.
Outcome DecideBy(Way way, const Region* region, PhoneSlot slot) {
  if (way == Way::kRegion) return OutcomeOf(ApplyRegion(slot, *region));
  return way == Way::kDigits ? OutcomeOf(ApplyByDigits(slot))
                             : OutcomeOf(ApplyDashRule(slot));
}

}  // namespace

void MadeChanges::Add(int32_t record, PhoneKind kind, const uint8_t* after) {
  Made made{record, kind, {}};
  std::memcpy(made.after.data(), after, kPhoneSlotSize);
  made_.push_back(made);
  sorted_ = false;
}

bool MadeChanges::Holds(int32_t record, PhoneKind kind,
                        const uint8_t* slot) const {
  if (made_.empty()) return false;
  if (!sorted_) {
    std::sort(made_.begin(), made_.end());
    made_.erase(std::unique(made_.begin(), made_.end()), made_.end());
    sorted_ = true;
  }
  Made wanted{record, kind, {}};
  std::memcpy(wanted.after.data(), slot, kPhoneSlotSize);
  return std::binary_search(made_.begin(), made_.end(), wanted);
}

Decider::Decider(Way way) : way_(way) {}
Decider::Decider(const Region& region)
    : way_(Way::kRegion), region_(&region) {}
Decider::Decider(Plan plan, std::string named)
    : way_(plan.way),
      region_(plan.region),
      plan_(std::make_unique<Plan>(std::move(plan))),
      named_(std::move(named)) {}
Decider::Decider(Decider&&) noexcept = default;
Decider& Decider::operator=(Decider&&) noexcept = default;
Decider::~Decider() = default;

void Decider::Remember(MadeChanges made) { made_ = std::move(made); }

Outcome Decider::Decide(int32_t index, UserRecord& record, PhoneKind kind) {
  const PhoneSlot slot = SlotOf(record, kind);
  if (!plan_) {
    if (made_.Holds(index, kind, slot.bytes)) return Outcome::kAlreadyMade;
    return DecideBy(way_, region_, slot);
  }
  // The plan's way's own change, on a copy of the whole record (a damaged
  // length byte reads past the slot), for the plan to be compared with.
  UserRecord copy = record;
  const PhoneSlot ruled = SlotOf(copy, kind);
  const Outcome rule = DecideBy(way_, region_, ruled);
  // A number the plan has no row for is left; the way's verdict says why,
  // unless the way would have changed it.
  PlanRow* row = plan_->Find(index, kind);
  if (row == nullptr || row->after.empty()) {
    if (made_.Holds(index, kind, slot.bytes)) return Outcome::kAlreadyMade;
    return rule == Outcome::kReformatted ? Outcome::kNotInPlan : rule;
  }
  row->reached = true;
  // The row applies to its user and its number alone, compared as the
  // dry run showed them: in glyphs, so that a blank (0x00, 0xFF) matches
  // as it was shown and a character no byte shows as matches nothing.
  const std::string name = Glyphs(RecordString(record, kNameOffset), true);
  if (name != row->name) {
    row->left = RowLeft::kOtherUser;
    row->found = name;
    return Outcome::kOtherUser;
  }
  const std::string_view value = StoredValue(slot.bytes);
  const std::string now = Glyphs(value, true);
  if (now == row->after_shown) return Outcome::kAlreadyPlanned;
  // The same check the journal's reader makes, on the slot's own bytes.
  if (now != row->before || !APlanMayWrite(value, row->after)) {
    row->left = RowLeft::kBeforeGone;
    row->found = now;
    return Outcome::kChangedSincePlan;
  }
  // An after that reads as the way's own change is that change, byte for
  // byte: a blank shown for 0x00 or 0xFF stays the byte it was.  So an
  // unedited plan is the pass.
  if (rule == Outcome::kReformatted &&
      Glyphs(StoredValue(ruled.bytes), true) == row->after_shown) {
    std::memcpy(slot.bytes, ruled.bytes, kPhoneSlotSize);
    return Outcome::kReformatted;
  }
  // The after differs from the slot's number, which would read as it.
  AssignSlot(slot, row->after);
  // Edited: a row the dry run wrote (it lists what its way changes or
  // leaves); added: one the sysop wrote for a number that needed nothing.
  return *RowOf(rule).csv_word != '\0' ? Outcome::kEdited : Outcome::kAdded;
}

std::string Decider::Leftovers(bool dry_run) const {
  if (!plan_) return "";
  const bool utf8 = CurrentPlatform().Utf8Locale();
  auto shown = [utf8](const std::string& glyphs) {
    return ShownTyped(glyphs, utf8);
  };
  const std::string left = dry_run ? "; it would be left as it is\n"
                                   : "; it was left as it is\n";
  std::string lines;
  for (const PlanRow& row : plan_->rows) {
    if (row.after.empty()) continue;
    const std::string at = "tolvek: " + named_ + " line " +
                           std::to_string(row.line) + ", record " +
                           std::to_string(row.record) + " " +
                           KindName(row.kind) + ": ";
    switch (row.left) {
      case RowLeft::kNo:
        if (!row.reached) {
          lines += at + "the " + (dry_run ? "run would" : "pass did") +
                   " not reach this record; nothing " +
                   (dry_run ? "would be" : "was") + " changed there\n";
        }
        break;
      case RowLeft::kOtherUser:
        lines += at + "record " + std::to_string(row.record) + " is " +
                 shown(row.found) + " now, the plan's row names " +
                 shown(row.name) + left;
        break;
      case RowLeft::kBeforeGone:
        lines += at + "the slot holds " + shown(row.found) +
                 ", not the plan's before " + shown(row.before) + left;
        break;
    }
  }
  return lines;
}

}  // namespace tolvek
