#include "driver/driver.h"

#include <optional>
#include <string>

#include "console/console.h"
#include "display/display.h"
#include "driver/journal.h"
#include "driver/listing.h"
#include "driver/user_base.h"
#include "phone/phone.h"
#include "platform/end_of_run.h"
#include "platform/platform.h"

namespace tolvek {

namespace {

// Start-up: the lookup, then the user base, which must exist and open for
// reading and writing.  Either "Cannot find" screen ends the run with
// status 0.
ShortString OpenUserBase(UserBase& base) {
  std::optional<ShortString> directory = FindUserDirectory();
  if (!directory) {
    ShowCannotFindConfig();
    EndRun(0);
  }
  const ShortString path = UserBasePath(*directory);
  if (base.Open(path)) return path;
  // The directory named is looked up afresh, after the heading is out, so
  // the sysop sees what the board's files say now.
  ShowCannotFindUserBase();
  directory = FindUserDirectory();
  if (!directory) {
    ShowCannotFindConfig();
    EndRun(0);
  }
  ShowUserDirectory(*directory);
  EndRun(0);
}

// The pass: every record from the first to the first read that fails, at
// most 32,768 of them, shown and then normalised, voice number first.
void RunPass(UserBase& base, Journal& journal) {
  // The one copy of the current record.  It is never cleared between
  // records: a short read may leave its bytes in it, but they are never
  // shown or written.
  UserRecord record;
  for (int32_t index = 0; index < kMaxPassRecords; ++index) {
    if (!base.Read(index, record)) break;
    ShowRecord(record, index);
    // The count is asked afresh for every record, so a base that grows or
    // shrinks changes the figure; one with no records left cannot have one.
    const int64_t records = base.Count();
    if (records == 0) FatalStop(200, Site::kCompletionDivide);
    ShowCompletion(index + 1, records);
    ShowClosingRule();
    // The normaliser's step for each number: the rule on the record, the
    // record on the disk before the red line says so, then time to read it.
    for (PhoneKind kind : {PhoneKind::Voice, PhoneKind::Data}) {
      // The record as the pass last saw it on the disk: as read, with this
      // pass's own write-backs.
      const UserRecord seen = record;
      PhoneSlot slot = SlotOf(record, kind);
      const DashVerdict verdict = ApplyDashRule(slot);
      PhoneLine line = PhoneLineFor(kind, verdict);
      bool written = false;
      if (verdict == DashVerdict::Reformatted) {
        // With a journal, the change's line is on its disk before the
        // record is written, and only once the record is known to be as
        // seen: a number left gets no line.
        written = base.WriteBack(index, seen, record, [&] {
          if (journal.open()) journal.Note(index, kind, seen, record);
        });
        // Another program wrote the record meanwhile: its change stands,
        // and this number is left as it is.
        if (!written) {
          record = seen;
          line = RecordChangedLine(kind);
        }
      }
      ShowPhoneLine(line, SlotValue(slot).view());
      if (written) Pause(1500);
    }
    Pause(50);
  }
  base.Close();
}

}  // namespace

int RunTolvek(bool pauses, const std::string& journal_path) {
  int status = 0;
  std::string report;
  // Outside the run's scope: after a fatal stop the host releases an open
  // user base when the process ends, after the report.  In a test that runs
  // many passes in one process, the end of this function is that moment.
  UserBase base;
  Journal journal;
  // The journal is there before anything is drawn or opened for writing,
  // or the run does not start.
  if (int error = 0;
      !journal_path.empty() && !journal.Create(journal_path, &error)) {
    CurrentPlatform().WriteStandardError(
        "tolvek: cannot create the journal " +
        Glyphs(journal_path, CurrentPlatform().Utf8Locale()) + ": " +
        HostMessage(error) + "\n");
    return 1;
  }
  try {
    StartConsole(pauses);
    const ShortString path = OpenUserBase(base);
    if (journal.open()) journal.Begin(path);
    ClearScreen();
    RunPass(base, journal);
    if (journal.open()) journal.Close();
  } catch (const RunEnded& end) {
    status = end.status;
    report = end.report;
  }
  FinishConsole();
  // The report goes to standard output byte for byte, outside the console,
  // so it starts where the screen's cursor stands and recolours nothing.
  if (!report.empty()) CurrentPlatform().WriteStandardOutput(report);
  return status;
}

}  // namespace tolvek
