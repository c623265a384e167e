// The dry run, in one process on the in-memory host.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "decide/workbook.h"
#include "rafiles/glyphs.h"
#include "driver/driver.h"
#include "testing/board.h"
#include "testing/fake_board.h"
#include "testing/reference_rule.h"

namespace tolvek {
namespace {

using testing::FakeBoard;
using testing::FileOp;
using testing::kConfig;
using testing::kUsers;

using testing::kBothChange;
using testing::kDashed;

TEST(DryRunTest, ListsEveryChangeAlignedThenTheSummary) {
  const std::vector<board::User> users = {
      {"Margaret Hamilton", "(555)123-4567", "555 123 4567", 90},
      {"Alan", "555-123-4567", "1-5551234", 20},
      {"Niklaus Wirth", "12345678901234", "5551234", 60},
  };
  FakeBoard b(users, std::string(500, 'x'));
  EXPECT_EQ(b.Main({"-n"}), 0);
  EXPECT_EQ(b.host.standard_output,
            "#0  Margaret Hamilton  voice  (555)123-4567   -> (55-5)1-23-4567\n"
            "#0  Margaret Hamilton  data   555 123 4567    -> 555- 12-3 4567\n"
            "#2  Niklaus Wirth      voice  12345678901234  left as it is: "
            "dashes would not fit\n"
            "#2  Niklaus Wirth      data   5551234         -> 555-1234\n"
            "3 records: 3 numbers would be reformatted in 2 records,\n"
            "1 left as it is, 2 need nothing.\n"
            "500 bytes after the last whole record would not be visited.\n"
            "Read C:\\BBS\\USERS.BBS (/BBS/USERS.BBS), 3 records;\n"
            "at the board's pace a pass takes about 5 s.\n");
  EXPECT_EQ(testing::Unwrapped(b.host.standard_error), "");
  EXPECT_EQ(b.after(), b.before);

  FakeBoard csv(users);
  EXPECT_EQ(csv.Main({"-n", "--csv"}), 0);
  EXPECT_EQ(csv.host.standard_output,
            "record,name,kind,before,after,verdict,way\n"
            "0,Margaret Hamilton,voice,(555)123-4567,(55-5)1-23-4567,"
            "reformatted,rule\n"
            "0,Margaret Hamilton,data,555 123 4567,555- 12-3 4567,"
            "reformatted,rule\n"
            "2,Niklaus Wirth,voice,12345678901234,,does-not-fit,rule\n"
            "2,Niklaus Wirth,data,5551234,555-1234,reformatted,rule\n");

  FakeBoard one({{"Solo", "5551234", "", 1}});
  EXPECT_EQ(one.Main({"-n"}), 0);
  EXPECT_TRUE(one.host.standard_output.ends_with(
      "1 record: 1 number would be reformatted in 1 record,\n"
      "0 left as it is, 1 needs nothing.\n"
      "Read C:\\BBS\\USERS.BBS (/BBS/USERS.BBS), 1 record;\n"
      "at the board's pace a pass takes about 2 s.\n"));
}

// With --xlsx the plan is also a workbook, cell for cell the CSV's fields,
// written as a new file through the host; a file there already is left
// as it is, and nothing is listed.
TEST(DryRunTest, TheWorkbookHoldsTheCsvsCellsInANewFile) {
  const std::vector<board::User> users = {
      {"Margaret Hamilton", "(555)123-4567", "", 1},
      {"Niklaus Wirth", "12345678901234", "5551234", 1}};
  FakeBoard csv(users);
  ASSERT_EQ(csv.Main({"-n", "--csv"}), 0);
  FakeBoard b(users);
  ASSERT_EQ(b.Main({"-n", "--xlsx=/W.xlsx"}), 0);
  EXPECT_TRUE(b.host.standard_output.ends_with(
      "The plan is in the workbook /W.xlsx, 3 rows.\n"))
      << b.host.standard_output;
  ASSERT_EQ(b.host.files.count("/W.xlsx"), 1u);
  std::vector<SheetCell> cells;
  ASSERT_EQ(ReadWorkbook(b.host.files["/W.xlsx"].bytes, &cells), "");
  std::string rows;
  int32_t row = 1;
  for (const SheetCell& cell : cells) {
    EXPECT_EQ(cell.kind, CellKind::kText);
    rows += cell.row != row ? "\n" : (rows.empty() ? "" : ",");
    row = cell.row;
    rows += cell.text;
  }
  // The CSV's empty after is a cell left out.
  std::string want = csv.host.standard_output;
  want.replace(want.find(",,does-not-fit"), 14, ",does-not-fit");
  EXPECT_EQ(rows + "\n", want);

  FakeBoard there(users);
  there.host.files["/W.xlsx"].bytes = "notes";
  EXPECT_EQ(there.Main({"-n", "--xlsx=/W.xlsx"}), 1);
  EXPECT_EQ(there.host.files["/W.xlsx"].bytes, "notes");
  EXPECT_EQ(there.host.standard_output, "");
  EXPECT_NE(there.host.standard_error.find(
                "cannot create the workbook /W.xlsx: File exists"),
            std::string::npos)
      << there.host.standard_error;
}

// A blank number is a word in the text listing, never nothing: a plan's
// row that gives a blank slot a number, and one that blanks a number; the
// CSV keeps the field empty.
TEST(DryRunTest, ABlankNumberIsShownAsAWord) {
  testing::FakeBoard b({{"Ada", "555-123-4567", "", 20},
                        {"Bob", "555-123-4567", "555-1234", 30}});
  b.host.files["/P"].bytes =
      "record,name,kind,before,after,verdict\n"
      "0,Ada,data,,555-1234,\n";
  ASSERT_EQ(b.Main({"--plan=/P", "--dry-run"}), 0) << b.host.standard_error;
  EXPECT_NE(b.host.standard_output.find("#0  Ada  data   (blank)       -> 555-1234"),
            std::string::npos)
      << b.host.standard_output;
  b.host.standard_output.clear();
  ASSERT_EQ(b.Main({"--plan=/P", "--dry-run", "--csv"}), 0);
  EXPECT_NE(b.host.standard_output.find("0,Ada,data,,555-1234,"),
            std::string::npos)
      << b.host.standard_output;
}

TEST(DryRunTest, HostileNamesReachStandardOutputAsGlyphs) {
  // ESC, a CSI and an OSC, a C1 introducer, a bell, a backspace, a line feed
  // and a carriage return: not one may act on the terminal.
  const std::string hostile =
      "\x1b[2J\x1b]0;owned\x07\x9b"
      "31m\x08\n\r,\"q\"\x7f\xff";
  const struct {
    bool utf8;
    std::vector<std::string> args;
    const char* shows;  // the name's first cells
  } cases[] = {
      {true, {"-n"}, "\xE2\x86\x90[2J"},  // "←[2J"
      {false, {"-n"}, "<[2J"},
      {true, {"-n", "--csv"}, "\"\xE2\x86\x90[2J"},
      // A CSV is data for another program: UTF-8 whatever the locale.
      {false, {"-n", "--csv"}, "\"\xE2\x86\x90[2J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.args.size() == 2 ? "csv " : "text ") +
                 (c.utf8 ? "utf-8" : "ascii"));
    FakeBoard b({{hostile, "5551234", "", 1}});
    b.host.utf8_locale = c.utf8;
    ASSERT_EQ(b.Main(c.args), 0);
    const std::string& out = b.host.standard_output;
    EXPECT_NE(out.find(c.shows), std::string::npos) << out;
    for (unsigned char byte : out) {
      EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << +byte;
      if (!c.utf8 && c.args.size() == 1) {
        EXPECT_LT(byte, 0x7F);
      }
    }
    // One line for the number and the summary's two and the base's two (or
    // the CSV header): the line feed in the name is a glyph, not a line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'),
              c.args.size() == 2 ? 2 : 5);
  }
}

TEST(DryRunTest, WhereThePassWouldStopItSaysSoAndExits1) {
  const struct {
    const char* what;
    void (*plant)(FakeBoard&);
    std::string error;
  } cases[] = {
      {"no CONFIG.RA", [](FakeBoard& b) { b.host.files.erase(kConfig); },
       "tolvek: C:\\RA\\CONFIG.RA (/RA/CONFIG.RA) cannot be opened (No such "
       "file or "
       "directory), so a pass would show \"Cannot find Environmental "
       "Variable for RemoteAccess\" and change nothing\n"},
      {"CONFIG.RA with no write bit",
       [](FakeBoard& b) { b.host.files[kConfig].read_only = true; },
       "tolvek: C:\\RA\\CONFIG.RA (/RA/CONFIG.RA) has no write bit, so a pass "
       "would show "
       "\"Cannot find Environmental Variable for RemoteAccess\" and change "
       "nothing\n"},
      {"short CONFIG.RA",
       [](FakeBoard& b) { b.host.files[kConfig].bytes.resize(6330); },
       "tolvek: C:\\RA\\CONFIG.RA (/RA/CONFIG.RA) is shorter than one "
       "6,331-byte record, so a "
       "pass would stop with runtime error 100\n"},
      {"CONFIG.RA read fails",
       [](FakeBoard& b) { b.host.FailOn(FileOp::kRead, kConfig, EIO); },
       "tolvek: cannot read C:\\RA\\CONFIG.RA (/RA/CONFIG.RA): Input/output "
       "error\n"},
      {"no USERS.BBS", [](FakeBoard& b) { b.host.files.erase(kUsers); },
       "tolvek: C:\\BBS\\USERS.BBS (/BBS/USERS.BBS) cannot be opened (No "
       "such file or directory), so a pass would show \"Cannot find "
       "USERS.BBS\" and change nothing\n"},
      {"USERS.BBS with no write bit",
       [](FakeBoard& b) { b.host.files[kUsers].read_only = true; },
       "tolvek: C:\\BBS\\USERS.BBS (/BBS/USERS.BBS) has no write bit, so a "
       "pass would show \"Cannot find USERS.BBS\" and change nothing\n"},
      {"USERS.BBS not a regular file",
       [](FakeBoard& b) { b.host.files[kUsers].not_regular = true; },
       "tolvek: C:\\BBS\\USERS.BBS (/BBS/USERS.BBS) is not a regular file (a "
       "FIFO, a device or a socket), so a pass would show \"Cannot find "
       "USERS.BBS\" and change nothing\n"},
      {"no final backslash: the file tried is named",
       [](FakeBoard& b) {
         b.host.files[kConfig].bytes = board::ConfigBytes("C:\\BBS");
       },
       "tolvek: C:\\BBSUSERS.BBS (/BBSUSERS.BBS) cannot be opened (No such "
       "file or directory), so a pass would show \"Cannot find USERS.BBS\" "
       "and change nothing; the user directory in CONFIG.RA, C:\\BBS, does "
       "not end in a backslash\n"},
      {"record read fails",
       [](FakeBoard& b) { b.host.FailOn(FileOp::kRead, kUsers, EIO, 1); },
       "tolvek: cannot read C:\\BBS\\USERS.BBS (/BBS/USERS.BBS): Input/output "
       "error\n"},
      {"seek fails",
       [](FakeBoard& b) { b.host.FailOn(FileOp::kSeek, kUsers, ENXIO); },
       "tolvek: cannot read C:\\BBS\\USERS.BBS (/BBS/USERS.BBS): No such "
       "device or address\n"},
      {"size query fails",
       [](FakeBoard& b) { b.host.FailOn(FileOp::kSeekEnd, kUsers, EIO); },
       "tolvek: cannot learn the size of C:\\BBS\\USERS.BBS (/BBS/USERS.BBS): "
       "Input/output error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBoard b({kBothChange, kBothChange});
    c.plant(b);
    EXPECT_EQ(b.Main({"--dry-run"}), 1);
    EXPECT_EQ(testing::Unwrapped(b.host.standard_error), c.error);
    EXPECT_EQ(b.host.standard_output, "");
    EXPECT_TRUE(b.host.writes.empty());
    EXPECT_EQ(b.host.terminal_opens, 0);
  }
}

// The dry run, --help and --version exist for their output: a standard
// output that takes none of it (a full disk, one closed at start, a close
// that fails) is one line on standard error and status 1.
TEST(DryRunTest, OutputThatFailsIsAWriteErrorAndStatus1) {
  const struct {
    std::vector<std::string> args;
    int write_error, close_error;
    const char* message;
  } cases[] = {
      {{"-n"}, ENOSPC, 0, "No space left on device"},
      {{"-n", "--csv"}, EBADF, 0, "Bad file descriptor"},
      {{"-n"}, 0, EIO, "Input/output error"},
      {{"--help"}, ENOSPC, 0, "No space left on device"},
      {{"--version"}, EBADF, 0, "Bad file descriptor"},
      {{"--version"}, 0, ENOSPC, "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.message);
    FakeBoard b({kBothChange});
    b.host.standard_output_error = c.write_error;
    b.host.close_error = c.close_error;
    EXPECT_EQ(b.Main(c.args), 1);
    EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
              std::string("tolvek: write error: ") + c.message + "\n");
  }
  FakeBoard ok({kBothChange});
  EXPECT_EQ(ok.Main({"-n"}), 0);
  EXPECT_EQ(ok.host.standard_output_closes, 1);  // closed, and checked
}

// A base that a running board grows between the two walks never crashes
// the listing: it stops with one line and status 1.
TEST(DryRunTest, BaseThatGrowsBetweenTheWalksStopsTheListing) {
  std::vector<board::User> users(9, kBothChange);
  FakeBoard b(users);
  int seeks_to_start = 0;
  b.host.on_call = [&](FileOp op, const std::string& path) {
    // The second walk starts: the board adds records with longer names.
    if (path == kUsers && op == FileOp::kSeek && ++seeks_to_start == 2) {
      std::vector<board::User> more(
          200, {std::string(30, 'W'), "5551234", "5551234567890", 1});
      b.host.files[kUsers].bytes += board::UserBaseBytes(more, 3, false);
    }
  };
  EXPECT_EQ(b.Main({"-n"}), 1);
  EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
            "tolvek: the user base changed while it was read: "
            "C:\\BBS\\USERS.BBS (/BBS/USERS.BBS)\n");
  EXPECT_TRUE(b.host.writes.empty());
}

// Formula-like names and numbers, read back as RFC 4180 CSV: every field
// is the data's glyphs once exactly one leading "'" is taken off the
// guarded ones.  Outside UTF-8, a board byte whose look-alike is "=" or "+"
// is guarded as that character.
TEST(DryRunTest, CsvIsSafeInASpreadsheetAndGivesBackTheData) {
  const std::vector<board::User> users = {
      {"=HYPERLINK(\"http://x\",\"y\")", "=1+1", "5551234", 1},
      {"@SUM(1)", "-2+3", "+5551234", 2},
      {"'quoted", "5551234567", "12", 3},
      {"Plain, Name", "5551234", "", 4},
      {"\xF0HYPERLINK(\"http://x\")", "5551234", "", 5},
      {"\xF1" "1+cmd|' /C calc'!A0", "5551234", "", 6},
      // A spreadsheet that splits on ";", or trims the blanks a 0x00 or
      // 0xFF shows as, finds no formula either; a tab is a glyph, never a
      // tab.
      {"x;=cmd|'/c calc'!A0;", "5551234", "", 7},
      {"x\t=cmd|'/c calc'!A0", "5551234", "", 8},
      {std::string("\0=cmd|'/c calc'!A0", 18), "5551234", "", 9},
      {"\xFF+cmd|'/c calc'!A0", "5551234", "", 10},
  };
  for (bool utf8 : {true, false}) {
  SCOPED_TRACE(utf8 ? "UTF-8" : "ASCII");
  FakeBoard b(users);
  b.host.utf8_locale = utf8;
  ASSERT_EQ(b.Main({"-n", "--csv"}), 0);
  // An RFC 4180 reader: fields, quoted or not, quotes doubled inside.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  const std::string& csv = b.host.standard_output;
  for (size_t i = 0; i < csv.size(); ++i) {
    char c = csv[i];
    if (quoted) {
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',' || c == '\n') {
      row.push_back(field);
      field.clear();
      if (c == '\n') {
        rows.push_back(row);
        row.clear();
      }
    } else {
      field += c;
    }
  }
  ASSERT_GE(rows.size(), 2u);
  for (size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 7u);
    for (size_t f : {size_t{1}, size_t{3}, size_t{4}}) {
      std::string value = rows[r][f];
      SCOPED_TRACE(value);
      const size_t first = value.find_first_not_of(' ');
      if (first != std::string::npos &&
          std::string("=+-@").find(value[first]) != std::string::npos) {
        ADD_FAILURE() << "a field a spreadsheet takes as a formula";
      }
      if (value.starts_with("'")) value.erase(0, 1);
      const board::User& user = users[std::stoul(rows[r][0])];
      const std::string& data = f == 1                  ? user.name
                                : rows[r][2] == "voice" ? user.voice
                                                        : user.data;
      if (f != 4) {
        EXPECT_EQ(value, Glyphs(data, true));
      }
    }
  }
  EXPECT_NE(csv.find("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""),
            std::string::npos);
  EXPECT_NE(csv.find("\"''quoted\""), std::string::npos);
  EXPECT_NE(csv.find("\"x;=cmd|'/c calc'!A0;\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("\"' =cmd|'/c calc'!A0\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("\"' +cmd|'/c calc'!A0\""), std::string::npos) << csv;
  }
}

// Text for a person follows the locale: under LANG=C no byte of a message
// is above 0x7E; the CSV is UTF-8 in every locale; and no glyph is a C1
// control, which an 8-bit terminal would take as CSI or OSC.
TEST(DryRunTest, CsvAndMessagesFollowTheLocale) {
  const std::string hostile =
      "\x9b"
      "2J\x9d"
      "0;t\x07\xc4\xdb\x1b[m";
  auto c1_free = [](const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
      if (static_cast<unsigned char>(text[i]) == 0xC2 &&
          static_cast<unsigned char>(text[i + 1]) < 0xA0) {
        return false;
      }
    }
    return true;
  };
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "C.UTF-8" : "C");
    FakeBoard listing({{hostile,
                        "\x9b"
                        "5551234",
                        "", 1}});
    listing.host.utf8_locale = utf8;
    ASSERT_EQ(listing.Main({"-n", "--csv"}), 0);
    // A directory whose name holds the same bytes, in an error.
    FakeBoard missing({kBothChange}, "", "C:\\" + hostile + "\\");
    missing.host.utf8_locale = utf8;
    ASSERT_EQ(missing.Main({"-n"}), 1);
    FakeBoard argument({kBothChange});
    argument.host.utf8_locale = utf8;
    ASSERT_EQ(argument.Main({"--" + hostile}), 2);
    for (const std::string* text :
         {&listing.host.standard_output, &missing.host.standard_error,
          &argument.host.standard_error}) {
      for (unsigned char byte : *text) {
        ASSERT_TRUE(byte == '\n' || byte >= 0x20) << +byte;
        if (!utf8 && text != &listing.host.standard_output) {
          ASSERT_LE(byte, 0x7E) << *text;
        }
      }
      EXPECT_TRUE(c1_free(*text)) << *text;
    }
  }
}

