// The journal: a text file that names every change a pass makes, so that
// every change can be undone and a pass stopped at any moment leaves a
// journal that covers every write-back it made.  One writer (Journal, used
// by the pass) and one reader (ParseJournal, used by the undo).
//
// The format, in bytes.  Lines end in one line feed (0x0A).  Fields are
// parted by single blanks (0x20); what follows " # " on a line is for a
// person and is never read back.  The first line names the user base, each
// later line one change:
//
//   tolvek-journal 1 DOS HOST CRC # user base C:\BBS\USERS.BBS (/bbs/USERS.BBS)
//   RECORD KIND NAME BEFORE AFTER CRC # User #5 voice Ada: 5551234 -> 555-1234
//
// DOS and HOST are the user base's DOS path (as the pass builds it, with
// its 79-character cut) and the host path it maps to.  RECORD is the
// record's number in decimal (the screen's "User #"), 0 to 32,767.  KIND is
// "voice" or "data".  NAME is the user's name as it stood in the record, at
// most 255 bytes.  BEFORE and AFTER are the phone slot's 16 bytes before
// and after the change.  Bytes are in lower-case hexadecimal, two digits a
// byte, "-" for none.  CRC is the CRC-32 (the standard one, of zlib and
// PNG) of the line's bytes up to the blank before it, in 8 lower-case
// hexadecimal digits.
//
// The invariants, each argued once here; the tests that prove one name it.
//
//   J1. A record is written only after the line of its change is written
//       and synced.  So a pass stopped at any moment, a power cut included,
//       leaves every change it made named in the journal.
//   J2. A change's line is written only once its record is known to be
//       still as the pass saw it, just before the write.  A number left
//       gets no line; a line whose write never came (the pass stopped
//       between the two) names a slot that still holds its BEFORE bytes,
//       which the undo finds already as it was.
//   J3. No line depends on another: a journal with any subset of change
//       lines removed still undoes exactly the rest.
//   J4. Every line is sealed with its CRC.  A line that is damaged (or was
//       edited by hand) refuses the whole journal, and nothing is written.
//   J5. A last line without its line feed was cut short by a stop before
//       it was synced: by J1 its change was never made, and it is passed
//       over.
//   J6. The undo writes a slot back only where the record still holds the
//       line's user and exactly its AFTER bytes, and it goes newest first:
//       whatever a board or a person changed since is left, and an undo
//       made twice puts back nothing the second time.

#ifndef TOLVEK_BASE_JOURNAL_H_
#define TOLVEK_BASE_JOURNAL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phone/phone.h"
#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

// The journal of one pass, created new before the console starts.  Every
// step after Create is checked: a failed write or sync takes the fatal
// stop with the errno's code, and a write that takes nothing the stop 101.
class Journal {
 public:
  // Creates the file at host_path (never over one that exists); null with
  // the errno in *error when it cannot.
  static std::unique_ptr<Journal> Create(const std::string& host_path,
                                         int* error);

  // The first line, naming the user base.
  void Begin(const ShortString& dos_path);
  // The line of one change of record index, from seen to changed, written
  // and on its disk when it returns (J1).
  void Note(int64_t index, PhoneKind kind, const UserRecord& seen,
            const UserRecord& changed);
  void Close();

 private:
  Journal(std::unique_ptr<File> file, bool utf8)
      : file_(std::move(file)), utf8_(utf8) {}
  void Put(const std::string& line);

  std::unique_ptr<File> file_;
  bool utf8_;
};

// One change as a journal line names it.
struct JournalEntry {
  int line;  // 1-based
  int64_t record;
  PhoneKind kind;
  std::string name;
  uint8_t before[kPhoneSlotSize];
  uint8_t after[kPhoneSlotSize];
};

// A journal read back.
struct JournalText {
  bool valid = false;
  int bad_line = 0;    // the line that is wrong, when not valid
  std::string why;     // what is wrong with it
  bool empty = false;  // no line at all: the pass changed nothing
  std::string dos_path, host_path;
  std::vector<JournalEntry> entries;  // in the order written
};

// Reads a journal's text: every line checked, or the first wrong one named.
JournalText ParseJournal(std::string_view text);

// A line's machine part: fields, a blank and the CRC-32 of fields.
std::string SealedFields(std::string_view fields);

// The lines themselves, for the journal and its tests.
std::string JournalHeaderLine(std::string_view dos_path,
                              std::string_view host_path, bool utf8);
std::string JournalChangeLine(int64_t record, PhoneKind kind,
                              std::string_view name, const uint8_t* before,
                              const uint8_t* after, bool utf8);

}  // namespace tolvek

#endif  // TOLVEK_BASE_JOURNAL_H_
