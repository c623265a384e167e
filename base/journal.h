// The journal: a text file that names every change a pass makes, so that
// every change can be undone and a pass stopped at any moment leaves a
// journal that covers every write-back it made.  One writer (Journal, used
// by the pass) and one reader (ParseJournal, used by the undo).
//
// The format, in bytes.  Lines end in one line feed (0x0A).  Fields are
// parted by single blanks (0x20); what follows " # " on a line is for a
// person and is never read back.  The first line names the user base and
// the pass's job, each later line one change, and a pass that went to its
// end says so in a last line:
//
//   tolvek-journal 3 DOS REAL DEVICE INODE WAY PLAN SEAL FINISHES CRC # user base ...
//   RECORD KIND NAME BEFORE AFTER CRC # User #5 voice Ada: 5551234 -> 555-1234
//   RECORD KIND NAME BEFORE AFTER plan CRC # ...
//   RECORD KIND NAME BEFORE AFTER digits CRC # ...
//   end CRC # the pass went to its end
//
// DOS is the user base's DOS path (as the pass builds it, with its
// 79-character cut).  REAL, DEVICE and INODE name the file the pass had
// open: its real path (after the case-insensitive lookup, every symlink
// resolved) and its device and inode numbers in decimal.  WAY is how the
// pass decided its numbers: "rule", "digits" or "plan".  PLAN is a planned
// pass's plan, by its real path, and SEAL the plan's size in bytes and
// the CRC-32 of its bytes, in decimal and hexadecimal parted by "-"
// ("2048-1a2b3c4d"), so that it is known unchanged; FINISHES is the real
// path of the journal of the pass this one finishes, whose changes it
// carries ahead of its own; each "-" for none.  RECORD is the record's
// number in decimal (the screen's "User #"), 0 to 32,767.  KIND is "voice"
// or "data".  NAME is the user's name as it stood in the record, at most
// 255 bytes.  BEFORE and AFTER are the phone slot's 16 bytes before and
// after the change.  Bytes are in lower-case hexadecimal, two digits a
// byte, "-" for none.  CRC is the CRC-32 (the standard one, of zlib and
// PNG) of the line's bytes up to the blank before it, in 8 lower-case
// hexadecimal digits.  The word "plan" before the CRC marks a change that
// a plan made (--plan), the word "digits" one made by the number's digits
// (--by-digits), not the dash rule.  Nothing follows the end line.
//
// Versions 1 and 2, written by earlier passes, are read too; neither names
// its job nor says that its pass ended.  Version 2's first line is
// "tolvek-journal 2 DOS REAL DEVICE INODE CRC"; version 1's is
// "tolvek-journal 1 DOS HOST CRC", HOST the host path the DOS path maps to
// as spelt, and its base is matched by those two spellings.
//
// Sizes.  A pass makes at most two changes a record it visits, so a
// journal holds at most 65,536 change lines.  A change line the pass
// writes is at most 1,480 bytes; one of up to 2,048 is read (room for a
// note added after " # "), a first line of up to 32,768.  A longer line,
// more change lines or a larger file is refused as soon as it is seen,
// so that the journal is read in bounded memory.
//
// The invariants, each argued once here; the tests that prove one name it.
//
//   J1. A record is written only after the line of its change is written
//       and synced, and the journal's directory is synced after its first
//       line.  So a pass stopped at any moment, a power cut included,
//       leaves every change it made named in the journal.
//   J2. A change's line is written only once its record is known to be
//       still as the pass saw it, just before the write.  A number left
//       gets no line; a line whose write never came (the pass stopped
//       between the two) names a slot that still holds its BEFORE bytes,
//       which the undo counts as already put back.
//   J3. No line depends on another: a journal with any subset of change
//       lines removed still undoes exactly the rest.
//   J4. Every line is sealed with its CRC, and every change line is one
//       the pass could have made: both length bytes at most 15, and AFTER
//       exactly what the dash rule makes of BEFORE (on a digits line, what
//       the second way makes of it), or, on a planned line,
//       what a plan could write: characters the screen's glyphs show, and
//       past the new length BEFORE's bytes.  Any other line (damaged,
//       edited by hand, crafted) refuses the whole journal, and nothing is
//       written.
//   J5. A last line without its line feed is taken when it is sealed (an
//       editor may drop the final line feed); one that is not was cut
//       short by a stop before it was synced: by J1 its change was never
//       made, and it is passed over.
//   J6. The undo writes a slot back only where the record still holds the
//       line's user and exactly its AFTER bytes, or that write cut short
//       by a power cut (every byte BEFORE's or AFTER's, parted at one
//       point, either way round: the disk wrote one sector of a slot that
//       straddles two and not the other), and it goes newest first:
//       whatever a board or a person changed since is left, with its
//       reason, and an undo made twice finds every change already put
//       back the second time.
//   J7. The pass holds the journal's exclusive lock while it writes to it,
//       and the undo takes it without waiting or refuses: a pass and the
//       undo of its journal, or two undos of one journal, never overlap.
//   J8. The undo puts a journal's changes back only into the file the pass
//       journaled, whatever path spells it, unless told the base was moved.