TEST(DryRunTest, SaysWhichRecordsPastTheLimitItWouldNotVisit) {
  const std::string summary =
      "32,768 records: 0 numbers would be reformatted in 0 records,\n"
      "0 left as it is, 65,536 need nothing.\n";
  std::vector<board::User> users(kMaxPassRecords + 2, kDashed);
  FakeBoard b(users, "tail");
  ASSERT_EQ(b.Main({"-n"}), 0);
  EXPECT_EQ(b.host.standard_output,
            summary +
                "A pass visits the first 32,768 records only;\n"
                "2 records past them would not be visited.\n"
                "4 bytes after the last whole record would not be visited.\n"
                "Read C:\\BBS\\USERS.BBS (/BBS/USERS.BBS), 32,768 records;\n"
                "at the board's pace a pass takes about 27 min 18 s.\n");
  EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
            "tolvek: a pass visits the first 32,768 records only; 2 records "
            "past them would not be visited\n");
  // The CSV ends as ever; standard error says it all the same.
  b.host.standard_output.clear();
  b.host.standard_error.clear();
  ASSERT_EQ(b.Main({"-n", "--csv"}), 0);
  EXPECT_EQ(b.host.standard_output,
            "record,name,kind,before,after,verdict,way\n");
  EXPECT_EQ(testing::Unwrapped(b.host.standard_error),
            "tolvek: a pass visits the first 32,768 records only; 2 records "
            "past them would not be visited\n");
  // Exactly at the limit, nothing is left unvisited.
  users.resize(kMaxPassRecords);
  FakeBoard at_limit(users);
  ASSERT_EQ(at_limit.Main({"-n"}), 0);
  EXPECT_EQ(at_limit.host.standard_output,
            summary +
                "Read C:\\BBS\\USERS.BBS (/BBS/USERS.BBS), 32,768 records;\n"
                "at the board's pace a pass takes about 27 min 18 s.\n");
  EXPECT_EQ(testing::Unwrapped(at_limit.host.standard_error), "");
}

