/*
 * Compares the bytes of a user base before and after a pass, and separately scans terminal output
 * for stray control bytes. Both checks stop at the first offence and return its description, or an
 * empty string when there is none. For each slot the expected bytes are worked out afresh from the
 * old ones, then compared with the new.
 */
#include "testing/pass_invariants.h"

#include <cstring>

#include "testing/reference_rule.h"

namespace tolvek::testing {

namespace {

constexpr size_t kRecord = 1016;
constexpr size_t kSlots[] = {387, 403};  // data, voice

// The slots are 16 bytes each and adjoin (387 + 16 = 403, 403 + 16 = 419), so one range covers
// both.
bool InSlot(size_t offset) { return offset >= 387 && offset < 419; }

std::string Where(size_t record, size_t offset) {
  return "record " + std::to_string(record) + " byte " + std::to_string(offset);
}

}  // namespace

std::string PassOffence(std::string_view before, std::string_view after,
                        bool complete, long torn_record, bool by_digits,
                        const Region* region) {
  // Must come first: the loops below index both buffers by the length of before.
  if (before.size() != after.size()) {
    return "length " + std::to_string(before.size()) + " became " +
           std::to_string(after.size());
  }
  size_t records = before.size() / kRecord;
  for (size_t n = 0; n < records; ++n) {
    const char* was = before.data() + n * kRecord;
    const char* now = after.data() + n * kRecord;
    for (size_t i = 0; i < kRecord; ++i) {
      if (!InSlot(i) && was[i] != now[i]) return Where(n, i) + " changed";
    }
    for (size_t slot : kSlots) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(was + slot);
      auto rule = by_digits ? ReferenceByDigits(bytes) : ReferenceDashRule(bytes);
      // A region overrides by_digits: the old bytes replace the computed result, and ApplyRegion
      // then edits them in place.
      if (region != nullptr) {
        std::memcpy(rule.data(), bytes, 16);
        ApplyRegion(PhoneSlot{rule.data()}, *region);
      }
      bool as_it_was = std::memcmp(was + slot, now + slot, 16) == 0;
      bool as_the_rule = std::memcmp(rule.data(), now + slot, 16) == 0;
      if (static_cast<long>(n) == torn_record) {
        // Each byte is judged alone, so a new length byte over old characters passes here, even
        // with complete set.
        for (size_t k = 0; k < 16; ++k) {
          if (now[slot + k] != was[slot + k] &&
              now[slot + k] != static_cast<char>(rule[k])) {
            return Where(n, slot + k) + " is neither old nor new";
          }
        }
        continue;
      }
      // A slot the rule leaves alone matches both ways, so complete accepts it unchanged.
      if (!as_the_rule && (complete || !as_it_was)) {
        return Where(n, slot) +
               ": the slot is neither as it was nor the rule's";
      }
    }
  }
  for (size_t i = records * kRecord; i < before.size(); ++i) {
    if (before[i] != after[i]) {
      return "trailing byte " + std::to_string(i) + " changed";
    }
  }
  return "";
}

std::string StrayTerminalBytes(std::string_view out) {
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      if (i + 1 >= out.size() || out[i + 1] != '[') {
        return "bare ESC at " + std::to_string(i);
      }
      // For ESC[3;9H, j skips "3;9" and stops at H; in ESC[?25l it stops at once on '?', which is
      // not an accepted final byte.
      size_t j = i + 2;
      while (j < out.size() &&
             ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) {
        ++j;
      }
      if (j >= out.size() || std::string_view("HCDEFGdJm").find(out[j]) ==
                                 std::string_view::npos) {
        return "foreign sequence at " + std::to_string(i);
      }
      i = j;
    } else if ((b < 0x20 && b != 0x07) || b == 0x7f) {
      return "control byte " + std::to_string(b) + " at " + std::to_string(i);
    } else if (b == 0xc2 && i + 1 < out.size() &&
               static_cast<unsigned char>(out[i + 1]) < 0xa0) {
      // UTF-8 encodes U+0080 to U+009F as C2 80 to C2 9F; from C2 A0 on, the characters are no
      // longer controls.
      return "C1 control at " + std::to_string(i);
    }
  }
  return "";
}

}  // namespace tolvek::testing
