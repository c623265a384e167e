#include "decide/spreadsheet.h"

#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace tolvek {

namespace {

// A value as a spreadsheet holds one.
enum class Kind {
  kNumber,  // exact: num / den, reduced, den > 0
  kAbout,   // a number written rounded ("5.55E+09"): about, give or take within
  kDate,
  kTime,
  kTruth,
};

// How much of a date's year its text gave: all of it, its last two
// digits (which a spreadsheet puts in a century of its choosing), or none
// (a spreadsheet takes the current year).
enum class YearForm { kFull, kTwoDigits, kNone };

struct Value {
  Kind kind;
  int64_t num = 0, den = 1;
  long double about = 0, within = 0;
  int year = 0, month = 0, day = 0;
  YearForm year_form = YearForm::kNone;
  int64_t millis = 0;  // a time of day
  bool truth = false;
};

// Which way a text is taken: as tolvek wrote it, for what a spreadsheet
// reads it as (generous: any reading a common one makes), or as what a
// spreadsheet saved (strict: only the forms they save in).  "Written" is
// always tolvek's own text.
enum class Side { kRead, kSaved };

// Longer than any field a plan holds for a number, with room for a
// spreadsheet's additions; anything longer is no value.
constexpr size_t kLongest = 64;

// The most digits a number may have and still be held exactly.
constexpr int kMostDigits = 18;

// A blank a spreadsheet trims or groups with: the no-break space and the
// narrow one, held as one byte that no number's text uses.
constexpr char kHardSpace = '\x01';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

std::string Lowered(std::string_view text) {
  std::string lowered;
  for (char c : text) lowered += Lower(c);
  return lowered;
}

// The text as a spreadsheet looks at it: the hard spaces and U+2212's
// minus as one byte each, and without the blanks at either end, which
// every spreadsheet trims before it reads a value.  False for text that
// holds the stand-in byte itself.
bool Normalised(std::string_view text, std::string* out) {
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    if (rest[0] == kHardSpace) return false;
    if (rest.starts_with("\xC2\xA0")) {
      s += kHardSpace;
      i += 1;
    } else if (rest.starts_with("\xE2\x80\xAF")) {
      s += kHardSpace;
      i += 2;
    } else if (rest.starts_with("\xE2\x88\x92")) {
      s += '-';
      i += 2;
    } else {
      s += rest[0];
    }
  }
  const size_t first = s.find_first_not_of(std::string(" ") + kHardSpace);
  if (first == std::string::npos) return false;
  const size_t last = s.find_last_not_of(std::string(" ") + kHardSpace);
  *out = s.substr(first, last - first + 1);
  return true;
}

bool Reduce(Value* v) {
  if (v->den <= 0) return false;
  const int64_t divisor = std::gcd(v->num < 0 ? -v->num : v->num, v->den);
  if (divisor > 1) {
    v->num /= divisor;
    v->den /= divisor;
  }
  return true;
}

bool PowerOfTen(int exponent, int64_t* power) {
  if (exponent < 0 || exponent > kMostDigits) return false;
  *power = 1;
  for (int i = 0; i < exponent; ++i) *power *= 10;
  return true;
}

// digits (only digits) as a number, at most kMostDigits of them past the
// leading zeros.
bool DigitsValue(std::string_view digits, int64_t* value) {
  const size_t first = digits.find_first_not_of('0');
  if (first != std::string_view::npos && digits.size() - first > kMostDigits) {
    return false;
  }
  *value = 0;
  for (char c : digits) *value = *value * 10 + (c - '0');
  return true;
}

