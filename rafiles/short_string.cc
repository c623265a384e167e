/*
 * FromBytes and operator+ both build through the constructor that cuts at kMaxLength, so the
 * length of their results fits one length byte.
 */
#include "rafiles/short_string.h"

namespace tolvek {

ShortString::ShortString(std::string_view text)
    : text_(text.substr(0, kMaxLength)) {}

ShortString ShortString::FromBytes(const uint8_t* bytes) {
  return ShortString(StoredValue(bytes));
}

ShortString operator+(const ShortString& a, const ShortString& b) {
  std::string joined(a.text_);
  joined += b.text_;
  return ShortString(joined);
}

}  // namespace tolvek
