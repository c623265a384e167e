// A plan through the programs a sysop edits it in, with the built tolvek:
// Python's csv module (the quoting, encodings and line ends scripts write),
// Gnumeric's ssconvert and LibreOffice's headless conversion (spreadsheets'
// imports and exports, each as it comes and with its number detection).  A
// route that keeps the values applies exactly what the unedited plan
// applies; a route that damages them writes none of the damage.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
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

// tolvek with args on the board in dir, standard error with its output.
testing::ProgramRun Tolvek(const TempDirectory& dir,
                           const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
                                   TOLVEK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, Environment(dir.path()), dir.path());
}

// A board of the demo's users in a directory of its own, and its plan.
struct Board {
  Board() {
    board::WriteBoard(dir.path(), board::DemoUsers(), 1, false);
    before = base();
    const testing::ProgramRun listed = RunProgram(
        {TOLVEK_BINARY, "--dry-run", "--csv"}, Environment(dir.path()),
        dir.path());
    EXPECT_EQ(listed.status, 0);
    board::WriteFileBytes(dir / "plan.csv", listed.output);
  }
  std::string base() const { return board::ReadFileBytes(dir / "USERS.BBS"); }
  // Runs a Python program on the plan, which reads sys.argv[1] and writes
  // sys.argv[2].
  void Python(const std::string& program, const std::string& out) const {
    const testing::ProgramRun run = RunProgram(
        {"/usr/bin/python3", "-c",
         "import csv, sys\n"
         "rows = list(csv.reader(open(sys.argv[1], newline='', "
         "encoding='utf-8')))\n" +
             program,
         dir / "plan.csv", dir / out},
        Environment(dir.path()), dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
  }
  testing::ProgramRun Apply(const std::string& plan) const {
    return Tolvek(dir, {"--no-pause", "--plan=" + dir / plan});
  }
  TempDirectory dir;
  std::string before;
};

// The base the unedited plan makes of the demo board.
std::string Unedited() {
  Board board;
  EXPECT_EQ(board.Apply("plan.csv").status, 0);
  return board.base();
}

constexpr char kWrite[] =
    "w = csv.writer(open(sys.argv[2], 'w', newline='', encoding='utf-8'))\n"
    "w.writerows(rows)\n";

TEST(Spreadsheet, WhatPythonsCsvWritesAppliesAsThePlan) {
  const std::string expected = Unedited();
  const struct {
    const char* what;
    std::string program;
  } routes[] = {
      {"quotes only where needed, CR LF", kWrite},
      {"every field quoted",
       "w = csv.writer(open(sys.argv[2], 'w', newline='', encoding='utf-8'), "
       "quoting=csv.QUOTE_ALL)\nw.writerows(rows)\n"},
      {"a UTF-8 BOM",
       "w = csv.writer(open(sys.argv[2], 'w', newline='', "
       "encoding='utf-8-sig'))\nw.writerows(rows)\n"},
      {"CR alone",
       "w = csv.writer(open(sys.argv[2], 'w', newline='', encoding='utf-8'), "
       "lineterminator='\\r')\nw.writerows(rows)\n"},
      {"a separator of \";\"",
       "w = csv.writer(open(sys.argv[2], 'w', newline='', encoding='utf-8'), "
       "delimiter=';')\nw.writerows(rows)\n"},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.what);
    Board board;
    board.Python(route.program, "out.csv");
    const testing::ProgramRun run = board.Apply("out.csv");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(board.base() == expected);
  }
}

// Edits as a sysop makes them: an after typed, a row deleted, a blank row,
// a note column; each does what it says, and nothing else changes.
TEST(Spreadsheet, EditsMadeThroughPythonsCsvAreMadeExactly) {
  const std::string expected = Unedited();
  Board board;
  board.Python(
      "out = []\n"
      "for r in rows:\n"
      "    if r[0] == '5' and r[2] == 'voice': r[4] = '555-123-4567'\n"
      "    if r[0] == '7' and r[2] == 'voice': continue\n"
      "    out.append(r + ['checked'])\n"
      "out.insert(3, ['', '', '', '', '', '', ''])\n"
      "rows = out\n" +
          std::string(kWrite),
      "edited.csv");
  const testing::ProgramRun run = board.Apply("edited.csv");
  EXPECT_EQ(run.status, 0) << run.output;
  // Margaret Hamilton's voice number (record 5) as typed; Ken's voice
  // number (record 7) left; every other byte as the unedited plan has it.
  std::string want = expected;
  // (The slot's bytes past the new length as they were before.)
  const size_t margaret = 5 * kUserRecordSize + kVoicePhoneOffset;
  want.replace(margaret, 16, board.before, margaret, 16);
  want.replace(margaret, 13, "\x0c" "555-123-4567");
  const size_t ken = 7 * kUserRecordSize + kVoicePhoneOffset;
  want.replace(ken, 16, board.before, ken, 16);
  EXPECT_TRUE(board.base() == want);
}

