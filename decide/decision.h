// What becomes of a number: the one decision that the pass and its dry run
// both ask, whether a way makes it (the dash rule, the digits) or a plan
// the sysop reviewed, beside what earlier passes of the base made.
//
// This folder owns that decision: the outcomes and their words
// (outcome.h), the plan (plan.h), its CSV (plan_csv.h) and what a
// spreadsheet makes of the CSV's fields (spreadsheet.h).  It reads no
// board file and draws nothing: the pass writes what was decided and
// display/ shows it; the dry run lists it.  An unedited plan decides as
// the way it was made in does, since the plan is that way's own listing
// and a row's after is what the way made of its before.

#ifndef TOLVEK_DECIDE_DECISION_H_
#define TOLVEK_DECIDE_DECISION_H_

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "decide/outcome.h"
#include "phone/phone.h"
#include "phone/region.h"
#include "rafiles/rafiles.h"

namespace tolvek {

// The outcome of the rule's verdict, the second way's, and a region's.
Outcome OutcomeOf(DashVerdict verdict);
Outcome OutcomeOf(DigitsVerdict verdict);
Outcome OutcomeOf(RegionVerdict verdict);

struct Plan;

// What earlier passes of a base made of its numbers: for each of their
// journals, the slot's 16 bytes as that journal's latest line for the slot
// wrote them.
class MadeChanges {
 public:
  void Add(int32_t record, PhoneKind kind, const uint8_t* after);
  // True when the slot of kind in record holds exactly what one of them
  // wrote there.
  bool Holds(int32_t record, PhoneKind kind, const uint8_t* slot) const;
  bool empty() const { return made_.empty(); }

 private:
  struct Made {
    int32_t record;
    PhoneKind kind;
    std::array<uint8_t, kPhoneSlotSize> after;
    auto operator<=>(const Made&) const = default;
  };
  // Sorted at the first look after an Add, so that a look is a search.
  mutable std::vector<Made> made_;
  mutable bool sorted_ = true;
};

// The source of the changes of a run: a way, or a plan with the name its
// messages give it, beside what earlier passes made.
class Decider {
 public:
  // The rule, or with Way::kDigits the number's digits (phone.h).
  explicit Decider(Way way = Way::kRule);
  // A region's numbering plan (region.h), which outlives it.
  explicit Decider(const Region& region);
  // A plan, read and checked (plan.h): the numbers it has no row for are
  // shown, and its rows counted edited or added, as the way it was made in
  // (plan.way) decides them.
  Decider(Plan plan, std::string named);
  Decider(Decider&&) noexcept;
  Decider& operator=(Decider&&) noexcept;
  ~Decider();

  // What earlier passes of the base made: a number whose slot holds what
  // one of them wrote there is kAlreadyMade, never changed again (with a
  // plan, where the plan has no row for it).
  void Remember(MadeChanges made);

  bool planned() const { return plan_ != nullptr; }
  // The way its changes are made, as the journal marks them: kPlan for a
  // plan.
  Way way() const { return plan_ ? Way::kPlan : way_; }
  // The way it decides the numbers no row changes: a plan's own.
  Way made_in() const { return way_; }
  // With Way::kRegion, the region; else null.
  const Region* region() const { return region_; }
  const Plan* plan() const { return plan_.get(); }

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
  const Region* region_ = nullptr;
  std::unique_ptr<Plan> plan_;
  std::string named_;
  MadeChanges made_;
};

}  // namespace tolvek

#endif  // TOLVEK_DECIDE_DECISION_H_
