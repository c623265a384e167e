// A plan read from its text: the CSV as the listing writes it.

#include "decide/plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decide/plan_csv.h"
#include "testing/fake_platform.h"
#include "testing/reference_rule.h"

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
      {"user,phone\n", "line 1: it is not the header "
                       "record,name,kind,before,after,verdict,way"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Plan plan;
    EXPECT_EQ(ParsePlan(c.text, &plan), c.why);
  }
}

// A plan's columns are found by their names, in any order a spreadsheet or
// a sysop leaves them, the verdict's column gone or not; a column the plan
// cannot do without is named when it is gone.
TEST(PlanTest, ColumnsAreReadByTheirNames) {
  const struct {
    const char* what;
    std::string text;
  } read[] = {
      {"reordered", "after,kind,notes,record,before,name,verdict\n"
                    "555-123-4567,voice,ok,0,5551234567,Ann,reformatted\n"},
      {"without the verdict", "record,name,kind,before,after\n"
                              "0,Ann,voice,5551234567,555-123-4567\n"},
      {"without the verdict, by \";\"", "name;before;after;record;kind\n"
                                       "Ann;5551234567;555-123-4567;0;voice\n"},
  };
  for (const auto& c : read) {
    SCOPED_TRACE(c.what);
    Plan plan;
    ASSERT_EQ(ParsePlan(c.text, &plan), "");
    ASSERT_EQ(plan.rows.size(), 1u);
    EXPECT_EQ(plan.rows[0].record, 0);
    EXPECT_EQ(plan.rows[0].name, "Ann");
    EXPECT_EQ(plan.rows[0].kind, PhoneKind::kVoice);
    EXPECT_EQ(plan.rows[0].before, "5551234567");
    EXPECT_EQ(plan.rows[0].after, "555-123-4567");
  }
  const struct {
    std::string text;
    std::string why;
  } refused[] = {
      {"record,name,kind,before,verdict\n0,Ann,voice,1,x\n",
       "line 1: the header has no column \"after\" (a plan's columns are "
       "record,name,kind,before,after,verdict,way)"},
      {"name,after\nAnn,1-\n",
       "line 1: the header has no columns \"record\", \"kind\", \"before\" "
       "(a plan's columns are record,name,kind,before,after,verdict,way)"},
      {"record,name,kind,before,after,after\n0,Ann,voice,1,1-,1-\n",
       "line 1: the column \"after\" is in the header twice"},
      {"after,kind,record,before,name\n1-,voice,0,1\n",
       "line 2: 4 fields, not the 5 of a row"},
      {"number,who\n0,Ann\n",
       "line 1: it is not the header record,name,kind,before,after,verdict,way"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.why);
    Plan plan;
    EXPECT_EQ(ParsePlan(c.text, &plan), c.why);
  }
}