// Gnumeric's default import and export reads the columns as numbers: "1-"
// becomes -1 and "12-" -12.  The plan is refused, each damaged row named,
// and nothing is written.
TEST(Spreadsheet, WhatGnumericsNumbersDamagedIsNeverWritten) {
  ASSERT_EQ(::access("/usr/bin/ssconvert", X_OK), 0) << "ssconvert is needed";
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited, then through Gnumeric" : "as listed");
    Board board;
    std::string plan = "plan.csv";
    if (edited) {
      board.Python("rows[1][4] = '555-000-0000'\n" + std::string(kWrite),
                   "edited.csv");
      plan = "edited.csv";
    }
    const testing::ProgramRun converted = RunProgram(
        {"/usr/bin/ssconvert", board.dir / plan, board.dir / "out.csv"},
        Environment(board.dir.path()), board.dir.path());
    ASSERT_EQ(converted.status, 0) << converted.output;
    ASSERT_NE(board::ReadFileBytes(board.dir / "out.csv").find(",-1,"),
              std::string::npos);
    const testing::ProgramRun run = board.Apply("out.csv");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("line 10, record 7 data: the after \"-1\", made "
                              "of \"1-\""),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("line 12, record 8 data: the after \"-12\", "
                              "made of \"12-\""),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(board.base() == board.before);
  }
}

// Numbers in the shapes of many countries, and of none, each a user's
// voice number; the data numbers are left empty.
const char* const kShapes[] = {
    "5551234567",    "555-123-4567",  "(555)123-4567", "555 123 4567",
    "555.123.4567",  "5551234",       "0301234567",    "030 1234567",
    "030/1234567",   "089/1234567",   "+49 30 1234567", "+4930123456",
    "0043 1 234567", "01.23.45.67.89", "01 23 45 67 89", "22 12 34 56",
    "912 345 678",   "912345678",     "06-12345678",   "020-1234567",
    "0612345678",    "1.234",         "1.23",          "12.34",
    "9-351",         "9-35",          "5605-20",       "12/34",
    "1/2",           "12:30",         "1,234",         "12-",
    "1",             "0",             "12",            "123",
    "1234567",       "12.3.45",       "3.45",          "0800 123 456",
    "(08) 1234 5678", "1 1/2",        "1e5",           "TRUE",
    "41:48",
    // What other locales and scripts read as values: blank and dot
    // groups, currency, an hour, a point, a percentage, dates, no value.
    "020 7946 0958", "555.123.4567", "$555", "3 PM", "1.", "12,00 %",
    "3.2007", "224%", "1/23", "11/2", "N/A", "NA", "null", "None", "nan",
};

std::vector<board::User> ShapeUsers() {
  std::vector<board::User> users;
  for (const char* shape : kShapes) {
    users.push_back({"User " + std::to_string(users.size()), shape, "", 10});
  }
  return users;
}

// A spreadsheet's import and export of a CSV: the program and its
// arguments, which read the file named by "IN" and write "OUT".
struct Route {
  const char* what;
  std::vector<std::string> argv;
  std::string locale = "";  // LC_ALL for the program; "" for none
};

// LibreOffice with a profile of its own in dir, converting IN into the
// directory "lo" with the CSV import options given (separator, quote,
// UTF-8, the first line, column types, language, quoted fields as text,
// special numbers).
Route LibreOffice(const char* what, const std::string& options) {
  return {what,
          {"/usr/bin/soffice", "-env:UserInstallation=file://DIR/profile",
           "--headless", "--infilter=CSV:" + options, "--convert-to", "csv",
           "--outdir", "DIR/lo", "IN"}};
}