#ifndef TOLVEK_BASE_JOURNAL_H_
#define TOLVEK_BASE_JOURNAL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phone/phone.h"
#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

struct JournalEntry;

// What the pass a journal is of was asked to do, as its first line says.
struct JournalJob {
  Way way = Way::kRule;
  std::string region;     // with Way::kRegion, its code ("DE")
  std::string plan;       // a planned pass's plan, by its real path
  std::string plan_seal;  // and its bytes' seal (decide/plan.h)
  std::string finishes;   // the journal of the pass it finishes, or empty
};

// The journal of one pass, created new before its first change can be
// made.  Begin, Note and Close are checked: a failed write or
// sync takes the fatal stop with the errno's code, and a write that takes
// nothing the stop 101.  TryBegin and End stop nothing.
class Journal {
 public:
  // Creates the file at host_path (never over one that exists); null with
  // the errno in *error when it cannot.
  static std::unique_ptr<Journal> Create(const std::string& host_path,
                                         int* error);
  // Creates the file name, new, in directory (which must outlive the
  // journal); its directory's sync and its removal go through directory
  // too, never through a path.
  static std::unique_ptr<Journal> CreateIn(Directory& directory,
                                           const std::string& name,
                                           int* error);

  // Takes the journal's lock (J7), writes the first line, naming the user
  // base at dos_path by its identity and the pass's job, then the carried
  // changes of the pass it finishes, as that one's journal holds them (so
  // that this journal holds every change of the job, and finishing or
  // undoing from it changes no number twice), and syncs the journal's
  // directory (J1).
  void Begin(const ShortString& dos_path, const FileIdentity& base,
             const JournalJob& job, const std::vector<JournalEntry>& carried);
  // Begin, for a journal the sysop did not ask for by name:
  // nothing stops the run here.  0, or the errno of the step that failed
  // (ENOSPC for a write that took nothing), with *step saying which; the
  // journal is then of no use and is Discarded.
  int TryBegin(const ShortString& dos_path, const FileIdentity& base,
               const JournalJob& job, const std::vector<JournalEntry>& carried,
               std::string* step);
  // The line of one change of record index, from seen to changed, made
  // the way way (in region, for Way::kRegion), written and on its disk when
  // it returns (J1).
  void Note(int64_t index, PhoneKind kind, const UserRecord& seen,
            const UserRecord& changed, Way way = Way::kRule,
            std::string_view region = "");
  // The last line, once the pass went to its end: a later pass of the
  // base then knows that this one has nothing left to finish.  Unchecked:
  // 0, or the errno (ENOSPC for a write that took nothing); without it, a
  // later pass takes this one for one that stopped and finishes it, which
  // changes no number.
  int End();
  // Takes back the line of the change noted last, whose write the pass
  // found it must not make (the base was replaced since): the journal then
  // names exactly the changes made.  Unchecked: a line left names a slot
  // that still holds its BEFORE bytes, which the undo counts as already
  // put back (J2).
  void TakeBackLast();
  void Close();

