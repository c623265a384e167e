// The third way to decide a number (--region=CC): the dashed groups its own
// country writes it in, by the world's numbering plans (libphonenumber, in
// a module of its own that only a run with a region loads).
//
// A number of the region's country (national, or with its +CC, 00CC or
// the country's exit code) that the plans take for a possible number
// becomes its national format's groups joined by dashes, the national
// prefix as that format writes it (in DE, 089/1234567 and +49 89 1234567
// become 089-1234567); one of another country, written with + or an exit
// code, its international format's, + kept (+47-22-12-34-56), where that
// fits the slot's 15 characters.  Every run of blanks, parentheses,
// slashes, dots and dashes between groups is one dash.

#ifndef TOLVEK_PHONE_REGION_H_
#define TOLVEK_PHONE_REGION_H_

#include <string>
#include <string_view>

#include "phone/phone.h"

namespace tolvek {

enum class RegionVerdict {
  kEmpty,        // no number: nothing changed
  kInForm,       // already in its form: unchanged
  kReformatted,  // the slot rewritten in its form
  kNotPossible,  // no possible number there (too short, letters, an extension)
  kDoesNotFit,   // its form is longer than the slot's 15 characters
  kPastSlot,     // its length byte is past the slot's 15: left, unread
};

// One country's plan, as the module reads numbers by it.
class Region {
 public:
  // The region of code (ISO 3166, any case: "de"), or null with *why saying
  // why: a code no plan is known for, or a module that cannot be loaded.
  // Each is made once and lives as long as the run.
  static const Region* Named(std::string_view code, std::string* why);

  // "DE".
  const std::string& Code() const { return code_; }

  // The form of number, at most a slot's 15 characters, in this region.
  RegionVerdict Form(std::string_view number, std::string* form) const;

 private:
  explicit Region(std::string code) : code_(std::move(code)) {}
  std::string code_;
};

// Applies the region's form to one slot.  On kReformatted it has written
// the slot's length byte and its characters up to the new length, and
// nothing else; on every other verdict all 16 slot bytes are as they were.
RegionVerdict ApplyRegion(PhoneSlot slot, const Region& region);

}  // namespace tolvek

#endif  // TOLVEK_PHONE_REGION_H_
