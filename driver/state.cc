#include "driver/state.h"

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tolvek {

namespace {

// The value of the variable name, exactly as the host spells names; empty
// when it is not set.
std::string HostVariable(std::string_view name) {
  for (const std::string& entry : CurrentPlatform().Environment()) {
    if (entry.size() > name.size() && entry.starts_with(name) &&
        entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return "";
}

}  // namespace

std::string StateDirectory() {
  // A relative value is no state directory: the XDG rule says to ignore it.
  if (const std::string state = HostVariable("XDG_STATE_HOME");
      state.starts_with('/')) {
    return state + "/tolvek";
  }
  if (const std::string home = HostVariable("HOME"); home.starts_with('/')) {
    return (home == "/" ? "" : home) + "/.local/state/tolvek";
  }
  return "";
}

std::string DefaultJournalPath(const std::string& directory,
                               const std::string& real_path,
                               const std::string& stamp, int attempt) {
  // The base's last two components tell one board's journals from
  // another's at a glance.
  std::string_view tail = real_path;
  if (const size_t last = tail.rfind('/'); last != std::string_view::npos) {
    const size_t before = last == 0 ? std::string_view::npos
                                    : tail.rfind('/', last - 1);
    tail.remove_prefix(before == std::string_view::npos ? last + 1
                                                        : before + 1);
  }
  std::string name = stamp + "-";
  for (char c : tail) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                      c == '_';
    name += kept ? c : c == '/' ? '-' : '_';
  }
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return directory + "/" + name + ".journal";
}

namespace {

// What the lock says is one record of this many bytes, padded with blanks,
// so that a lock left by a pass that was killed is written over whole.
constexpr size_t kLockSays = 512;

}  // namespace

std::unique_ptr<File> LockBase(const std::string& directory,
                               const FileIdentity& base, std::string* held_by) {
  held_by->clear();
  Platform& host = CurrentPlatform();
  if (directory.empty() || host.MakeDirectories(directory) != 0) return nullptr;
  const std::string path = directory + "/" + std::to_string(base.device) +
                           "-" + std::to_string(base.inode) + ".lock";
  int error = 0;
  std::unique_ptr<File> lock = host.CreateNew(path, &error);
  if (!lock && error == EEXIST) {
    OpenFailure failure;
    lock = host.OpenExisting(path, Access::kReadWrite, &failure);
  }
  if (!lock) return nullptr;
  const IoResult locked = lock->Lock(false);
  if (locked.error == EWOULDBLOCK) {
    char says[kLockSays];
    const IoResult read = lock->ReadAt(0, says, sizeof says);
    std::string text(says, read.error == 0 && read.value > 0
                               ? static_cast<size_t>(read.value)
                               : 0);
    text.erase(text.find_last_not_of(' ') + 1);
    *held_by = text.empty() ? "its lock " + path : text;
    return nullptr;
  }
  if (locked.error != 0) return nullptr;
  return lock;
}

void SayInLock(File& lock, const std::string& says) {
  std::string record = says.substr(0, kLockSays);
  record.resize(kLockSays, ' ');
  // What it says is for a person's eyes only: a failure here keeps the
  // lock, which is all that matters.
  if (lock.Seek(0).error == 0) WriteAll(lock, record.data(), record.size());
}

}  // namespace tolvek