// An unsigned number's digits with group between thousands and point
// before its decimal part (0 for none): the value as num / den.  A group
// starts with 1 to 3 digits, every later one has 3; with any_groups, a
// group is any run of digits (a spreadsheet that groups with blanks or
// dots reads "020 7946 0958" and "555.123.4567" as numbers).
bool Mantissa(std::string_view s, char group, char point, int64_t* num,
              int64_t* den, bool any_groups = false) {
  std::string_view whole = s, part;
  if (point != 0) {
    const size_t at = s.find(point);
    if (at != std::string_view::npos) {
      whole = s.substr(0, at);
      part = s.substr(at + 1);
      if (!AllDigits(part)) return false;
    }
  }
  std::string digits;
  if (group != 0 && whole.find(group) != std::string_view::npos) {
    size_t start = 0;
    for (bool first = true;; first = false) {
      const size_t end = whole.find(group, start);
      const std::string_view run = whole.substr(
          start, end == std::string_view::npos ? end : end - start);
      if (!AllDigits(run) ||
          (!any_groups && (first ? run.size() > 3 : run.size() != 3))) {
        return false;
      }
      digits += run;
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  } else {
    if (!whole.empty() && !AllDigits(whole)) return false;
    digits = whole;
  }
  if (digits.empty() && part.empty()) return false;
  digits += part;
  if (!DigitsValue(digits, num)) return false;
  return PowerOfTen(static_cast<int>(part.size()), den);
}

void AddNumber(std::vector<Value>* values, int64_t num, int64_t den,
               bool negative) {
  Value v{Kind::kNumber};
  v.num = negative ? -num : num;
  v.den = den;
  if (!Reduce(&v)) return;
  for (const Value& w : *values) {
    if (w.kind == Kind::kNumber && w.num == v.num && w.den == v.den) return;
  }
  values->push_back(v);
}

// The separators of thousands and of the decimal part, as the common
// locales pair them.  A blank is no thousands separator of a number read
// or written: "912 345 678" is a phone number and stays text.
struct Separators {
  char group, point;
};
constexpr Separators kConventions[] = {
    {0, '.'},    {0, ','},          {',', '.'},        {'.', ','},
    {'\'', '.'}, {kHardSpace, ','}, {kHardSpace, '.'},
};

// The signs of the currencies a spreadsheet reads a number with, before it
// or after it ("$555", "555 \u20AC"), and writes it with.
constexpr std::string_view kCurrencies[] = {"$", "\xE2\x82\xAC", "\xC2\xA3",
                                            "\xC2\xA5", "\xEF\xBF\xA5"};

// s without its currency sign, and the blank beside it: false for s with
// none.
bool WithoutCurrency(std::string_view* s) {
  for (std::string_view sign : kCurrencies) {
    std::string_view t = *s;
    if (t.starts_with(sign)) {
      t.remove_prefix(sign.size());
    } else if (t.ends_with(sign)) {
      t.remove_suffix(sign.size());
    } else {
      continue;
    }
    while (t.starts_with(' ') || t.starts_with(kHardSpace)) t.remove_prefix(1);
    while (t.ends_with(' ') || t.ends_with(kHardSpace)) t.remove_suffix(1);
    if (t.empty()) return false;
    *s = t;
    return true;
  }
  return false;
}

// s as a number, plain, with its separators, a percentage or an exponent.
// Read as a slot's number (slot), its groups may be blanks or dots of any
// length.
void NumberValues(std::string_view s, Side side, std::vector<Value>* values,
                  bool slot = false) {
  if (WithoutCurrency(&s)) {
    NumberValues(s, side, values, slot);
    return;
  }
  bool negative = false;
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    negative = true;
    s = s.substr(1, s.size() - 2);
  } else if (s.starts_with('-')) {
    negative = true;
    s.remove_prefix(1);
  } else if (side == Side::kRead && s.starts_with('+')) {
    s.remove_prefix(1);
  } else if (side == Side::kRead && s.ends_with('-')) {
    // A trailing minus is a sign to a spreadsheet that reads it: "12-".
    negative = true;
    s.remove_suffix(1);
  }
  int64_t percent = 1;
  if (s.ends_with('%')) {
    percent = 100;
    s.remove_suffix(1);
    // "12,00 %", as French and German write it.
    if (side == Side::kRead && (s.ends_with(' ') || s.ends_with(kHardSpace))) {
      s.remove_suffix(1);
    }
  }
  if (s.empty()) return;
  const size_t e = s.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view power = s.substr(e + 1);
    bool down = false;
    if (power.starts_with('+') || power.starts_with('-')) {
      down = power[0] == '-';
      power.remove_prefix(1);
    }
    if (!AllDigits(power) || power.size() > 3) return;
    const int exponent = std::stoi(std::string(power)) * (down ? -1 : 1);
    for (const Separators& c : kConventions) {
      if (c.group != 0) continue;
      int64_t num, den;
      if (!Mantissa(s.substr(0, e), 0, c.point, &num, &den)) continue;
      if (side == Side::kSaved) {
        // Written rounded: the value is within half its last digit.
        Value v{Kind::kAbout};
        const long double unit = std::pow(10.0L, exponent) / den;
        v.about = (negative ? -1 : 1) * num * unit / percent;
        v.within = unit / percent / 2;
        values->push_back(v);
        continue;
      }
      int64_t scale;
      if (!PowerOfTen(exponent < 0 ? -exponent : exponent, &scale)) continue;
      if (exponent >= 0 && __builtin_mul_overflow(num, scale, &num)) continue;
      if (exponent < 0 && __builtin_mul_overflow(den, scale, &den)) continue;
      if (__builtin_mul_overflow(den, percent, &den)) continue;
      AddNumber(values, num, den, negative);
    }
    return;
  }
  for (const Separators& c : kConventions) {
    int64_t num, den;
    std::string_view m = s;
    // A point with nothing after it is read as none: "1." is 1.
    if (side == Side::kRead && m.size() > 1 && m.back() == c.point) {
      m.remove_suffix(1);
    }
    if (!Mantissa(m, c.group, c.point, &num, &den)) continue;
    if (__builtin_mul_overflow(den, percent, &den)) continue;
    AddNumber(values, num, den, negative);
  }
  if (!slot || side != Side::kRead) return;
  for (char group : {' ', kHardSpace, '.'}) {
    int64_t num, den;
    if (!Mantissa(s, group, group == '.' ? ',' : 0, &num, &den, true)) continue;
    if (__builtin_mul_overflow(den, percent, &den)) continue;
    AddNumber(values, num, den, negative);
  }
}

