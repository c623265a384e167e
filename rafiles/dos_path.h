// DOS paths, and how they name files on the host.
//
// The board's paths (the RA variable, the user directory in CONFIG.RA) are
// DOS paths, and tolvek builds each one exactly as DOS did before it goes
// near the host: plain concatenation with no separator inserted, cut at 255
// characters; only the first 79 characters, and nothing from a zero byte
// on, name the file.  Then the name is mapped onto the host: every "\"
// becomes "/", a leading drive letter and colon is dropped, and what is left
// is absolute when it starts with "/", else relative to the current
// directory.  The one step that needs the file system, finding a component
// whose case differs, is the platform's (Platform::OpenExisting).

#ifndef TOLVEK_RAFILES_DOS_PATH_H_
#define TOLVEK_RAFILES_DOS_PATH_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "rafiles/short_string.h"

namespace tolvek {

// Only this many characters of a path name the file that is opened.
constexpr size_t kDosFileNameLength = 79;

// directory followed directly by name, cut at 255 characters: the directory
// is not examined, so it must end with its own backslash.
ShortString DosPath(const ShortString& directory, std::string_view name);

// The name a DOS path string gives to the file system: only its first 79
// characters, and nothing from a zero byte on.
std::string DosFileName(const ShortString& path);

// Maps a DOS file name onto the host: every "\" becomes "/" and a leading
// drive letter and colon is dropped (C:\BBS\RA and \BBS\RA both name
// /BBS/RA, C:USERS.BBS names USERS.BBS in the current directory).
std::string DosToHostPath(std::string_view dos_name);

// The host path of the file a DOS path string names: DosFileName, then
// DosToHostPath.
std::string HostPathOf(const ShortString& dos_path);

}  // namespace tolvek

#endif  // TOLVEK_RAFILES_DOS_PATH_H_
