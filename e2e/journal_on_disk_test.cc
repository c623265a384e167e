// The journal and the undo on a real disk, with the built tolvek: a base
// named by a relative directory on two boards, one file under two
// spellings, a pass and an undo of its journal at once, a base renamed
// over in a pause, journals that are not what they say, a journal that
// exists already, and a closed standard error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rafiles/rafiles.h"
#include "testing/board.h"
#include "testing/fake_platform.h"
#include "testing/pty_process.h"
#include "testing/temp_directory.h"

namespace tolvek {
namespace {

using testing::PtyProcess;
using testing::RunProgram;
using testing::TempDirectory;

const char* const kStrace = "/usr/bin/strace";

const std::vector<board::User> kUsers = {
    {"Both", "5551234567", "5551234", 10},
    {"None", "555-123-4567", "555-1234", 20},
};

std::vector<std::string> Environment(const std::string& ra) {
  return {"PATH=/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8", "RA=" + ra,
          "ASAN_OPTIONS=detect_leaks=0"};
}

// tolvek with args in cwd, no terminal, standard error with its output.
testing::ProgramRun Tolvek(const std::vector<std::string>& args,
                           const std::string& ra, const std::string& cwd) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
                                   TOLVEK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, Environment(ra), cwd);
}

// A board whose CONFIG.RA names its user directory as given (relative to
// the directory tolvek runs in, when it does not start with a backslash),
// and whose base lies in dir/Data.
struct RelativeBoard {
  explicit RelativeBoard(const std::string& directory) {
    std::filesystem::create_directory(dir / "Data");
    board::WriteFileBytes(dir / "CONFIG.RA", board::ConfigBytes(directory));
    board::WriteFileBytes(dir / "Data/USERS.BBS",
                          board::UserBaseBytes(kUsers, 4, false));
    before = base();
  }
  std::string base() const { return board::ReadFileBytes(dir / "Data/USERS.BBS"); }
  TempDirectory dir;
  std::string before;
};

// The journal names the file, not a spelling: another board's base with
// the same relative name is refused with both real paths; the same file
// spelt another way is the same base.
TEST(JournalOnDisk, TheUndoTakesTheSameFileUnderAnySpellingAndNoOther) {
  TempDirectory keep;
  const std::string journal = keep / "J";
  RelativeBoard first("DATA\\");
  ASSERT_EQ(Tolvek({"--no-pause", "--journal=" + journal}, first.dir.path(),
                   first.dir.path())
                .status,
            0);
  const std::string changed = first.base();
  ASSERT_NE(changed, first.before);

  RelativeBoard second("DATA\\");
  auto refused =
      Tolvek({"--undo=" + journal}, second.dir.path(), second.dir.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(testing::Unwrapped(refused.output)
                .find("is the journal of " + first.dir.path() +
                      "/Data/USERS.BBS, not of " + second.dir.path() +
                      "/Data/USERS.BBS"),
            std::string::npos)
      << refused.output;
  EXPECT_NE(testing::Unwrapped(refused.output).find("--moved-base"),
            std::string::npos);
  EXPECT_EQ(second.base(), second.before);
  EXPECT_EQ(first.base(), changed);

  // The first board's CONFIG.RA now spells the directory in lower case.
  board::WriteFileBytes(first.dir / "CONFIG.RA", board::ConfigBytes("data\\"));
  auto undone = Tolvek({"--undo=" + journal}, first.dir.path(), first.dir.path());
  EXPECT_EQ(undone.status, 0) << undone.output;
  EXPECT_EQ(first.base(), first.before);
}

// Reads a pass's screen until its first write-back's line: the pass is
// then in that number's pause.
bool UntilTheFirstWriteBack(PtyProcess& pass) {
  return pass.ReadUntil(
      [](const std::string& out) {
        return out.find("formatted to") != std::string::npos;
      },
      20000);
}

struct Board {
  Board() {
    board::WriteBoard(dir.path(), kUsers, 5, false);
    before = base();
  }
  std::string base() const { return board::ReadFileBytes(dir / "USERS.BBS"); }
  TempDirectory dir;
  std::string before;
};

// Journals the undo must refuse at once, and one the pass must not touch.
TEST(JournalOnDisk, WhatIsNotAJournalIsRefusedAndAnExistingOneIsKept) {
  Board board;
  const std::string sparse = board.dir / "SPARSE";
  {
    int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{64} << 30), 0);  // 64 GiB, no block
    ::close(fd);
  }
  const struct {
    const char* what;
    std::string path;
    std::string said;
  } cases[] = {
      {"a sparse 64 GiB file", sparse,
       "tolvek: " + sparse +
           " is larger than a journal can be (68719476736 bytes, at most "
           "134316033); nothing was put back\n"},
      {"a device", "/dev/null",
       "tolvek: cannot read the journal /dev/null: not a regular file\n"},
      {"a directory", board.dir.path(),
       "tolvek: cannot read the journal " + board.dir.path() +
           ": Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = Tolvek({"--undo=" + c.path}, board.dir.path(), board.dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(testing::Unwrapped(run.output), c.said);
    EXPECT_EQ(board.base(), board.before);
  }

  const std::string existing = board.dir / "JOURNAL.TXT";
  ASSERT_TRUE(board::WriteFileBytes(existing, "an earlier journal\n"));
  auto run = Tolvek({"--no-pause", "--journal=" + existing}, board.dir.path(),
                    board.dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      testing::Unwrapped(run.output),
      "tolvek: cannot create the journal " + existing + ": File exists\n");
  EXPECT_EQ(board::ReadFileBytes(existing), "an earlier journal\n");
  EXPECT_EQ(board.base(), board.before);
}

