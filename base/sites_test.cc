#include "base/sites.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/end_of_run.h"

namespace tolvek {
namespace {

TEST(FatalStopTest, ReportHasThreeDigitsAndTheSitesPair) {
  try {
    FatalStop(5, Site::kUserClose, "tolvek: in words\n");
    FAIL() << "FatalStop returned";
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.status, 5);
    EXPECT_EQ(end.report, "Runtime error 005 at 0000:02C9.\r\n");
    EXPECT_EQ(end.words, "tolvek: in words\n");
  }
  // Every site has a pair of its own.  The sites are numbered from 0 with
  // no gap, so the first number without a pair is past the last site.
  std::set<std::string> seen;
  int sites = 0;
  for (; !SiteLocation(static_cast<Site>(sites)).empty(); ++sites) {
    std::string location = SiteLocation(static_cast<Site>(sites));
    EXPECT_EQ(location.size(), 9u);
    EXPECT_TRUE(seen.insert(location).second) << location;
    // And words that say what the run was doing there.
    const std::string words =
        StopWords(static_cast<Site>(sites), "FILE", "why", 7);
    EXPECT_TRUE(words.ends_with(" FILE, record 7: why\n")) << words;
    EXPECT_GT(words.size(), std::string("tolvek:  FILE, record 7: why\n").size())
        << words;
  }
  EXPECT_GT(sites, static_cast<int>(Site::kCompletionDivide));
}

}  // namespace
}  // namespace tolvek
