#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/glyphs.h"
#include "driver/driver.h"
#include "driver/listing.h"
#include "phone/phone.h"
#include "platform/platform.h"

namespace tolvek {

namespace {

// One number that the pass would reformat, or leave because its dashed
// form does not fit.  The texts are board bytes, valid while the record is.
struct Change {
  int32_t record;
  std::string_view name;
  PhoneKind kind;
  std::string_view before;
  std::string_view after;  // empty when it does not fit
  DashVerdict verdict;
};

struct Tally {
  int32_t records = 0;
  int reformatted = 0;
  int records_reformatted = 0;
  int left = 0;
  int need_nothing = 0;
};

// Records read at a time: about 128 KiB.
constexpr size_t kBlockRecords = 128;

// RFC 4180: a field with a comma or a quote is quoted, its quotes doubled.
// Both are ASCII, their own glyphs, so the board bytes tell.  Names come
// from remote callers, and a spreadsheet takes a field that starts with
// "=", "+", "-" or "@" as a formula: such a field, and one that starts
// with "'", gets one leading "'" inside its quotes, which a spreadsheet
// shows as text; removing exactly that one "'" gives back the data.
void CsvField(Output& out, std::string_view bytes) {
  const bool formula =
      !bytes.empty() &&
      std::string_view("=+-@'").find(bytes.front()) != std::string_view::npos;
  if (!formula && std::none_of(bytes.begin(), bytes.end(),
                               [](char c) { return c == ',' || c == '"'; })) {
    out.Glyphs(bytes);
    return;
  }
  out.Ascii(formula ? "\"'" : "\"");
  for (size_t quote; (quote = bytes.find('"')) != std::string_view::npos;) {
    out.Glyphs(bytes.substr(0, quote + 1));
    out.Ascii("\"");
    bytes.remove_prefix(quote + 1);
  }
  out.Glyphs(bytes);
  out.Ascii("\"");
}

void CsvRow(Output& out, const Change& c) {
  char label[16];
  out.Ascii(RecordLabel(c.record, label).substr(1));
  out.Ascii(",");
  CsvField(out, c.name);
  out.Ascii(",");
  out.Ascii(KindName(c.kind));
  out.Ascii(",");
  CsvField(out, c.before);
  out.Ascii(",");
  CsvField(out, c.after);
  out.Ascii(c.verdict == DashVerdict::Reformatted ? ",reformatted\n"
                                                  : ",does-not-fit\n");
}

// The widths of the text listing's columns: wide enough for every record
// of the base, so that they are known before the first line goes out.
struct Widths {
  int32_t records = 0;
  size_t record = 0;
  size_t name = 0;
  size_t before = 0;

