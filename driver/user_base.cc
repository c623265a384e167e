#include "driver/user_base.h"

#include "platform/end_of_run.h"

namespace tolvek {

namespace {

int64_t RecordOffset(int64_t index) {
  return index * static_cast<int64_t>(kUserRecordSize);
}

}  // namespace

bool UserBase::Open(const ShortString& dos_path) {
  OpenFailure failure;
  file_ = CurrentPlatform().OpenExisting(HostPathOf(dos_path),
                                         Access::kReadWrite, &failure);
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

void UserBase::WriteBack(int64_t index, const UserRecord& record) {
  CheckIo(file_->Seek(RecordOffset(index)), Site::kWriteBackSeek);
  IoResult written = file_->Write(record.bytes, kUserRecordSize);
  CheckIo(written, Site::kWriteBackWrite);
  if (written.value < static_cast<int64_t>(kUserRecordSize)) {
    FatalStop(101, Site::kWriteBackWrite);
  }
  // On the disk before its line is on the screen: a red line means written.
  CheckIo(file_->Sync(), Site::kWriteBackSync);
}

void UserBase::Close() {
  CheckIo(file_->Close(), Site::kUserClose);
  file_.reset();
}

}  // namespace tolvek