// Started with standard error closed, the run opens it onto /dev/null
// before any board file or journal, so none of them takes descriptor 2 and
// receives a message (here: the journal of nothing, removed).
TEST(JournalOnDisk, AClosedStandardErrorIsNeverABoardFile) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed for this test";
  Board board;
  const std::string log = board.dir / "trace.log";
  const std::string journal = board.dir / "JOURNAL.TXT";
  board::WriteBoard(board.dir.path(), {kUsers[1]}, 5, false);  // nothing to do
  const std::string before = board.base();
  auto run = RunProgram(
      {kStrace, "-f", "-qq", "-o", log, "-e", "trace=openat", "/bin/sh", "-c",
       "exec \"$0\" --no-pause --journal=\"$1\" 2>&-", TOLVEK_BINARY, journal},
      Environment(board.dir.path()), board.dir.path());
  EXPECT_EQ(run.status, 0);
  const std::string trace = board::ReadFileBytes(log);
  for (const char* name : {"CONFIG.RA", "USERS.BBS", "JOURNAL.TXT"}) {
    SCOPED_TRACE(name);
    int opens = 0;
    size_t start = 0;
    for (size_t end; (end = trace.find('\n', start)) != std::string::npos;
         start = end + 1) {
      const std::string line = trace.substr(start, end - start);
      if (line.find(name) == std::string::npos) continue;
      ++opens;
      EXPECT_FALSE(line.ends_with(" = 2")) << line;
    }
    EXPECT_GE(opens, 1);
  }
  EXPECT_EQ(board.base(), before);
  EXPECT_FALSE(std::filesystem::exists(journal));
}

// A paced pass holds its journal's lock: an undo run meanwhile refuses and
// touches nothing; the pass then makes every change, and an undo after it
// takes them all back.
TEST(JournalOnDisk, APassAndTheUndoOfItsJournalNeverOverlap) {
  Board board;
  const std::string journal = board.dir / "JOURNAL.TXT";
  PtyProcess pass(TOLVEK_BINARY, Environment(board.dir.path()),
                  board.dir.path(), 80, 25, {"--journal=" + journal});
  ASSERT_TRUE(UntilTheFirstWriteBack(pass));
  auto undo = Tolvek({"--undo=" + journal}, board.dir.path(), board.dir.path());
  EXPECT_EQ(undo.status, 1);
  EXPECT_EQ(testing::Unwrapped(undo.output),
            "tolvek: the journal " + journal +
                " is still being written (its pass, or another "
                "undo of it, is running); nothing was put back\n");
  ASSERT_TRUE(pass.WaitForExit(30000));
  EXPECT_EQ(pass.status(), 0);
  EXPECT_NE(board.base(), board.before);
  auto after = Tolvek({"--undo=" + journal}, board.dir.path(), board.dir.path());
  EXPECT_EQ(after.status, 0) << after.output;
  EXPECT_EQ(board.base(), board.before);
}

