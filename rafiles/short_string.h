// ShortString: the length-prefixed string the board's files are made of, a
// length byte (0 to 255) followed by that many characters.

#ifndef TOLVEK_RAFILES_SHORT_STRING_H_
#define TOLVEK_RAFILES_SHORT_STRING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvek {

// The value of a stored string, viewed in place: the length byte at
// field[0], then that many characters.  The one reader of the format; the
// caller guarantees that field[0] + 1 bytes are there.
inline std::string_view StoredValue(const uint8_t* field) {
  return std::string_view(reinterpret_cast<const char*>(field + 1), field[0]);
}

class ShortString {
 public:
  static constexpr size_t kMaxLength = 255;

  ShortString() = default;
  // Takes at most the first 255 characters.
  explicit ShortString(std::string_view text);
  // Reads a stored string: the length byte at bytes[0], then that many
  // characters.  The caller guarantees that many bytes are there.
  static ShortString FromBytes(const uint8_t* bytes);

  std::string_view view() const { return text_; }
  size_t size() const { return text_.size(); }
  bool operator==(const ShortString&) const = default;

  // Concatenation cuts its result at 255 characters.
  friend ShortString operator+(const ShortString& a, const ShortString& b);

 private:
  std::string text_;
};

}  // namespace tolvek

#endif  // TOLVEK_RAFILES_SHORT_STRING_H_
