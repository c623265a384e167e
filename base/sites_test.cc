#include "base/sites.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/end_of_run.h"

namespace tolvek {
namespace {

TEST(FatalStopTest, ReportHasThreeDigitsAndTheSitesPair) {
  try {
    FatalStop(5, Site::kUserClose);
    FAIL() << "FatalStop returned";
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.status, 5);
    EXPECT_EQ(end.report, "Runtime error 005 at 0000:02C9.\r\n");
  }
  // Every site has a pair of its own.  The sites are numbered from 0 with
  // no gap, so the first number without a pair is past the last site.
  std::set<std::string> seen;
  int sites = 0;
  for (; !SiteLocation(static_cast<Site>(sites)).empty(); ++sites) {
    std::string location = SiteLocation(static_cast<Site>(sites));
    EXPECT_EQ(location.size(), 9u);
    EXPECT_TRUE(seen.insert(location).second) << location;
  }
  EXPECT_GT(sites, static_cast<int>(Site::kCompletionDivide));
}

}  // namespace
}  // namespace tolvek
