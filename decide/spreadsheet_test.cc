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
      {"1.2E+03%", "12", true},  // a percentage is divided by 100
      // Currency, a time by its hour, a point with nothing after it, a
      // percentage with a blank, a date of this year by its month's name.
      {"555", "$555", true},
      {"$555.00", "$555", true},
      {"555", "555 \xE2\x82\xAC", true},
      {"15:00:00", "3 PM", true},
      {"03:00:00 PM", "3 PM", true},
      {"1", "1.", true},
      {"0,12", "12,00 %", true},
      {"Jan 23", "1/23", true},
      {"23 Jan", "1/23", true},
      {"1\xE6\x9C\x88" "23\xE6\x97\xA5", "1/23", true},
      {"2026\xE5\xB9\xB4" "1\xE6\x9C\x88" "23\xE6\x97\xA5", "1/23", true},
      {"2007-03-02 00:00:00", "3.2-07", true},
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
      {"+12", "12", false},  // a plus is the sysop's: no spreadsheet writes it
      // Rounded to three digits, 5557000000 is 5.56E+09, not 5.55E+09.
      {"5.55E+09", "5557000000", false},
      {"1900/02/29", "2/29/1900", false},  // 1900 had no 29 February
      // Blanks and dots of any length group only a slot's number.
      {"2079460958", "020 7946 0958", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " for " + c.written);
    EXPECT_EQ(ASpreadsheetMade(c.text, c.written), c.made);
  }
}

// A before is never an edit: beside the readings of any field, a slot's
// number is read grouped by blanks or dots of any length, and a script's
// words for no value are written as nothing.
TEST(SpreadsheetTest, WhatAToolMakesOfASlotsNumberIsKnown) {
  const struct {
    const char* text;
    const char* slot;
    bool made;
  } cases[] = {
      {"2079460958", "020 7946 0958", true},
      {"2079460958", "020\xC2\xA0" "7946\xC2\xA0" "0958", true},
      {"5551234567", "555.123.4567", true},
      {"5551234,5", "555.1234,5", true},
      {"301234567", "0301234567", true},  // what any field's reading finds
      {"", "NA", true},
      {"", "N/A", true},
      {"", "nan", true},
      {"", "None", true},
      {"", "NULL", true},
      {"", "none", true},  // csvkit's words in any case
      {"", "Nan", false},  // a name, in no tool's list
      {"", "5551234567", false},
      {"5551234568", "555 123 4567", false},  // the board changed it
      {"555 123 4567", "5551234567", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " for " + c.slot);
    EXPECT_EQ(ASpreadsheetMadeOfSlot(c.text, c.slot), c.made);
  }
  // The forms no phone number takes.
  for (const char* value : {"2007/03/02", "-224%", "12.00%", "2003-08-03",
                            "15:00:00", "2007-03-02 00:00:00", "Jan 23"}) {
    EXPECT_TRUE(ASpreadsheetsValue(value)) << value;
  }
  for (const char* phone : {"555-123-4567", "089/1234567", "+47 22 12 34 56",
                            "1-800-555-1234", "12", "555 1234", "3.2-007"}) {
    EXPECT_FALSE(ASpreadsheetsValue(phone)) << phone;
  }
}

}  // namespace
}  // namespace tolvek
