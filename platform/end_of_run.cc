#include "platform/end_of_run.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace tolvek {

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

void EndRun(int status, std::string words) {
  throw RunEnded{status, "", std::move(words)};
}

void StopWithReport(int code, std::string_view location, std::string words) {
  char report[64];
  std::snprintf(report, sizeof report, "Runtime error %03d at %s.\r\n",
                code & 0xFF, std::string(location).c_str());
  throw RunEnded{code & 0xFF, report, std::move(words)};
}

}  // namespace tolvek
