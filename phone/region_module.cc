// The region module: the world's numbering plans, through libphonenumber,
// in a library of its own that the program loads only when --region is
// asked, so that a run by the rule or the digits never maps it.  Its face
// is three C functions (region.h says what they answer); everything of
// libphonenumber stays inside.

#include <phonenumbers/logger.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>

namespace {

using i18n::phonenumbers::NullLogger;
using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// The library, told to keep its words to itself: what it finds wrong with
// a number is the verdict's to say, and the screen is the pass's.
PhoneNumberUtil* Util() {
  static PhoneNumberUtil* const util = [] {
    PhoneNumberUtil* made = PhoneNumberUtil::GetInstance();
    made->SetLogger(new NullLogger());
    return made;
  }();
  return util;
}

// The answers, as region.h numbers them.
constexpr int kFormed = 0;
constexpr int kNotPossible = 1;

// Each run of separators between groups becomes one dash; those before the
// first group and after the last go.
std::string Dashed(const std::string& formatted) {
  std::string form;
  bool pending = false;
  for (char c : formatted) {
    if (std::strchr(" ()/.-", c) != nullptr) {
      pending = !form.empty() && form != "+";
      continue;
    }
    if (pending) form += '-';
    pending = false;
    form += c;
  }
  return form;
}

}  // namespace

extern "C" {

// 1 when code (two letters, upper case) is a region libphonenumber has the
// numbering plan of, else 0.
int tolvek_region_known(const char* code) {
  std::set<std::string> regions;
  Util()->GetSupportedRegions(&regions);
  return regions.count(code) != 0 ? 1 : 0;
}

// The form of number (length bytes) in region code: its national format
// where it is of that country, else its international one, groups joined
// by dashes, written to form (room for room bytes, *length set); or
// kNotPossible where libphonenumber takes it for no possible number there
// (or one with an extension, which the form has no room for).
int tolvek_region_form(const char* code, const char* number, size_t length,
                       char* form, size_t room, size_t* form_length) {
  PhoneNumberUtil* util = Util();
  PhoneNumber parsed;
  const std::string text(number, length);
  if (util->Parse(text, code, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR ||
      !util->IsPossibleNumber(parsed) || parsed.has_extension()) {
    return kNotPossible;
  }
  std::string formatted;
  util->Format(parsed,
               parsed.country_code() == util->GetCountryCodeForRegion(code)
                   ? PhoneNumberUtil::NATIONAL
                   : PhoneNumberUtil::INTERNATIONAL,
               &formatted);
  const std::string dashed = Dashed(formatted);
  *form_length = dashed.size();
  std::memcpy(form, dashed.data(), std::min(room, dashed.size()));
  return kFormed;
}

}  // extern "C"
