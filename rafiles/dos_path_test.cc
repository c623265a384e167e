/*
 * Checks how DOS names map onto host paths, from a table of pairs that needs no file system.
 */
#include "rafiles/dos_path.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvek {
namespace {

TEST(DosToHostPathTest, BackslashesDrivesAndRelativePaths) {
  const struct {
    const char* dos;
    const char* host;
  } cases[] = {
      {"C:\\BBS\\RA", "/BBS/RA"},
      {"\\BBS\\RA", "/BBS/RA"},
      {"c:\\ra\\CONFIG.RA", "/ra/CONFIG.RA"},
      {"C:USERS.BBS", "USERS.BBS"},
      {"RA\\CONFIG.RA", "RA/CONFIG.RA"},
      {"\\CONFIG.RA", "/CONFIG.RA"},
      {"USERS.BBS", "USERS.BBS"},
      {"/srv/bbs\\CONFIG.RA", "/srv/bbs/CONFIG.RA"},
      {"1:\\X", "1:/X"},
      {"", ""},
  };
  // The DOS name is printed on a mismatch, since every row fails through the same line.
  for (const auto& c : cases) {
    EXPECT_EQ(DosToHostPath(c.dos), c.host) << c.dos;
  }
}

}  // namespace
}  // namespace tolvek
