// A plan read from its text: the CSV as the listing writes it.

#include "decide/plan.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_platform.h"

namespace tolvek {
namespace {

constexpr char kHeader[] = "record,name,kind,before,after,verdict\n";

// The listing's own quoting is read back: the formula guard's "'", the
// doubled quotes, the screen's glyphs; a CR LF ending as a spreadsheet
// saves it.
TEST(PlanTest, APlanIsReadAsTheListingWritesIt) {
  Plan plan;
  ASSERT_EQ(ParsePlan(std::string(kHeader) +
                          "3,\"'=x \"\"y\"\"\",data,\"'-5\xE2\x99\xA5\",\"'+1 \xE2\x99\xA5\","
                          "reformatted\r\n"
                          "4,z,voice,\"''5\",5,x\r\n",
                      &plan),
            "");
  ASSERT_EQ(plan.rows.size(), 2u);
  EXPECT_EQ(plan.rows[0].record, 3);
  EXPECT_EQ(plan.rows[0].kind, PhoneKind::kData);
  EXPECT_EQ(plan.rows[0].before, "-5\xE2\x99\xA5");  // kept in its glyphs
  EXPECT_EQ(plan.rows[0].after, "+1 \x03");  // the heart is byte 3
  EXPECT_EQ(plan.rows[1].before, "'5");
  EXPECT_EQ(plan.rows[1].after, "5");
}

// What spreadsheets and scripts write of a plan reads as the plan itself:
// each form below gives exactly the rows of the plain one.
TEST(PlanTest, WhatSpreadsheetsWriteReadsAsThePlan) {
  const std::string plain =
      "record,name,kind,before,after,verdict\n"
      "0,Ann,voice,5551234567,555-123-4567,reformatted\n"
      "1,\"Bob, Jr.\",data,\"'-5\",\"'=1\",reformatted\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"as written", plain},
      {"every field quoted",
       "\"record\",\"name\",\"kind\",\"before\",\"after\",\"verdict\"\n"
       "\"0\",\"Ann\",\"voice\",\"5551234567\",\"555-123-4567\",\"reformatted\"\n"
       "\"1\",\"Bob, Jr.\",\"data\",\"'-5\",\"'=1\",\"reformatted\"\n"},
      {"quotes only where needed, the guard bare",
       "record,name,kind,before,after,verdict\n"
       "0,Ann,voice,5551234567,555-123-4567,reformatted\n"
       "1,\"Bob, Jr.\",data,'-5,'=1,reformatted\n"},
      {"a UTF-8 BOM and CR LF",
       "\xEF\xBB\xBFrecord,name,kind,before,after,verdict\r\n"
       "0,Ann,voice,5551234567,555-123-4567,reformatted\r\n"
       "1,\"Bob, Jr.\",data,\"'-5\",\"'=1\",reformatted\r\n"},
      {"CR alone", "record,name,kind,before,after,verdict\r"
                   "0,Ann,voice,5551234567,555-123-4567,reformatted\r"
                   "1,\"Bob, Jr.\",data,\"'-5\",\"'=1\",reformatted"},
      {"the header's CR alone stripped",
       "record,name,kind,before,after,verdict\r\n"
       "0,Ann,voice,5551234567,555-123-4567,reformatted\n"
       "1,\"Bob, Jr.\",data,\"'-5\",\"'=1\",reformatted\n"},
      {"a blank row and a note column",
       "record,name,kind,before,after,verdict,notes\n"
       ",,,,,,\n"
       "0,Ann,voice,5551234567,555-123-4567,reformatted,checked\n"
       ",,,,,\n"
       "1,\"Bob, Jr.\",data,\"'-5\",\"'=1\",reformatted,\n"},
      {"a separator of \";\"",
       "record;name;kind;before;after;verdict\n"
       "0;Ann;voice;5551234567;555-123-4567;reformatted\n"
       "1;Bob, Jr.;data;'-5;'=1;reformatted\n"},
      {"a tab as the separator",
       "record\tname\tkind\tbefore\tafter\tverdict\n"
       "0\tAnn\tvoice\t5551234567\t555-123-4567\treformatted\n"
       "1\tBob, Jr.\tdata\t'-5\t'=1\treformatted\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Plan plan;
    ASSERT_EQ(ParsePlan(c.text, &plan), "");
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.rows[0].name, "Ann");
    EXPECT_EQ(plan.rows[0].after, "555-123-4567");
    EXPECT_EQ(plan.rows[1].record, 1);
    EXPECT_EQ(plan.rows[1].kind, PhoneKind::kData);
    EXPECT_EQ(plan.rows[1].name, "Bob, Jr.");
    EXPECT_EQ(plan.rows[1].before, "-5");
    EXPECT_EQ(plan.rows[1].after, "=1");
  }
}

// A plan that is not one is refused whole, with its line and its cause.
TEST(PlanTest, WhatIsNotAPlanIsNamedWithItsLine) {
  const std::string header = "record,name,kind,before,after,verdict\n";
  const struct {
    std::string text;
    std::string why;
  } cases[] = {
      {"", "is empty"},
      {"\xEF\xBB\xBF\n\n", "is empty"},
      {header + "0,Ann,voice,\"555-123-4567\"9,5,x\n",
       "line 2: a quoted field runs on after its closing quote"},
      {header + "0,Ann,voice,\"5551234567,555-123-4567,x\n",
       "line 2: a quoted field is not closed"},
      {header + "0,Ann,voice,555\xE9" "1234,555-1234,x\n",  // Latin-1
       "line 2: it is not UTF-8 text; save the plan as UTF-8"},
      // Strict UTF-8: ESC written long, a surrogate, past U+10FFFF.
      {header + "0,Ann,voice,1,1-,x\n1,A\xC0\x9B[2J,voice,1,1-,x\n",
       "line 3: it is not UTF-8 text; save the plan as UTF-8"},
      {header + "0,A\xED\xA0\x80,voice,1,1-,x\n",
       "line 2: it is not UTF-8 text; save the plan as UTF-8"},
      {header + "0,A\xF4\x90\x80\x80,voice,1,1-,x\n",
       "line 2: it is not UTF-8 text; save the plan as UTF-8"},
      // Line ends of a CR alone, and of CR LF, each count as one.
      {"record,name,kind,before,after,verdict\r0,Ann,voice,1,1-,x\r"
       "1,\xE9,voice,1,1-,x\r",
       "line 3: it is not UTF-8 text; save the plan as UTF-8"},
      {"record,name,kind,before,after,verdict\r\n0,Ann,voice,1,1-,x\r\n"
       "1,\xE9,voice,1,1-,x\r\n",
       "line 3: it is not UTF-8 text; save the plan as UTF-8"},
      {"record,name,kind,before,after\n", "line 1: it is not the header "
                                          "record,name,kind,before,after,"
                                          "verdict"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Plan plan;
    EXPECT_EQ(ParsePlan(c.text, &plan), c.why);
  }
}

// What a spreadsheet's number conversion makes of a number, and what it
// does not: a phone number's own forms stay the sysop's.
TEST(PlanTest, WhatASpreadsheetMadeOfANumberIsKnown) {
  const struct {
    const char* text;
    const char* before;
    bool made;
  } cases[] = {
      {"-1", "1", true},            // the after "1-" read as minus one
      {"-12", "12", true},
      {"\xE2\x88\x92" "12", "12", true},  // U+2212
      {"5.55E+09", "5551234567", true},
      {"5,55123E+12", "5551234567890", true},
      {"123456789", "0123456789", true},  // leading zero lost
      {"5,551,234,567", "5551234567", true},
      {"5.551.234.567", "5551234567", true},
      {"5\xC2\xA0" "551\xC2\xA0" "234\xC2\xA0" "567", "5551234567", true},
      {"5551234567.00", "5551234567", true},
      {"555-123-4567", "5551234567", false},
      {"555 123 4567", "5551234567", false},
      {"555.123.4567", "5551234567", false},
      {"(555)123-4567", "5551234567", false},
      {"-5", "-5", false},
      {"5551234567", "5551234567", false},
      {"1-", "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " for " + c.before);
    EXPECT_EQ(ASpreadsheetMade(c.text, c.before), c.made);
  }
}

// An after a spreadsheet made refuses the whole plan, every such row
// named with its line and record.
TEST(PlanTest, AnAfterASpreadsheetMadeRefusesThePlanNamingEachRow) {
  testing::FakePlatform host;  // the messages' glyphs follow its locale
  testing::ScopedPlatform scope(host);
  Plan plan;
  const std::string why = ParsePlan(
      "record,name,kind,before,after,verdict\n"
      "7,Ken,voice,12345678,123-456-78,reformatted\n"
      "7,Ken,data,1,-1,reformatted\n"
      "8,Barbara Liskov,data,12,-12,reformatted\n",
      &plan);
  EXPECT_EQ(why,
            "holds 2 numbers that a spreadsheet made (it read the column as "
            "numbers);\n"
            "  nothing was changed: import before and after as text, and save "
            "again\n"
            "  line 3, record 7 data: the after \"-1\" for \"1\"\n"
            "  line 4, record 8 data: the after \"-12\" for \"12\"");
}

}  // namespace
}  // namespace tolvek
