// What becomes of a number: the one decision that the pass and its dry run
// both ask, whether the dash rule makes it or a plan the sysop reviewed.
//
// This folder owns that decision and the plan (plan.h, and its CSV,
// plan_csv.h).  It reads no board file and draws nothing: the pass writes
// what was decided and display/ shows it; the dry run lists it.  An
// unedited plan decides as the rule does, since the plan is the rule's own
// listing and a row's after is what the rule made of its before.

#ifndef TOLVEK_DECIDE_DECISION_H_
#define TOLVEK_DECIDE_DECISION_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "decide/outcome.h"
#include "phone/phone.h"
#include "rafiles/rafiles.h"

namespace tolvek {

// The outcome of the rule's verdict, and of the second way's.
Outcome OutcomeOf(DashVerdict verdict);
Outcome OutcomeOf(DigitsVerdict verdict);

struct Plan;

// What a pass that did not finish made of each number it changed, by its
// record and kind: the slot's 16 bytes as it wrote them (its journal's
// afters).
using MadeChanges =
    std::map<std::pair<int32_t, PhoneKind>, std::array<uint8_t, kPhoneSlotSize>>;

// The source of the changes of a run: the dash rule, or a plan with the
// name its messages give it.
class Decider {
 public:
  // The rule, or with Way::kDigits the number's digits (phone.h).
  explicit Decider(Way way = Way::kRule);
  // A plan, read and checked (plan.h), made by a dry run of way: the
  // numbers it has no row for are shown, and its rows counted edited or
  // added, as that way decides them.
  Decider(Plan plan, std::string named, Way way = Way::kRule);
  // The rule or the digits, finishing a pass that made made: a number
  // whose slot holds what that pass made of it is kAlreadyMade, never
  // changed again.
  Decider(MadeChanges made, Way way);
  Decider(Decider&&) noexcept;
  Decider& operator=(Decider&&) noexcept;
  ~Decider();

  bool planned() const { return plan_ != nullptr; }
  // The way its changes are made, as the journal marks them.
  Way way() const { return plan_ ? Way::kPlan : way_; }
  bool resumes() const { return made_ != nullptr; }

  // Decides the number of kind in record, number index, in the record
  // itself: when ChangesTheNumber, its slot (SlotOf(record, kind)) holds
  // the new number (its length byte and characters; the bytes past the new
  // length as they were), else the record is untouched.  A plan's row
  // applies only to its user and its number: its record, name, kind and
  // before must all be what the record holds.  A row's after that is the
  // way's own change is that change, byte for byte; so the unedited plan
  // of either way makes exactly that way's pass (the digits' changes hold
  // no byte a glyph could stand for two of, so their rows make the same
  // bytes as that way's pass without the way named, marked edited).
  Outcome Decide(int32_t index, UserRecord& record, PhoneKind kind);

  // After a run that went to its end: one line on standard error for each
  // row of the plan that was not applied (its slot or its user is no
  // longer the row's, or the run did not reach its record), as a dry run
  // or the pass says it, with the row's line and record and why.  Empty
  // for the rule, and when every row was applied.
  std::string Leftovers(bool dry_run) const;

 private:
  Way way_ = Way::kRule;
  std::unique_ptr<Plan> plan_;
  std::string named_;
  std::unique_ptr<MadeChanges> made_;
};

}  // namespace tolvek

#endif  // TOLVEK_DECIDE_DECISION_H_
