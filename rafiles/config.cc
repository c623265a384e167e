/*
 * Looks up environment variables without regard to the case of the name asked for, builds the
 * board's DOS paths from them, and reads the user directory out of the configuration record.
 * LookUpConfig starts from the path ConfigPath makes and reports every failure through the outcome
 * of the lookup it returns.
 */
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

namespace {

// The entry for name, "NAME=value", or null.
const std::string* EnvironmentEntry(const ShortString& name,
                                    const std::vector<std::string>& entries,
                                    size_t* key_size) {
  // Only the first 31 characters of name take part in the match.
  std::string key(name.view().substr(0, 31));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // The "=" makes a longer name (RAX, RA_DIR) no match; the entries are not
  // changed in case, so "ra=" in the environment is not RA either.
  key += '=';
  *key_size = key.size();
  // The first match wins, and the pointer returned is into entries, so it lasts only as long as
  // the caller's vector.
  for (const std::string& entry : entries) {
    if (entry.compare(0, key.size(), key) == 0) return &entry;
  }
  return nullptr;
}

}  // namespace

ShortString EnvironmentValue(const ShortString& name) {
  const std::vector<std::string> entries = CurrentPlatform().Environment();
  size_t key_size = 0;
  const std::string* entry = EnvironmentEntry(name, entries, &key_size);
  if (entry == nullptr) return ShortString();
  return ShortString(std::string_view(*entry).substr(key_size));
}

// Tells a variable set to nothing from one that is absent; EnvironmentValue gives an empty string
// for both.
bool EnvironmentHas(const ShortString& name) {
  const std::vector<std::string> entries = CurrentPlatform().Environment();
  size_t key_size = 0;
  return EnvironmentEntry(name, entries, &key_size) != nullptr;
}

// "C:\RA" gives "C:\RA\CONFIG.RA"; with the variable unset or empty the path is "\CONFIG.RA", in
// the root.
ShortString ConfigPath() {
  return DosPath(EnvironmentValue(ShortString("ra")), "\\CONFIG.RA");
}

ShortString UserBasePath(const ShortString& user_directory) {
  return DosPath(user_directory, "USERS.BBS");
}

ConfigLookup LookUpConfig(Access access, const FileIdentity* not_itself) {
  ConfigLookup lookup;
  lookup.path = ConfigPath();
  std::unique_ptr<File> file = CurrentPlatform().OpenExisting(
      HostPathOf(lookup.path), access, &lookup.open_failure);
  if (!file) {
    lookup.outcome = ConfigLookup::Outcome::kCannotOpen;
    return lookup;
  }
  lookup.identity = file->Identity();
  // An inode number is unique only within its device, so both must agree.
  if (not_itself != nullptr && not_itself->device == lookup.identity.device &&
      not_itself->inode == lookup.identity.inode) {
    file->Close();  // nothing is pending on a file not read
    lookup.outcome = ConfigLookup::Outcome::kNotItself;
    return lookup;
  }
  uint8_t record[kConfigRecordSize];
  IoResult read = file->Read(record, sizeof record);
  if (read.error != 0) {
    lookup.outcome = ConfigLookup::Outcome::kReadFailed;
    lookup.error = read.error;
    return lookup;
  }
  if (read.value < static_cast<int64_t>(sizeof record)) {
    lookup.outcome = ConfigLookup::Outcome::kShortRead;
    return lookup;
  }
  lookup.user_directory = ShortString::FromBytes(record + kUserDirectoryOffset);
  // The user directory is already filled in here, so a failed close changes only the outcome and
  // error.
  if (IoResult closed = file->Close(); closed.error != 0) {
    lookup.outcome = ConfigLookup::Outcome::kCloseFailed;
    lookup.error = closed.error;
  }
  return lookup;
}

}  // namespace tolvek
