#include "platform/end_of_run.h"

#include <cerrno>
#include <cstdio>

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
  }
  return "";
}

int FailureCode(int host_errno) {
  switch (host_errno) {
    case EROFS:
      return 150;  // write-protected
    case ENOMEDIUM:
    case ENXIO:
      return 152;  // drive not ready
    case EIO:
      return 162;  // general failure
    default:
      // Linux errno values stay far below 150; anything odd still yields a
      // code below 256 rather than a status the shell would wrap.
      return host_errno > 0 && host_errno < 150 ? host_errno : 162;
  }
}

void EndRun(int status) { throw RunEnded{status, ""}; }

void CheckIo(const IoResult& result, Site site) {
  if (result.error != 0) FatalStop(FailureCode(result.error), site);
}

void FatalStop(int code, Site site) {
  char report[64];
  std::snprintf(report, sizeof report, "Runtime error %03d at %s.\r\n",
                code & 0xFF, SiteLocation(site).c_str());
  throw RunEnded{code & 0xFF, report};
}

}  // namespace tolvek
