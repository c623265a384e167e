// What a spreadsheet makes of a field: each "made" case is what Gnumeric's
// or LibreOffice's import and export wrote of the field, each other case a
// sysop's own edit, which stays the sysop's.

#include "decide/spreadsheet.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvek {
namespace {

TEST(SpreadsheetTest, WhatASpreadsheetWritesOfAValueIsKnown) {
  const struct {
    const char* text;     // in the plan now
    const char* written;  // what tolvek wrote there
    bool made;
  } cases[] = {
      // Signs: a trailing minus read as one, moved or dropped; minus zero.
      {"-12", "12-", true},
      {"\xE2\x88\x92"
       "12",
       "12-", true},  // U+2212
      {"(12)", "12-", true},
      {"0", "0-", true},
      {"-1.5", "1.5-", true},
      {"-0.12", "12%-", true},
      {"12", "+12", true},
      // Dates, read in every common order, written in the common forms.
      {"1934/01/02", "1.2-34", true},  // Gnumeric: month.day-year
      {"1951/09/03", "9-3-51", true},
      {"0560-05-20", "560-5-20", true},  // LibreOffice: year-month-day
      {"12/22/34", "22.12.34", true},    // LibreOffice de-DE, written en-US
      {"1945/12/03", "12.3.45", true},
      {"03/12/45", "12.3.45", true},
      {"2026/01/02", "1/2", true},  // this year
      {"01/02/26", "1/2", true},
      {"02/01/26", "1.2.", true},
      {"2002/05/01", "5/1-2", true},
      {"01/01/12", "Jan-12", true},  // a month of a year
      {"2026/01/12", "Jan-12", true},
      {"12-Jan-2026", "1/12", true},
      // Times, truth values, fractions, percentages.
      {"12:30:00", "12:30", true},
      {"12:30:00 PM", "12:30", true},
      {"12:30:45 PM", "12:30:45", true},
      {"41:48:00", "41:48", true},  // Gnumeric: a duration
      {"TRUE", "true", true},
      {"1.5", "1 1/2", true},
      {"12.5", "12 1/2", true},
      {"0.12", "12%", true},
      {"12.00%", "12%", true},
      // Numbers: leading zeros lost, separators and exponents put in.
      {"301234567", "0301234567", true},
      {"123", "0123", true},
      {"1500", "1,500", true},
      {"1.5", "1,500", true},  // de-DE: a decimal comma
      {"1234", "1.234", true},
      {"5551234", "   5551234", true},
      {"100000", "1e5", true},
      {"1.00E+05", "1e5", true},
      {"5.55E+09", "5551234567", true},
      {"5,55123E+12", "5551234567890", true},
      {"5,551,234,567", "5551234567", true},
      {"5.551.234.567", "5551234567", true},
      {"5\xC2\xA0"
       "551\xC2\xA0"
       "234\xC2\xA0"
       "567",
       "5551234567", true},
      {"5551234567.00", "5551234567", true},
      // The sysop's edits, in a phone number's shapes: never made.
      {"555-123-4567", "5551234567", false},
      {"555-123-4567", "555-123-456-7", false},
      {"555 123 4567", "5551234567", false},
      {"555.123.4567", "5551234567", false},
      {"(555) 123-4567", "5551234567", false},
      {"+47 22 12 34 56", "4722123456", false},
      {"+47 22 12 34 56", "472-212-3456", false},
      {"089/1234567", "89/1234567", false},
      {"912 345 678", "912345678", false},
      {"912345678", "912 345 678", false},
      {"5551,234,567", "5551234567", false},  // a first group of four
      {"22.12.34", "221234", false},
      {"555-1234", "555-123-4", false},
      {"1-800-555-1234", "18005551234", false},
      {"-5", "-5-", false},  // the base's own minus
      {"-555-1234", "-5551234", false},
      {"12", "12-", false},  // a dash taken out, not a sign
      {"1-", "1", false},
      {"5551234567", "5551234567", false},
      {"0123", "0123", false},
      {"", "0123", false},
      {"12:30", "12:-30", false},
      {"1/2", "1/2-", false},
      {"5551234", "555-1234", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " for " + c.written);
    EXPECT_EQ(ASpreadsheetMade(c.text, c.written), c.made);
  }
}

}  // namespace
}  // namespace tolvek
