#include "testing/temp_directory.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace tolvek::testing {

TempDirectory::TempDirectory() {
  char name[] = "/tmp/tvXXXXXX";
  if (::mkdtemp(name) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = name;
}

TempDirectory::~TempDirectory() {
  // A test may have taken the write bits away, from the directory or from
  // files in it; removal needs them back.
  namespace fs = std::filesystem;
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add,
                    ignored);
  }
  fs::remove_all(path_, ignored);
}

}  // namespace tolvek::testing
