// The dash rule restated on its own, straight from the rule's steps, to
// check what whole passes did to every slot without trusting the code under
// test.  Returns the 16 slot bytes the rule leaves (unchanged when the
// number is left alone or its dashed form would not fit); the second way
// (--by-digits) the same.

#ifndef TOLVEK_TESTING_REFERENCE_RULE_H_
#define TOLVEK_TESTING_REFERENCE_RULE_H_

#include <array>
#include <cstdint>
#include <vector>

namespace tolvek::testing {

inline std::array<uint8_t, 16> ReferenceDashRule(const uint8_t* slot) {
  std::array<uint8_t, 16> out;
  for (int k = 0; k < 16; ++k) out[k] = slot[k];
  const int length = slot[0];
  if (length == 0 || (slot[1] == '1' && slot[2] == '-')) return out;
  const bool dash_at_4 = slot[4] == '-';
  if (dash_at_4 && (slot[8] == '-' || length <= 10)) return out;
  if (length > 15) return out;  // already longer than the slot holds
  std::vector<uint8_t> w(slot + 1, slot + 1 + length);
  if (!dash_at_4) {
    if (w.size() >= 3) {
      w.insert(w.begin() + 3, '-');
    } else {
      w.push_back('-');
    }
  }
  if (w.size() > 8 && w[7] != '-') w.insert(w.begin() + 7, '-');
  if (w.size() > 15) return out;
  out[0] = static_cast<uint8_t>(w.size());
  for (size_t k = 0; k < w.size(); ++k) out[k + 1] = w[k];
  return out;
}

// The second way restated: the slot's digits, when every other character
// is a blank or one of ( ) - . / and they are 7, 10, or 11 led by a 1, in
// the dashed form 3-4, 3-3-4 or 1-3-3-4, where the first group of 3 of
// each (after the 1) and the second of 3-3-4 start with 2 to 9 (unless
// north_american is false, as passes before that check went); else the
// slot unchanged.
inline std::array<uint8_t, 16> ReferenceByDigits(const uint8_t* slot,
                                                 bool north_american = true) {
  std::array<uint8_t, 16> out;
  for (int k = 0; k < 16; ++k) out[k] = slot[k];
  const int length = slot[0];
  if (length > 15) return out;
  std::vector<uint8_t> digits;
  for (int k = 1; k <= length; ++k) {
    const uint8_t c = slot[k];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (c != ' ' && c != '(' && c != ')' && c != '-' && c != '.' &&
               c != '/') {
      return out;
    }
  }
  std::vector<int> groups;  // the digits of each group, parted by dashes
  if (digits.size() == 7) groups = {3, 4};
  if (digits.size() == 10) groups = {3, 3, 4};
  if (digits.size() == 11 && digits[0] == '1') groups = {1, 3, 3, 4};
  if (groups.empty()) return out;
  const size_t lead = groups.size() == 4 ? 1 : 0;
  if (north_american &&
      (digits[lead] < '2' || (groups.size() > 2 && digits[lead + 3] < '2'))) {
    return out;
  }
  std::vector<uint8_t> w;
  size_t at = 0;
  for (int g : groups) {
    if (!w.empty()) w.push_back('-');
    for (int k = 0; k < g; ++k) w.push_back(digits[at++]);
  }
  out[0] = static_cast<uint8_t>(w.size());
  for (size_t k = 0; k < w.size(); ++k) out[k + 1] = w[k];
  return out;
}

}  // namespace tolvek::testing

#endif  // TOLVEK_TESTING_REFERENCE_RULE_H_