// s as a fraction: "1 1/2", and as read also "3/4".
void FractionValues(std::string_view s, Side side, std::vector<Value>* values) {
  bool negative = false;
  if (s.starts_with('-')) {
    negative = true;
    s.remove_prefix(1);
  }
  const size_t slash = s.find('/');
  if (slash == std::string_view::npos) return;
  std::string_view whole, numerator = s.substr(0, slash);
  const std::string_view denominator = s.substr(slash + 1);
  const size_t blank = numerator.find(' ');
  if (blank != std::string_view::npos) {
    whole = numerator.substr(0, blank);
    numerator = numerator.substr(blank + 1);
    if (!AllDigits(whole)) return;
  } else if (side == Side::kSaved) {
    // "089/1234567" is a phone number: a spreadsheet writes a fraction
    // with its whole part.
    return;
  }
  if (!AllDigits(numerator) || !AllDigits(denominator)) return;
  if (whole.size() + numerator.size() + denominator.size() > kMostDigits) {
    return;
  }
  int64_t w = 0, n = 0, d = 0;
  if ((!whole.empty() && !DigitsValue(whole, &w)) ||
      !DigitsValue(numerator, &n) || !DigitsValue(denominator, &d) || d == 0) {
    return;
  }
  AddNumber(values, w * d + n, d, negative);
}

int MonthNamed(std::string_view word) {
  static constexpr const char* kMonths[] = {
      "january", "february", "march",     "april",   "may",      "june",
      "july",    "august",   "september", "october", "november", "december"};
  const std::string lowered = Lowered(word);
  for (int m = 0; m < 12; ++m) {
    const std::string_view name = kMonths[m];
    if (lowered == name || (lowered.size() == 3 && name.starts_with(lowered))) {
      return m + 1;
    }
  }
  return 0;
}

bool ValidDate(int year, YearForm form, int month, int day) {
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  if (day > kDays[month - 1]) return false;
  if (month == 2 && day == 29 && form == YearForm::kFull) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  }
  return true;
}

