/*
 * Pins the run's failure codes that FailureCode derives from host errnos.
 */
#include "platform/end_of_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace tolvek {
namespace {

TEST(FailureCodeTest, DeviceErrorsMapAbove150) {
  EXPECT_EQ(FailureCode(EROFS), 150);
  EXPECT_EQ(FailureCode(ENOMEDIUM), 152);
  EXPECT_EQ(FailureCode(ENXIO), 152);
  EXPECT_EQ(FailureCode(EIO), 162);
  // No case names these two; both lie between 0 and 150, so they pass unchanged.
  EXPECT_EQ(FailureCode(ENOSPC), ENOSPC);
  EXPECT_EQ(FailureCode(EBADF), EBADF);
}

}  // namespace
}  // namespace tolvek