// A character the screen has no glyph for is named with its code point and
// its place, and, where it stands for a plain one, what to type.
TEST(PlanTest, ACharacterWithoutAGlyphIsNamed) {
  testing::FakePlatform host;
  testing::ScopedPlatform scope(host);
  const struct {
    const char* after;
    const char* why;
  } cases[] = {
      {"555\xE2\x80\x93" "1234",
       "line 2: the after \"555\xE2\x80\x93" "1234\" holds \"\xE2\x80\x93\" "
       "(U+2013) at 4, which the screen's glyphs do not have: type \"-\""},
      {"55\xEF\xBC\x95",
       "line 2: the after \"55\xEF\xBC\x95\" holds \"\xEF\xBC\x95\" (U+FF15) "
       "at 3, which the screen's glyphs do not have: type \"5\""},
      {"555\xE2\x82\xAC",
       "line 2: the after \"555\xE2\x82\xAC\" holds \"\xE2\x82\xAC\" (U+20AC) "
       "at 4, which the screen's glyphs do not have"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Plan plan;
    EXPECT_EQ(ParsePlan(std::string(kHeader) + "0,Ann,voice,5551234," +
                            c.after + ",x\n",
                        &plan),
              c.why);
  }
}

// A field with a blank at either end is quoted, so that a spreadsheet's
// "trim spaces" keeps it.
TEST(PlanTest, AFieldWithABlankAtAnEndIsQuoted) {
  EXPECT_EQ(CsvField(" 5551234"), "\" 5551234\"");
  EXPECT_EQ(CsvField("5551234 "), "\"5551234 \"");
  EXPECT_EQ(CsvField("555\xC2\xA0"), "\"555\xC2\xA0\"");
  EXPECT_EQ(CsvField("555 1234"), "555 1234");
}

// Every field a spreadsheet made refuses the whole plan, each named with
// its line and record, whichever other check it would fail: a minus of
// U+2212 has no glyph, yet it is named as what a spreadsheet made.
TEST(PlanTest, WhatASpreadsheetMadeRefusesThePlanNamingEachRow) {
  testing::FakePlatform host;  // the messages' glyphs follow its locale
  testing::ScopedPlatform scope(host);
  Plan plan;
  ASSERT_EQ(ParsePlan("record,name,kind,before,after,verdict\r\n"
                      "7,Ken,voice,12345678,123-456-78,reformatted\r\n"
                      "7,Ken,data,1,-1,reformatted\r\n"
                      "8,Barbara Liskov,data,12,\xE2\x88\x92"
                      "12,reformatted\r\n"
                      "9,Ada,voice,1.234,1934/01/02,reformatted\r\n"
                      "9,Ada,data,0,0,reformatted\r\n",
                      &plan),
            "");
  const PlanCheck check = CheckPlan(plan, nullptr);
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.why,
            "holds 4 numbers that a spreadsheet made (it read the columns as "
            "numbers or dates);\n"
            "  nothing was changed: import before and after as text, and save "
            "again,\n  or edit the plan as a workbook (tolvek --dry-run "
            "--xlsx=FILE), which keeps them text\n"
            "  line 3, record 7 data: the after \"-1\", made of \"1-\"\n"
            "  line 4, record 8 data: the after \"\xE2\x88\x92" "12\", made of "
            "\"12-\"\n"
            "  line 5, record 9 voice: the after \"1934/01/02\", made of "
            "\"1.2-34\"\n"
            "  line 6, record 9 data: the after \"0\", made of \"0-\"");
  // One such row alone refuses the plan too.
  ASSERT_EQ(ParsePlan(std::string(kHeader) +
                          "7,Ken,voice,12345678,123-456-78,reformatted\n"
                          "8,Barbara Liskov,data,9-351,1951/09/03,x\n",
                      &plan),
            "");
  EXPECT_EQ(CheckPlan(plan, nullptr).why,
            "holds 1 number that a spreadsheet made (it read the columns as "
            "numbers or dates);\n"
            "  nothing was changed: import before and after as text, and save "
            "again,\n  or edit the plan as a workbook (tolvek --dry-run "
            "--xlsx=FILE), which keeps them text\n"
            "  line 3, record 8 data: the after \"1951/09/03\", made of "
            "\"9-3-51\"");
  // The sysop's own edits, in phone numbers' shapes, are no damage.
  ASSERT_EQ(ParsePlan(std::string(kHeader) +
                          "1,Ann,voice,5551234567,\"5551,234,567\",x\n"
                          "2,Bob,voice,-5551234,-555-1234,x\n"
                          "3,Cy,voice,4722123456,+47 22 12 34 56,x\n",
                      &plan),
            "");
  EXPECT_EQ(CheckPlan(plan, nullptr).status, 0);
}

// The dry run's own afters are never a spreadsheet's damage, however their
// values read (minus zero, a trailing minus, a number with a point or an
// exponent): each row as the dry run writes it applies as the plan, read
// from its text and checked beside the base; and a slot that already holds
// its row's after is as the plan has it, never damage either.
TEST(PlanTest, TheRulesOwnAftersAreNeverDamage) {
  testing::FakePlatform host;
  testing::ScopedPlatform scope(host);
  for (const char* before :
       {"   0000", "0000", " 12", "'-5", "0", "00", "1.", ".5", "1e5",
        "  0 ", "-0", "1,5", "12:30", "3/4", "1 1/2"}) {
    SCOPED_TRACE(before);
    UserRecord record{};
    AssignSlot(SlotOf(record, PhoneKind::kVoice), before);
    const auto rule = testing::ReferenceDashRule(record.bytes + kVoicePhoneOffset);
    const std::string after(reinterpret_cast<const char*>(rule.data()) + 1,
                            rule[0]);
    ASSERT_NE(after, before);
    const std::string name = "Sysop";
    record.bytes[kNameOffset] = static_cast<uint8_t>(name.size());
    std::memcpy(record.bytes + kNameOffset + 1, name.data(), name.size());
    Plan plan;
    ASSERT_EQ(ParsePlan(PlanHeader() + "\n" +
                            PlanLine(0, name, PhoneKind::kVoice, before, after,
                                     Outcome::kReformatted, "rule"),
                        &plan),
              "");
    ASSERT_EQ(plan.rows.size(), 1u);
    EXPECT_EQ(plan.rows[0].after, after);
    // Beside the slot as the dry run read it, and as the plan left it.
    for (const std::string& holds : {std::string(before), after}) {
      SCOPED_TRACE("the slot holds \"" + holds + "\"");
      AssignSlot(SlotOf(record, PhoneKind::kVoice), holds);
      Plan checked = plan;
      const PlanCheck check = CheckPlan(
          checked, [&](int32_t index) { return index == 0 ? &record : nullptr; });
      EXPECT_EQ(check.status, 0) << check.why;
    }
  }
}