// A field of a date: its digits' value and count, or its month (a name).
struct DateField {
  int value = 0;
  int digits = 0;  // 0 for a month's name
};

void AddDate(std::vector<Value>* values, const DateField* year, int month,
             int day, Side side) {
  Value v{Kind::kDate};
  v.month = month;
  v.day = day;
  if (year == nullptr) {
    v.year_form = YearForm::kNone;
  } else {
    if (year->digits == 0) return;
    if (side == Side::kSaved && year->digits != 2 && year->digits != 4) {
      return;
    }
    v.year = year->value;
    v.year_form = year->digits <= 2 ? YearForm::kTwoDigits : YearForm::kFull;
  }
  if (ValidDate(v.year, v.year_form, month, day)) values->push_back(v);
}

// A month or a day: 1 or 2 digits, or for a month its name.
int MonthOf(const DateField& f) { return f.digits <= 2 ? f.value : 0; }
int DayOf(const DateField& f) {
  return f.digits >= 1 && f.digits <= 2 ? f.value : 0;
}

// s as a date: two or three fields of digits or a month's name, parted by
// "-", "/", "." or a blank.  Read, the separators may differ and a field
// may be a year, a month or a day in any of the common orders ("1.2-34"
// is 2 January 1934 to one spreadsheet); written, one separator, three
// fields, and the year first (four digits) or last.
void DateValues(std::string_view s, Side side, std::vector<Value>* values) {
  if (side == Side::kRead && s.ends_with('.')) s.remove_suffix(1);  // "1.2."
  std::vector<DateField> fields;
  std::string separators;
  size_t i = 0;
  while (true) {
    size_t end = i;
    while (end < s.size() && s[end] != '-' && s[end] != '/' && s[end] != '.' &&
           s[end] != ' ') {
      ++end;
    }
    const std::string_view field = s.substr(i, end - i);
    DateField f;
    if (AllDigits(field) && field.size() <= 4) {
      f.digits = static_cast<int>(field.size());
      f.value = std::stoi(std::string(field));
    } else if ((f.value = MonthNamed(field)) == 0) {
      return;
    }
    fields.push_back(f);
    if (end == s.size()) break;
    separators += s[end];
    i = end + 1;
    if (fields.size() > 3) return;
  }
  if (side == Side::kSaved) {
    // "Jan 23", "23 Jan": a month's name and a day of this year.
    if (fields.size() == 2 && separators[0] == ' ') {
      const DateField &a = fields[0], &b = fields[1];
      if (a.digits == 0 && b.digits > 0) AddDate(values, nullptr, a.value, DayOf(b), side);
      if (b.digits == 0 && a.digits > 0) AddDate(values, nullptr, b.value, DayOf(a), side);
      return;
    }
    if (fields.size() != 3 || separators[0] != separators[1]) return;
    const DateField &a = fields[0], &b = fields[1], &c = fields[2];
    if (a.digits == 4) AddDate(values, &a, MonthOf(b), DayOf(c), side);
    AddDate(values, &c, MonthOf(a), DayOf(b), side);
    AddDate(values, &c, MonthOf(b), DayOf(a), side);
    return;
  }
  if (fields.size() == 3) {
    const DateField &a = fields[0], &b = fields[1], &c = fields[2];
    AddDate(values, &a, MonthOf(b), DayOf(c), side);
    AddDate(values, &c, MonthOf(a), DayOf(b), side);
    AddDate(values, &c, MonthOf(b), DayOf(a), side);
  } else if (fields.size() == 2) {
    // A day and a month in this year, or a month of a year.
    const DateField &a = fields[0], &b = fields[1];
    AddDate(values, nullptr, MonthOf(a), DayOf(b), side);
    AddDate(values, nullptr, MonthOf(b), DayOf(a), side);
    AddDate(values, &b, MonthOf(a), 1, side);
    AddDate(values, &a, MonthOf(b), 1, side);
  }
}

