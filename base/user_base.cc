#include "base/user_base.h"

#include <cstring>

#include "base/sites.h"
#include "rafiles/glyphs.h"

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
  if (!file_) return false;
  const bool utf8 = CurrentPlatform().Utf8Locale();
  named_ = Glyphs(DosFileName(dos_path), utf8) + " (" +
           Glyphs(Identity().real_path, utf8) + ")";
  return true;
}

bool UserBase::Read(int64_t index, UserRecord& record) {
  // At the record's offset: no seek is asked of the system before it.
  IoResult read = file_->ReadAt(RecordOffset(index), record.bytes,
                                kUserRecordSize);
  return read.error == 0 && read.value == static_cast<int64_t>(kUserRecordSize);
}

int64_t UserBase::Count() {
  // The size as a seek to the end answers it: the file's position is used
  // by nothing else (every read and write is at an offset), and an fstat
  // of a file just written and synced waits on ext4 for its journal to
  // commit the block count (some 40 us a record).
  IoResult size = file_->SeekEnd();
  CheckIo(size, Site::kCountSize, named_);
  return size.value / static_cast<int64_t>(kUserRecordSize);
}

bool UserBase::StillAsSeen(int64_t index, PhoneKind kind,
                           const UserRecord& seen) {
  UserRecord now{};
  IoResult reread =
      file_->ReadAt(RecordOffset(index), now.bytes, kUserRecordSize);
  CheckIo(reread, Site::kWriteBackReread, named_, index);
  // Shorter than a record: the base was cut below it, and a write would
  // grow it again with zeros.
  if (reread.value != static_cast<int64_t>(kUserRecordSize)) return false;
  const size_t slot = SlotOffset(kind);
  if (std::memcmp(now.bytes + slot, seen.bytes + slot, kPhoneSlotSize) != 0 ||
      RecordString(now, kNameOffset) != RecordString(seen, kNameOffset)) {
    return false;
  }
  // Whether the file open is still the base is asked once, in Write,
  // right before the write: the journal's line and its sync come between.
  return true;
}

int64_t UserBase::StillTheBase(Journal* noted) {
  const IoResult here = file_->StillAtItsPath();
  CheckIo(here, Site::kBaseIdentity, named_);
  if (here.value < 0) {
    if (noted) noted->TakeBackLast();
    FatalStop(2, Site::kBaseIdentity,
              "tolvek: " + named_ +
                  " was replaced by another file while tolvek ran; " +
                  Counted(writes_, "change", "changes") +
                  " went to the file it replaced, and nothing more was "
                  "written\n");
  }
  return here.value;
}

bool UserBase::Write(int64_t index, PhoneKind kind, const UserRecord& seen,
                     const UserRecord& record, Journal* noted) {
  const size_t slot = SlotOffset(kind);
  const int64_t offset = RecordOffset(index) + static_cast<int64_t>(slot);
  // Asked again right here, with nothing that waits between the answer and
  // the write (the journal's line and its sync came before): a base renamed
  // over gets nothing, and one cut below the record is never grown again.
  if (StillTheBase(noted) < RecordOffset(index + 1)) return false;
  IoResult written =
      WriteAllAt(*file_, offset, record.bytes + slot, kPhoneSlotSize);
  // A write that fails before it moved a byte leaves the slot as it was.
  if (written.value == 0) CheckIo(written, Site::kWriteBackWrite, named_, index);
  if (written.value < static_cast<int64_t>(kPhoneSlotSize)) {
    // A full disk or a file-size limit midway: the bytes written so far
    // go back as they were, so the slot is whole, if old, when the run
    // stops.
    Rollback(offset, seen.bytes + slot, static_cast<size_t>(written.value));
    FatalStop(101, Site::kWriteBackWrite,
              StopWords(Site::kWriteBackWrite, named_,
                        (written.error != 0 ? HostMessage(written.error)
                                            : std::string("it took no more")) +
                            " after " + std::to_string(written.value) +
                            " of the number's 16 bytes, which were put back",
                        index));
  }
  ++writes_;
  // On the disk before its line is on the screen: a red line means written.
  CheckIo(file_->Sync(), Site::kWriteBackSync, named_, index);
  return true;
}

void UserBase::Rollback(int64_t offset, const uint8_t* seen, size_t count) {
  // Rewriting bytes that were just written in place takes no new room, so
  // this succeeds where the completion could not; if it fails all the
  // same, the fatal stop that follows is all there is left to do.
  if (WriteAllAt(*file_, offset, seen, count).value <
      static_cast<int64_t>(count)) {
    return;
  }
  file_->Sync();
}

void UserBase::Close() {
  CheckIo(file_->Close(), Site::kUserClose, named_);
  file_.reset();
}

IoResult UserBase::Size() { return file_->SeekEnd(); }

IoResult UserBase::Rewind() { return file_->Seek(0); }

IoResult UserBase::ReadBlock(uint8_t* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    IoResult read = file_->Read(buffer + got, size - got);
    if (read.error != 0) return {static_cast<int64_t>(got), read.error};
    if (read.value == 0) break;
    got += static_cast<size_t>(read.value);
  }
  return {static_cast<int64_t>(got), 0};
}

int UserBase::CloseAfterLook() {
  const int error = file_->Close().error;
  file_.reset();
  return error;
}

}  // namespace tolvek