// Gnumeric's default import and export under a locale.
Route Gnumeric(const char* what, const char* locale) {
  return {what, {"/usr/bin/ssconvert", "IN", "OUT"}, locale};
}

std::vector<Route> Routes() {
  return {
      {"Gnumeric, its default import", {"/usr/bin/ssconvert", "IN", "OUT"}},
      Gnumeric("Gnumeric under fr_FR", "fr_FR.UTF-8"),
      Gnumeric("Gnumeric under de_DE", "de_DE.UTF-8"),
      Gnumeric("Gnumeric under ja_JP", "ja_JP.UTF-8"),
      LibreOffice("LibreOffice, its default import", "44,34,76,1"),
      LibreOffice("LibreOffice, each column imported as text",
                  "44,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2,1033,true,false"),
      LibreOffice("LibreOffice, special numbers detected, en-US",
                  "44,34,76,1,,1033,false,true"),
      LibreOffice("LibreOffice, special numbers detected, de-DE",
                  "44,34,76,1,,1031,false,true"),
      LibreOffice("LibreOffice, special numbers detected, fr-FR",
                  "44,34,76,1,,1036,false,true"),
      LibreOffice("LibreOffice, special numbers detected, ja-JP",
                  "44,34,76,1,,1041,false,true"),
      {"pandas, read and written with its defaults",
       {"/usr/bin/python3", "-c",
        "import sys, pandas\n"
        "pandas.read_csv(sys.argv[1]).to_csv(sys.argv[2], index=False)\n",
        "IN", "OUT"}},
  };
}

// The route run on the file in in dir; the file it wrote, or "" when it
// did not.
std::string Through(const Route& route, const TempDirectory& dir,
                    const std::string& in) {
  std::vector<std::string> argv;
  for (std::string arg : route.argv) {
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"IN", dir / in},
          {"OUT", dir / "out.csv"},
          {"DIR", dir.path()}}) {
      // Past what it put in: a temporary name may hold the very letters.
      for (size_t at = 0; (at = arg.find(from, at)) != std::string::npos;
           at += to.size()) {
        arg.replace(at, from.size(), to);
      }
    }
    argv.push_back(arg);
  }
  ::unlink((dir / "out.csv").c_str());
  std::vector<std::string> environment = Environment(dir.path());
  if (!route.locale.empty()) environment.push_back("LC_ALL=" + route.locale);
  const testing::ProgramRun run = RunProgram(argv, environment, dir.path());
  EXPECT_EQ(run.status, 0) << route.what << ": " << run.output;
  const std::string converted =
      route.argv[0].ends_with("soffice") ? dir / ("lo/" + in) : dir / "out.csv";
  return ::access(converted.c_str(), R_OK) == 0
             ? board::ReadFileBytes(converted)
             : "";
}

// The lines of text, without their ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The voice slot of record r in base.
std::string VoiceSlot(const std::string& base, size_t r) {
  return base.substr(r * kUserRecordSize + kVoicePhoneOffset, 16);
}

