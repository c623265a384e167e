// The board's files: where the user base lies, and what one user record
// holds.
//
// This folder owns the byte layouts of CONFIG.RA's first record and of a
// USERS.BBS record, the length-prefixed strings both are made of, and the
// lookup that goes from the RA environment variable through CONFIG.RA to
// the user directory.  It opens CONFIG.RA and nothing else; USERS.BBS
// belongs to the pass driver.

#ifndef TOLVEK_RAFILES_RAFILES_H_
#define TOLVEK_RAFILES_RAFILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvek {

// ---------------------------------------------------------------------------
// ShortString: a length byte (0 to 255) followed by that many characters.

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

// The name a DOS path string gives to the file system: only its first 79
// characters, and nothing from a zero byte on.
std::string DosFileName(const ShortString& path);

// The host path of the file a DOS path string names: DosFileName, then
// DosToHostPath.
std::string HostPathOf(const ShortString& dos_path);

// ---------------------------------------------------------------------------
// USERS.BBS: records of 1016 bytes, numbered from 0 by position, no header.
// Multi-byte numbers are little-endian.  Every byte not named here belongs
// to the bulletin board and is carried through untouched.

constexpr size_t kUserRecordSize = 1016;
constexpr size_t kNameOffset = 0;          // ShortString, up to 255 characters
constexpr size_t kDataPhoneOffset = 387;   // PhoneSlot
constexpr size_t kVoicePhoneOffset = 403;  // PhoneSlot
constexpr size_t kSecurityOffset = 450;    // unsigned 16-bit
constexpr size_t kPhoneSlotSize = 16;      // length byte + 15 characters
constexpr size_t kPhoneSlotMaximum = 15;

static_assert(kDataPhoneOffset + kPhoneSlotSize == kVoicePhoneOffset,
              "the data slot ends where the voice slot begins");
static_assert(kVoicePhoneOffset + 1 + ShortString::kMaxLength < kUserRecordSize,
              "a slot's value, whatever its length byte, stays in the record");
static_assert(kNameOffset + 1 + ShortString::kMaxLength <= kDataPhoneOffset);

struct UserRecord {
  uint8_t bytes[kUserRecordSize];
};
static_assert(sizeof(UserRecord) == kUserRecordSize);

// A length-prefixed field of the record: Name, or a phone slot's value.  A
// phone slot's length byte is taken as stored, so a value longer than 15
// runs on into the bytes after the slot.
ShortString RecordString(const UserRecord& record, size_t offset);
uint16_t RecordSecurity(const UserRecord& record);

// PhoneSlot: 16 bytes of a record; slot byte 0 is the length L, slot byte k
// (1 to 15) the k-th character.  The slot refers into the record, which
// continues after it.
struct PhoneSlot {
  uint8_t* bytes;
};
PhoneSlot VoicePhone(UserRecord& record);
PhoneSlot DataPhone(UserRecord& record);

// Slot byte k (0 to 15), whether or not k is within the length.
uint8_t SlotByte(PhoneSlot slot, int k);
// The L characters from slot byte 1 on (L as stored, even above 15).
ShortString SlotValue(PhoneSlot slot);
// Writes the length byte and the characters of value (at most 15) and
// leaves the slot bytes after the new length as they were.
void AssignSlot(PhoneSlot slot, std::string_view value);

// ---------------------------------------------------------------------------
// CONFIG.RA: only its first record is read, and of it only UserDirectory.

constexpr size_t kConfigRecordSize = 6331;
constexpr size_t kUserDirectoryOffset = 995;  // ShortString
static_assert(kUserDirectoryOffset + 1 + ShortString::kMaxLength <
              kConfigRecordSize);

// The value of an environment variable: the first entry, in stored order,
// that starts with the name (its first 31 characters, a-z in capitals)
// followed by "=".  Cut to 255 characters; empty when there is none.
ShortString EnvironmentValue(const ShortString& name);

// The directory that holds USERS.BBS, copied whole from CONFIG.RA in the
// directory that RA names.  Each call is a fresh lookup.  When CONFIG.RA
// cannot be opened it shows how to set RA and ends the run with status 0;
// a short or failed read or a failed close takes the fatal stop.
ShortString FindUserDirectory();

}  // namespace tolvek

#endif  // TOLVEK_RAFILES_RAFILES_H_
