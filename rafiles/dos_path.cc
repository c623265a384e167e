/*
 * Builds DOS paths as length-limited strings and turns them into host file names, cutting first
 * and mapping characters second.
 */
#include "rafiles/dos_path.h"

#include <algorithm>

namespace tolvek {

ShortString DosPath(const ShortString& directory, std::string_view name) {
  return directory + ShortString(name);
}

std::string DosFileName(const ShortString& path) {
  std::string_view name = path.view().substr(0, kDosFileNameLength);
  // Without a zero byte, find gives npos and the whole cut name is kept.
  return std::string(name.substr(0, name.find('\0')));
}

std::string DosToHostPath(std::string_view dos_name) {
  std::string path(dos_name);
  // Only a letter counts as a drive, so "1:\X" becomes "1:/X".
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') ||
       (path[0] >= 'a' && path[0] <= 'z'))) {
    path.erase(0, 2);
  }
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string HostPathOf(const ShortString& dos_path) {
  return DosToHostPath(DosFileName(dos_path));
}

}  // namespace tolvek
