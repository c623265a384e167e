// The plan as a workbook through the programs a sysop opens it in, with
// the built tolvek: LibreOffice Calc (through its UNO bridge, typing as a
// sysop types), Gnumeric's ssconvert, and openpyxl, as scripts write
// workbooks.  Saved unedited, a workbook applies exactly what the dry run
// would; what is typed into a text cell is applied as typed; a cell that
// no longer holds text is refused and named.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rafiles/rafiles.h"
#include "testing/board.h"
#include "testing/pty_process.h"
#include "testing/temp_directory.h"

namespace tolvek {
namespace {

using testing::RunProgram;
using testing::TempDirectory;

std::vector<std::string> Environment(const std::string& dir) {
  return {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + dir, "RA=" + dir,
          "ASAN_OPTIONS=detect_leaks=0"};
}

testing::ProgramRun RunIn(const std::string& dir,
                        const std::vector<std::string>& argv) {
  std::vector<std::string> shell = {"/bin/sh", "-c",
                                    "exec \"$0\" \"$@\" 2>&1"};
  shell.insert(shell.end(), argv.begin(), argv.end());
  return RunProgram(shell, Environment(dir), dir);
}

// The demo's board, its plan as a workbook, and the base a pass by the
// plan's CSV makes of it.
struct Board {
  Board() {
    board::WriteBoard(dir.path(), board::DemoUsers(), 1, false);
    before = base();
    const testing::ProgramRun listed =
        RunIn(dir.path(), {TOLVEK_BINARY, "--dry-run", "--csv",
                         "--xlsx=" + dir / "plan.xlsx"});
    EXPECT_EQ(listed.status, 0) << listed.output;
    board::WriteFileBytes(dir / "plan.csv", listed.output);
    EXPECT_EQ(Apply("plan.csv").status, 0);
    planned = base();
    board::WriteFileBytes(dir / "USERS.BBS", before);
  }
  std::string base() const { return board::ReadFileBytes(dir / "USERS.BBS"); }
  testing::ProgramRun Apply(const std::string& plan) const {
    return RunIn(dir.path(),
               {TOLVEK_BINARY, "--no-pause", "--no-journal", "--plan=" + dir / plan});
  }
  // Runs a program that writes out; its status must be 0.
  void Make(const std::vector<std::string>& argv) const {
    const testing::ProgramRun run = RunIn(dir.path(), argv);
    ASSERT_EQ(run.status, 0) << run.output;
  }
  // Calc opens the plan's workbook, types the edits, saves it as out.
  void Calc(const std::string& out, const std::vector<std::string>& edits) {
    std::vector<std::string> argv = {"/usr/bin/python3", TOLVEK_CALC_SESSION,
                                     dir / "profile", dir / "plan.xlsx",
                                     dir / out};
    argv.insert(argv.end(), edits.begin(), edits.end());
    Make(argv);
  }
  TempDirectory dir;
  std::string before, planned;
};

// openpyxl writes the plan's rows, as a script would, with its inline
// strings; with "shared", the strings are moved into a shared table, each
// as two rich-text runs, as Excel keeps text it formatted in parts.
constexpr char kOpenpyxl[] =
    "import csv, re, sys, zipfile, openpyxl\n"
    "from xml.sax.saxutils import escape\n"
    "book = openpyxl.Workbook(); sheet = book.active\n"
    "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
    "    sheet.append([None if f == '' else f for f in row])\n"
    "book.save(sys.argv[2])\n"
    "if sys.argv[3] == 'shared':\n"
    "    z = zipfile.ZipFile(sys.argv[2]); parts = {n: z.read(n) for n in z.namelist()}; z.close()\n"
    "    shared = []\n"
    "    def share(m):\n"
    "        text = re.sub(r'&(lt|gt|amp|quot|apos);', lambda e: {'lt':'<','gt':'>','amp':'&','quot':'\"','apos':\"'\"}[e.group(1)], m.group(2))\n"
    "        shared.append(text)\n"
    "        return '<c%s t=\"s\"><v>%d</v></c>' % (m.group(1), len(shared) - 1)\n"
    "    name = 'xl/worksheets/sheet1.xml'\n"
    "    parts[name] = re.sub(r'<c([^>]*?) t=\"inlineStr\"><is><t[^>]*>(.*?)</t></is></c>', share, parts[name].decode()).encode()\n"
    "    items = ''.join('<si><r><t xml:space=\"preserve\">%s</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">%s</t></r></si>' % (escape(s[:1]), escape(s[1:])) for s in shared)\n"
    "    parts['xl/sharedStrings.xml'] = ('<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"%d\" uniqueCount=\"%d\">%s</sst>' % (len(shared), len(shared), items)).encode()\n"
    "    rels = 'xl/_rels/workbook.xml.rels'\n"
    "    parts[rels] = parts[rels].replace(b'</Relationships>', b'<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>')\n"
    "    types = '[Content_Types].xml'\n"
    "    parts[types] = parts[types].replace(b'</Types>', b'<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>')\n"
    "    z = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
    "    for n, b in parts.items(): z.writestr(n, b)\n"
    "    z.close()\n";

// Saved unedited by each program, the workbook applies exactly what the
// dry run's CSV applies.
TEST(Workbook, SavedUneditedByAnyProgramItAppliesAsTheDryRun) {
  ASSERT_EQ(::access("/usr/bin/ssconvert", X_OK), 0) << "ssconvert is needed";
  Board board;
  const std::string& d = board.dir.path();
  board.Calc("calc.xlsx", {});
  board.Make({"/usr/bin/ssconvert", d + "/plan.xlsx", d + "/gnumeric.xlsx"});
  board.Make({"/usr/bin/python3", "-c", kOpenpyxl, d + "/plan.csv",
              d + "/inline.xlsx", "inline"});
  board.Make({"/usr/bin/python3", "-c", kOpenpyxl, d + "/plan.csv",
              d + "/shared.xlsx", "shared"});
  for (const char* plan : {"plan.xlsx", "calc.xlsx", "gnumeric.xlsx",
                           "inline.xlsx", "shared.xlsx"}) {
    SCOPED_TRACE(plan);
    const testing::ProgramRun run = board.Apply(plan);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(board.base() == board.planned);
    board::WriteFileBytes(board.dir / "USERS.BBS", board.before);
  }
  // The two openpyxl workbooks hold their strings differently.
  const testing::ProgramRun parts = RunIn(
      d, {"/usr/bin/python3", "-c",
          "import sys, zipfile\n"
          "for f in sys.argv[1:]: print(f[-12:], 'xl/sharedStrings.xml' in "
          "zipfile.ZipFile(f).namelist())",
          d + "/inline.xlsx", d + "/shared.xlsx"});
  EXPECT_EQ(parts.output, "/inline.xlsx False\n/shared.xlsx True\n");
}

// The voice or data slot of record r in base, as its text.
std::string Slot(const std::string& base, size_t r, bool data) {
  const size_t at = r * kUserRecordSize + (data ? kDataPhoneOffset : kVoicePhoneOffset);
  return base.substr(at + 1, static_cast<uint8_t>(base[at]));
}

// What a sysop types into the after column in Calc is applied as typed,
// however a spreadsheet would read it as a value in a cell that is not
// text.
TEST(Workbook, WhatIsTypedInCalcIsAppliedAsTyped) {
  Board board;
  // Rows 2 to 5 of the demo's plan: record 0 voice, 1 data, 2 voice,
  // 5 voice.
  board.Calc("typed.xlsx", {"E2=0301234567", "E3=1-2", "E4=3.2-007", "E5=1e5"});
  const testing::ProgramRun run = board.Apply("typed.xlsx");
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string base = board.base();
  EXPECT_EQ(Slot(base, 0, false), "0301234567");
  EXPECT_EQ(Slot(base, 1, true), "1-2");
  EXPECT_EQ(Slot(base, 2, false), "3.2-007");
  EXPECT_EQ(Slot(base, 5, false), "1e5");
  // Every other number as the plan has it.
  std::string want = board.planned;
  for (auto [r, data] : {std::pair<size_t, bool>{0, false}, {1, true}, {2, false}, {5, false}}) {
    const size_t at =
        r * kUserRecordSize + (data ? kDataPhoneOffset : kVoicePhoneOffset);
    want.replace(at, 16, base, at, 16);
  }
  EXPECT_TRUE(base == want);
}

// A cell whose text format was cleared and a number typed into it is
// named, and nothing is changed.
TEST(Workbook, ACellThatIsNoLongerTextIsRefusedAndNamed) {
  Board board;
  board.Calc("number.xlsx", {"E2=555-123-4567", "E4#3.2"});
  const testing::ProgramRun run = board.Apply("number.xlsx");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("holds 1 cell that no longer holds text"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("  E4: a number, \"3.2\", not the text the plan "
                            "wrote"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(board.base() == board.before);
}

// A plan saved as another spreadsheet's file is refused in one line that
// says what to save it as.
TEST(Workbook, APlanSavedAsOdsOrXlsIsRefusedInOneLine) {
  ASSERT_EQ(::access("/usr/bin/ssconvert", X_OK), 0) << "ssconvert is needed";
  Board board;
  const std::string& d = board.dir.path();
  board.Make({"/usr/bin/ssconvert", d + "/plan.xlsx", d + "/plan.ods"});
  board.Make({"/usr/bin/ssconvert", d + "/plan.xlsx", d + "/plan.xls"});
  const struct {
    const char* plan;
    const char* line;
  } cases[] = {
      {"plan.ods",
       "is an OpenDocument spreadsheet (.ods): save it as a workbook (.xlsx) "
       "or as CSV\n"},
      {"plan.xls",
       "is an Excel 97-2003 workbook (.xls): save it as a workbook (.xlsx) or "
       "as CSV\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    const testing::ProgramRun run = board.Apply(c.plan);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "tolvek: " + d + "/" + c.plan + " " + c.line);
    EXPECT_TRUE(board.base() == board.before);
  }
  // And the workbook is a new file: one there already is left as it is.
  const testing::ProgramRun again =
      RunIn(d, {TOLVEK_BINARY, "--dry-run", "--xlsx=" + d + "/plan.ods"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.output.find("cannot create the workbook"), std::string::npos)
      << again.output;
}

}  // namespace
}  // namespace tolvek
