// The user base: USERS.BBS, read and written back one 1016-byte record at a
// time by its position.
//
// UserBase is the one owner of the file, for the pass, the dry run and the
// undo alike.  Its open is tested (the driver shows "Cannot find" when it
// fails), and so is a record's read (a failed or short read is the end of
// the pass); every other operation of the pass is checked at a site of its
// own (sites.h) and takes the fatal stop when it fails.  The dry run's look
// (Size, the block reads, CloseAfterLook) never stops the run: it says what
// failed, and the dry run says so in words.
//
// The board may be running while the pass walks its base.  A write-back
// first asks StillAsSeen, and goes ahead only where what the write depends
// on is as the pass last saw it: the slot it writes and the user's name
// (which binds a plan's row to its user); then it writes the 16 bytes of
// that one slot, nothing else of the record.  So a board's write to any
// other field (a login bumping a counter) stands and is no reason to leave
// the number; it never reverts what another program wrote to any other
// field, at any moment, nor to this slot before that second read; it never
// extends the file and never leaves a slot torn.  What it cannot see is a
// change to the same slot made between the second read and the write (with
// a journal, that window holds the journal's write and sync).
//
// A base that a board or an editor replaced while the pass ran (a new file
// renamed over the old one) is not written to: Write finds that the file
// open is no longer the one at the base's path and stops the run.

#ifndef TOLVEK_BASE_USER_BASE_H_
#define TOLVEK_BASE_USER_BASE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/journal.h"
#include "phone/phone.h"
#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

class UserBase {
 public:
  // Opens the file a DOS path names, existing, for reading and writing (or
  // reading only, to look).  Tested: false when it cannot be opened, for
  // any reason, which *failure then says.
  bool Open(const ShortString& dos_path, Access access = Access::kReadWrite,
            OpenFailure* failure = nullptr);

  // Which file is open: its real path, device and inode.
  const FileIdentity& Identity() const { return file_->Identity(); }
  // The file as messages name it: its DOS path and its real path.
  const std::string& Named() const { return named_; }

  // Reads record index (at byte index x 1016) whole into record.  The
  // position before it is checked; the read is tested: false when it fails
  // or brings fewer than 1016 bytes, whose bytes are then not to be used.
  bool Read(int64_t index, UserRecord& record);

  // The number of whole records now (size / 1016, the remainder dropped),
  // with the file position kept.  Checked.
  int64_t Count();

  // True when record index on the disk still holds seen's slot of kind,
  // all 16 bytes, and seen's user name, seen being the record as the pass
  // last saw it there (as it read it, with its own earlier write-backs);
  // false when a board wrote either meanwhile or shortened the base below
  // the record, and then nothing may be written.  A write to any other
  // field is no reason: the slot alone is written.  Reads the record
  // again.  Checked.
  bool StillAsSeen(int64_t index, PhoneKind kind, const UserRecord& seen);

  // Writes the slot of kind of record at index over seen, which
  // StillAsSeen has just found there, and waits until it is on the disk;
  // the rest of the record is not written.  Right before the write (after
  // the journal's line and its sync) it makes sure the file open is still
  // the base: when another file was put at its path, or none is there, the
  // run stops (code 2, a site of its own) with a line that says how many
  // write-backs went to the file replaced; and that it still reaches the
  // record: false, with nothing written, for a base cut below it since.  A write that comes back short
  // is completed; when the rest fails, seen's bytes are written back
  // (Rollback), so that the slot is never left half old, half new, before
  // the fatal stop 101.  Every step is checked at a site of its own.
  // With noted, the journal whose last line names this change: a base
  // found replaced takes that line back before the stop.
  bool Write(int64_t index, PhoneKind kind, const UserRecord& seen,
             const UserRecord& record, Journal* noted = nullptr);

  // Takes the one-byte lock at offset of the open file (File::LockByte):
  // 0, or the errno.
  IoResult LockByte(int64_t offset) { return file_->LockByte(offset); }

  // Closes the file.  Checked.
  void Close();

  // The look, for the dry run: nothing here stops the run.  The size of
  // the file in bytes (the position then at its end); the position to
  // record 0; up to size bytes read on from the position into buffer, as
  // many reads as it takes, value the count (fewer only at the end of the
  // file); and the close, 0 or the errno.
  IoResult Size();
  IoResult Rewind();
  IoResult ReadBlock(uint8_t* buffer, size_t size);
  int CloseAfterLook();

 private:
  // The size of the file when it is still the one at the base's path;
  // else the run stops (code 2).  Checked.
  int64_t StillTheBase(Journal* noted);
  // Writes the first count bytes of seen back at offset, unchecked.
  void Rollback(int64_t offset, const uint8_t* seen, size_t count);

  std::unique_ptr<File> file_;
  std::string named_;  // as messages name it: DOS path and real path
  int writes_ = 0;     // write-backs made
};

}  // namespace tolvek

#endif  // TOLVEK_BASE_USER_BASE_H_