// s as a time of day or a duration: "12:30", "12:30:45", "12:30:45.5",
// "12:30:00 PM", "41:48".
void TimeValues(std::string_view s, std::vector<Value>* values) {
  int add_hours = -1;  // -1: a 24-hour clock
  const std::string lowered = Lowered(s);
  for (const char* mark : {"am", "pm"}) {
    if (std::string_view(lowered).ends_with(mark)) {
      add_hours = mark[0] == 'p' ? 12 : 0;
      s.remove_suffix(2);
      if (s.ends_with(' ')) s.remove_suffix(1);
      break;
    }
  }
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    const size_t colon = s.find(':', at);
    parts.push_back(
        s.substr(at, colon == std::string_view::npos ? colon : colon - at));
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  // "3 PM" is a time too.
  if (parts.size() == 1 && add_hours >= 0) parts.push_back("00");
  if (parts.size() < 2 || parts.size() > 3) return;
  std::string_view seconds = parts.size() == 3 ? parts[2] : "00";
  std::string_view fraction;
  if (const size_t point = seconds.find_first_of(".,");
      point != std::string_view::npos) {
    fraction = seconds.substr(point + 1);
    seconds = seconds.substr(0, point);
    if (!AllDigits(fraction) || fraction.size() > 3) return;
  }
  // Hours past 23 are a duration to a spreadsheet ("41:48" is 41:48:00).
  if (!AllDigits(parts[0]) || parts[0].size() > 3 || !AllDigits(parts[1]) ||
      parts[1].size() != 2 || !AllDigits(seconds) || seconds.size() != 2) {
    return;
  }
  int hours = std::stoi(std::string(parts[0]));
  const int minutes = std::stoi(std::string(parts[1]));
  const int secs = std::stoi(std::string(seconds));
  if (add_hours >= 0) {
    if (hours < 1 || hours > 12) return;
    hours = hours % 12 + add_hours;
  }
  if (minutes > 59 || secs > 59) return;
  int millis = 0;
  for (size_t k = 0; k < 3; ++k) {
    millis = millis * 10 + (k < fraction.size() ? fraction[k] - '0' : 0);
  }
  Value v{Kind::kTime};
  v.millis = ((hours * 60 + minutes) * 60 + secs) * int64_t{1000} + millis;
  values->push_back(v);
}

// s as a truth value, in the words of the common locales.
void TruthValues(std::string_view s, std::vector<Value>* values) {
  static constexpr struct {
    const char* word;
    bool truth;
  } kWords[] = {{"true", true},    {"false", false}, {"wahr", true},
                {"falsch", false}, {"vrai", true},   {"faux", false}};
  const std::string word = Lowered(s);
  for (const auto& w : kWords) {
    if (word != w.word) continue;
    Value v{Kind::kTruth};
    v.truth = w.truth;
    values->push_back(v);
  }
}

// s as a date in the Chinese and Japanese forms a spreadsheet writes:
// "2026\u5E741\u67082\u65E5" (year, month, day) and "1\u67082\u65E5".
void EastAsianDateValues(std::string_view s, Side side,
                         std::vector<Value>* values) {
  static constexpr std::string_view kYear = "\xE5\xB9\xB4";
  static constexpr std::string_view kMonth = "\xE6\x9C\x88";
  static constexpr std::string_view kDay = "\xE6\x97\xA5";
  if (!s.ends_with(kDay)) return;
  s.remove_suffix(kDay.size());
  DateField year;
  const size_t y = s.find(kYear);
  if (y != std::string_view::npos) {
    const std::string_view digits = s.substr(0, y);
    if (!AllDigits(digits) || digits.size() > 4) return;
    year.value = std::stoi(std::string(digits));
    year.digits = static_cast<int>(digits.size());
    s.remove_prefix(y + kYear.size());
  }
  const size_t m = s.find(kMonth);
  if (m == std::string_view::npos) return;
  const std::string_view month = s.substr(0, m), day = s.substr(m + kMonth.size());
  if (!AllDigits(month) || month.size() > 2 || !AllDigits(day) ||
      day.size() > 2) {
    return;
  }
  AddDate(values, y == std::string_view::npos ? nullptr : &year,
          std::stoi(std::string(month)), std::stoi(std::string(day)), side);
}

