#include "driver/driver.h"

#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "display/display.h"
#include "phone/phone.h"
#include "platform/end_of_run.h"
#include "platform/platform.h"

namespace tolvek {

int16_t ProcessedCount = 0;

namespace {

// Driver state, global for the run.  The buffer is the one copy of the
// current record: every good read fills all of it, the normaliser changes
// its phone slots in place, and WriteBackRecord writes it back whole.  It is
// never cleared between records.
UserRecord UserRecordBuffer = {};
int16_t RecordIndex = 0;  // 0-based number of the current record
uint8_t DonePass = 0;     // set by the read that ends the pass
std::unique_ptr<File> UserFile;

// Records start at RecordIndex x 1016; the largest, 32,767, lies far below
// 2 GiB, so the offset fits the 32 bits the file format allows.
int64_t RecordOffset() {
  return static_cast<int64_t>(RecordIndex) *
         static_cast<int64_t>(kUserRecordSize);
}

// Start-up: the lookup, then the user base, which must exist and open for
// reading and writing.  Either "Cannot find" screen ends the run with
// status 0.
void OpenUserBase() {
  std::optional<ShortString> directory = FindUserDirectory();
  if (!directory) {
    ShowCannotFindConfig();
    EndRun(0);
  }
  OpenFailure failure;
  UserFile = CurrentPlatform().OpenExisting(
      HostPathOf(UserBasePath(*directory)), Access::kReadWrite, &failure);
  if (UserFile) return;
  ShowCannotFindUserBase(FindUserDirectory);
  EndRun(0);
}

}  // namespace

void WriteBackRecord() {
  CheckIo(UserFile->Seek(RecordOffset()), Site::kWriteBackSeek);
  IoResult written = UserFile->Write(UserRecordBuffer.bytes, kUserRecordSize);
  CheckIo(written, Site::kWriteBackWrite);
  if (written.value < static_cast<int64_t>(kUserRecordSize)) {
    FatalStop(101, Site::kWriteBackWrite);
  }
  // On the disk before its line is on the screen: a red line means written.
  CheckIo(UserFile->Sync(), Site::kWriteBackSync);
}

int32_t UserRecordCount() {
  IoResult at = UserFile->Tell();
  CheckIo(at, Site::kCountTell);
  IoResult end = UserFile->SeekEnd();
  CheckIo(end, Site::kCountSeekEnd);
  CheckIo(UserFile->Seek(at.value), Site::kCountSeekBack);
  return static_cast<int32_t>(end.value /
                              static_cast<int64_t>(kUserRecordSize));
}

namespace {

// The record loop, from setting the counters to closing the user base.
void RunPass() {
  DonePass = 0;
  RecordIndex = 0;
  ProcessedCount = 0;
  while (DonePass == 0) {
    CheckIo(UserFile->Seek(RecordOffset()), Site::kUserSeekBeforeRead);
    // A failed or short read is the end of the user base: the bytes it
    // brought are never shown or written.
    IoResult read = UserFile->Read(UserRecordBuffer.bytes, kUserRecordSize);
    if (read.error != 0 || read.value < static_cast<int64_t>(kUserRecordSize)) {
      DonePass = 1;
      break;
    }
    ShowRecord(UserRecordBuffer, RecordIndex, ProcessedCount, UserRecordCount);
    NormalisePhone(VoicePhone(UserRecordBuffer), PhoneKind::Voice,
                   WriteBackRecord);
    NormalisePhone(DataPhone(UserRecordBuffer), PhoneKind::Data,
                   WriteBackRecord);
    // After record 32,767 the pass ends as at a failed read: the record
    // number is 16 bits and nothing past it is visited.
    if (RecordIndex == kMaxPassRecords - 1) {
      DonePass = 1;
    } else {
      ++RecordIndex;
    }
    Pause(50);
  }
  CheckIo(UserFile->Close(), Site::kUserClose);
  UserFile.reset();
}

}  // namespace

int RunTolvek(bool pauses) {
  int status = 0;
  std::string report;
  try {
    StartConsole(pauses);
    OpenUserBase();
    ClearScreen();
    RunPass();
  } catch (const RunEnded& end) {
    status = end.status;
    report = end.report;
  }
  FinishConsole();
  // The report goes to standard output byte for byte, outside the console,
  // so it starts where the screen's cursor stands and recolours nothing.
  if (!report.empty()) CurrentPlatform().WriteStandardOutput(report);
  // The host releases an open user base when the process ends; in a test
  // that runs many passes in one process, this is that moment.
  UserFile.reset();
  return status;
}

}  // namespace tolvek
