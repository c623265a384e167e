#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/dry_run.h"

#include "base/user_base.h"
#include "decide/decision.h"
#include "decide/plan_csv.h"
#include "decide/workbook.h"
#include "driver/job.h"
#include "driver/listing.h"
#include "driver/look.h"
#include "driver/messages.h"
#include "driver/pass.h"
#include "driver/state.h"
#include "phone/phone.h"
#include "platform/platform.h"
#include "rafiles/glyphs.h"

namespace tolvek {

namespace {

// One number that the pass would change, or leave for a reason it says.
// The texts are board bytes, valid while the record is.
struct Change {
  int32_t record;
  std::string_view name;
  PhoneKind kind;
  std::string_view before;
  std::string_view after;  // empty when it is left
  Outcome outcome;
};

struct Tally {
  int32_t records = 0;
  int reformatted = 0;
  int records_reformatted = 0;
  int left = 0;
  int need_nothing = 0;
  int already_made = 0;  // of need_nothing: as an earlier pass made them
  // With a plan: rows whose after is not the rule's change (of a number
  // the rule changes too, or one it leaves: added), numbers the rule
  // changes that the plan leaves out, and rows already as planned.
  bool planned = false;
  int plan[kPlanCounts] = {};  // by PlanCount; kNone's is not shown

  int Plan(PlanCount count) const { return plan[static_cast<size_t>(count)]; }
};

// Records read at a time: about 128 KiB.
constexpr size_t kBlockRecords = 128;

// The text listing's columns, wide enough for every record of the base,
// so that they are known before the first line goes out, and the records
// they were measured on.
struct Widths {
  int32_t records = 0;
  ListingColumns columns;

  void Fit(const uint8_t* bytes, int32_t index) {
    ++records;
    columns.Fit(index, bytes[kNameOffset],
                std::max(bytes[kVoicePhoneOffset], bytes[kDataPhoneOffset]));
  }
  // True when every record seen fits these widths and is no more of them.
  bool Within(const Widths& measured) const {
    return records <= measured.records && columns.Within(measured.columns);
  }
};

void TextLine(Output& out, const Change& c, const Widths& widths) {
  widths.columns.Start(out, c.record, c.name, c.kind, c.before);
  const OutcomeRow& row = RowOf(c.outcome);
  if (row.tone == LineTone::kChanged) {
    out.Ascii("-> ");
    if (c.after.empty()) {
      out.Ascii(kBlankNumber);
    } else {
      out.Glyphs(c.after);
    }
  }
  out.Ascii(row.listing);
  out.Ascii("\n");
}

// The workbook a dry run writes its plan into (--xlsx): a new file, taken
// at the start and written whole at the end; removed again when the run
// fails, so that the same command can be given again.
class NewWorkbook {
 public:
  NewWorkbook(std::string host_path, bool utf8)
      : path_(std::move(host_path)), named_(Glyphs(path_, utf8)) {}
  ~NewWorkbook() {
    if (file_) {
      file_->Close();
      CurrentPlatform().Remove(path_, file_->Identity());
    }
  }
  explicit operator bool() const { return !path_.empty(); }

  std::string Create() {
    if (path_.empty()) return "";
    int error = 0;
    file_ = CurrentPlatform().CreateNew(path_, &error);
    if (file_) return "";
    return "cannot create the workbook " + named_ + ": " + HostMessage(error);
  }
  // "" once the rows are in the file, on the disk, under its name.
  std::string Write(const std::vector<WorkbookRow>& rows) {
    std::string bytes;
    if (std::string why = MakeWorkbook(rows, &bytes); !why.empty()) {
      return "cannot make the workbook " + named_ + ": " + why;
    }
    IoResult put = WriteAll(*file_, bytes.data(), bytes.size());
    if (put.error == 0 && put.value < static_cast<int64_t>(bytes.size())) {
      put.error = ENOSPC;
    }
    int error = put.error;
    if (error == 0) error = file_->Sync().error;
    if (error == 0) error = file_->Close().error;
    if (error == 0) error = CurrentPlatform().SyncDirectoryOf(path_);
    if (error != 0) return "cannot write the workbook " + named_ + ": " +
                           HostMessage(error);
    file_.reset();
    return "";
  }
  std::string Said(size_t rows) const {
    return "The plan is in the workbook " + named_ + ", " +
           Counted(static_cast<int64_t>(rows), "row", "rows") + ".\n";
  }

