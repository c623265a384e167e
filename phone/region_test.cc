// The third way over each country's shapes: what the numbering plans make
// of a number typed there, and of one from abroad.

#include "phone/region.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/fake_platform.h"

namespace tolvek {
namespace {

// One number typed in one region. The characters are a std::string so that a row can hold a zero
// byte, which its size still counts.
struct RegionCase {
  const char* region;
  std::string characters;
  RegionVerdict verdict;
  // Read only under kReformatted; for the other verdicts the test expects the characters as typed,
  // so those rows leave it empty.
  const char* after;  // for kReformatted
};

// The literals with \0 and \xFF are split because the digits after them would otherwise be taken
// into the escape. The lower-case "de" row goes through Named's change to upper case. In
// 1-800-FLOWERS the letters become their keypad digits, 356-9377, and the national format drops
// the leading 1.
const RegionCase kRegionCases[] = {
    {"DE", "089/1234567", RegionVerdict::kReformatted, "089-1234567"},
    {"DE", "+49 89 1234567", RegionVerdict::kReformatted, "089-1234567"},
    {"DE", "0049 89 1234567", RegionVerdict::kReformatted, "089-1234567"},
    {"DE", "(030) 1234567", RegionVerdict::kReformatted, "030-1234567"},
    {"DE", "0171 1234567", RegionVerdict::kReformatted, "0171-1234567"},
    {"DE", "030-1234567", RegionVerdict::kInForm, ""},
    {"FR", "0123456789", RegionVerdict::kReformatted, "01-23-45-67-89"},
    {"FR", "+33612345678", RegionVerdict::kReformatted, "06-12-34-56-78"},
    {"GB", "020 7946 0958", RegionVerdict::kReformatted, "020-7946-0958"},
    {"GB", "07700 900123", RegionVerdict::kReformatted, "07700-900123"},
    {"US", "(212) 555-0123", RegionVerdict::kReformatted, "212-555-0123"},
    {"US", "011 4722123456", RegionVerdict::kReformatted, "+47-22-12-34-56"},
    {"de", "+47 22 12 34 56", RegionVerdict::kReformatted, "+47-22-12-34-56"},
    {"DE", "0047 22123456", RegionVerdict::kReformatted, "+47-22-12-34-56"},
    {"DE", "+442079460958", RegionVerdict::kDoesNotFit, ""},  // 16 formed
    {"DE", "+44 20 7946 0958", RegionVerdict::kPastSlot, ""},  // 16 typed
    {"DE", "1", RegionVerdict::kNotPossible, ""},  // too short
    {"US", "555-0123", RegionVerdict::kInForm, ""},  // local, as written
    {"DE", std::string("089\0" "1234567", 11), RegionVerdict::kNotPossible, ""},
    {"DE", "089\xFF" "1234567", RegionVerdict::kNotPossible, ""},
    {"US", "1-800-FLOWERS", RegionVerdict::kReformatted, "800-356-9377"},
    {"DE", "hello", RegionVerdict::kNotPossible, ""},
    {"DE", "   ", RegionVerdict::kNotPossible, ""},
    {"DE", "089 1234567 x12", RegionVerdict::kNotPossible, ""},
    {"DE", "", RegionVerdict::kEmpty, ""},
};

TEST(ApplyRegionTest, EachCountrysShapesAndOnesFromAbroad) {
  testing::FakePlatform host;
  // Stands before the loop because the first Region::Named loads the module through the current
  // platform, and that result serves every later row.
  testing::ScopedPlatform scope(host);
  for (const RegionCase& c : kRegionCases) {
    SCOPED_TRACE(std::string(c.region) + " " + c.characters);
    std::string why;
    const Region* region = Region::Named(c.region, &why);
    // Ends the whole test on a null region, since the rows below dereference it.
    ASSERT_NE(region, nullptr) << why;
    // One byte more than a slot, for the row of 16 typed characters: with the length byte it fills
    // 17. The verdict there is kPastSlot, and the text must still be whole afterwards.
    uint8_t slot[kPhoneSlotSize + 1] = {};
    slot[0] = static_cast<uint8_t>(c.characters.size());
    std::memcpy(slot + 1, c.characters.data(), c.characters.size());
    EXPECT_EQ(static_cast<int>(ApplyRegion(PhoneSlot{slot}, *region)),
              static_cast<int>(c.verdict));
    // Built by the length byte as it now stands, so a wrong new length fails the comparison as
    // surely as a wrong character.
    const std::string now(reinterpret_cast<char*>(slot) + 1, slot[0]);
    EXPECT_EQ(now, c.verdict == RegionVerdict::kReformatted ? std::string(c.after)
                                                            : c.characters);
  }
}

}  // namespace
}  // namespace tolvek
