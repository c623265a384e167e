// The user base: USERS.BBS, open for the whole pass, read and written back
// one 1016-byte record at a time by its position.
//
// UserBase is the one owner of the file.  Its open is tested (the driver
// shows "Cannot find" when it fails), and so is a record's read (a failed or
// short read is the end of the pass); every other operation is checked at a
// site of its own and takes the fatal stop when it fails.
//
// The board may be running while the pass walks its base.  A write-back
// never reverts what another program wrote to the record since the pass
// read it, never extends the file and never leaves a record torn.  What it
// cannot see is a change made in the moment between its second read of
// the record and its write.

#ifndef TOLVEK_DRIVER_USER_BASE_H_
#define TOLVEK_DRIVER_USER_BASE_H_

#include <cstdint>
#include <functional>
#include <memory>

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

  // Reads record index (at byte index x 1016) whole into record.  The
  // position before it is checked; the read is tested: false when it fails
  // or brings fewer than 1016 bytes, whose bytes are then not to be used.
  bool Read(int64_t index, UserRecord& record);

  // The number of whole records now (size / 1016, the remainder dropped),
  // with the file position kept.  Checked.
  int64_t Count();

  // Writes record back whole at its position, over seen, and waits until
  // it is on the disk.  seen is the record as the pass last saw it there:
  // as it read it, with its own earlier write-backs.  The record is read
  // again first, and written only when it is exactly seen: a board that
  // wrote the record meanwhile, or shortened the base, keeps its change,
  // and the write-back returns false having written nothing.  A write that
  // comes back short is completed; when the rest fails, seen's bytes are
  // put back, so that the record is never left half old, half new, before
  // the fatal stop 101.  Every step is checked at a site of its own.
  // ahead, when given, runs once the record is known to be as seen and
  // before it is written: the journal's line goes to its disk there.
  bool WriteBack(int64_t index, const UserRecord& seen,
                 const UserRecord& record,
                 const std::function<void()>& ahead = nullptr);

  // Closes the file.  Checked.
  void Close();

 private:
  // Writes the first count bytes of seen back at offset, unchecked.
  void PutBack(int64_t offset, const UserRecord& seen, size_t count);

  std::unique_ptr<File> file_;
};

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_USER_BASE_H_
