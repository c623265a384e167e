// The undo: every change a journal names put back, newest first, where the
// record still holds what the pass wrote.

#include <algorithm>
#include <cerrno>
#include <memory>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "driver/undo.h"

#include "base/journal.h"
#include "base/user_base.h"
#include "driver/job.h"
#include "driver/listing.h"
#include "driver/look.h"
#include "driver/messages.h"
#include "driver/state.h"
#include "platform/end_of_run.h"
#include "rafiles/glyphs.h"

namespace tolvek {

namespace {

// What became of one journal line.
enum class LineFate {
  kPutBack,
  kRepaired,      // the slot held a write cut short: the before put back
  kAlreadyBack,   // the slot holds the line's before-bytes: nothing to do
  kOtherUser,     // the record names another user now
  kNumberChanged, // the slot holds neither what the pass wrote nor before
  kRecordGone,    // the base no longer reaches the record
  kBoardWrote,    // the board wrote the record between the read and write
};

const char* LeftReason(LineFate fate) {
  switch (fate) {
    case LineFate::kOtherUser:
      return "left: the record names another user now";
    case LineFate::kNumberChanged:
      return "left: the number changed since the pass";
    case LineFate::kRecordGone:
      return "left: the base no longer has this record";
    case LineFate::kBoardWrote:
      return "left: the board wrote the record meanwhile";
    case LineFate::kPutBack:
    case LineFate::kRepaired:
    case LineFate::kAlreadyBack:
      break;
  }
  return "";
}

// The sector a disk writes whole: a write is torn only at its boundaries.
constexpr int64_t kSectorSize = 512;

// True when slot, which starts at byte offset of the file, holds the change
// from before to after cut short: every byte the before's or the after's,
// parted at a sector boundary inside the slot, either way round.  A power
// cut during the pass's write can leave just that, where the slot
// straddles a sector (the disk writes whole sectors, in any order), and
// the journal's line was on the disk before that write began.  Any other
// mix of the two is a later edit, not a tear.
bool CutShort(const uint8_t* slot, int64_t offset, const uint8_t* before,
              const uint8_t* after) {
  for (size_t at = 1; at < kPhoneSlotSize; ++at) {
    if ((offset + static_cast<int64_t>(at)) % kSectorSize != 0) continue;
    const size_t rest = kPhoneSlotSize - at;
    for (const auto& [head, tail] : {std::pair{after, before},
                                     std::pair{before, after}}) {
      if (std::memcmp(slot, head, at) == 0 &&
          std::memcmp(slot + at, tail + at, rest) == 0) {
        return true;
      }
    }
  }
  return false;
}

struct UndoneLine {
  const JournalEntry* entry;
  LineFate fate;
  std::string shown;  // the slot's value now
};

// Decides, and unless dry_run puts back, each line newest first (J6).
// Only a slot that holds exactly the bytes the pass wrote, or that write
// cut short, in a record that still holds the user's name, goes back; one
// of that user that already holds the old bytes needs nothing; any other
// is left.
std::vector<UndoneLine> Restore(UserBase& base, const JournalText& journal,
                                 bool dry_run) {
  std::vector<UndoneLine> undone;
  for (auto it = journal.entries.rbegin(); it != journal.entries.rend(); ++it) {
    const JournalEntry& e = *it;
    const size_t offset = SlotOffset(e.kind);
    UserRecord now;
    if (!base.Read(e.record, now)) {
      undone.push_back({&e, LineFate::kRecordGone, ""});
      continue;
    }
    const uint8_t* slot = now.bytes + offset;
    const std::string shown(ShownSlot(slot));
    if (RecordString(now, kNameOffset) != std::string_view(e.name)) {
      undone.push_back({&e, LineFate::kOtherUser, shown});
      continue;
    }
    if (std::memcmp(slot, e.before, kPhoneSlotSize) == 0) {
      undone.push_back({&e, LineFate::kAlreadyBack, shown});
      continue;
    }
    const bool cut = std::memcmp(slot, e.after, kPhoneSlotSize) != 0;
    const int64_t at = e.record * static_cast<int64_t>(kUserRecordSize) +
                       static_cast<int64_t>(offset);
    if (cut && !CutShort(slot, at, e.before, e.after)) {
      undone.push_back({&e, LineFate::kNumberChanged, shown});
      continue;
    }
    UserRecord restored = now;
    std::memcpy(restored.bytes + offset, e.before, kPhoneSlotSize);
    // Compared and written as the pass writes: a record that the board
    // changed in the meantime is left.
    if (!dry_run && !base.StillAsSeen(e.record, e.kind, now)) {
      undone.push_back({&e, LineFate::kBoardWrote, shown});
      continue;
    }
    if (!dry_run && !base.Write(e.record, e.kind, now, restored)) {
      undone.push_back({&e, LineFate::kBoardWrote, shown});
      continue;
    }
    undone.push_back({&e, cut ? LineFate::kRepaired : LineFate::kPutBack,
                        cut ? shown : std::string(ShownSlot(e.before))});
  }
  return undone;
}

void List(Output& out, const std::vector<UndoneLine>& undone,
          bool dry_run) {
  ListingColumns columns;
  for (const UndoneLine& o : undone) {
    if (o.fate == LineFate::kAlreadyBack) continue;
    columns.Fit(static_cast<int32_t>(o.entry->record), o.entry->name.size(),
                std::max(ShownSlot(o.entry->after).size(), o.shown.size()));
  }
  int put_back = 0, repaired = 0, already = 0, left = 0;
  std::set<int64_t> records;
  for (const UndoneLine& o : undone) {
    const JournalEntry& e = *o.entry;
    const int32_t record = static_cast<int32_t>(e.record);
    switch (o.fate) {
      case LineFate::kAlreadyBack:
        ++already;
        continue;
      case LineFate::kPutBack:
        ++put_back;
        records.insert(e.record);
        columns.Start(out, record, e.name, e.kind, ShownSlot(e.after));
        out.Ascii("-> ");
        if (ShownSlot(e.before).empty()) {
          out.Ascii(kBlankNumber);
        } else {
          out.Glyphs(ShownSlot(e.before));
        }
        break;
      case LineFate::kRepaired:
        // Shown as the slot holds it, cut.
        ++put_back;
        ++repaired;
        records.insert(e.record);
        columns.Start(out, record, e.name, e.kind, o.shown);
        out.Ascii("-> ");
        if (ShownSlot(e.before).empty()) {
          out.Ascii(kBlankNumber);
        } else {
          out.Glyphs(ShownSlot(e.before));
        }
        out.Ascii(dry_run ? " (its write was cut short; would be repaired)"
                          : " (its write was cut short; repaired)");
        break;
      default:
        ++left;
        columns.Start(out, record, e.name, e.kind, o.shown);
        out.Ascii(LeftReason(o.fate));
        break;
    }
    out.Ascii("\n");
  }
  out.Ascii(Counted(put_back, "number", "numbers") +
            (dry_run ? " would be put back in " : " put back in ") +
            Counted(static_cast<long>(records.size()), "record", "records") +
            (repaired == 0 ? ""
                           : ", " + Grouped(repaired) + " of them " +
                                 (dry_run ? "would be " : "") + "repaired") +
            ", " + Grouped(already) + " already put back, " +
            Grouped(left) + " left\n");
}

}  // namespace

std::unique_ptr<File> ReadJournalLocked(const std::string& journal_path,
                                        JournalText* journal,
                                        const char* nothing_done,
                                        const char* writing_with) {
  Platform& host = CurrentPlatform();
  const bool utf8 = host.Utf8Locale();
  const std::string named = JournalNamed(journal_path, utf8);
  int error = 0;
  std::unique_ptr<File> file = host.OpenToRead(journal_path, &error);
  if (!file) {
    Failed("cannot read " + named + ": " + WhyNotRead(error));
    return nullptr;
  }
  // What a journal says is written into the base: only one the sysop
  // could have written is taken at its word.  Anyone may look at it.
  if (writing_with != nullptr) {
    const FileIdentity& is = file->Identity();
    std::string why;
    if (is.owner != host.UserId()) {
      why = " belongs to another user (uid " + std::to_string(is.owner) + ")";
    } else if ((is.mode & 022) != 0) {
      why = " " + WritableByOthers(is.mode) + ")";
    }
    if (!why.empty()) {
      Failed(named + why + ", so what it says is not written into the base; " +
             nothing_done + "; to look at what it would do: tolvek " +
             writing_with + "=" + ShellQuoted(journal_path, utf8) +
             " --dry-run");
      return nullptr;
    }
  }
  if (const IoResult locked = file->Lock(false); locked.error != 0) {
    Failed(locked.error == EWOULDBLOCK
             ? named +
                   " is still being written (its pass, or another undo of "
                   "it, is running); " + nothing_done
             : "cannot lock " + named + ": " +
                   HostMessage(locked.error));
    return nullptr;
  }
  *journal = ReadJournal(*file, &error);
  if (error != 0) {
    Failed("cannot read " + named + ": " + HostMessage(error));
    return nullptr;
  }
  if (!journal->valid) {
    Failed(Glyphs(journal_path, CurrentPlatform().Utf8Locale()) + " " +
           journal->why + "; " + nothing_done);
    return nullptr;
  }
  return file;
}

int RunUndo(const RunSettings& settings) {
  const std::string& journal_path = settings.undo;
  const bool dry_run = settings.dry_run;
  const bool moved_base = settings.moved_base;
  Platform& host = CurrentPlatform();
  const bool utf8 = host.Utf8Locale();
  const std::string named = JournalNamed(journal_path, utf8);
  // Before the board is touched: a damaged journal puts nothing back.
  JournalText journal;
  const std::unique_ptr<File> held = ReadJournalLocked(
      journal_path, &journal, "nothing was put back",
      dry_run ? nullptr : "--undo");
  if (!held) return 1;

  // The board, found exactly as the pass finds it.
  const Access access = dry_run ? Access::kReadOnly : Access::kReadWrite;
  UserBase base;
  ShortString path;
  if (!OpenBoard(access, base, &path, utf8)) return 1;
  if (const std::string why =
          moved_base ? "" : NotItsBase(journal, path, base, utf8, true);
      !why.empty()) {
    base.CloseAfterLook();
    return Failed(Glyphs(journal_path, utf8) + " " + why +
                  "; nothing was put back");
  }
  // An undo writes the base as a pass does: never beside another run that
  // writes it.
  std::unique_ptr<Directory> state;
  FileIdentity words;
  const FileIdentity base_identity = base.Identity();
  if (!dry_run) {
    std::string state_why;
    state = OpenState(&state_why);
    std::string refusal;
    if (const int status =
            HoldBase(base, state.get(), "nothing was put back", &refusal);
        status != kStatusDone) {
      base.CloseAfterLook();
      host.WriteStandardError(refusal);
      return status;
    }
    if (state) {
      words = SayWhoHolds(*state, base_identity,
                          "its undo of the journal " +
                              ShellQuoted(journal_path, utf8) + " began " +
                              ReadableTime(host.LocalTimeStamp()));
    }
  }
  struct TakeBack {
    Directory* state;
    const FileIdentity& base;
    const FileIdentity& words;
    ~TakeBack() {
      if (state) TakeBackWords(*state, base, words);
    }
  } take_back{state.get(), base_identity, words};

  std::vector<UndoneLine> undone;
  try {
    undone = Restore(base, journal, dry_run);
    base.Close();
    if (state) SayBeside(*state, held->Identity(), Beside::kUndone);
  } catch (const RunEnded& end) {
    // The undo is a run of its own, and this its entry: a failed
    // write-back stops it as it stops the pass; what was put back stays,
    // and running the undo again finishes it.
    host.WriteStandardOutput(end.report);
    if (!end.words.empty()) host.WriteStandardError(end.words);
    return end.status;
  }
  Output out(utf8);
  List(out, undone, dry_run);
  const bool left =
      std::any_of(undone.begin(), undone.end(), [](const UndoneLine& o) {
        return o.fate != LineFate::kPutBack &&
               o.fate != LineFate::kRepaired &&
               o.fate != LineFate::kAlreadyBack;
      });
  const int written = OutputStatus(out.Finish());
  return written != 0 ? written : left ? kStatusLeftNumbers : kStatusDone;
}

}  // namespace tolvek
