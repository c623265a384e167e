#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

ShortString::ShortString(std::string_view text)
    : text_(text.substr(0, kMaxLength)) {}

ShortString ShortString::FromBytes(const uint8_t* bytes) {
  return ShortString(
      std::string_view(reinterpret_cast<const char*>(bytes + 1), bytes[0]));
}

ShortString operator+(const ShortString& a, const ShortString& b) {
  std::string joined(a.text_);
  joined += b.text_;
  return ShortString(joined);
}

std::string DosFileName(const ShortString& path) {
  std::string_view name = path.view().substr(0, 79);
  return std::string(name.substr(0, name.find('\0')));
}

std::string HostPathOf(const ShortString& dos_path) {
  return DosToHostPath(DosFileName(dos_path));
}

}  // namespace tolvek