// s as a date and a time of day, as a spreadsheet writes a date-time:
// "2007-03-02 00:00:00"; the date's value.
void DateTimeValues(std::string_view s, Side side, std::vector<Value>* values) {
  const size_t blank = s.find(' ');
  if (side != Side::kSaved || blank == std::string_view::npos) return;
  std::vector<Value> date, time;
  DateValues(s.substr(0, blank), side, &date);
  TimeValues(s.substr(blank + 1), &time);
  if (time.empty()) return;
  for (const Value& v : date) values->push_back(v);
}

std::vector<Value> ValuesOf(std::string_view text, Side side,
                            bool slot = false) {
  std::vector<Value> values;
  std::string s;
  if (text.size() > kLongest || !Normalised(text, &s)) return values;
  NumberValues(s, side, &values, slot);
  EastAsianDateValues(s, side, &values);
  DateTimeValues(s, side, &values);
  FractionValues(s, side, &values);
  DateValues(s, side, &values);
  TimeValues(s, &values);
  TruthValues(s, &values);
  return values;
}

bool SameYear(const Value& read, const Value& written) {
  if (read.year_form == YearForm::kNone) return true;
  const bool both_full =
      read.year_form == YearForm::kFull && written.year_form == YearForm::kFull;
  if (both_full) return read.year == written.year;
  return read.year % 100 == written.year % 100;
}

bool Same(const Value& read, const Value& written) {
  switch (written.kind) {
    case Kind::kNumber:
      return read.kind == Kind::kNumber && read.num == written.num &&
             read.den == written.den;
    case Kind::kAbout:
      return read.kind == Kind::kNumber &&
             std::fabs(static_cast<long double>(read.num) / read.den -
                       written.about) <= written.within;
    case Kind::kDate:
      return read.kind == Kind::kDate && read.month == written.month &&
             read.day == written.day && SameYear(read, written);
    case Kind::kTime:
      return read.kind == Kind::kTime && read.millis == written.millis;
    case Kind::kTruth:
      return read.kind == Kind::kTruth && read.truth == written.truth;
  }
  return false;
}

}  // namespace

namespace {

bool Made(std::string_view text, std::string_view written, bool slot) {
  if (text == written) return false;
  const std::vector<Value> read = ValuesOf(written, Side::kRead, slot);
  if (read.empty()) return false;
  for (const Value& made : ValuesOf(text, Side::kSaved)) {
    for (const Value& value : read) {
      if (Same(value, made)) return true;
    }
  }
  return false;
}

// The words that scripts' tables read as no value and write as an empty
// field: pandas' (in their cases) and csvkit's (agate's, in any case).
constexpr std::string_view kPandasNoValue[] = {
    "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan",
    "1.#IND", "1.#QNAN", "<NA>", "N/A", "NA", "NULL", "NaN", "None",
    "n/a", "nan", "null"};
constexpr std::string_view kAgateNoValue[] = {"na", "n/a", "none", "null", "."};

bool NoValueWord(std::string_view text) {
  std::string s;
  if (!Normalised(text, &s)) return false;
  for (std::string_view word : kPandasNoValue) {
    if (s == word) return true;
  }
  for (std::string_view word : kAgateNoValue) {
    if (Lowered(s) == word) return true;
  }
  return false;
}

}  // namespace

bool ASpreadsheetMade(std::string_view text, std::string_view written) {
  return Made(text, written, false);
}

bool ASpreadsheetMadeOfSlot(std::string_view text, std::string_view slot) {
  if (text.empty()) return NoValueWord(slot);
  return Made(text, slot, true);
}

bool ASpreadsheetsValue(std::string_view text) {
  std::string s;
  if (text.size() > kLongest || !Normalised(text, &s)) return false;
  if (s.ends_with('%')) {
    for (const Value& v : ValuesOf(s, Side::kSaved)) {
      if (v.kind == Kind::kNumber) return true;
    }
  }
  for (const Value& v : ValuesOf(s, Side::kSaved)) {
    if (v.kind == Kind::kDate || v.kind == Kind::kTime) return true;
  }
  return false;
}

}  // namespace tolvek
