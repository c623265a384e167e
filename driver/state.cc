#include "driver/state.h"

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

}  // namespace tolvek
