// A fresh directory under /tmp for one test or one measurement, removed
// with everything in it when the object goes, however the test ends (a
// failed ASSERT returns early).  Its path is short, so that the DOS paths
// built from it stay under 79 characters.

#ifndef TOLVEK_TESTING_TEMP_DIRECTORY_H_
#define TOLVEK_TESTING_TEMP_DIRECTORY_H_

#include <string>

namespace tolvek::testing {

class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }
  // The path of name inside the directory.
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

}  // namespace tolvek::testing

#endif  // TOLVEK_TESTING_TEMP_DIRECTORY_H_
