#include "driver/user_base.h"

#include <cstring>

#include "platform/end_of_run.h"

namespace tolvek {

namespace {

int64_t RecordOffset(int64_t index) {
  return index * static_cast<int64_t>(kUserRecordSize);
}

}  // namespace

bool UserBase::Open(const ShortString& dos_path, Access access,
                    OpenFailure* failure) {
  OpenFailure ignored;
  file_ = CurrentPlatform().OpenExisting(HostPathOf(dos_path), access,
                                         failure ? failure : &ignored);
  return file_ != nullptr;
}

bool UserBase::Read(int64_t index, UserRecord& record) {
  CheckIo(file_->Seek(RecordOffset(index)), Site::kUserSeekBeforeRead);
  IoResult read = file_->Read(record.bytes, kUserRecordSize);
  return read.error == 0 && read.value == static_cast<int64_t>(kUserRecordSize);
}

int64_t UserBase::Count() {
  IoResult at = file_->Tell();
  CheckIo(at, Site::kCountTell);
  IoResult end = file_->SeekEnd();
  CheckIo(end, Site::kCountSeekEnd);
  CheckIo(file_->Seek(at.value), Site::kCountSeekBack);
  return end.value / static_cast<int64_t>(kUserRecordSize);
}

bool UserBase::WriteBack(int64_t index, const UserRecord& seen,
                         const UserRecord& record,
                         const std::function<void()>& ahead) {
  const int64_t offset = RecordOffset(index);
  UserRecord now;
  IoResult reread = file_->ReadAt(offset, now.bytes, kUserRecordSize);
  CheckIo(reread, Site::kWriteBackReread);
  // Shorter than a record: the base was cut below it, and a write would
  // grow it again with zeros.
  if (reread.value != static_cast<int64_t>(kUserRecordSize) ||
      std::memcmp(now.bytes, seen.bytes, kUserRecordSize) != 0) {
    return false;
  }
  if (ahead) ahead();
  CheckIo(file_->Seek(offset), Site::kWriteBackSeek);
  IoResult written = file_->Write(record.bytes, kUserRecordSize);
  CheckIo(written, Site::kWriteBackWrite);
  size_t done = static_cast<size_t>(written.value);
  while (done < kUserRecordSize) {
    IoResult more = file_->Write(record.bytes + done, kUserRecordSize - done);
    if (more.error != 0 || more.value == 0) {
      // A full disk or a file-size limit midway: the bytes written so far
      // go back as they were, so the record is whole, if old, when the
      // run stops.
      PutBack(offset, seen, done);
      FatalStop(101, Site::kWriteBackWrite);
    }
    done += static_cast<size_t>(more.value);
  }
  // On the disk before its line is on the screen: a red line means written.
  CheckIo(file_->Sync(), Site::kWriteBackSync);
  return true;
}

void UserBase::PutBack(int64_t offset, const UserRecord& seen, size_t count) {
  // Rewriting bytes that were just written in place takes no new room, so
  // this succeeds where the completion could not; if it fails all the
  // same, the fatal stop that follows is all there is left to do.
  if (file_->Seek(offset).error != 0) return;
  for (size_t done = 0; done < count;) {
    IoResult put = file_->Write(seen.bytes + done, count - done);
    if (put.error != 0 || put.value == 0) return;
    done += static_cast<size_t>(put.value);
  }
  file_->Sync();
}

void UserBase::Close() {
  CheckIo(file_->Close(), Site::kUserClose);
  file_.reset();
}

}  // namespace tolvek
