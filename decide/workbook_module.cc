// The workbook module: writes a plan's workbook with libxlsxwriter and
// reads a workbook's first sheet with libzip and expat, for whatever saved
// it (Excel, LibreOffice, Gnumeric, openpyxl, libxlsxwriter): shared
// strings, inline strings, rich-text runs, cells left out, cell references
// or none.  A run loads it only to write or read a workbook.  Its face is
// plain C, so that nothing but bytes crosses into the program.

#include <dirent.h>
#include <expat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What the program is told a cell holds (CellKind in workbook.h).
enum Kind { kText, kNumber, kDate, kFormula, kTruth, kError };

// The fills (RowFill in workbook.h).
enum Fill { kNone, kHeader, kChanged, kLeft, kNothing };

void Say(char* why, size_t room, const std::string& text) {
  if (room == 0) return;
  std::snprintf(why, room, "%s", text.c_str());
}

// ---- Writing.

// A column's width in characters: its longest text (code points), with
// room on either side, and never so wide that the sheet does not fit.
double WidthOf(const char* const* cells, size_t rows, size_t columns,
               size_t column) {
  size_t widest = 6;
  for (size_t r = 0; r < rows; ++r) {
    size_t points = 0;
    for (const char* c = cells[r * columns + column]; *c; ++c) {
      points += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
    }
    widest = std::max(widest, points);
  }
  return static_cast<double>(std::min<size_t>(widest, 48) + 2);
}

// Everything in the private directory the workbook is made in, and it.
void RemoveMade(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
        continue;
      unlink((dir + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

// True where text holds one of the format's escapes at at: "_x", four hex
// digits, "_".
bool EscapeAt(std::string_view text, size_t at) {
  if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' ||
      text[at + 6] != '_') {
    return false;
  }
  for (size_t k = at + 2; k < at + 6; ++k) {
    if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
  }
  return true;
}

// Text as a cell keeps it: a "_x0041_" the text itself holds gets its "_"
// escaped ("_x005F_x0041_"), as a spreadsheet writes it, so that it reads
// back as typed and not as the "A" of the escape.
std::string Escaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (EscapeAt(text, i)) out += "_x005F";
    out += text[i];
  }
  return out;
}

