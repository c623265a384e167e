#include "driver/driver.h"

#include <memory>
#include <optional>
#include <string>

#include "base/journal.h"
#include "base/sites.h"
#include "base/user_base.h"
#include "console/console.h"
#include "console/glyphs.h"
#include "display/display.h"
#include "driver/messages.h"
#include "phone/phone.h"
#include "platform/end_of_run.h"
#include "platform/platform.h"

namespace tolvek {

std::optional<ShortString> FindUserDirectory() {
  ConfigLookup lookup = LookUpConfig(Access::kReadWrite);
  switch (lookup.outcome) {
    case ConfigLookup::Outcome::kFound:
      break;
    case ConfigLookup::Outcome::kCannotOpen:
      return std::nullopt;
    case ConfigLookup::Outcome::kReadFailed:
      FatalStop(FailureCode(lookup.error), Site::kConfigRead);
    case ConfigLookup::Outcome::kShortRead:
      FatalStop(100, Site::kConfigRead);
    case ConfigLookup::Outcome::kCloseFailed:
      FatalStop(FailureCode(lookup.error), Site::kConfigClose);
  }
  return lookup.user_directory;
}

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
// With a journal, each change's line is on its disk before its record is
// written; without one (null), the same pass.
void RunPass(UserBase& base, Journal* journal) {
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
    for (PhoneKind kind : {PhoneKind::kVoice, PhoneKind::kData}) {
      // The record as the pass last saw it on the disk: as read, with this
      // pass's own write-backs.
      const UserRecord seen = record;
      PhoneSlot slot = SlotOf(record, kind);
      const DashVerdict verdict = ApplyDashRule(slot);
      PhoneLine line = PhoneLineFor(kind, verdict);
      bool written = false;
      if (verdict == DashVerdict::kReformatted) {
        // Another program wrote the record since the pass read it: its
        // change stands, this number is left, and no line names it.
        if (base.StillAsSeen(index, seen)) {
          if (journal) journal->Note(index, kind, seen, record);
          base.Write(index, kind, seen, record);
          written = true;
        } else {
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
  std::string report, words;
  // Outside the run's scope: after a fatal stop the host releases an open
  // user base when the process ends, after the report.  In a test that runs
  // many passes in one process, the end of this function is that moment.
  UserBase base;
  std::unique_ptr<Journal> journal;
  // The journal is there before anything is drawn or opened for writing,
  // or the run does not start.
  if (int error = 0; !journal_path.empty() &&
                     !(journal = Journal::Create(journal_path, &error))) {
    CurrentPlatform().WriteStandardError(
        "tolvek: cannot create the journal " +
        Glyphs(journal_path, CurrentPlatform().Utf8Locale()) + ": " +
        HostMessage(error) + "\n");
    return 1;
  }
  try {
    StartConsole(pauses);
    const ShortString path = OpenUserBase(base);
    if (journal) journal->Begin(path, base.Identity());
    ClearScreen();
    RunPass(base, journal.get());
    if (journal) journal->Close();
  } catch (const RunEnded& end) {
    status = end.status;
    report = end.report;
    words = end.words;
  }
  FinishConsole();
  Platform& host = CurrentPlatform();
  // The report goes to standard output byte for byte, outside the console,
  // so it starts where the screen's cursor stands and recolours nothing.
  if (!report.empty()) host.WriteStandardOutput(report);
  if (!words.empty()) host.WriteStandardError(words);
  // A journal of nothing would only block the same command once its
  // cause is fixed; one with a change in it is always kept.
  if (journal && journal->changes() == 0) {
    const std::string named = Glyphs(journal_path, host.Utf8Locale());
    if (int error = journal->Discard(); error != 0) {
      host.WriteStandardError("tolvek: the journal " + named +
                              " holds no change but cannot be removed: " +
                              HostMessage(error) + "\n");
    } else {
      host.WriteStandardError("tolvek: the journal " + named +
                              " holds no change and was removed\n");
    }
  }
  return status;
}

}  // namespace tolvek
