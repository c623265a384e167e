// A plan read from its text: the CSV as the listing writes it.

#include "decide/plan.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvek {
namespace {

constexpr char kHeader[] = "record,name,kind,before,after,verdict\n";

// The listing's own quoting is read back: the formula guard's "'", the
// doubled quotes, the screen's glyphs; a CR LF ending as a spreadsheet
// saves it.
TEST(PlanTest, APlanIsReadAsTheListingWritesIt) {
  Plan plan;
  ASSERT_EQ(ParsePlan(std::string(kHeader) +
                          "3,\"'=x \"\"y\"\"\",data,\"'-5\xE2\x99\xA5\",\"'+1 \xE2\x99\xA5\","
                          "reformatted\r\n"
                          "4,z,voice,\"''5\",5,x\r\n",
                      &plan),
            "");
  ASSERT_EQ(plan.rows.size(), 2u);
  EXPECT_EQ(plan.rows[0].record, 3);
  EXPECT_EQ(plan.rows[0].kind, PhoneKind::kData);
  EXPECT_EQ(plan.rows[0].before, "-5\x03");
  EXPECT_EQ(plan.rows[0].after, "+1 \x03");  // the heart is byte 3
  EXPECT_EQ(plan.rows[1].before, "'5");
  EXPECT_EQ(plan.rows[1].after, "5");
}

}  // namespace
}  // namespace tolvek