 private:
  std::string path_;
  std::string named_;
  std::unique_ptr<File> file_;
};

// Two lines, so that it fits an 80-column terminal for any base.
std::string Summary(const Tally& t) {
  return Counted(t.records, "record", "records") + ": " +
         Counted(t.reformatted, "number", "numbers") +
         " would be reformatted in " +
         Counted(t.records_reformatted, "record", "records") + ",\n" +
         Grouped(t.left) + " left as it is, " +
         Counted(t.need_nothing, "needs", "need") + " nothing.\n" +
         (t.already_made > 0
              ? Counted(t.already_made, "number is", "numbers are") +
                    " already as a pass of this base made them.\n"
              : "") +
         (t.planned
              ? "The plan: " +
                    Counted(t.Plan(PlanCount::kEdited), "row", "rows") +
                    " edited, " + Grouped(t.Plan(PlanCount::kAdded)) +
                    " added, " + Grouped(t.Plan(PlanCount::kLeftOut)) +
                    " left out, " +
                    Grouped(t.Plan(PlanCount::kAlreadyPlanned)) +
                    " already as planned.\n"
              : "");
}

// Decides both numbers of one record as the pass would, with its own
// decider, on a copy, so that the listing cannot disagree with what a pass
// would do; hands each number the pass would not leave alone to list.
template <typename List>
void Decide(const uint8_t* bytes, int32_t index, Decider& decider,
            Tally* tally, const List& list) {
  ++tally->records;
  UserRecord copy;
  std::memcpy(copy.bytes, bytes, kUserRecordSize);
  const std::string_view name = RecordString(bytes, kNameOffset);
  bool reformatted = false;
  for (PhoneKind kind : {PhoneKind::kVoice, PhoneKind::kData}) {
    const std::string_view before = RecordString(bytes, SlotOffset(kind));
    const PhoneSlot slot = SlotOf(copy, kind);
    const Outcome outcome = decider.Decide(index, copy, kind);
    const OutcomeRow& row = RowOf(outcome);
    switch (row.tone) {
      case LineTone::kNeedsNothing:
        ++tally->need_nothing;
        // Listed where it says why: an earlier pass made it so.
        if (*row.listing != '\0') {
          ++tally->already_made;
          list({index, name, kind, before, "", outcome});
        }
        break;
      case LineTone::kChanged:
        ++tally->reformatted;
        reformatted = true;
        list({index, name, kind, before, StoredValue(slot.bytes), outcome});
        break;
      case LineTone::kLeft:
        ++tally->left;
        list({index, name, kind, before, "", outcome});
        break;
    }
    ++tally->plan[static_cast<size_t>(row.plan_count)];
  }
  if (reformatted) ++tally->records_reformatted;
}

// Walks the user base as the pass would, from record 0 to the first short
// read, at most kMaxPassRecords records, handing each record's bytes and
// number to visit.  The records are read in blocks, front to back, where
// the pass reads one at a time: the same bytes, and a block cut short by
// the end of the file ends the walk where the pass's short read would.
// visit returns false to end the walk there.  Returns the failed read's error,
// or 0.
template <typename Visit>
int Walk(UserBase& base, const Visit& visit) {
  std::vector<uint8_t> block(kBlockRecords * kUserRecordSize);
  IoResult read = base.Rewind();
  for (int32_t index = 0; read.error == 0 && index < kMaxPassRecords;) {
    read = base.ReadBlock(block.data(), block.size());
    if (read.error != 0) break;
    const size_t got = static_cast<size_t>(read.value);
    for (size_t at = 0; at + kUserRecordSize <= got && index < kMaxPassRecords;
         at += kUserRecordSize, ++index) {
      if (!visit(block.data() + at, index)) return 0;
    }
    if (got < block.size()) break;
  }
  return read.error;
}

// "about 3 h 22 min", "about 4 min 10 s", "about 22 s": how long a wait
// of ms milliseconds is, as a person reads it.
std::string About(int64_t ms) {
  if (ms < 1000) return "under a second";
  const int64_t s = (ms + 500) / 1000;
  if (s < 60) return "about " + std::to_string(s) + " s";
  if (s < 3600) {
    return "about " + std::to_string(s / 60) + " min" +
           (s % 60 ? " " + std::to_string(s % 60) + " s" : "");
  }
  const int64_t minutes = (s + 30) / 60;
  return "about " + std::to_string(minutes / 60) + " h" +
         (minutes % 60 ? " " + std::to_string(minutes % 60) + " min" : "");
}

// Which base was read, and how long the pass would take at the board's
// pace: a pause a record, and one a change for its line to be read.
std::string BaseAndPace(const std::string& named, const Tally& t) {
  const int64_t ms = int64_t{t.records} * kRecordPauseMs +
                     int64_t{t.reformatted} * kChangePauseMs;
  return "Read " + named + ", " + Counted(t.records, "record", "records") +
         ";\nat the board's pace a pass takes " + About(ms) + ".\n";
}

// What a dry run found past the records the pass would visit.
std::string Unvisited(int64_t size) {
  std::string tail;
  const int64_t whole = size / static_cast<int64_t>(kUserRecordSize);
  if (whole > kMaxPassRecords) {
    // In two lines, as the summary, to fit 80 columns.
    std::string sentence = PastTheLimit(whole - kMaxPassRecords, true);
    sentence[0] = 'A';
    sentence.replace(sentence.find("; "), 2, ";\n");
    tail += sentence + ".\n";
  }
  if (int64_t rest = size % static_cast<int64_t>(kUserRecordSize)) {
    tail += Counted(static_cast<long>(rest), "byte", "bytes") +
            " after the last whole record would not be visited.\n";
  }
  return tail;
}

// The second walk, which lists as it goes: one block of records in memory
// at a time, whatever the size of the base.  With widths (the text
// listing), a base that a running board changed since they were measured
// may no longer fit them: the walk then stops, with *changed, rather than
// show columns it cannot keep.  Returns the failed read's error, or 0.
int ListChanges(UserBase& base, Output& out, const Widths* widths,
                Decider& decider, Tally* tally, bool* changed,
                std::vector<WorkbookRow>* book) {
  const std::string way = PlanWayWord(decider.made_in(), decider.region());
  auto list = [&](const Change& c) {
    if (book) {
      static constexpr RowFill kFills[] = {RowFill::kChanged, RowFill::kNothing,
                                           RowFill::kLeft};
      book->push_back({PlanCells(c.record, c.name, c.kind, c.before, c.after,
                                 c.outcome, way),
                       kFills[static_cast<size_t>(RowOf(c.outcome).tone)]});
    }
    if (widths) {
      TextLine(out, c, *widths);
    } else {
      out.Ascii(PlanLine(c.record, c.name, c.kind, c.before, c.after,
                         c.outcome, way));
    }
  };
  Widths listed;
  return Walk(base, [&](const uint8_t* bytes, int32_t index) {
    listed.Fit(bytes, index);
    if (widths && !listed.Within(*widths)) {
      *changed = true;
      return false;
    }
    Decide(bytes, index, decider, tally, list);
    return true;
  });
}

}  // namespace

int RunDryRun(const RunSettings& settings, Job job) {
  const bool csv = settings.csv;
  // The listing, the CSV and the messages follow the locale, as the screen
  // does: outside UTF-8, a box-drawing glyph's bytes would be C1 controls.
  Platform& host = CurrentPlatform();
  const bool utf8 = host.Utf8Locale();
  UserBase base;
  ShortString path;
  if (!OpenBoard(Access::kReadOnly, base, &path, utf8)) return 1;
  // What earlier passes of the base made is what a pass would leave.
  std::string state_why;
  const std::unique_ptr<Directory> state = OpenState(&state_why);
  if (const JobRefusal refused =
          ReadHistory(&job, base, path, state.get(), true);
      refused.status != 0) {
    base.CloseAfterLook();
    host.WriteStandardError(refused.line);
    return refused.status;
  }
  if (!job.unfinished.empty()) host.WriteStandardError(job.unfinished);
  Decider& decider = job.decider;
  // The workbook's name is taken before anything is listed, so that one
  // there already is refused first.
  NewWorkbook book(settings.xlsx, utf8);
  if (std::string why = book.Create(); !why.empty()) {
    base.CloseAfterLook();
    return Failed(why);
  }
  Output out(utf8);
  // From here on, messages name the file actually open.
  auto failed = [&](const std::string& what, int error) {
    out.Flush();
    return Failed(what + base.Named() +
                  (error ? ": " + HostMessage(error) : ""));
  };

  // The size first, so that nothing is listed from a base whose size
  // cannot be learnt.
  IoResult size = base.Size();
  if (size.error != 0) return failed("cannot learn the size of ", size.error);
  // The text listing aligns its columns, so a first walk measures them.
  Widths widths;
  if (!csv) {
    int error = Walk(base, [&widths](const uint8_t* bytes, int32_t index) {
      widths.Fit(bytes, index);
      return true;
    });
    if (error != 0) return failed("cannot read ", error);
  }
  Tally tally;
  tally.planned = decider.planned();
  if (csv) out.Ascii(PlanHeader() + "\n");
  bool changed = false;
  std::vector<WorkbookRow> rows;
  if (book) rows.push_back({PlanHeaderCells(), RowFill::kHeader});
  if (int error = ListChanges(base, out, csv ? nullptr : &widths, decider,
                              &tally, &changed, book ? &rows : nullptr)) {
    return failed("cannot read ", error);
  }
  if (changed) return failed("the user base changed while it was read: ", 0);
  if (int closed = base.CloseAfterLook()) return failed("cannot close ", closed);
  if (book) {
    if (std::string why = book.Write(rows); !why.empty()) {
      out.Flush();
      return Failed(why);
    }
  }
  if (!csv) {
    out.Ascii(Summary(tally) + Unvisited(size.value) +
              BaseAndPace(base.Named(), tally) +
              (book ? book.Said(rows.size() - 1) : ""));
  }
  const int written = OutputStatus(out.Finish());
  // Past the limit, standard error says it too, so that a CSV's reader,
  // whose rows end as ever, learns it as well.
  const int64_t past =
      size.value / static_cast<int64_t>(kUserRecordSize) - kMaxPassRecords;
  if (past > 0) CurrentPlatform().WriteStandardError(PastTheLimitLine(past, true));
  // The rows the planned pass could not apply, as it would say them.
  if (const std::string left = decider.Leftovers(true); !left.empty()) {
    CurrentPlatform().WriteStandardError(left);
    if (written == 0) return kStatusLeftNumbers;
  }
  return written;
}

}  // namespace tolvek
