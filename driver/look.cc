#include "driver/look.h"

#include <algorithm>
#include <map>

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

PlanCheck CheckPlanBesideBase(Plan& plan) {
  const ConfigLookup config = LookUpConfig(Access::kReadOnly);
  UserBase base;
  if (config.outcome != ConfigLookup::Outcome::kFound ||
      !base.Open(UserBasePath(config.user_directory), Access::kReadOnly)) {
    return CheckPlan(plan, nullptr);
  }
  // The records from the first to the last a row names, read in order as
  // the pass reads them; the base's end is the end of them.  A base that
  // cannot be read is checked by the plan's own text alone, and its run
  // says why.
  std::map<int32_t, UserRecord> records;  // those the rows name
  int32_t last = -1;
  for (const PlanRow& row : plan.rows) {
    records[row.record];
    last = std::max(last, row.record);
  }
  bool readable = base.Rewind().error == 0;
  int32_t reached = 0;  // the records the base holds, up to last
  for (UserRecord record; readable && reached <= last; ++reached) {
    const IoResult read = base.ReadBlock(record.bytes, kUserRecordSize);
    readable = read.error == 0;
    if (read.value < static_cast<int64_t>(kUserRecordSize)) break;
    if (const auto it = records.find(reached); it != records.end()) {
      it->second = record;
    }
  }
  base.CloseAfterLook();  // nothing is pending on a file only read
  if (!readable) return CheckPlan(plan, nullptr);
  return CheckPlan(plan, [&](int32_t index) -> const UserRecord* {
    const auto it = records.find(index);
    return index < reached && it != records.end() ? &it->second : nullptr;
  });
}

}  // namespace tolvek