// The plan of a board of numbers in many shapes through every route, each
// row applied alone: whatever a spreadsheet made of a row, no slot ever
// holds it; the slot keeps its number or takes the rule's change, and a
// row refused is named with its line and record.  Every route damages
// some rows, and every one of those is refused, never left as "changed
// since the plan".
TEST(Spreadsheet, NoSlotEverHoldsWhatASpreadsheetMade) {
  ASSERT_EQ(::access("/usr/bin/ssconvert", X_OK), 0) << "ssconvert is needed";
  ASSERT_EQ(::access("/usr/bin/soffice", X_OK), 0) << "soffice is needed";
  TempDirectory dir;
  const std::vector<board::User> users = ShapeUsers();
  board::WriteBoard(dir.path(), users, 1, false);
  const std::string before = board::ReadFileBytes(dir / "USERS.BBS");
  // The rule's own base, for the slots a kept row changes.
  ASSERT_EQ(Tolvek(dir, {"--no-pause", "--no-journal"}).status, 0);
  const std::string ruled = board::ReadFileBytes(dir / "USERS.BBS");
  board::WriteFileBytes(dir / "USERS.BBS", before);
  const testing::ProgramRun listed =
      RunProgram({TOLVEK_BINARY, "--dry-run", "--csv"}, Environment(dir.path()),
                 dir.path());
  ASSERT_EQ(listed.status, 0);
  board::WriteFileBytes(dir / "plan.csv", listed.output);
  const std::vector<std::string> written = Lines(listed.output);
  for (const Route& route : Routes()) {
    SCOPED_TRACE(route.what);
    const std::vector<std::string> lines =
        Lines(Through(route, dir, "plan.csv"));
    ASSERT_EQ(lines.size(), written.size());
    int damaged = 0, kept = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      SCOPED_TRACE(written[i] + " came back as " + lines[i]);
      board::WriteFileBytes(dir / "row.csv", lines[0] + "\n" + lines[i] + "\n");
      const testing::ProgramRun run = Tolvek(
          dir, {"--no-pause", "--no-journal", "--plan=" + dir / "row.csv"});
      const std::string base = board::ReadFileBytes(dir / "USERS.BBS");
      board::WriteFileBytes(dir / "USERS.BBS", before);
      const size_t record = std::stoul(
          lines[i].substr(lines[i].find_first_not_of('"'), lines[i].find(',')));
      if (run.status == 2) {
        ++damaged;
        EXPECT_NE(run.output.find("line 2, record " + std::to_string(record) +
                                  " voice: the "),
                  std::string::npos)
            << run.output;
        EXPECT_TRUE(base == before);
        continue;
      }
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(run.output.find("changed since the plan"), std::string::npos);
      // The one slot the row names holds its number or the rule's change;
      // every other byte is as it was.
      std::string want = before;
      const std::string slot = VoiceSlot(base, record);
      if (slot != VoiceSlot(before, record)) {
        EXPECT_EQ(slot, VoiceSlot(ruled, record));
        ++kept;
      }
      want.replace(record * kUserRecordSize + kVoicePhoneOffset, 16, slot);
      EXPECT_TRUE(base == want);
    }
    std::printf("%s: %d rows kept and applied, %d refused as damaged\n",
                route.what, kept, damaged);
    if (std::string(route.what).find("as text") != std::string::npos) {
      EXPECT_EQ(damaged, 0);
    } else {
      EXPECT_GT(damaged, 0);
    }
  }
}

// A sysop's own afters, typed in the shapes phone numbers are written in,
// come through every route and are applied exactly.
TEST(Spreadsheet, HandEditsInPhoneShapesAreApplied) {
  ASSERT_EQ(::access("/usr/bin/soffice", X_OK), 0) << "soffice is needed";
  const char* const typed[] = {"555-123-4567", "+47 22 12 34 56",
                               "089/1234567", "(555) 123-4567",
                               "1-800-555-1234"};
  for (const Route& route : Routes()) {
    SCOPED_TRACE(route.what);
    Board board;
    // Rows of the demo's plan with afters typed over theirs: rows whose
    // befores every locale keeps (a blank-grouped "555 123 4567" is a
    // number to a French Gnumeric, and its plan refused).
    constexpr int kRows[] = {1, 2, 3, 4, 6};
    std::string program = "out = [rows[0]]\n";
    for (size_t i = 0; i < std::size(typed); ++i) {
      program += "r = rows[" + std::to_string(kRows[i]) + "]; r[4] = '" +
                 typed[i] + "'; out.append(r)\n";
    }
    board.Python(program + "rows = out\n" + kWrite, "typed.csv");
    board::WriteFileBytes(board.dir / "back.csv",
                          Through(route, board.dir, "typed.csv"));
    const testing::ProgramRun run = board.Apply("back.csv");
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string base = board.base();
    for (size_t i = 0; i < std::size(typed); ++i) {
      const std::vector<std::string> rows =
          Lines(board::ReadFileBytes(board.dir / "typed.csv"));
      const std::string row = rows[i + 1];
      const size_t record = std::stoul(row.substr(0, row.find(',')));
      const size_t at = record * kUserRecordSize +
                        (row.find(",data,") != std::string::npos
                             ? kDataPhoneOffset
                             : kVoicePhoneOffset);
      EXPECT_EQ(base.substr(at + 1, static_cast<uint8_t>(base[at])), typed[i]);
    }
  }
}

}  // namespace
}  // namespace tolvek
