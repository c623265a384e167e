// The board's files: where the user base lies, and what one user record
// holds.
//
// This folder owns the byte layouts of CONFIG.RA's first record and of a
// USERS.BBS record, the length-prefixed strings both are made of
// (short_string.h), the DOS paths that name them and their mapping onto the
// host (dos_path.h), the glyphs its bytes show as, on the screen and in
// every listing and message (glyphs.h), and the lookup that goes from the
// RA environment variable through CONFIG.RA to the user directory.  It
// opens CONFIG.RA and nothing else; USERS.BBS belongs to base/.  It draws nothing and never
// stops the run: the lookup says what it found or why not, the driver
// decides what follows, and display/ draws it.

#ifndef TOLVEK_RAFILES_RAFILES_H_
#define TOLVEK_RAFILES_RAFILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "rafiles/dos_path.h"
#include "rafiles/short_string.h"

namespace tolvek {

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

// A pass visits at most this many records, 0 to 32,767: the record numbers
// the board's signed 16-bit counters hold.
constexpr int32_t kMaxPassRecords = 32768;
// A count as messages write it, its thousands grouped: "32,768".
std::string Grouped(int64_t n);
// A count and what it counts, as messages write them: "1 record",
// "2,048 records".
std::string Counted(int64_t n, const char* one, const char* many);
// The CRC-32 of bytes: the standard one, of zlib and PNG.
uint32_t Crc32(std::string_view bytes);

static_assert(kDataPhoneOffset + kPhoneSlotSize == kVoicePhoneOffset,
              "the data slot ends where the voice slot begins");
static_assert(kVoicePhoneOffset + 1 + ShortString::kMaxLength < kUserRecordSize,
              "a slot's value, whatever its length byte, stays in the record");
static_assert(kNameOffset + 1 + ShortString::kMaxLength <= kDataPhoneOffset);

struct UserRecord {
  uint8_t bytes[kUserRecordSize] = {};
};
static_assert(sizeof(UserRecord) == kUserRecordSize);

// A length-prefixed field of the record, viewed in place: Name, or a phone
// slot's value.  A phone slot's length byte is taken as stored, so a value
// longer than 15 runs on into the bytes after the slot, as the screen shows
// it.
std::string_view RecordString(const UserRecord& record, size_t offset);
// The same of record bytes in a block, at the record's start.
std::string_view RecordString(const uint8_t* record, size_t offset);
// A phone slot's number as a listing or the journal shows it: the
// characters its length byte counts, no more than the slot holds.
std::string_view ShownSlot(const uint8_t* slot);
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
// Whether the environment has an entry for name at all (its value may be
// empty), matched as EnvironmentValue matches it.
bool EnvironmentHas(const ShortString& name);

// The DOS path of CONFIG.RA: the value of RA followed directly by
// "\CONFIG.RA" ("\CONFIG.RA" alone when RA is absent).
ShortString ConfigPath();

// The DOS path of USERS.BBS in a user directory, by plain concatenation.
ShortString UserBasePath(const ShortString& user_directory);

// What one look at CONFIG.RA found.
struct ConfigLookup {
  enum class Outcome {
    kFound,        // user_directory holds the directory
    kCannotOpen,   // open_failure says why
    kReadFailed,   // error is the host's errno
    kShortRead,    // fewer than 6331 bytes
    kCloseFailed,  // error is the host's errno
    kNotItself,    // the file found is the one it must not be
  };
  Outcome outcome = Outcome::kFound;
  ShortString path;  // the DOS path of CONFIG.RA that was opened
  ShortString user_directory;
  FileIdentity identity;  // the CONFIG.RA opened
  OpenFailure open_failure;
  int error = 0;
};

// Opens CONFIG.RA where RA points, with access, reads its first record and
// copies UserDirectory whole from offset 995, then closes it.  Each call is
// a fresh lookup; it never stops the run, it says what happened.  A failed
// or short read ends the look there, with the file left to the host.  A
// file found that is not_itself (the pass's own journal, made where the
// lookup would take it for CONFIG.RA) is not read.
ConfigLookup LookUpConfig(Access access,
                          const FileIdentity* not_itself = nullptr);

}  // namespace tolvek

#endif  // TOLVEK_RAFILES_RAFILES_H_