// The columns are as wide as the widest name and number, up to 35 and 15:
// a longer name, or a damaged slot's length byte, widens no column.
TEST(DryRunTest, ColumnsStopAtTheirLimits) {
  FakeBoard b({{std::string(40, 'N'), "5551234567", "555-1234", 1},
               {"Ann", "555-123-4567", "5551234", 2}});
  // Record 1's data slot claims 200 characters.
  b.host.files[kUsers].bytes[kUserRecordSize + kDataPhoneOffset] = '\xC8';
  ASSERT_EQ(b.Main({"-n"}), 0);
  const std::string& out = b.host.standard_output;
  const size_t ann = out.find("#1  Ann");
  ASSERT_NE(ann, std::string::npos) << out;
  // "#1" and 2 blanks, the name in 35 and 2, the kind in 7, the number in
  // 15 and 2.
  EXPECT_EQ(out.substr(ann + 4 + 35 + 2, 7), "data   ") << out;
  // The number column, 15 wide, whatever record 1's slot claims, and the
  // long name and number cut to their columns with a mark.
  EXPECT_TRUE(out.starts_with("#0  " + std::string(34, 'N') +
                              "\u2026  voice  5551234567       -> 555-123-4567\n"))
      << out;
  const std::string ann_line = out.substr(ann, out.find('\n', ann) - ann);
  EXPECT_TRUE(ann_line.starts_with("#1  Ann" + std::string(32, ' ') +
                                   "  data   5551234"))
      << ann_line;
  EXPECT_NE(ann_line.find("\u2026  left as it is: dashes would not fit"),
            std::string::npos)
      << ann_line;
  // The CSV keeps the whole of both.
  b.host.standard_output.clear();
  ASSERT_EQ(b.Main({"-n", "--csv"}), 0);
  EXPECT_NE(b.host.standard_output.find("0," + std::string(40, 'N') + ",voice"),
            std::string::npos);

  // A name of exactly 35 and a number of exactly 15 fill their columns
  // whole, with no mark.
  FakeBoard full({{std::string(35, 'M'), "+47161234567890", "", 1}});
  ASSERT_EQ(full.Main({"-n"}), 0);
  EXPECT_TRUE(full.host.standard_output.starts_with(
      "#0  " + std::string(35, 'M') +
      "  voice  +47161234567890  left as it is: dashes would not fit\n"))
      << full.host.standard_output;
}

