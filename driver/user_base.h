// The user base: USERS.BBS, open for the whole pass, read and written back
// one 1016-byte record at a time by its position.
//
// UserBase is the one owner of the file.  Its open is tested (the driver
// shows "Cannot find" when it fails), and so is a record's read (a failed or
// short read is the end of the pass); every other operation is checked at a
// site of its own and takes the fatal stop when it fails.

#ifndef TOLVEK_DRIVER_USER_BASE_H_
#define TOLVEK_DRIVER_USER_BASE_H_

#include <cstdint>
#include <memory>

#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

class UserBase {
 public:
  // Opens the file a DOS path names, existing, for reading and writing.
  // Tested: false when it cannot be opened, for any reason.
  bool Open(const ShortString& dos_path);

  // Reads record index (at byte index x 1016) whole into record.  The
  // position before it is checked; the read is tested: false when it fails
  // or brings fewer than 1016 bytes, whose bytes are then not to be used.
  bool Read(int64_t index, UserRecord& record);

  // The number of whole records now (size / 1016, the remainder dropped),
  // with the file position kept.  Checked.
  int64_t Count();

  // Writes the whole record back at its position and waits until it is on
  // the disk.  Checked: a failure takes the fatal stop, 101 for a short
  // write.
  void WriteBack(int64_t index, const UserRecord& record);

  // Closes the file.  Checked.
  void Close();

 private:
  std::unique_ptr<File> file_;
};

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_USER_BASE_H_
