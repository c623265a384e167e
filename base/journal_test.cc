#include "base/journal.h"

#include <gtest/gtest.h>

namespace tolvek {
namespace {

// J4: the check sum is the CRC-32 the format names, so that a journal can be
// checked by any tool that knows it: the standard check value.
TEST(JournalTest, ALineIsSealedWithItsCrc32) {
  EXPECT_EQ(SealedFields("123456789"), "123456789 cbf43926");
  EXPECT_EQ(SealedFields(""), " 00000000");
}

}  // namespace
}  // namespace tolvek
