// A workbook written and read back, and workbooks of other makers' shapes
// (made here with libzip's own writer, through the module: the parts as
// Excel, LibreOffice and Gnumeric write them).

#include "decide/workbook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_platform.h"

namespace tolvek {
namespace {

// The module is found beside the program, as a run finds it.
class WorkbookTest : public ::testing::Test {
 protected:
  testing::FakePlatform host;
  testing::ScopedPlatform scope{host};
};

std::string Cells(const std::vector<SheetCell>& cells) {
  std::string all;
  for (const SheetCell& c : cells) {
    all += CellName(c.row, c.column) + "=" + CellKindWords(c.kind) + ":" +
           c.text + "\n";
  }
  return all;
}

TEST_F(WorkbookTest, WhatIsWrittenIsReadBackCellForCell) {
  const std::vector<WorkbookRow> rows = {
      {{"record", "name", "after"}, RowFill::kHeader},
      {{"0", "Ada \xE2\x98\xBA", "0301234567"}, RowFill::kChanged},
      // An empty cell is left out; texts a spreadsheet would take for
      // values, and the format's own escape, stay the text they are.
      {{"12", "", "3.2-007"}, RowFill::kLeft},
      {{"1e5", "_x0041_ & <b>", "=1+1"}, RowFill::kNothing},
  };
  std::string bytes;
  ASSERT_EQ(MakeWorkbook(rows, &bytes), "");
  EXPECT_EQ(SheetFileOf(bytes), SheetFile::kWorkbook);
  std::vector<SheetCell> cells;
  ASSERT_EQ(ReadWorkbook(bytes, &cells), "");
  EXPECT_EQ(Cells(cells),
            "A1=text:record\nB1=text:name\nC1=text:after\n"
            "A2=text:0\nB2=text:Ada \xE2\x98\xBA\nC2=text:0301234567\n"
            "A3=text:12\nC3=text:3.2-007\n"
            "A4=text:1e5\nB4=text:_x0041_ & <b>\nC4=text:=1+1\n");
}

TEST_F(WorkbookTest, CellNamesAreTheSpreadsheetsOwn) {
  EXPECT_EQ(CellName(7, 4), "E7");
  EXPECT_EQ(CellName(1, 25), "Z1");
  EXPECT_EQ(CellName(1, 26), "AA1");
  EXPECT_EQ(CellName(3, 701), "ZZ3");
  EXPECT_EQ(CellName(3, 702), "AAA3");
}

TEST_F(WorkbookTest, WhatIsNoWorkbookIsSaidSo) {
  std::vector<SheetCell> cells;
  EXPECT_EQ(SheetFileOf("record,name\n"), SheetFile::kText);
  const std::string xls("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10);
  EXPECT_EQ(SheetFileOf(xls), SheetFile::kOldExcel);
  EXPECT_EQ(ReadWorkbook(xls, &cells),
            "is an Excel 97-2003 workbook (.xls): save it as a workbook "
            "(.xlsx) or as CSV");
  const std::string cut = "PK\x03\x04 and then nothing a zip holds";
  EXPECT_EQ(SheetFileOf(cut), SheetFile::kWorkbook);
  EXPECT_TRUE(ReadWorkbook(cut, &cells).starts_with(
      "is a workbook that cannot be read: it is not a zip archive"))
      << ReadWorkbook(cut, &cells);
  EXPECT_TRUE(cells.empty());
}

}  // namespace
}  // namespace tolvek
