// What became of one number, and everything each outcome is called: one
// row an outcome, indexed by it, that the screen, the text listing, the
// plan's CSV and the dry run's tally all read.  Adding an outcome is adding
// its enumerator and its row; the table below does not compile until every
// outcome has its row, in its place.

#ifndef TOLVEK_DECIDE_OUTCOME_H_
#define TOLVEK_DECIDE_OUTCOME_H_

#include <cstddef>
#include <iterator>

namespace tolvek {

enum class Outcome {
  // The rule's verdicts (phone.h), and with a plan the numbers it has no
  // row for that the rule would not change either.
  kEmptyOrOneDash,
  kAlreadyDashed,
  kReformatted,  // changed: by the rule, or by a row that the rule agrees with
  kDoesNotFit,
  // The second way's (--by-digits) own, for the shapes it leaves; its
  // changes and the numbers needing nothing are the rule's outcomes above.
  kNotDigits,
  kDigitCount,
  kPastSlot,
  kNotNorthAmerican,
  // The region's own (--region): no possible number there.
  kNotPossible,
  // A plan's.
  kEdited,  // changed by a row the dry run wrote, its after not the rule's
  kAdded,   // changed by a row the sysop added, for a number needing nothing
  kNotInPlan,         // the rule would change it; the plan has no row
  kChangedSincePlan,  // the slot no longer shows the row's before: left
  kOtherUser,         // the record no longer names the row's user: left
  kAlreadyPlanned,    // the slot holds the row's after already
  // The slot holds what an earlier pass of the base wrote there (its
  // journal says so), which is not made again.
  kAlreadyMade,
  // The pass's own: the board wrote the slot or the name since the pass
  // read them, so the change decided was not made.
  kBoardWrote,
  // Not an outcome: the count of those above, which the table must match.
  kCount,
};
inline constexpr size_t kOutcomes = static_cast<size_t>(Outcome::kCount);

// What an outcome is to the sysop: the number changed (light red on the
// screen), needing nothing (light green), or left as it is (yellow).  The
// dry run's summary counts each outcome under its tone.
enum class LineTone { kChanged, kNeedsNothing, kLeft };

// The plan's own count in the dry run's summary an outcome adds to, besides
// its tone's.
enum class PlanCount { kNone, kEdited, kAdded, kLeftOut, kAlreadyPlanned };
inline constexpr size_t kPlanCounts =
    static_cast<size_t>(PlanCount::kAlreadyPlanned) + 1;

struct OutcomeRow {
  Outcome outcome;  // its own, so that a row out of place does not compile
  LineTone tone;
  // The screen's line for each kind.  For a change, the part ahead of the
  // new number, which "]" follows.  The data text for an already dashed
  // number has a blank before its "]"; the board's sysops know these
  // lines as they stand.
  const char* voice_text;
  const char* data_text;
  // The text listing's words after the number's column: for a change, what
  // follows the new number ("" or "  (edited)"); for a number left, why.
  // A number that needs nothing is not listed, unless it is already as a
  // pass made it.
  const char* listing;
  // The word in the CSV's verdict column; "" for an outcome never listed.
  const char* csv_word;
  PlanCount plan_count;
};

inline constexpr OutcomeRow kOutcomeRows[] = {
    {Outcome::kEmptyOrOneDash, LineTone::kNeedsNothing,
     "[Voice number does not need formatting]",
     "[Data number does not need formatting]", "", "", PlanCount::kNone},
    {Outcome::kAlreadyDashed, LineTone::kNeedsNothing,
     "[Voice number does not need formatting]",
     "[Data number does not need formatting ]", "", "", PlanCount::kNone},
    {Outcome::kReformatted, LineTone::kChanged, "[Voice number formatted to ",
     "[Data number formatted to ", "", "reformatted", PlanCount::kNone},
    {Outcome::kDoesNotFit, LineTone::kLeft,
     "[Voice number left as it is: dashes would not fit]",
     "[Data number left as it is: dashes would not fit]",
     "left as it is: dashes would not fit", "does-not-fit", PlanCount::kNone},
    {Outcome::kNotDigits, LineTone::kLeft,
     "[Voice number left as it is: not only digits and ( ) - . /]",
     "[Data number left as it is: not only digits and ( ) - . /]",
     "left as it is: not only digits and ( ) - . /", "not-digits",
     PlanCount::kNone},
    {Outcome::kDigitCount, LineTone::kLeft,
     "[Voice number left as it is: not 7, 10 or 1+10 digits]",
     "[Data number left as it is: not 7, 10 or 1+10 digits]",
     "left as it is: not 7, 10 or 1+10 digits", "digit-count",
     PlanCount::kNone},
    {Outcome::kPastSlot, LineTone::kLeft,
     "[Voice number left as it is: longer than its slot]",
     "[Data number left as it is: longer than its slot]",
     "left as it is: longer than its slot", "past-slot", PlanCount::kNone},
    {Outcome::kNotNorthAmerican, LineTone::kLeft,
     "[Voice number left as it is: not a North American number]",
     "[Data number left as it is: not a North American number]",
     "left as it is: not a North American number", "not-north-american",
     PlanCount::kNone},
    {Outcome::kNotPossible, LineTone::kLeft,
     "[Voice number left as it is: not a possible number there]",
     "[Data number left as it is: not a possible number there]",
     "left as it is: not a possible number there", "not-possible",
     PlanCount::kNone},
    {Outcome::kEdited, LineTone::kChanged, "[Voice number formatted to ",
     "[Data number formatted to ", "  (edited)", "edited", PlanCount::kEdited},
    // The sysop's own row for a number that needed nothing: an edit too.
    {Outcome::kAdded, LineTone::kChanged, "[Voice number formatted to ",
     "[Data number formatted to ", "  (edited)", "edited", PlanCount::kAdded},
    {Outcome::kNotInPlan, LineTone::kLeft,
     "[Voice number left as it is: not in the plan]",
     "[Data number left as it is: not in the plan]",
     "left as it is: not in the plan", "not-in-plan", PlanCount::kLeftOut},
    {Outcome::kChangedSincePlan, LineTone::kLeft,
     "[Voice number left as it is: changed since the plan]",
     "[Data number left as it is: changed since the plan]",
     "left as it is: changed since the plan", "changed-since-plan",
     PlanCount::kNone},
    {Outcome::kOtherUser, LineTone::kLeft,
     "[Voice number left as it is: the plan names another user]",
     "[Data number left as it is: the plan names another user]",
     "left as it is: the plan names another user", "another-user",
     PlanCount::kNone},
    {Outcome::kAlreadyPlanned, LineTone::kNeedsNothing,
     "[Voice number is already as the plan has it]",
     "[Data number is already as the plan has it]", "", "",
     PlanCount::kAlreadyPlanned},
    // Needing nothing, and listed all the same: the sysop learns which
    // numbers an earlier pass made, which a pass now leaves.
    {Outcome::kAlreadyMade, LineTone::kNeedsNothing,
     "[Voice number is already as the pass made it]",
     "[Data number is already as the pass made it]",
     "already as a pass made it", "already-made", PlanCount::kNone},
    // A look writes nothing, so a dry run never meets it.
    {Outcome::kBoardWrote, LineTone::kLeft,
     "[Voice number left as it is: the record changed during the pass]",
     "[Data number left as it is: the record changed during the pass]",
     "left as it is: the record changed during the pass", "board-wrote",
     PlanCount::kNone},
};

constexpr bool EveryOutcomeInItsRow() {
  if (std::size(kOutcomeRows) != kOutcomes) return false;
  for (size_t i = 0; i < kOutcomes; ++i) {
    const OutcomeRow& row = kOutcomeRows[i];
    if (static_cast<size_t>(row.outcome) != i) return false;
    // A change lists its new number; anything else that is listed says why.
    if (row.tone == LineTone::kLeft && *row.listing == '\0') return false;
    // A number that needs nothing is listed only with why.
    if (row.tone == LineTone::kNeedsNothing &&
        (*row.csv_word == '\0') != (*row.listing == '\0')) {
      return false;
    }
    if (row.tone != LineTone::kNeedsNothing && *row.csv_word == '\0') {
      return false;
    }
  }
  return true;
}
static_assert(EveryOutcomeInItsRow(),
              "every outcome has its row, in the order of the enum");

constexpr const OutcomeRow& RowOf(Outcome outcome) {
  return kOutcomeRows[static_cast<size_t>(outcome)];
}

// True for the outcomes that change the number.
constexpr bool ChangesTheNumber(Outcome outcome) {
  return RowOf(outcome).tone == LineTone::kChanged;
}

}  // namespace tolvek

#endif  // TOLVEK_DECIDE_OUTCOME_H_
