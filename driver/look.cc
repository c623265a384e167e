#include "driver/look.h"

#include "display/display.h"
#include "driver/messages.h"

namespace tolvek {

bool OpenBoard(Access access, UserBase& base, ShortString* path, bool utf8) {
  const ConfigLookup config = LookUpConfig(access);
  if (config.outcome != ConfigLookup::Outcome::kFound) {
    Failed(ConfigFailureLine(config, utf8));
    return false;
  }
  *path = UserBasePath(config.user_directory);
  OpenFailure failure;
  if (!base.Open(*path, access, &failure)) {
    Failed(WouldNotOpenLine(FileLabel(*path, failure, utf8), failure,
                            kCannotFindUserBaseTitle,
                            UserDirectoryHint(config.user_directory, utf8)));
    return false;
  }
  CurrentPlatform().WriteStandardError(RelativeDirectoryLine(
      config.user_directory, base.Identity().real_path, utf8));
  return true;
}

}  // namespace tolvek
