/*
 * Reads and edits fields of a user record in place, computes a CRC-32 and formats counts for
 * messages. The record functions return views and slots that point into the caller's bytes, so
 * these must not outlive the record. A change made through AssignSlot shows in the next SlotValue
 * of the same slot.
 */
#include <algorithm>
#include <cstring>

#include "rafiles/rafiles.h"

namespace tolvek {

std::string_view RecordString(const UserRecord& record, size_t offset) {
  return StoredValue(record.bytes + offset);
}

std::string_view RecordString(const uint8_t* record, size_t offset) {
  return StoredValue(record + offset);
}

std::string_view ShownSlot(const uint8_t* slot) {
  return StoredValue(slot).substr(0, kPhoneSlotMaximum);
}

uint16_t RecordSecurity(const UserRecord& record) {
  // Low byte first, whatever the host's byte order: bytes 0A 01 give 0x010A, 266.
  return static_cast<uint16_t>(record.bytes[kSecurityOffset] |
                               (record.bytes[kSecurityOffset + 1] << 8));
}

PhoneSlot VoicePhone(UserRecord& record) {
  return PhoneSlot{record.bytes + kVoicePhoneOffset};
}

PhoneSlot DataPhone(UserRecord& record) {
  return PhoneSlot{record.bytes + kDataPhoneOffset};
}

uint8_t SlotByte(PhoneSlot slot, int k) { return slot.bytes[k]; }

ShortString SlotValue(PhoneSlot slot) {
  return ShortString::FromBytes(slot.bytes);
}

void AssignSlot(PhoneSlot slot, std::string_view value) {
  // A longer value would overrun the field after the slot.
  size_t n = std::min(value.size(), kPhoneSlotMaximum);
  slot.bytes[0] = static_cast<uint8_t>(n);
  std::memcpy(slot.bytes + 1, value.data(), n);
}

uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) {
      // The subtraction turns the low bit into a mask, all ones or zero, so the polynomial is
      // mixed in only when a 1 is shifted out.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

std::string Counted(int64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

std::string Grouped(int64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    const size_t left = digits.size() - i;
    // 32768 gets its comma at i = 2, with three digits left; the sign test keeps -123456 from
    // becoming -,123,456.
    if (i > 0 && digits[i - 1] != '-' && left % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace tolvek