// What a spreadsheet or a script made of a before or an after, beside the
// slot it names, in any common locale: a before is never an edit, so one
// that is any tool's reading of the slot refuses the plan (status 2, the
// slot named), where a slot the board changed leaves only its row; an
// after in a date's, a time's or a percentage's form, or of the before's
// digits less their leading zeros, is a tool's too; each is named by what
// the dry run wrote.
TEST(PlanTest, WhatAToolMadeOfAFieldIsNamedByWhatTheDryRunWrote) {
  testing::FakePlatform host;
  testing::ScopedPlatform scope(host);
  const struct {
    const char* slot;
    const char* before;
    const char* after;
    const char* named;  // the refusal's line for the row; "": none
  } cases[] = {
      // Befores: grouping of the locales, currency, a time, a point.
      {"020 7946 0958", "2079460958", "020- 79-46 0958",
       "the before \"2079460958\", made of \"020 7946 0958\""},
      {"555.123.4567", "5551234567", "555-.12-3.4567",
       "the before \"5551234567\", made of \"555.123.4567\""},
      {"$555", "555", "$55-5", "the before \"555\", made of \"$555\""},
      {"$555", "$555.00", "$55-5",
       "the before \"$555.00\", made of \"$555\""},
      {"3 PM", "15:00:00", "3 P-M",
       "the before \"15:00:00\", made of \"3 PM\""},
      {"1.", "1", "1.-", "the before \"1\", made of \"1.\""},
      {"1/23", "Jan 23", "1/2-3", "the before \"Jan 23\", made of \"1/23\""},
      {"1/23", "1\xE6\x9C\x88" "23\xE6\x97\xA5", "1/2-3",
       "the before \"1\xE6\x9C\x88" "23\xE6\x97\xA5\", made of \"1/23\""},
      {"12,00 %", "0,12", "12,-00 %",
       "the before \"0,12\", made of \"12,00 %\""},
      // The words pandas and csvkit read as no value, written as none.
      {"NA", "", "NA-", "the before \"\", made of \"NA\""},
      {"nan", "", "nan-", "the before \"\", made of \"nan\""},
      {"None", "", "Non-e", "the before \"\", made of \"None\""},
      {"N/A", "", "N/A-", "the before \"\", made of \"N/A\""},
      // A slot the board changed is no damage: its row is left.
      {"5559999999", "5551234567", "555-123-4567", ""},
      {"", "5551234567", "555-123-4567", ""},
      // Afters: a date (a three-digit year), a percentage, a date-time
      // too long for a slot, all of the dry run's afters.
      {"3.2007", "3.2007", "2007/03/02",
       "the after \"2007/03/02\", made of \"3.2-007\""},
      {"224%", "224%", "-224%", "the after \"-224%\", made of \"224-%\""},
      {"3-8-3/", "3-8-3/", "2003-08-03",
       "the after \"2003-08-03\", made of \"3-8-3/\""},
      {"3.2007", "3.2007", "2007-03-02 00:00:00",
       "the after \"2007-03-02 00:00:00\", made of \"3.2-007\""},
      // The before's digits less the leading zero, as typed "089 123 4567"
      // and saved; the same digits with none lost are the sysop's.
      {"0891234567", "0891234567", "891234567",
       "the after \"891234567\", made of \"0891234567\""},
      {"089/1234567", "089/1234567", "891234567",
       "the after \"891234567\", made of \"089-/12-34567\""},
      {"555 123 4567", "555 123 4567", "5551234567", ""},
      // An after made of a damaged before is named by the slot's after.
      {"007", "7", "-7", "the after \"-7\", made of \"007-\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.slot) + " / " + c.before + " / " + c.after);
    UserRecord record{};
    AssignSlot(SlotOf(record, PhoneKind::kVoice), c.slot);
    record.bytes[kNameOffset] = 3;
    std::memcpy(record.bytes + kNameOffset + 1, "Ann", 3);
    Plan plan;
    // The fields as a tool saved them (UTF-8), not as board bytes.
    ASSERT_EQ(ParsePlan(PlanHeader() + "\n0,Ann,voice," + CsvField(c.before) +
                            "," + CsvField(c.after) + ",reformatted,rule\n",
                        &plan),
              "");
    const PlanCheck check = CheckPlan(
        plan, [&](int32_t index) { return index == 0 ? &record : nullptr; });
    if (*c.named == '\0') {
      EXPECT_EQ(check.status, 0) << check.why;
      continue;
    }
    EXPECT_EQ(check.status, 2);
    EXPECT_NE(check.why.find("  line 2, record 0 voice: " + std::string(c.named)),
              std::string::npos)
        << check.why;
  }
  // A record a tool wrote as a number says so.
  Plan plan;
  EXPECT_EQ(ParsePlan(PlanHeader() + "\n0.0,Ann,voice,1,1-,reformatted,rule\n",
                      &plan),
            "line 2: the record \"0.0\" is the record \"0\" as a spreadsheet "
            "or a script wrote it (it read the column as numbers): import the "
            "columns as text, and save again");
}

}  // namespace
}  // namespace tolvek
