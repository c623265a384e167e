#include "base/sites.h"

#include "platform/end_of_run.h"

namespace tolvek {

// Every checked operation's location pair, in one place, so that a report
// names exactly one place of the program.
std::string SiteLocation(Site site) {
  switch (site) {
    case Site::kConfigRead:
      return "0001:0112";
    case Site::kConfigClose:
      return "0001:0139";
    case Site::kUserSeekBeforeRead:
      return "0000:0254";
    case Site::kWriteBackReread:
      return "0000:0088";
    case Site::kWriteBackSeek:
      return "0000:0097";
    case Site::kWriteBackWrite:
      return "0000:00B4";
    case Site::kWriteBackSync:
      return "0000:00C1";
    case Site::kCountTell:
      return "0000:00D2";
    case Site::kCountSeekEnd:
      return "0000:00E7";
    case Site::kCountSeekBack:
      return "0000:00FC";
    case Site::kUserClose:
      return "0000:02C9";
    case Site::kCompletionDivide:
      return "0003:0041";
    case Site::kJournalWrite:
      return "0004:0021";
    case Site::kJournalSync:
      return "0004:0034";
    case Site::kJournalClose:
      return "0004:0047";
    case Site::kJournalLock:
      return "0004:0012";
    case Site::kJournalDirectorySync:
      return "0004:005A";
    case Site::kBaseIdentity:
      return "0000:0076";
  }
  return "";
}

void FatalStop(int code, Site site, std::string words) {
  StopWithReport(code, SiteLocation(site), std::move(words));
}

void CheckIo(const IoResult& result, Site site) {
  if (result.error != 0) FatalStop(FailureCode(result.error), site);
}

}  // namespace tolvek