int Make(const char* const* cells, size_t rows, size_t columns,
         const uint8_t* fills, const std::string& path, const std::string& dir,
         std::string* why) {
  lxw_workbook_options options{};
  options.tmpdir = const_cast<char*>(dir.c_str());
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (book == nullptr) {
    *why = "the workbook could not be begun";
    return 1;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(book, "plan");
  // Every cell text, the header bold; a light fill by verdict.
  lxw_format* formats[5];
  static constexpr lxw_color_t kFills[] = {0, 0, 0xE2EFDA, 0xFFF2CC, 0xEDEDED};
  for (int f = kNone; f <= kNothing; ++f) {
    formats[f] = workbook_add_format(book);
    format_set_num_format(formats[f], "@");
    if (f == kHeader) format_set_bold(formats[f]);
    if (kFills[f] != 0) {
      format_set_pattern(formats[f], LXW_PATTERN_SOLID);
      format_set_bg_color(formats[f], kFills[f]);
    }
  }
  // The columns themselves text, so that a cell typed below the rows, or
  // into one emptied, is text too.
  for (size_t c = 0; c < columns; ++c) {
    worksheet_set_column(sheet, static_cast<lxw_col_t>(c),
                         static_cast<lxw_col_t>(c),
                         WidthOf(cells, rows, columns, c), formats[kNone]);
  }
  worksheet_freeze_panes(sheet, 1, 0);
  for (size_t r = 0; r < rows; ++r) {
    lxw_format* format = formats[fills[r] <= kNothing ? fills[r] : 0];
    for (size_t c = 0; c < columns; ++c) {
      const lxw_error e = worksheet_write_string(
          sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
          Escaped(cells[r * columns + c]).c_str(), format);
      if (e != LXW_NO_ERROR) {
        *why = lxw_strerror(e);
        workbook_close(book);
        return 1;
      }
    }
  }
  const lxw_error closed = workbook_close(book);
  if (closed != LXW_NO_ERROR) {
    *why = lxw_strerror(closed);
    return 1;
  }
  return 0;
}

// ---- Reading.

// What the parts of one workbook may unpack to, all together: past it, a
// file is no plan (and may be made to unpack without end).
constexpr uint64_t kMostUnpacked = uint64_t{512} << 20;

struct Archive {
  zip_t* zip = nullptr;
  uint64_t unpacked = 0;  // of every entry read so far
  std::string why;

  // The entry's index, or -1.
  int64_t Find(const std::string& name) {
    int64_t at = zip_name_locate(zip, name.c_str(), 0);
    if (at < 0) at = zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
    return at;
  }
  // Hands the entry's bytes to feed as they are unpacked.
  template <typename Feed>
  bool Read(const std::string& name, const Feed& feed) {
    const int64_t at = Find(name);
    if (at < 0) {
      why = "it has no part " + name;
      return false;
    }
    zip_file_t* file = zip_fopen_index(zip, static_cast<uint64_t>(at), 0);
    if (file == nullptr) {
      why = "its part " + name + " cannot be unpacked: " +
            zip_strerror(zip);
      return false;
    }
    char chunk[1 << 15];
    bool fed = true;
    for (;;) {
      const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
      if (got < 0) {
        why = "its part " + name + " cannot be unpacked: " +
              zip_file_strerror(file);
        fed = false;
        break;
      }
      unpacked += static_cast<uint64_t>(got);
      if (unpacked > kMostUnpacked) {
        why = "it unpacks to more than a plan can be (" +
              std::to_string(kMostUnpacked >> 20) + " MiB)";
        fed = false;
        break;
      }
      if (!feed(std::string_view(chunk, static_cast<size_t>(got)), got == 0)) {
        fed = false;
        break;
      }
      if (got == 0) break;
    }
    zip_fclose(file);
    return fed;
  }
};

// The local part of an element's or attribute's name, as expat gives it
// with its namespace: "URI\x01c" is "c".
std::string_view Local(const XML_Char* name) {
  std::string_view n(name);
  const size_t cut = n.rfind('\x01');
  return cut == std::string_view::npos ? n : n.substr(cut + 1);
}

const XML_Char* Attribute(const XML_Char** attributes, std::string_view name) {
  for (size_t i = 0; attributes[i]; i += 2) {
    if (Local(attributes[i]) == name) return attributes[i + 1];
  }
  return nullptr;
}

// One part parsed: a handler object with Start, End and Text.  A document
// type declaration is refused (no part of a workbook has one, and its
// entities are how an XML file is made to grow without end).
template <typename Handler>
bool Parse(Archive& archive, const std::string& name, Handler& handler,
           std::string* why) {
  XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
  struct Context {
    Handler* handler;
    XML_Parser parser;
    bool doctype = false;
  } context{&handler, parser};
  XML_SetUserData(parser, &context);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* element, const XML_Char** attributes) {
        static_cast<Context*>(data)->handler->Start(Local(element), attributes);
      },
      [](void* data, const XML_Char* element) {
        static_cast<Context*>(data)->handler->End(Local(element));
      });
  XML_SetCharacterDataHandler(parser,
                              [](void* data, const XML_Char* text, int length) {
                                static_cast<Context*>(data)->handler->Text(
                                    std::string_view(text, length));
                              });
  XML_SetStartDoctypeDeclHandler(
      parser, [](void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                 int) {
        Context* c = static_cast<Context*>(data);
        c->doctype = true;
        XML_StopParser(c->parser, XML_FALSE);
      });
  std::string failed;
  const bool read = archive.Read(name, [&](std::string_view chunk, bool last) {
    if (XML_Parse(parser, chunk.data(), static_cast<int>(chunk.size()),
                  last) != XML_STATUS_ERROR) {
      return true;
    }
    failed = context.doctype
                 ? "its part " + name + " declares a document type"
                 : "its part " + name + " is not well-formed XML (line " +
                       std::to_string(XML_GetCurrentLineNumber(parser)) +
                       ": " + XML_ErrorString(XML_GetErrorCode(parser)) + ")";
    return false;
  });
  XML_ParserFree(parser);
  if (!read) *why = failed.empty() ? archive.why : failed;
  return read;
}

// Text in the escapes the format keeps for characters XML cannot hold:
// "_x000D_" is a carriage return, "_x005F_" the "_" of a literal "_x".
std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!EscapeAt(text, i)) {
      out += text[i];
      continue;
    }
    const unsigned value = static_cast<unsigned>(
        std::strtoul(text.substr(i + 2, 4).c_str(), nullptr, 16));
    // The code point in UTF-8; half a surrogate pair, which is no
    // character, stays as written.
    if (value >= 0xD800 && value <= 0xDFFF) {
      out += text.substr(i, 7);
    } else if (value < 0x80) {
      out += static_cast<char>(value);
    } else if (value < 0x800) {
      out += static_cast<char>(0xC0 | (value >> 6));
      out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (value >> 12));
      out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (value & 0x3F));
    }
    i += 6;
  }
  return out;
}