// The fields of one CSV line, RFC 4180 quoting undone.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::string Utf8Glyphs(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += Cp437Utf8(static_cast<uint8_t>(c));
  return out;
}

std::string SlotText(const std::string& base, size_t at) {
  return base.substr(at + 1, static_cast<uint8_t>(base[at]));
}

TEST(DryRunTest, AgreesWithAPassOnThousandsOfRandomRecords) {
  std::mt19937 rng(1016);
  std::vector<board::User> users = board::RandomUsers(4000, rng);
  FakeBoard dry(users), pass(users);
  pass.host.terminal.reset();
  ASSERT_EQ(dry.Main({"--dry-run", "--csv"}), 0);
  ASSERT_EQ(pass.Run(false), 0);
  ASSERT_EQ(dry.after(), dry.before);

  // What the listing must hold, worked out from the pass's file: every slot
  // the pass changed, and every slot it left that the rule would dash were
  // the slot long enough.
  std::vector<std::string> expected;
  int changed = 0, too_long = 0;
  for (size_t n = 0; n < users.size(); ++n) {
    for (size_t slot : {kVoicePhoneOffset, kDataPhoneOffset}) {
      size_t at = n * kUserRecordSize + slot;
      const auto* bytes = reinterpret_cast<const uint8_t*>(pass.before.data());
      const uint8_t* s = bytes + at;
      bool exempt = s[0] == 0 || (s[1] == '1' && s[2] == '-') ||
                    (s[4] == '-' && (s[8] == '-' || s[0] <= 10));
      std::string record = std::to_string(n);
      std::string name = Utf8Glyphs(SlotText(pass.before, n * kUserRecordSize));
      std::string kind = slot == kVoicePhoneOffset ? "voice" : "data";
      std::string before = Utf8Glyphs(SlotText(pass.before, at));
      if (pass.after().compare(at, 16, pass.before, at, 16) != 0) {
        ++changed;
        expected.push_back(record + "|" + name + "|" + kind + "|" + before +
                           "|" + Utf8Glyphs(SlotText(pass.after(), at)) +
                           "|reformatted");
      } else if (!exempt) {
        ++too_long;
        expected.push_back(record + "|" + name + "|" + kind + "|" + before +
                           "||does-not-fit");
      }
    }
  }
  EXPECT_GT(changed, 1000);
  EXPECT_GT(too_long, 50);

  std::vector<std::string> listed;
  std::istringstream lines(dry.host.standard_output);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "record,name,kind,before,after,verdict,way");
  while (std::getline(lines, line)) {
    std::vector<std::string> f = CsvFields(line);
    ASSERT_EQ(f.size(), 7u) << line;
    // A field guarded against a spreadsheet gives back the data without
    // its one leading "'".
    for (std::string& field : f) {
      if (field.starts_with("'")) field.erase(0, 1);
    }
    listed.push_back(f[0] + "|" + f[1] + "|" + f[2] + "|" + f[3] + "|" + f[4] +
                     "|" + f[5]);
  }
  ASSERT_EQ(listed.size(), expected.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    ASSERT_EQ(listed[i], expected[i]) << "row " << i + 1;
  }
}

}  // namespace
}  // namespace tolvek