// A board that saves its base as a new file renamed over the old one, in a
// pause of the pass: the pass stops at the next write-back, says where its
// changes went, and a dry run on the live base finds the rest to do.
TEST(JournalOnDisk, ABaseRenamedOverInAPauseStopsThePass) {
  Board board;
  PtyProcess pass(TOLVEK_BINARY, Environment(board.dir.path()),
                  board.dir.path(), 80, 25, {});
  ASSERT_TRUE(UntilTheFirstWriteBack(pass));
  // The board's save: the base as it now is, written anew and renamed.
  const std::string saved = board.base();
  ASSERT_TRUE(board::WriteFileBytes(board.dir / "USERS.NEW", saved));
  ASSERT_EQ(std::rename((board.dir / "USERS.NEW").c_str(),
                        (board.dir / "USERS.BBS").c_str()),
            0);
  ASSERT_TRUE(pass.WaitForExit(30000));
  EXPECT_EQ(pass.status(), 2);
  EXPECT_NE(
      testing::Unwrapped(pass.output()).find("Runtime error 002 at 0000:0076."),
      std::string::npos);
  EXPECT_NE(
      testing::Unwrapped(pass.output())
          .find("USERS.BBS) was replaced by another file while tolvek ran; 1 "
                "change went to the file it replaced, and nothing more was "
                "written"),
      std::string::npos)
      << pass.output();
  EXPECT_EQ(board.base(), saved);
}