// The workbook part: its first sheet's relationship.
struct BookPart {
  std::string first_sheet;  // the relationship's id
  void Start(std::string_view e, const XML_Char** a) {
    if (e == "sheet" && first_sheet.empty()) {
      if (const XML_Char* id = Attribute(a, "id")) first_sheet = id;
    }
  }
  void End(std::string_view) {}
  void Text(std::string_view) {}
};

// A relationships part: each id's target, and the target of each type.
struct Relations {
  std::map<std::string, std::string> by_id;
  std::map<std::string, std::string> by_type;  // the type's last word
  void Start(std::string_view e, const XML_Char** a) {
    if (e != "Relationship") return;
    const XML_Char* id = Attribute(a, "Id");
    const XML_Char* target = Attribute(a, "Target");
    const XML_Char* type = Attribute(a, "Type");
    if (!target) return;
    if (id) by_id[id] = target;
    if (type) {
      std::string_view t(type);
      by_type.emplace(std::string(t.substr(t.rfind('/') + 1)), target);
    }
  }
  void End(std::string_view) {}
  void Text(std::string_view) {}
};

// A part's name from a target of the workbook's relationships.
std::string PartOf(const std::string& target) {
  if (target.starts_with("/")) return target.substr(1);
  std::string path = "xl/" + target;
  // "xl/../x" is "x".
  for (size_t up; (up = path.find("/../")) != std::string::npos;) {
    const size_t before = path.rfind('/', up - 1);
    path.erase(before == std::string::npos ? 0 : before + 1,
               up + 4 - (before == std::string::npos ? 0 : before + 1));
  }
  return path;
}

// The text of a string item: its runs' texts, its phonetic runs (a
// reading aid shown above the text) passed over.
struct StringText {
  std::string text;
  bool in_t = false;
  int phonetic = 0;
  void Start(std::string_view e) {
    if (e == "rPh") ++phonetic;
    if (e == "t" && phonetic == 0) in_t = true;
  }
  void End(std::string_view e) {
    if (e == "rPh") --phonetic;
    if (e == "t") in_t = false;
  }
  void Text(std::string_view s) {
    if (in_t) text.append(s);
  }
};

struct SharedStrings {
  std::vector<std::string> strings;
  StringText item;
  bool in_si = false;
  void Start(std::string_view e, const XML_Char**) {
    if (e == "si") {
      in_si = true;
      item = StringText();
    } else if (in_si) {
      item.Start(e);
    }
  }
  void End(std::string_view e) {
    if (e == "si") {
      in_si = false;
      strings.push_back(Unescaped(item.text));
    } else if (in_si) {
      item.End(e);
    }
  }
  void Text(std::string_view s) {
    if (in_si) item.Text(s);
  }
};

// Whether a number format shows a date or a time: the built-in ones that
// do, and a format of its own whose codes outside quotes, escapes and
// brackets name a day, month, year, hour or second.
bool DateFormat(int id, const std::string& code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) ||
      (id >= 45 && id <= 47) || (id >= 50 && id <= 58)) {
    return true;
  }
  bool quoted = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      const size_t close = code.find(']', i);
      const std::string inside = code.substr(i + 1, close - i - 1);
      // [h], [mm], [ss]: an elapsed time.
      if (!inside.empty() && std::strchr("hHmMsS", inside[0])) return true;
      if (close == std::string::npos) break;
      i = close;
    } else if (std::strchr("dDmMyYhHsS", c)) {
      return true;
    }
  }
  return false;
}

struct Styles {
  std::map<int, std::string> codes;  // numFmtId to its code
  std::vector<int> formats;          // each cell style's numFmtId
  bool in_cell_xfs = false;
  void Start(std::string_view e, const XML_Char** a) {
    if (e == "numFmt") {
      const XML_Char* id = Attribute(a, "numFmtId");
      const XML_Char* code = Attribute(a, "formatCode");
      if (id && code) codes[std::atoi(id)] = code;
    } else if (e == "cellXfs") {
      in_cell_xfs = true;
    } else if (e == "xf" && in_cell_xfs) {
      const XML_Char* id = Attribute(a, "numFmtId");
      formats.push_back(id ? std::atoi(id) : 0);
    }
  }
  void End(std::string_view e) {
    if (e == "cellXfs") in_cell_xfs = false;
  }
  void Text(std::string_view) {}
  bool IsDate(int style) const {
    if (style < 0 || static_cast<size_t>(style) >= formats.size()) return false;
    const int id = formats[static_cast<size_t>(style)];
    const auto code = codes.find(id);
    return DateFormat(id, code == codes.end() ? "" : code->second);
  }
};

