// The listings' output: board bytes as glyphs, whatever their number.

#include "driver/listing.h"

#include <gtest/gtest.h>

#include <string>

#include "rafiles/glyphs.h"
#include "testing/fake_platform.h"

namespace tolvek {
namespace {

// Every byte may take three bytes out: an input of any length, far past
// the output's block, comes out whole and nothing is written outside it
// (the sanitizer build checks the second).
TEST(OutputTest, GlyphsOfAnyLengthComeOutWhole) {
  std::string bytes;
  for (size_t i = 0; i < 100 * 1024; ++i) {
    bytes += static_cast<char>(0x80 + i % 0x80);
  }
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "ASCII");
    testing::FakePlatform host;
    testing::ScopedPlatform scope(host);
    Output out(utf8);
    out.Ascii("[");
    out.Glyphs(bytes);
    out.Ascii("]");
    ASSERT_EQ(out.Finish(), 0);
    EXPECT_TRUE(host.standard_output == "[" + Glyphs(bytes, utf8) + "]");
    EXPECT_EQ(host.standard_output.size(),
              2 + (utf8 ? Glyphs(bytes, true).size() : bytes.size()));
  }
}

}  // namespace
}  // namespace tolvek