  void Fit(const uint8_t* bytes, int32_t index) {
    char label[16];
    ++records;
    record = std::max(record, RecordLabel(index, label).size());
    name =
        std::max(name, std::min<size_t>(bytes[kNameOffset], kNameColumnLimit));
    before = std::max(
        {before, std::min<size_t>(bytes[kVoicePhoneOffset], kNumberColumnLimit),
         std::min<size_t>(bytes[kDataPhoneOffset], kNumberColumnLimit)});
  }
  // True when every record seen fits these widths and is no more of them.
  bool Within(const Widths& measured) const {
    return records <= measured.records && record <= measured.record &&
           name <= measured.name && before <= measured.before;
  }
};

void TextLine(Output& out, const Change& c, const Widths& widths) {
  char label[16];
  std::string_view record = RecordLabel(c.record, label);
  std::string_view kind = KindName(c.kind);
  out.Ascii(record);
  out.PadTo(widths.record + 2, record.size());
  out.Column(c.name, widths.name + 2);
  out.Ascii(kind);
  out.PadTo(7, kind.size());
  out.Column(c.before, widths.before + 2);
  if (c.verdict == DashVerdict::Reformatted) {
    out.Ascii("-> ");
    out.Glyphs(c.after);
  } else {
    out.Ascii("left as it is: dashes would not fit");
  }
  out.Ascii("\n");
}

std::string Summary(const Tally& t) {
  return Counted(t.records, "record", "records") + ": " +
         Counted(t.reformatted, "number", "numbers") +
         " would be reformatted in " +
         Counted(t.records_reformatted, "record", "records") + ", " +
         std::to_string(t.left) + " left as it is, " +
         Counted(t.need_nothing, "needs", "need") + " nothing.\n";
}

// Decides both numbers of one record with the pass's own rule, on a copy,
// so that the listing cannot disagree with what a pass would do; hands
// each number the pass would not leave alone to list.
template <typename List>
void Decide(const uint8_t* bytes, int32_t index, Tally* tally,
            const List& list) {
  ++tally->records;
  UserRecord copy;
  std::memcpy(copy.bytes, bytes, kUserRecordSize);
  const std::string_view name(reinterpret_cast<const char*>(bytes + 1),
                              bytes[kNameOffset]);
  bool reformatted = false;
  for (PhoneKind kind : {PhoneKind::Voice, PhoneKind::Data}) {
    const size_t offset = SlotOffset(kind);
    const std::string_view before(
        reinterpret_cast<const char*>(bytes + offset + 1), bytes[offset]);
    const PhoneSlot slot = SlotOf(copy, kind);
    DashVerdict verdict = ApplyDashRule(slot);
    switch (verdict) {
      case DashVerdict::EmptyOrOneDash:
      case DashVerdict::AlreadyDashed:
        ++tally->need_nothing;
        break;
      case DashVerdict::Reformatted:
        ++tally->reformatted;
        reformatted = true;
        list({index, name, kind, before,
              std::string_view(reinterpret_cast<const char*>(slot.bytes + 1),
                               slot.bytes[0]),
              verdict});
        break;
      case DashVerdict::DoesNotFit:
        ++tally->left;
        list({index, name, kind, before, "", verdict});
        break;
    }
  }
  if (reformatted) ++tally->records_reformatted;
}

// Walks the user base as the pass would, from record 0 to the first short
// read, at most 32,768 records, handing each record's bytes and number to
// visit.  The records are read in blocks, front to back, where the pass
// reads one at a time: the same bytes, and a block cut short by the end of
// the file ends the walk where the pass's short read would.  visit returns
// false to end the walk there.  Returns the failed read's error, or 0.
template <typename Visit>
int Walk(File& file, const Visit& visit) {
  std::vector<uint8_t> block(kBlockRecords * kUserRecordSize);
  IoResult read = file.Seek(0);
  for (int32_t index = 0; read.error == 0 && index < kMaxPassRecords;) {
    size_t got = 0;
    while (got < block.size()) {
      read = file.Read(block.data() + got, block.size() - got);
      if (read.error != 0 || read.value == 0) break;
      got += static_cast<size_t>(read.value);
    }
    if (read.error != 0) break;
    for (size_t at = 0; at + kUserRecordSize <= got && index < kMaxPassRecords;
         at += kUserRecordSize, ++index) {
      if (!visit(block.data() + at, index)) return 0;
    }
    if (got < block.size()) break;
  }
  return read.error;
}

}  // namespace

int RunDryRun(bool csv) {
  Platform& host = CurrentPlatform();
  // The listing, the CSV and the messages follow the locale, as the screen
  // does: outside UTF-8, a box-drawing glyph's bytes would be C1 controls.
  const bool utf8 = host.Utf8Locale();

  ConfigLookup config = LookUpConfig(Access::kReadOnly);
  if (config.outcome != ConfigLookup::Outcome::kFound) {
    return Fail(ConfigFailure(config, utf8));
  }
  const ShortString path = UserBasePath(config.user_directory);
  const std::string shown_path = Tried(path, utf8);
  OpenFailure failure;
  std::unique_ptr<File> file =
      host.OpenExisting(HostPathOf(path), Access::kReadOnly, &failure);
  if (!file) {
    return Fail(OpenFailureText(shown_path, failure, "Cannot find USERS.BBS"));
  }
  auto failed_read = [&shown_path](int error) {
    return Fail("cannot read " + shown_path + ": " + HostMessage(error));
  };

  // The size first, so that nothing is listed from a base whose size
  // cannot be learnt.
  IoResult size = file->SeekEnd();
  if (size.error != 0) {
    return Fail("cannot learn the size of " + shown_path + ": " +
                HostMessage(size.error));
  }

  // The text listing aligns its columns, so a first walk measures them.
  // The second walk writes as it goes: one block of records in memory at a
  // time, whatever the size of the base.  A base that a running board
  // changes between the two walks may no longer fit what the first
  // measured: the listing then stops, rather than show columns it cannot
  // keep.
  Widths widths;
  if (!csv) {
    int error = Walk(*file, [&widths](const uint8_t* bytes, int32_t index) {
      widths.Fit(bytes, index);
      return true;
    });
    if (error != 0) return failed_read(error);
  }
  Tally tally;
  Output out(utf8);
  if (csv) out.Ascii("record,name,kind,before,after,verdict\n");
  auto list = [&](const Change& c) {
    if (csv) {
      CsvRow(out, c);
    } else {
      TextLine(out, c, widths);
    }
  };
  Widths listed;
  bool changed = false;
  int error = Walk(*file, [&](const uint8_t* bytes, int32_t index) {
    listed.Fit(bytes, index);
    if (!csv && !listed.Within(widths)) {
      changed = true;
      return false;
    }
    Decide(bytes, index, &tally, list);
    return true;
  });
  if (error != 0) {
    out.Flush();
    return failed_read(error);
  }
  if (changed) {
    out.Flush();
    return Fail("the user base changed while it was read: " + shown_path);
  }
  if (IoResult closed = file->Close(); closed.error != 0) {
    out.Flush();
    return Fail("cannot close " + shown_path + ": " +
                HostMessage(closed.error));
  }

  if (!csv) {
    std::string tail = Summary(tally);
    const int64_t whole = size.value / static_cast<int64_t>(kUserRecordSize);
    if (whole > kMaxPassRecords) {
      tail += Counted(static_cast<long>(whole - kMaxPassRecords), "record",
                      "records") +
              " past the first 32,768 would not be visited.\n";
    }
    if (int64_t rest = size.value % static_cast<int64_t>(kUserRecordSize)) {
      tail += Counted(static_cast<long>(rest), "byte", "bytes") +
              " after the last whole record would not be visited.\n";
    }
    out.Ascii(tail);
  }
  return OutputFailed(out.Finish());
}

}  // namespace tolvek