using CellOut = void (*)(void* context, int32_t row, int32_t column, int kind,
                         const char* text, size_t length);

// The columns and rows a plan's sheet may use: past them, nothing is read.
constexpr int32_t kMostColumns = 16384;
constexpr int32_t kMostRows = 1048576;

// A cell reference's place: "E7" is row 7, column 4; false when it is none.
bool Place(std::string_view ref, int32_t* row, int32_t* column) {
  size_t i = 0;
  int32_t c = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
    c = c * 26 + (ref[i] - 'A' + 1);
    if (c > kMostColumns) return false;
  }
  if (i == 0 || i == ref.size()) return false;
  int32_t r = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    r = r * 10 + (ref[i] - '0');
    if (r > kMostRows) return false;
  }
  if (r == 0) return false;
  *row = r;
  *column = c - 1;
  return true;
}

struct Sheet {
  const std::vector<std::string>* strings = nullptr;
  const Styles* styles = nullptr;
  CellOut out = nullptr;
  void* context = nullptr;
  std::string why;  // the first cell that is wrong
  int32_t row = 0, column = -1;
  // The cell being read.
  std::string type, value, formula;
  int style = 0;
  bool in_cell = false, in_v = false, in_f = false, in_is = false;
  bool has_value = false, has_formula = false;
  StringText inline_text;

  void Start(std::string_view e, const XML_Char** a) {
    if (!why.empty()) return;
    if (e == "row") {
      const XML_Char* r = Attribute(a, "r");
      const int32_t at = r ? std::atoi(r) : row + 1;
      if (at <= row || at > kMostRows) {
        why = "its sheet's row " + std::string(r ? r : "") + " is out of order";
        return;
      }
      row = at;
      column = -1;
    } else if (e == "c") {
      in_cell = true;
      const XML_Char* r = Attribute(a, "r");
      int32_t at_row = row, at_column = column + 1;
      if (r && !Place(r, &at_row, &at_column)) {
        why = "its sheet names a cell \"" + std::string(r) + "\"";
        return;
      }
      if (at_row != row || at_column <= column || at_column >= kMostColumns) {
        why = "its sheet's cell \"" + std::string(r ? r : "") +
              "\" is out of order";
        return;
      }
      column = at_column;
      const XML_Char* t = Attribute(a, "t");
      type = t ? t : "n";
      const XML_Char* s = Attribute(a, "s");
      style = s ? std::atoi(s) : 0;
      value.clear();
      formula.clear();
      has_value = has_formula = false;
      inline_text = StringText();
    } else if (in_cell && e == "v") {
      in_v = has_value = true;
    } else if (in_cell && e == "f") {
      in_f = has_formula = true;
    } else if (in_cell && e == "is") {
      in_is = has_value = true;
    } else if (in_is) {
      inline_text.Start(e);
    }
  }
  void End(std::string_view e) {
    if (!why.empty()) return;
    if (e == "v") {
      in_v = false;
    } else if (e == "f") {
      in_f = false;
    } else if (e == "is") {
      in_is = false;
    } else if (in_is) {
      inline_text.End(e);
    } else if (e == "c") {
      in_cell = false;
      Emit();
    }
  }
  void Text(std::string_view s) {
    if (in_v) value.append(s);
    if (in_f) formula.append(s);
    if (in_is) inline_text.Text(s);
  }
  void Emit() {
    int kind = kText;
    std::string text;
    if (has_formula && !formula.empty()) {
      kind = kFormula;
      text = "=" + formula;
    } else if (type == "s") {
      char* end = nullptr;
      const unsigned long index = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || index >= strings->size()) {
        why = "its sheet's cell in row " + std::to_string(row) +
              " names a string " + value + " that it does not have";
        return;
      }
      text = (*strings)[index];
    } else if (type == "inlineStr") {
      text = Unescaped(inline_text.text);
    } else if (type == "str") {
      text = Unescaped(value);
    } else if (type == "b") {
      kind = kTruth;
      text = value == "1" ? "TRUE" : "FALSE";
    } else if (type == "e") {
      kind = kError;
      text = value;
    } else if (type == "d") {
      kind = kDate;
      text = value;
    } else {
      if (!has_value || value.empty()) return;  // a cell with only a style
      kind = styles->IsDate(style) ? kDate : kNumber;
      text = value;
    }
    if (kind == kText && text.empty()) return;
    out(context, row, column, kind, text.data(), text.size());
  }
};

