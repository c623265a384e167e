// The undo: every change a journal names put back, newest first, where the
// record still holds what the pass wrote.

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/journal.h"
#include "driver/listing.h"
#include "driver/user_base.h"
#include "platform/end_of_run.h"

namespace tolvek {

namespace {

// What became of one journal line.
struct Undone {
  const JournalEntry* entry;
  bool put_back;      // else left: changed since
  std::string shown;  // the slot's value now
};

// Decides, and unless dry_run puts back, each line newest first.  Only a
// slot that holds exactly the bytes the pass wrote, in a record that still
// holds the user's name, goes back; a slot that already holds the old bytes
// needs nothing; any other was changed since and is left.
std::vector<Undone> PutBack(UserBase& base, const JournalText& journal,
                            bool dry_run) {
  std::vector<Undone> undone;
  for (auto it = journal.entries.rbegin(); it != journal.entries.rend(); ++it) {
    const JournalEntry& e = *it;
    const size_t offset = SlotOffset(e.kind);
    UserRecord now;
    if (!base.Read(e.record, now)) {
      undone.push_back({&e, false, ""});  // the record is gone
      continue;
    }
    const uint8_t* slot = now.bytes + offset;
    const bool same_user =
        RecordString(now, kNameOffset).view() == std::string_view(e.name);
    if (same_user && std::memcmp(slot, e.before, kPhoneSlotSize) == 0) {
      continue;  // already as it was
    }
    if (!same_user || std::memcmp(slot, e.after, kPhoneSlotSize) != 0) {
      undone.push_back({&e, false, std::string(ShownSlot(slot))});
      continue;
    }
    UserRecord restored = now;
    std::memcpy(restored.bytes + offset, e.before, kPhoneSlotSize);
    // Compared and written as the pass writes: a record that the board
    // changed in the meantime is left.
    const bool put = dry_run || base.WriteBack(e.record, now, restored);
    undone.push_back(
        {&e, put,
         std::string(ShownSlot(put ? restored.bytes + offset : slot))});
  }
  return undone;
}

void List(Output& out, const std::vector<Undone>& undone, bool dry_run) {
  size_t record_width = 0, name_width = 0, number_width = 0;
  char label[16];
  for (const Undone& u : undone) {
    record_width = std::max(
        record_width,
        RecordLabel(static_cast<int32_t>(u.entry->record), label).size());
    name_width =
        std::max(name_width, std::min(u.entry->name.size(), kNameColumnLimit));
    number_width = std::max(number_width, ShownSlot(u.entry->after).size());
  }
  int put_back = 0, left = 0;
  std::set<int64_t> records;
  for (const Undone& u : undone) {
    std::string_view record =
        RecordLabel(static_cast<int32_t>(u.entry->record), label);
    std::string_view kind = KindName(u.entry->kind);
    out.Ascii(record);
    out.PadTo(record_width + 2, record.size());
    out.Column(u.entry->name, name_width + 2);
    out.Ascii(kind);
    out.PadTo(7, kind.size());
    if (u.put_back) {
      ++put_back;
      records.insert(u.entry->record);
      out.Column(ShownSlot(u.entry->after), number_width + 2);
      out.Ascii("-> ");
      out.Glyphs(ShownSlot(u.entry->before));
    } else {
      ++left;
      out.Column(u.shown, number_width + 2);
      out.Ascii("left: changed since");
    }
    out.Ascii("\n");
  }
  out.Ascii(Counted(put_back, "number", "numbers") +
            (dry_run ? " would be put back in " : " put back in ") +
            Counted(static_cast<long>(records.size()), "record", "records") +
            ", " + std::to_string(left) + " left: changed since\n");
}

}  // namespace

int RunUndo(const std::string& journal_path, bool dry_run) {
  Platform& host = CurrentPlatform();
  const bool utf8 = host.Utf8Locale();
  const std::string named = Glyphs(journal_path, utf8);

  // The journal is read whole and checked before the board is touched: a
  // damaged one puts nothing back.
  std::string text;
  if (int error = host.ReadWhole(journal_path, &text); error != 0) {
    return Fail("cannot read the journal " + named + ": " + HostMessage(error));
  }
  const JournalText journal = ParseJournal(text);
  if (!journal.valid) {
    return Fail(named + " line " + std::to_string(journal.bad_line) +
                " is damaged: " + journal.why + "; nothing was put back");
  }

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

  std::vector<Undone> undone;
  try {
    undone = PutBack(base, journal, dry_run);
    base.Close();
  } catch (const RunEnded& end) {
    // A failed write-back stops the undo as it stops the pass; what was
    // put back stays, and running the undo again finishes it.
    host.WriteStandardOutput(end.report);
    return end.status;
  }
  Output out(utf8);
  List(out, undone, dry_run);
  const bool left = std::any_of(undone.begin(), undone.end(),
                                [](const Undone& u) { return !u.put_back; });
  const int written = OutputFailed(out.Finish());
  return written != 0 ? written : left ? 1 : 0;
}

}  // namespace tolvek
