// The words a run ends with, as a sysop pastes them: every command printed
// names its file so that sh gives back exactly that file's name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/messages.h"
#include "testing/pty_process.h"

namespace tolvek {
namespace {

// What sh gives `tolvek` as its one argument when the line is pasted,
// with a tolvek that only says what it got.
std::string PastedArgument(const std::string& line) {
  const testing::ProgramRun run = testing::RunProgram(
      {"/bin/sh", "-c",
       "tolvek() { [ $# -eq 1 ] && printf '%s' \"$1\"; }; " + line},
      {"PATH=/usr/bin:/bin"}, "/");
  EXPECT_EQ(run.status, 0) << line;
  return run.output;
}

TEST(ShellQuotedTest, APastedCommandReachesTolvekWithTheSameArgument) {
  const std::vector<std::string> names = {
      "/home/sysop/.local/state/tolvek/20270104-132236-BBS-USERS.BBS.journal",
      "/home/my home/j",
      "/home/x/$(id>~/PWNED)/j",
      "/home/x/`id`/j",
      "/home/it's/\"quoted\"/j",
      "/home/søren/j",
      "/home/a;b&c|d>e<f*g?h[i]~j!k#l{m}n\\o",
      std::string("/home/\x1b[31mred/j"),
      std::string("/home/tab\there/line\nfeed/j"),
      std::string("/home/latin1-\xe9/j"),
      std::string("/home/\xe2\x80\xaeright-to-left/j"),
      std::string("/home/c1-\xc2\x9b/j"),
      std::string("/home/ends-in-feeds\n\n"),
      "-starts-with-a-dash",
      "",
  };
  for (const bool utf8 : {true, false}) {
    for (const std::string& name : names) {
      SCOPED_TRACE((utf8 ? "UTF-8: " : "ASCII: ") + name);
      const std::string quoted = ShellQuoted(name, utf8);
      // The line a terminal shows: no control byte (a trailing line feed,
      // which nothing else gives back, aside), nothing that reorders the
      // text, and outside UTF-8 nothing but ASCII.
      const size_t shown = quoted.find_last_not_of("\n'");
      for (size_t at = 0; at < quoted.size() && at <= shown; ++at) {
        const unsigned char c = static_cast<unsigned char>(quoted[at]);
        EXPECT_TRUE(c >= 0x20 && c != 0x7F) << quoted;
        if (!utf8) {
          EXPECT_LT(c, 0x80) << quoted;
        }
      }
      EXPECT_EQ(quoted.find("\xe2\x80\xae"), std::string::npos);
      EXPECT_EQ(quoted.find("\xc2\x9b"), std::string::npos);
      EXPECT_EQ(PastedArgument("tolvek --undo=" + quoted), "--undo=" + name);
    }
  }
  // A plain name stands as it is, readable.
  EXPECT_EQ(ShellQuoted("/home/sysop/j.journal", true), "/home/sysop/j.journal");
  EXPECT_EQ(ShellQuoted("/home/my home/j", true), "'/home/my home/j'");
  EXPECT_EQ(ShellQuoted("/home/søren/j", true), "'/home/søren/j'");
}

}  // namespace
}  // namespace tolvek
