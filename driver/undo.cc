// The undo: every change a journal names put back, newest first, where the
// record still holds what the pass wrote.

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/journal.h"
#include "base/user_base.h"
#include "driver/driver.h"
#include "driver/listing.h"
#include "driver/messages.h"
#include "platform/end_of_run.h"

namespace tolvek {

namespace {

// What became of one journal line: put back, or left as the record holds
// it now.
struct LineOutcome {
  const JournalEntry* entry;
  bool put_back;      // else left: changed since
  std::string shown;  // the slot's value now
};

// Decides, and unless dry_run puts back, each line newest first (J6).
// Only a slot that holds exactly the bytes the pass wrote, in a record
// that still holds the user's name, goes back; a slot that already holds
// the old bytes needs nothing; any other was changed since and is left.
std::vector<LineOutcome> Restore(UserBase& base, const JournalText& journal,
                                 bool dry_run) {
  std::vector<LineOutcome> outcomes;
  for (auto it = journal.entries.rbegin(); it != journal.entries.rend(); ++it) {
    const JournalEntry& e = *it;
    const size_t offset = SlotOffset(e.kind);
    UserRecord now;
    if (!base.Read(e.record, now)) {
      outcomes.push_back({&e, false, ""});  // the record is gone
      continue;
    }
    const uint8_t* slot = now.bytes + offset;
    const bool same_user =
        RecordString(now, kNameOffset) == std::string_view(e.name);
    if (same_user && std::memcmp(slot, e.before, kPhoneSlotSize) == 0) {
      continue;  // already as it was
    }
    if (!same_user || std::memcmp(slot, e.after, kPhoneSlotSize) != 0) {
      outcomes.push_back({&e, false, std::string(ShownSlot(slot))});
      continue;
    }
    UserRecord restored = now;
    std::memcpy(restored.bytes + offset, e.before, kPhoneSlotSize);
    // Compared and written as the pass writes: a record that the board
    // changed in the meantime is left.
    bool put = dry_run;
    if (!dry_run && base.StillAsSeen(e.record, now)) {
      base.Write(e.record, now, restored);
      put = true;
    }
    outcomes.push_back(
        {&e, put,
         std::string(ShownSlot(put ? restored.bytes + offset : slot))});
  }
  return outcomes;
}

void List(Output& out, const std::vector<LineOutcome>& outcomes,
          bool dry_run) {
  ListingColumns columns;
  for (const LineOutcome& o : outcomes) {
    columns.Fit(static_cast<int32_t>(o.entry->record), o.entry->name.size(),
                ShownSlot(o.entry->after).size());
  }
  int put_back = 0, left = 0;
  std::set<int64_t> records;
  for (const LineOutcome& o : outcomes) {
    const JournalEntry& e = *o.entry;
    const int32_t record = static_cast<int32_t>(e.record);
    if (o.put_back) {
      ++put_back;
      records.insert(e.record);
      columns.Start(out, record, e.name, e.kind, ShownSlot(e.after));
      out.Ascii("-> ");
      out.Glyphs(ShownSlot(e.before));
    } else {
      ++left;
      columns.Start(out, record, e.name, e.kind, o.shown);
      out.Ascii("left: changed since");
    }
    out.Ascii("\n");
  }
  out.Ascii(Counted(put_back, "number", "numbers") +
            (dry_run ? " would be put back in " : " put back in ") +
            Counted(static_cast<long>(records.size()), "record", "records") +
            ", " + std::to_string(left) + " left: changed since\n");
}

// The journal read whole and checked (J4): true, or false after the line
// that says why it cannot be used.
bool ReadJournal(const std::string& journal_path, const std::string& named,
                 JournalText* journal) {
  std::string text;
  if (int error = CurrentPlatform().ReadWhole(journal_path, &text);
      error != 0) {
    Fail("cannot read the journal " + named + ": " + HostMessage(error));
    return false;
  }
  *journal = ParseJournal(text);
  if (!journal->valid) {
    Fail(named + " line " + std::to_string(journal->bad_line) +
         " is damaged: " + journal->why + "; nothing was put back");
    return false;
  }
  return true;
}

}  // namespace

int RunUndo(const std::string& journal_path, bool dry_run) {
  Platform& host = CurrentPlatform();
  const bool utf8 = host.Utf8Locale();
  const std::string named = Glyphs(journal_path, utf8);
  // Before the board is touched: a damaged journal puts nothing back.
  JournalText journal;
  if (!ReadJournal(journal_path, named, &journal)) return 1;

  // The board, found exactly as the pass finds it.
  const Access access = dry_run ? Access::kReadOnly : Access::kReadWrite;
  const ConfigLookup config = LookUpConfig(access);
  if (config.outcome != ConfigLookup::Outcome::kFound) {
    return Fail(ConfigFailure(config, utf8));
  }
  const ShortString path = UserBasePath(config.user_directory);
  if (!journal.empty && (journal.dos_path != DosFileName(path) ||
                         journal.host_path != HostPathOf(path))) {
    return Fail(named + " is the journal of " + Glyphs(journal.dos_path, utf8) +
                " (" + Glyphs(journal.host_path, utf8) + "), not of " +
                Tried(path, utf8) + "; nothing was put back");
  }
  UserBase base;
  OpenFailure failure;
  if (!base.Open(path, access, &failure)) {
    return Fail(
        OpenFailureText(Tried(path, utf8), failure, "Cannot find USERS.BBS"));
  }

  std::vector<LineOutcome> outcomes;
  try {
    outcomes = Restore(base, journal, dry_run);
    base.Close();
  } catch (const RunEnded& end) {
    // The undo is a run of its own, and this its entry: a failed
    // write-back stops it as it stops the pass; what was put back stays,
    // and running the undo again finishes it.
    host.WriteStandardOutput(end.report);
    return end.status;
  }
  Output out(utf8);
  List(out, outcomes, dry_run);
  const bool left = std::any_of(outcomes.begin(), outcomes.end(),
                                [](const LineOutcome& o) { return !o.put_back; });
  const int written = OutputFailed(out.Finish());
  return written != 0 ? written : left ? 1 : 0;
}

}  // namespace tolvek
