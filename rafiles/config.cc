#include <memory>

#include "platform/end_of_run.h"
#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

ShortString EnvironmentValue(const ShortString& name) {
  std::string key(name.view().substr(0, 31));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // The "=" makes a longer name (RAX, RA_DIR) no match; the entries are not
  // changed in case, so "ra=" in the environment is not RA either.
  key += '=';
  for (const std::string& entry : CurrentPlatform().Environment()) {
    if (entry.compare(0, key.size(), key) == 0) {
      return ShortString(std::string_view(entry).substr(key.size()));
    }
  }
  return ShortString();
}

ShortString ConfigPath() {
  return DosPath(EnvironmentValue(ShortString("ra")), "\\CONFIG.RA");
}

ShortString UserBasePath(const ShortString& user_directory) {
  return DosPath(user_directory, "USERS.BBS");
}

std::optional<ShortString> FindUserDirectory() {
  int error = 0;
  std::unique_ptr<File> file =
      CurrentPlatform().OpenExisting(HostPathOf(ConfigPath()), &error);
  if (!file) return std::nullopt;
  uint8_t record[kConfigRecordSize];
  IoResult read = file->Read(record, sizeof record);
  CheckIo(read, Site::kConfigRead);
  if (read.value < static_cast<int64_t>(sizeof record)) {
    FatalStop(100, Site::kConfigRead);
  }
  ShortString directory = ShortString::FromBytes(record + kUserDirectoryOffset);
  CheckIo(file->Close(), Site::kConfigClose);
  return directory;
}

}  // namespace tolvek