  // The change lines written so far.
  int changes() const { return changes_; }
  // Which file the journal is: the one Create made.
  const FileIdentity& Identity() const { return identity_; }
  // Closes the journal, unchecked, and removes its file: for a run that
  // ends with no change in it, so that the same command works again.  Only
  // the file Create made is removed: 0, the errno of the removal, or
  // ESTALE when another file stands at its path now, which is left.
  int Discard();

 private:
  Journal(std::unique_ptr<File> file, std::string path, std::string named,
          bool utf8)
      : file_(std::move(file)),
        identity_(file_->Identity()),
        path_(std::move(path)),
        named_(std::move(named)),
        utf8_(utf8) {}
  void Put(const std::string& line);
  // Put, unchecked: 0 or the errno.
  int TryPut(const std::string& line);
  int SyncDirectory();
  // The first line and the carried changes, as one write.
  std::string FirstLines(const ShortString& dos_path, const FileIdentity& base,
                         const JournalJob& job,
                         const std::vector<JournalEntry>& carried);

  std::unique_ptr<File> file_;
  FileIdentity identity_;  // the file created, as long as it is there
  std::string path_;
  std::string named_;  // as messages name it
  bool utf8_;
  Directory* directory_ = nullptr;  // where CreateIn made it
  std::string name_;                // its name there
  int changes_ = 0;
  int64_t written_ = 0;    // the bytes of the lines written
  int64_t last_line_ = -1;  // where the line of the change noted last starts
};

// The most change lines a journal holds: two for each record a pass visits.
constexpr int kMaxJournalChanges = 2 * kMaxPassRecords;

// One change as a journal line names it.
struct JournalEntry {
  int line;  // 1-based
  int64_t record;
  PhoneKind kind;
  std::string name;
  uint8_t before[kPhoneSlotSize];
  uint8_t after[kPhoneSlotSize];
  Way way = Way::kRule;
  std::string region;  // with Way::kRegion, its code
};

// A journal read back.
struct JournalText {
  bool valid = false;
  // When not valid, what is wrong, as it follows the journal's name in a
  // message: "is not a tolvek journal", "line 3 is damaged: ...".
  std::string why;
  int version = 0;
  std::string dos_path;
  std::string host_path;  // version 1: the base's host path as spelt
  FileIdentity base;      // versions 2 and 3: the file the pass had open
  // The pass's job: as version 3 names it; for an earlier version, the way
  // of its last change (the way the pass that wrote it last went), the
  // rule for one with none.
  JournalJob job;
  bool job_named = false;  // version 3
  bool ended = false;      // it holds the end line
  std::vector<JournalEntry> entries;  // in the order written
};

// Reads a journal's text: every line checked, or the first wrong one named.
JournalText ParseJournal(std::string_view text);

// Reads the journal open as file from its start, in bounded memory: a file
// larger than a journal can be is refused before it is read.  A read that
// fails gives *error its errno (and a text that is not valid).  With
// wanted, the changes are read only when it is true of the journal's first
// line: a journal it is false of comes back valid with none.
JournalText ReadJournal(
    File& file, int* error,
    const std::function<bool(const JournalText&)>& wanted = {});

// A line's machine part: fields, a blank and the CRC-32 of fields.
std::string SealedFields(std::string_view fields);

// The lines themselves, for the journal and its tests.
std::string JournalHeaderLine(std::string_view dos_path,
                              const FileIdentity& base, bool utf8,
                              const JournalJob& job = {});
std::string JournalEndLine();
std::string JournalChangeLine(int64_t record, PhoneKind kind,
                              std::string_view name, const uint8_t* before,
                              const uint8_t* after, bool utf8,
                              Way way = Way::kRule,
                              std::string_view region = "");

}  // namespace tolvek

#endif  // TOLVEK_BASE_JOURNAL_H_
