#include "decide/decision.h"

#include <cstring>
#include <utility>

#include "decide/plan.h"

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

Decider::Decider() = default;
Decider::Decider(Plan plan, std::string named)
    : plan_(std::make_unique<Plan>(std::move(plan))),
      named_(std::move(named)) {}
Decider::Decider(Decider&&) noexcept = default;
Decider& Decider::operator=(Decider&&) noexcept = default;
Decider::~Decider() = default;

Outcome Decider::Decide(int32_t record, PhoneKind kind, PhoneSlot slot) {
  if (!plan_) return OutcomeOf(ApplyDashRule(slot));
  // A number changes only where the plan has a row for it and the slot
  // still shows the row's before.
  PlanRow* row = plan_->Find(record, kind);
  if (row == nullptr || row->after.empty()) return Outcome::kNotInPlan;
  row->reached = true;
  // A row's before that is not the glyphs of any bytes (a plan made under
  // LANG=C, in ASCII look-alikes) matches no slot: never a wrong write.
  if (!row->before_read ||
      StoredValue(slot.bytes) != std::string_view(row->before)) {
    row->changed_since = true;
    return Outcome::kChangedSincePlan;
  }
  uint8_t planned[kPhoneSlotSize];
  std::memcpy(planned, slot.bytes, kPhoneSlotSize);
  AssignSlot(PhoneSlot{planned}, row->after);
  // The row's after is the number as it is: nothing to write.
  if (std::memcmp(planned, slot.bytes, kPhoneSlotSize) == 0) {
    return Outcome::kAlreadyDashed;
  }
  std::memcpy(slot.bytes, planned, kPhoneSlotSize);
  return Outcome::kReformatted;
}

std::string Decider::Leftovers(bool dry_run) const {
  if (!plan_) return "";
  std::string lines;
  for (const PlanRow& row : plan_->rows) {
    if (row.after.empty()) continue;
    const std::string at = "tolvek: " + named_ + " line " +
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