// The journal is never the base: created where the lookup then finds the
// base (its exact spelling beside the board's lower-case users.bbs), the
// pass stops before anything is written, and the journal it made goes.
TEST(JournalOnDisk, AJournalThatIsTheBaseStopsBeforeAnyWrite) {
  Board board;
  ASSERT_EQ(std::rename((board.dir / "USERS.BBS").c_str(),
                        (board.dir / "users.bbs").c_str()),
            0);
  const std::string journal = board.dir / "USERS.BBS";
  const testing::ProgramRun run = Tolvek(
      {"--no-pause", "--journal=" + journal}, board.dir.path(), board.dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(testing::Unwrapped(run.output)
                .find("the journal " + journal + " is the user base"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(board::ReadFileBytes(board.dir / "users.bbs"), board.before);
  EXPECT_FALSE(std::filesystem::exists(journal));
}

// A user base that is CONFIG.RA itself (a symlink to it) would have the
// board's configuration rewritten as users: the pass stops before anything
// is drawn or written.
TEST(JournalOnDisk, ABaseThatIsConfigRaStopsBeforeAnyWrite) {
  Board board;
  const std::string config = board::ReadFileBytes(board.dir / "CONFIG.RA");
  ASSERT_EQ(std::remove((board.dir / "USERS.BBS").c_str()), 0);
  ASSERT_EQ(::symlink((board.dir / "CONFIG.RA").c_str(),
                      (board.dir / "USERS.BBS").c_str()),
            0);
  const testing::ProgramRun run =
      Tolvek({"--no-pause"}, board.dir.path(), board.dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(testing::Unwrapped(run.output)
                .find("CONFIG.RA), one file; nothing "
                      "was changed"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(board::ReadFileBytes(board.dir / "CONFIG.RA"), config);
}

// The base's path as the pass looked it up is asked for before each write,
// not the file it led to: a symlink renamed over, or the board's own
// USERS.BBS put beside the lower-case users.bbs tolvek found, names another
// file now, and the pass stops with nothing more written.
TEST(JournalOnDisk, TheBasesOwnPathIsAskedForNotWhereItLed) {
  for (const char* how : {"symlink", "spelling"}) {
    SCOPED_TRACE(how);
    Board board;
    const std::string at = board.dir / "USERS.BBS";
    std::string target;
    if (std::string(how) == "symlink") {
      std::filesystem::create_directory(board.dir / "data");
      target = board.dir / "data/users.bbs";
      ASSERT_EQ(std::rename(at.c_str(), target.c_str()), 0);
      ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
    } else {
      target = board.dir / "users.bbs";
      ASSERT_EQ(std::rename(at.c_str(), target.c_str()), 0);
    }
    PtyProcess pass(TOLVEK_BINARY, Environment(board.dir.path()),
                    board.dir.path(), 80, 25, {});
    ASSERT_TRUE(UntilTheFirstWriteBack(pass));
    // The board saves its base anew at the path it knows.
    const std::string saved = board::ReadFileBytes(target);
    ASSERT_TRUE(board::WriteFileBytes(board.dir / "USERS.NEW", saved));
    ASSERT_EQ(std::rename((board.dir / "USERS.NEW").c_str(), at.c_str()), 0);
    ASSERT_TRUE(pass.WaitForExit(30000));
    EXPECT_EQ(pass.status(), 2) << pass.output();
    EXPECT_NE(testing::Unwrapped(pass.output())
                  .find("was replaced by another file while tolvek "
                        "ran; 1 change went to the file it replaced"),
              std::string::npos)
        << pass.output();
    EXPECT_EQ(board::ReadFileBytes(target), saved);
    EXPECT_EQ(board::ReadFileBytes(at), saved);
  }
}

// A power cut while a slot that straddles a sector (or a page) is written
// can leave the first part of the new number and the rest of the old, or
// the other way round.  The undo knows that change cut short from its
// journal line and puts the number back; its dry run says it would.
TEST(JournalOnDisk, AWriteCutAtASectorOrAPageIsRepairedByTheUndo) {
  // The first slot past record 40 that a boundary of each size parts
  // within its number's first ten bytes, where a cut shows: record 49's
  // data slot (bytes 50171 to 50186) for a sector, record 177's for a page.
  auto straddling = [](size_t boundary, size_t* offset) {
    for (size_t record = 40; record < 200; ++record) {
      for (size_t slot : {kDataPhoneOffset, kVoicePhoneOffset}) {
        const size_t at = record * kUserRecordSize + slot;
        const size_t part = boundary - at % boundary;
        if (part < 10) {
          *offset = at;
          return;
        }
      }
    }
  };
  for (size_t boundary : {size_t{512}, size_t{4096}}) {
    size_t offset = 0;
    straddling(boundary, &offset);
    const size_t part = boundary - offset % boundary;  // bytes before it
    for (bool new_first : {true, false}) {
      SCOPED_TRACE(std::to_string(boundary) + (new_first ? ", new first"
                                                           : ", old first"));
      TempDirectory dir;
      std::vector<board::User> users;
      for (int i = 0; i < 200; ++i) {
        users.push_back({"User " + std::to_string(i), "5551234567",
                         "5554449999", 10});
      }
      ASSERT_TRUE(board::WriteBoard(dir.path(), users, 7, false));
      const std::string before = board::ReadFileBytes(dir / "USERS.BBS");
      const std::string journal = dir / "J";
      ASSERT_EQ(Tolvek({"--no-pause", "--journal=" + journal}, dir.path(),
                       dir.path())
                    .status,
                0);
      std::string cut = board::ReadFileBytes(dir / "USERS.BBS");
      // One sector of the write reached the disk, the other did not.
      if (new_first) {
        cut.replace(offset + part, kPhoneSlotSize - part, before,
                    offset + part, kPhoneSlotSize - part);
      } else {
        cut.replace(offset, part, before, offset, part);
      }
      ASSERT_TRUE(board::WriteFileBytes(dir / "USERS.BBS", cut));

      const testing::ProgramRun look =
          Tolvek({"--undo=" + journal, "--dry-run"}, dir.path(), dir.path());
      EXPECT_EQ(look.status, 0) << look.output;
      EXPECT_NE(testing::Unwrapped(look.output)
                    .find("(its write was cut short; would be "
                          "repaired)"),
                std::string::npos)
          << look.output;
      EXPECT_NE(testing::Unwrapped(look.output)
                    .find(", 1 of them would be repaired, "),
                std::string::npos)
          << look.output;
      EXPECT_EQ(board::ReadFileBytes(dir / "USERS.BBS"), cut);

      const testing::ProgramRun undo =
          Tolvek({"--undo=" + journal}, dir.path(), dir.path());
      EXPECT_EQ(undo.status, 0) << undo.output;
      EXPECT_NE(testing::Unwrapped(undo.output)
                    .find(", 1 of them repaired, 0 already put back, "
                          "0 left"),
                std::string::npos)
          << undo.output;
      EXPECT_EQ(board::ReadFileBytes(dir / "USERS.BBS"), before);
    }
  }
}

// A journal named CONFIG.RA beside the board's lower-case config.ra would be
// found as the board's configuration by the lookup that follows, by
// whatever path it was named: refused in words, status 1, before anything
// is read or written, and the journal made for it removed.
TEST(JournalOnDisk, AJournalWhereTheLookupFindsConfigIsRefusedInWords) {
  TempDirectory dir;
  ASSERT_TRUE(board::WriteFileBytes(dir / "config.ra",
                                    board::ConfigBytes(dir.path() + "\\")));
  ASSERT_TRUE(board::WriteFileBytes(dir / "users.bbs",
                                    board::UserBaseBytes(kUsers, 4, false)));
  const std::string before = board::ReadFileBytes(dir / "users.bbs");
  std::filesystem::create_directory(dir / "sub");
  for (const std::string& journal :
       {dir.path() + "/CONFIG.RA", dir.path() + "/./Config.Ra",
        std::string("CONFIG.RA"), dir.path() + "/sub/../CONFIG.RA",
        std::string("sub/../Config.RA")}) {
    SCOPED_TRACE(journal);
    const testing::ProgramRun run =
        Tolvek({"--journal=" + journal}, dir.path(), dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(testing::Unwrapped(run.output)
                  .find("CONFIG.RA); name a journal outside the board's "
                        "files; nothing was changed"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Runtime error"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "CONFIG.RA"));
    EXPECT_EQ(board::ReadFileBytes(dir / "users.bbs"), before);
  }
}

// A journal that holds no change is removed at the end, by its identity,
// not by its name: where it was renamed away during the pass, what stands
// at its path now (the sysop's own file, or a symlink to the journal) is
// not tolvek's to remove, and is left.
TEST(JournalOnDisk, AnEmptyJournalIsRemovedOnlyWhereItStillIs) {
  for (bool symlink : {false, true}) {
    SCOPED_TRACE(symlink ? "a symlink to it at its path" : "another file");
    TempDirectory dir;
    const std::vector<board::User> users(30, kUsers[1]);  // nothing to do
    ASSERT_TRUE(board::WriteBoard(dir.path(), users, 3, false));
    const std::string journal = dir / "J", moved = dir / "J.moved";
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "exec \"$0\" \"$@\" 2>&1", TOLVEK_BINARY,
                                     "--journal=" + journal};
    testing::PtyProcess process(argv[0], Environment(dir.path()), dir.path(),
                                80, 25, {argv.begin() + 1, argv.end()});
    // The pass is under way, its journal made: rename it, put another there.
    ASSERT_TRUE(process.ReadUntil(
        [](const std::string& out) { return out.find("User #") != std::string::npos; },
        10000));
    ASSERT_EQ(::rename(journal.c_str(), moved.c_str()), 0);
    if (symlink) {
      ASSERT_EQ(::symlink(moved.c_str(), journal.c_str()), 0);
    } else {
      ASSERT_TRUE(board::WriteFileBytes(journal, "the sysop's own file"));
    }
    ASSERT_TRUE(process.WaitForExit(20000));
    EXPECT_EQ(process.status(), 0);
    EXPECT_NE(testing::Unwrapped(process.output())
                  .find("holds no change, but the file at its path is no "
                        "longer the one tolvek made; it was left"),
              std::string::npos)
        << process.output();
    struct stat st;
    EXPECT_EQ(::lstat(journal.c_str(), &st), 0) << "removed by its name";
    EXPECT_EQ(S_ISLNK(st.st_mode), symlink);
    EXPECT_TRUE(std::filesystem::exists(moved));
  }
}

// A base whose directory is replaced by a file during the pass: its path
// leads nowhere now (ENOTDIR on the way), which is the base replaced, not a
// failure of the disk; the pass stops with nothing more written.
TEST(JournalOnDisk, ABaseWhoseDirectoryBecameAFileIsReplaced) {
  TempDirectory dir;
  const std::string data = dir / "Data";
  std::filesystem::create_directory(data);
  ASSERT_TRUE(board::WriteFileBytes(
      dir / "CONFIG.RA", board::ConfigBytes(board::DosDirectoryOf(data))));
  ASSERT_TRUE(board::WriteFileBytes(
      data + "/USERS.BBS",
      board::UserBaseBytes(std::vector<board::User>(2, kUsers[0]), 4, false)));
  testing::PtyProcess process(TOLVEK_BINARY, Environment(dir.path()),
                              dir.path());
  ASSERT_TRUE(process.ReadUntil(
      [](const std::string& out) {
        return out.find("555-123-4567]") != std::string::npos;
      },
      10000));
  ASSERT_EQ(::rename(data.c_str(), (data + ".old").c_str()), 0);
  ASSERT_TRUE(board::WriteFileBytes(data, "not a directory"));
  ASSERT_TRUE(process.WaitForExit(20000));
  EXPECT_EQ(process.status(), 2) << process.output();
  EXPECT_NE(testing::Unwrapped(process.output())
                .find("was replaced by another file while tolvek ran"),
            std::string::npos)
      << process.output();
  // The voice number went to the file replaced; nothing more did.
  const std::string after = board::ReadFileBytes(data + ".old/USERS.BBS");
  EXPECT_EQ(after.substr(403, 13), "\x0c" "555-123-4567");
  EXPECT_EQ(after.substr(387, 8), "\x07" "5551234");
}

}  // namespace
}  // namespace tolvek