int Read(const char* bytes, size_t size, CellOut out, void* context,
         std::string* why) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes, size, 0, &error);
  zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error)
                      : nullptr;
  if (zip == nullptr) {
    *why = std::string("it is not a zip archive a workbook is kept in (") +
           zip_error_strerror(&error) + ")";
    if (source) zip_source_free(source);
    zip_error_fini(&error);
    return 1;
  }
  zip_error_fini(&error);
  std::unique_ptr<zip_t, int (*)(zip_t*)> held(zip, zip_close);
  Archive archive;
  archive.zip = zip;
  // An OpenDocument file names its kind in a part of its own.
  if (archive.Find("mimetype") >= 0 && archive.Find("xl/workbook.xml") < 0) {
    std::string kind;
    archive.Read("mimetype", [&](std::string_view chunk, bool) {
      kind.append(chunk.substr(0, 200));
      return kind.size() < 200;
    });
    if (kind.starts_with("application/vnd.oasis.opendocument")) return 2;
  }
  if (archive.Find("xl/workbook.xml") < 0) return 3;
  BookPart book;
  Relations relations;
  if (!Parse(archive, "xl/workbook.xml", book, why)) return 1;
  if (archive.Find("xl/_rels/workbook.xml.rels") >= 0 &&
      !Parse(archive, "xl/_rels/workbook.xml.rels", relations, why)) {
    return 1;
  }
  if (book.first_sheet.empty()) {
    *why = "it holds no sheet";
    return 1;
  }
  const auto sheet_target = relations.by_id.find(book.first_sheet);
  const std::string sheet_part = sheet_target == relations.by_id.end()
                                     ? "xl/worksheets/sheet1.xml"
                                     : PartOf(sheet_target->second);
  auto part = [&](const char* type, const char* otherwise) {
    const auto it = relations.by_type.find(type);
    return it == relations.by_type.end() ? std::string(otherwise)
                                         : PartOf(it->second);
  };
  SharedStrings strings;
  const std::string strings_part = part("sharedStrings", "xl/sharedStrings.xml");
  if (archive.Find(strings_part) >= 0 &&
      !Parse(archive, strings_part, strings, why)) {
    return 1;
  }
  Styles styles;
  const std::string styles_part = part("styles", "xl/styles.xml");
  if (archive.Find(styles_part) >= 0 &&
      !Parse(archive, styles_part, styles, why)) {
    return 1;
  }
  Sheet sheet;
  sheet.strings = &strings.strings;
  sheet.styles = &styles;
  sheet.out = out;
  sheet.context = context;
  if (!Parse(archive, sheet_part, sheet, why)) return 1;
  if (!sheet.why.empty()) {
    *why = sheet.why;
    return 1;
  }
  return 0;
}

}  // namespace

extern "C" {

// The workbook of rows × columns cells (row by row) with each row's fill,
// made in a private directory of its own and handed back in *bytes
// (malloc'd; tolvek_workbook_free): 0, or 1 with why.
__attribute__((visibility("default"))) int tolvek_workbook_make(
    const char* const* cells, size_t rows, size_t columns,
    const uint8_t* fills, char** bytes, size_t* size, char* why, size_t room) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp == '/' ? tmp : "/tmp") +
                    "/tolvek-workbook-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    Say(why, room, "no private directory could be made for it in " +
                       dir.substr(0, dir.rfind('/')) + ": " +
                       std::strerror(errno));
    return 1;
  }
  const std::string path = dir + "/plan.xlsx";
  std::string failed;
  int made = Make(cells, rows, columns, fills, path, dir, &failed);
  if (made == 0) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string read;
    char chunk[1 << 15];
    size_t got = 0;
    while (f && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
      read.append(chunk, got);
    }
    if (f == nullptr || std::ferror(f)) {
      failed = std::string("it could not be read back: ") + std::strerror(errno);
      made = 1;
    } else {
      *bytes = static_cast<char*>(std::malloc(read.size() + 1));
      std::memcpy(*bytes, read.data(), read.size());
      *size = read.size();
    }
    if (f) std::fclose(f);
  }
  RemoveMade(dir);
  if (made != 0) Say(why, room, failed);
  return made;
}

__attribute__((visibility("default"))) void tolvek_workbook_free(char* bytes) {
  std::free(bytes);
}

// The first sheet's cells of the workbook in bytes, each handed to out:
// 0; 1 with why; 2 for an OpenDocument file; 3 for a zip that holds no
// workbook.
__attribute__((visibility("default"))) int tolvek_workbook_read(
    const char* bytes, size_t size, CellOut out, void* context, char* why,
    size_t room) {
  std::string failed;
  const int read = Read(bytes, size, out, context, &failed);
  if (read == 1) Say(why, room, failed);
  return read;
}

}  // extern "C"
