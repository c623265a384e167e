// The journal: a text file that names every change the pass makes, written
// and synced before the change's write-back, so that every change can be
// undone (undo.cc) and a pass stopped at any moment leaves a journal that
// covers every write-back made.
//
// The format, one line each, fields parted by single blanks; what follows
// " # " on a line is for a person and is never read back:
//
//   tolvek-journal 1 DOS HOST CRC # user base C:\BBS\USERS.BBS (/bbs/USERS.BBS)
//   RECORD KIND NAME BEFORE AFTER CRC # User #5 voice Ada: 5551234 -> 555-1234
//
// DOS and HOST are the user base's DOS path (as the pass builds it, with its
// 79-character cut) and the host path it maps to; RECORD is the record's
// number (the screen's "User #"); KIND is "voice" or "data"; NAME is the
// user's name as it stood in the record; BEFORE and AFTER are the phone
// slot's 16 bytes before and after the change.  Bytes are in lower-case
// hexadecimal, "-" for none.  CRC is the CRC-32 of the line up to the blank
// before it, in 8 hexadecimal digits, so that a damaged line is known.  No
// line depends on another: a copy with some lines removed undoes only the
// rest.  A last line without its line feed is a change that was not made:
// the write-back waits for the line to be on the disk.

#ifndef TOLVEK_DRIVER_JOURNAL_H_
#define TOLVEK_DRIVER_JOURNAL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phone/phone.h"
#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

// The journal of one pass, created new before the console starts.
class Journal {
 public:
  // Creates the file at host_path (never over one that exists); false with
  // the errno in *error when it cannot.
  bool Create(const std::string& host_path, int* error);
  bool open() const { return file_ != nullptr; }

  // The first line, naming the user base.  Checked, as every step below:
  // a failed write or sync takes the fatal stop with the errno's code.
  void Begin(const ShortString& dos_path);
  // The line of one change of record index, from seen to changed, written
  // and on the disk when it returns.
  void Note(int64_t index, PhoneKind kind, const UserRecord& seen,
            const UserRecord& changed);
  void Close();

 private:
  void Put(const std::string& line);

  std::unique_ptr<File> file_;
  bool utf8_ = true;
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

#endif  // TOLVEK_DRIVER_JOURNAL_H_
