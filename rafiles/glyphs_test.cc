#include "rafiles/glyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvek {
namespace {

// Strict UTF-8 alone: every form a byte-looking reader could be fooled by
// is no sequence at all.
TEST(DecodeUtf8Test, OnlyTheShortestFormOfAUnicodeScalar) {
  const struct {
    std::string text;
    size_t length;
    char32_t code_point;
  } cases[] = {
      {"A", 1, U'A'},
      {"\xC3\xA9", 2, U'\u00E9'},
      {"\xE2\x94\x80", 3, U'\u2500'},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},  // the last code point
      {"\xC0\x9B", 0, 0},                      // ESC written long
      {"\xC1\xBF", 0, 0},                      // DEL written long
      {"\xE0\x80\xAF", 0, 0},                  // "/" written long
      {"\xE0\x82\x80", 0, 0},                  // U+0080 in three bytes
      {"\xE0\x9F\xBF", 0, 0},                  // U+07FF in three bytes
      {"\xE0\xA0\x80", 3, U'\u0800'},          // the least of three bytes
      {"\xC3\xC3", 0, 0},                      // a lead where a follower goes
      {"\xE2\xC4\x80", 0, 0},                  // the same, inside
      {"\xF0\x9F\xD8\x80", 0, 0},              // and in four
      {"\xF0\x82\x82\xAC", 0, 0},              // U+20AC written long
      {"\xED\xA0\x80", 0, 0},                  // a surrogate
      {"\xED\xBF\xBF", 0, 0},                  // the last surrogate
      {"\xF4\x90\x80\x80", 0, 0},              // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", 0, 0},          // five bytes
      {"\x80", 0, 0},                          // a continuation alone
      {"\xE2\x94", 0, 0},                      // cut short
      {"\xE2\x41\x80", 0, 0},                  // broken by ASCII
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    char32_t cp = 0;
    EXPECT_EQ(DecodeUtf8(c.text, &cp), c.length);
    if (c.length != 0) {
      EXPECT_EQ(cp, c.code_point);
    }
  }
}

// What a message shows of typed text: never a byte that drives the
// terminal, never a control that reorders the line it stands in.
TEST(ShownTypedTest, ControlsAndFormatControlsNeverGoOutRaw) {
  const struct {
    std::string text;
    bool utf8;
    std::string shown;
  } cases[] = {
      {"555-1234", true, "\"555-1234\""},
      {"Jos\xC3\xA9", true, "\"Jos\xC3\xA9\""},
      {"Jos\xC3\xA9", false, "\"Jos?\""},
      {"a\x1B[2Jb", true, "\"a?[2Jb\""},
      {"a\xC0\x9B[2J", true, "\"a??[2J\""},  // overlong ESC: two bytes, two ?
      {"a\xC2\x9B"
       "2J",
       true, "\"a?2J\""},  // C1 CSI
      {"a\xED\xA0\x80", true, "\"a???\""},
      {"\xE2\x80\xAE"
       "4321",
       true, "\"<U+202E>4321\""},
      {"\xE2\x80\xAE"
       "4321",
       false, "\"<U+202E>4321\""},
      {"x\xE2\x80\x8Fy\xE2\x81\xA6z", true, "\"x<U+200F>y<U+2066>z\""},
      {"\xEF\xBB\xBF"
       "1",
       true, "\"<U+FEFF>1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(ShownTyped(c.text, c.utf8), c.shown);
  }
}

// The plan's glyphs back to the board's bytes take only what the decoder
// takes.
TEST(BytesOfGlyphsTest, RefusesWhatIsNotStrictUtf8) {
  std::string bytes;
  EXPECT_TRUE(
      BytesOfGlyphs("\xE2\x94\x80"
                    "1",
                    &bytes));
  EXPECT_EQ(bytes,
            "\xC4"
            "1");
  for (const std::string text : {"\xC0\xB1", "\xED\xA0\x80", "1\xE2\x94"}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_FALSE(BytesOfGlyphs(text, &bytes));
  }
}

}  // namespace
}  // namespace tolvek
