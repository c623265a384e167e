#include "driver/pass.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/journal.h"
#include "base/sites.h"
#include "base/user_base.h"
#include "console/console.h"
#include "decide/decision.h"
#include "display/display.h"
#include "driver/messages.h"
#include "driver/state.h"
#include "phone/phone.h"
#include "platform/end_of_run.h"
#include "platform/platform.h"
#include "rafiles/glyphs.h"

namespace tolvek {

std::optional<ShortString> FindUserDirectory(ConfigLookup* seen) {
  ConfigLookup lookup = LookUpConfig(Access::kReadWrite);
  if (seen) *seen = lookup;
  const std::string named =
      FileLabel(lookup.path, CurrentPlatform().Utf8Locale());
  switch (lookup.outcome) {
    case ConfigLookup::Outcome::kFound:
      break;
    case ConfigLookup::Outcome::kCannotOpen:
      return std::nullopt;
    case ConfigLookup::Outcome::kReadFailed:
      FatalStop(FailureCode(lookup.error), Site::kConfigRead,
                StopWords(Site::kConfigRead, named, HostMessage(lookup.error)));
    case ConfigLookup::Outcome::kShortRead:
      FatalStop(100, Site::kConfigRead,
                StopWords(Site::kConfigRead, named,
                          "it is " + ShorterThanConfigRecord()));
    case ConfigLookup::Outcome::kCloseFailed:
      FatalStop(FailureCode(lookup.error), Site::kConfigClose,
                StopWords(Site::kConfigClose, named, HostMessage(lookup.error)));
  }
  return lookup.user_directory;
}

namespace {

// The end after the "Cannot find" screen for CONFIG.RA: a board that could
// not be found is a failure, and the line after the screen says why in
// the system's words, which the screen's advice may not.
[[noreturn]] void CannotFindConfig(const ConfigLookup& lookup) {
  ShowCannotFindConfig();
  EndRun(1, CannotFindLine(lookup.path, lookup.open_failure,
                           CurrentPlatform().Utf8Locale(), ConfigHint()));
}

// Start-up: the lookup, then the user base, which must exist and open for
// reading and writing.  Either "Cannot find" screen ends the run with
// status 1 and its cause on standard error.  The CONFIG.RA read is in
// *config.
ShortString OpenUserBase(UserBase& base, ConfigLookup* config) {
  ConfigLookup& lookup = *config;
  std::optional<ShortString> directory = FindUserDirectory(&lookup);
  if (!directory) CannotFindConfig(lookup);
  const ShortString path = UserBasePath(*directory);
  OpenFailure failure;
  if (base.Open(path, Access::kReadWrite, &failure)) return path;
  // The directory named is looked up afresh, after the heading is out, so
  // the sysop sees what the board's files say now.
  ShowCannotFindUserBase();
  directory = FindUserDirectory(&lookup);
  if (!directory) CannotFindConfig(lookup);
  ShowUserDirectory(*directory);
  const bool utf8 = CurrentPlatform().Utf8Locale();
  EndRun(1, CannotFindLine(path, failure, utf8,
                           UserDirectoryHint(*directory, utf8)));
}

// A host path as the lookup of a board's file would take it: absolute
// (taken in the current directory), "." and empty components gone, and
// its ASCII letters folded, as the case-insensitive lookup folds them.
std::string FoldedPath(const std::string& path) {
  const std::string absolute =
      path.starts_with('/') ? path
                            : CurrentPlatform().CurrentDirectory() + "/" + path;
  std::string folded;
  for (size_t at = 0; at < absolute.size();) {
    size_t end = absolute.find('/', at);
    if (end == std::string::npos) end = absolute.size();
    const std::string_view part(absolute.data() + at, end - at);
    if (!part.empty() && part != ".") {
      folded += '/';
      for (char c : part) {
        folded += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      }
    }
    at = end + 1;
  }
  return folded;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Before anything is written: the journal, the base and CONFIG.RA are
// three files.  A journal created where the lookup then finds the base
// (--journal=.../USERS.BBS beside a users.bbs) would be written as the
// base, and a base that is CONFIG.RA would have the board's configuration
// rewritten as users.
void CheckThreeFiles(const UserBase& base, const ConfigLookup& config,
                     const Journal* journal, const ShortString& path) {
  const bool utf8 = CurrentPlatform().Utf8Locale();
  const std::string base_named = FileLabel(path, utf8);
  const std::string config_named = FileLabel(config.path, utf8);
  if (SameFile(base.Identity(), config.identity)) {
    EndRun(1, OneFileLine(base_named, config_named, false));
  }
  if (journal == nullptr) return;
  const std::string journal_named =
      JournalNamed(journal->Identity().real_path, utf8);
  if (SameFile(journal->Identity(), base.Identity())) {
    EndRun(1, OneFileLine(journal_named, "the user base " + base_named, true));
  }
  if (SameFile(journal->Identity(), config.identity)) {
    EndRun(1, OneFileLine(journal_named, config_named, true));
  }
}

// What the pass did, kept as it goes, so that every end can say it: the
// records it showed, the numbers it changed (in how many records) and
// left, the whole records past the limit (0 for a base within it), and a
// line for each number left because the board wrote it meanwhile.
struct PassEnd {
  int32_t visited = 0;
  int changed = 0;
  int records_changed = 0;
  int left = 0;
  int board_wrote = 0;
  bool finished = false;  // the pass went to its end
  int64_t past = 0;
  std::string left_lines;
};

// The pass: every record from the first to the first read that fails, at
// most kMaxPassRecords of them, shown and then normalised, voice number
// first, as the decider decides.  With a journal, each change's line is on
// its disk before its record is written; without one (null), the same
// pass.
void RunPass(UserBase& base, Journal* journal, Decider& decider,
             PassEnd& end,
             const std::function<void(const PassEnd&)>& progressed) {
  // The one copy of the current record.  It is never cleared between
  // records: a short read may leave its bytes in it, but they are never
  // shown or written.
  UserRecord record;
  int32_t index = 0;
  for (; index < kMaxPassRecords; ++index) {
    if (!base.Read(index, record)) break;
    end.visited = index + 1;
    progressed(end);
    ShowRecord(record, index);
    // The count is asked afresh for every record, so a base that grows or
    // shrinks changes the figure; one with no records left cannot have one.
    const int64_t records = base.Count();
    if (records == 0) {
      FatalStop(200, Site::kCompletionDivide,
                StopWords(Site::kCompletionDivide, base.Named(),
                          "no whole record is left in it"));
    }
    ShowCompletion(index + 1, records);
    ShowClosingRule();
    // Each number decided on the record, the record on the disk before
    // the red line says so, then time to read it.
    const int changed_before = end.changed;
    for (PhoneKind kind : {PhoneKind::kVoice, PhoneKind::kData}) {
      // The record as the pass last saw it on the disk: as read, with this
      // pass's own write-backs.
      const UserRecord seen = record;
      PhoneSlot slot = SlotOf(record, kind);
      Outcome outcome = decider.Decide(index, record, kind);
      if (ChangesTheNumber(outcome)) {
        // From the journal's line to the count in the last words, no
        // signal cuts in: whatever ends the run says every change it made.
        EndingSignalsHeld held(CurrentPlatform());
        bool written = false;
        if (base.StillAsSeen(index, kind, seen)) {
          if (journal) {
            // From its first change on, the journal is the pass's record
            // and stays, however the run ends.
            if (journal->changes() == 0) {
              CurrentPlatform().SetRemovedIfEnded("", {});
            }
            journal->Note(index, kind, seen, record, decider.way());
          }
          written = base.Write(index, kind, seen, record, journal);
        }
        if (written && ++end.changed == changed_before + 1) {
          ++end.records_changed;
        }
        if (written) progressed(end);
        if (!written) {
          // Another program wrote the record since the pass read it (or cut
          // the base below it): its change stands, and this number is left,
          // which the end says.
          record = seen;
          outcome = Outcome::kBoardWrote;
          ++end.board_wrote;
          end.left_lines +=
              BoardWroteLine(index, RecordString(seen, kNameOffset), kind);
        }
      }
      if (RowOf(outcome).tone == LineTone::kLeft) ++end.left;
      ShowPhoneLine(LineFor(kind, outcome), SlotValue(slot).view());
      if (ChangesTheNumber(outcome)) Pause(kChangePauseMs);
    }
    Pause(kRecordPauseMs);
  }
  // The pass stops at the limit, as it always has; whatever lies past it
  // is counted so that the sysop learns of it.
  if (index == kMaxPassRecords) end.past = base.Count() - kMaxPassRecords;
  base.Close();
  end.finished = true;
}

// The default journal, in the user's state directory, named by the time
// and the base: made, or null with *why saying why none is kept.  Never
// the reason a pass does not run: a sysop whose board runs it without a
// home directory gets the pass as ever, and the word that it has no
// journal.
std::unique_ptr<Journal> DefaultJournal(const UserBase& base,
                                        Directory* state,
                                        const std::string& state_why,
                                        std::string* why) {
  Platform& host = CurrentPlatform();
  const bool utf8 = host.Utf8Locale();
  if (state == nullptr) {
    *why = state_why;
    return nullptr;
  }
  const std::string stamp = host.LocalTimeStamp();
  int error = 0;
  for (int attempt = 1; attempt <= 9; ++attempt) {
    const std::string name =
        DefaultJournalName(base.Identity().real_path, stamp, attempt);
    if (auto journal = Journal::CreateIn(*state, name, &error)) return journal;
    if (error != EEXIST) {
      *why = "cannot create " +
             JournalNamed(state->Path() + "/" + name, utf8) + ": " +
             HostMessage(error);
      return nullptr;
    }
  }
  *why = "every name for it in " + Glyphs(state->Path(), utf8) + " is taken";
  return nullptr;
}

}  // namespace

int RunTolvek(const RunSettings& settings, Decider decider) {
  Platform& host = CurrentPlatform();
  const bool utf8 = host.Utf8Locale();
  int status = 0;
  std::string report, closing;
  // Outside the run's scope: after a fatal stop the host releases an open
  // user base when the process ends, after the report.  In a test that runs
  // many passes in one process, the end of this function is that moment.
  UserBase base;
  // The state directory outlives the journal made in it.
  std::unique_ptr<Directory> state;
  FileIdentity words;  // what this pass told a second one, in state
  FileIdentity base_identity;  // the base's, once it is open
  std::unique_ptr<Journal> journal;
  // A journal named where the lookup would then find CONFIG.RA (its own
  // spelling beside a config.ra) would be read as the board's
  // configuration: the three files are refused in words before any is
  // made or opened.
  if (!settings.journal.empty() &&
      FoldedPath(settings.journal) == FoldedPath(HostPathOf(ConfigPath()))) {
    host.WriteStandardError(OneFileLine(JournalNamed(settings.journal, utf8),
                                        FileLabel(ConfigPath(), utf8), true));
    return 1;
  }
  // A journal named on the command line is there before anything is drawn
  // or opened for writing, or the run does not start.
  if (int error = 0;
      !settings.journal.empty() &&
      !(journal = Journal::Create(settings.journal, &error))) {
    host.WriteStandardError("tolvek: cannot create " +
                            JournalNamed(settings.journal, utf8) + ": " +
                            HostMessage(error) + "\n");
    return 1;
  }
  const bool default_journal = settings.journal.empty() && settings.keep_journal;
  // Why no journal is kept, said at the start and at the end of the pass.
  std::string no_journal = settings.keep_journal ? "" : "--no-journal";
  PassEnd end;
  bool opened = false;
  // What the pass says at its end, whatever the end: also, kept up to date
  // as it goes, what a signal that ends it leaves on standard error.
  auto words_of = [&](const PassEnd& e, const std::string& journal_kept,
                      const std::string& why_none) {
    PassWords said;
    said.visited = e.visited;
    said.changed = e.changed;
    said.records_changed = e.records_changed;
    said.left = e.left;
    said.stopped = !e.finished;
    said.unfinished = !e.finished || e.board_wrote > 0;
    said.journal = journal_kept;
    said.no_journal = why_none;
    said.plan = decider.planned() ? settings.plan : "";
    said.by_digits = settings.by_digits;
    said.carried = !settings.resumed.empty();
    return PassEndLine(said, utf8);
  };
  auto progressed = [&](const PassEnd& e) {
    // A journal that holds no change yet goes with a signal that ends the
    // pass, as it goes at any other end.
    std::string last;
    if (journal && journal->changes() == 0) {
      if (!default_journal) {
        last = "tolvek: " + JournalNamed(settings.journal, utf8) +
               " holds no change and was removed\n";
      }
      last += words_of(e, "", "");
    } else {
      last = words_of(e, journal ? journal->Identity().real_path : "",
                      journal ? "" : no_journal);
    }
    host.SetLastWords(host.ForStandardError(last));
  };
  try {
    StartConsole(settings.pauses);
    ConfigLookup config;
    const ShortString path = OpenUserBase(base, &config);
    host.WriteStandardError(RelativeDirectoryLine(
        config.user_directory, base.Identity().real_path, utf8));
    // A pass finishes only the pass of its own base: on another, what that
    // one made says nothing of these numbers.
    if (!settings.resume.empty()) {
      const FileIdentity& of = settings.resume_base;
      const bool same = of.device != 0 || of.inode != 0
                            ? SameFile(of, base.Identity())
                            : of.real_path == base.Identity().real_path;
      if (!same) {
        EndRun(1, "tolvek: " + JournalNamed(settings.resume, utf8) +
                      (of.real_path == base.Identity().real_path
                           ? " is the journal of the file that was at " +
                                 Glyphs(of.real_path, utf8) +
                                 ", which was replaced since"
                           : " is the journal of " +
                                 Glyphs(of.real_path, utf8) + ", not of " +
                                 base.Named()) +
                      "; nothing was changed\n");
      }
    }
    opened = true;
    // One tolvek a base: a second one is refused here, before it writes
    // anything, rather than have each blame the board for the other.
    std::string state_why;
    state = OpenState(&state_why);
    if (int error = LockBase(base); error != 0) {
      opened = false;
      EndRun(error == EWOULDBLOCK ? kStatusBaseHeld : kStatusCannotStart,
             error == EWOULDBLOCK
                    ? HeldLine(base.Named(), HeldBy(state.get(), base.Identity()),
                               "nothing was changed")
                    : "tolvek: cannot lock " + base.Named() +
                          " against a second tolvek: " + HostMessage(error) +
                          "; nothing was changed\n");
    }
    if (default_journal) {
      journal = DefaultJournal(base, state.get(), state_why, &no_journal);
      if (!journal) {
        host.WriteStandardError(NoJournalLine(no_journal));
      }
    }
    CheckThreeFiles(base, config, journal.get(), path);
    if (journal && default_journal) {
      // A journal no one asked for by name that cannot be written at its
      // start is not a reason to stop: the pass goes on without one, as
      // it does where there is no state directory, and says so.
      std::string step;
      if (int error = journal->TryBegin(path, base.Identity(),
                                        settings.resumed, &step);
          error != 0) {
        no_journal = "cannot " + step + " " +
                     JournalNamed(journal->Identity().real_path, utf8) + ": " +
                     HostMessage(error);
        journal->Discard();
        journal.reset();
        host.WriteStandardError(NoJournalLine(no_journal));
      }
    } else if (journal) {
      journal->Begin(path, base.Identity());
      journal->Carry(settings.resumed);
    }
    if (journal && journal->changes() == 0) {
      host.SetRemovedIfEnded(journal->Identity().real_path,
                             journal->Identity());
    }
    base_identity = base.Identity();
    if (state) {
      words = SayWhoHolds(
          *state, base_identity,
          "its pass began " + ReadableTime(host.LocalTimeStamp()) +
              (journal ? ", its journal " +
                             ShellQuoted(journal->Identity().real_path, utf8)
                       : ", with no journal"));
    }
    ClearScreen();
    RunPass(base, journal.get(), decider, end, progressed);
    if (end.past > 0) closing = PastTheLimitLine(end.past, false);
    // A base without a whole record draws nothing: the sysop learns why.
    if (end.visited == 0) {
      closing =
          "tolvek: " + base.Named() + " holds no record; nothing to do\n";
    }
    if (journal) journal->Close();
  } catch (const RunEnded& ended) {
    status = ended.status;
    report = ended.report;
    closing = ended.words;
  }
  host.SetRemovedIfEnded("", {});
  if (state) TakeBackWords(*state, base_identity, words);
  FinishConsole();
  // The report goes to standard output byte for byte, outside the console,
  // so it starts where the screen's cursor stands and recolours nothing.
  if (!report.empty()) host.WriteStandardOutput(report);
  if (!closing.empty()) host.WriteStandardError(closing);
  // What the pass could not do, after a pass that ran to its end: a
  // failure of the run, each number named.
  std::string left = end.left_lines;
  if (end.finished) left += decider.Leftovers(false);
  if (end.finished && !left.empty()) {
    host.WriteStandardError(left);
    status = kStatusLeftNumbers;
  }
  // A journal of nothing would only block the same command once its
  // cause is fixed; one with a change in it is always kept.
  std::string journal_path;
  if (journal && journal->changes() == 0) {
    // Named as the sysop named it, or where the pass made it.
    const std::string named =
        JournalNamed(settings.journal.empty() ? journal->Identity().real_path
                                              : settings.journal,
                     utf8);
    if (int error = journal->Discard(); error == ESTALE) {
      // Renamed away during the pass: what stands at its path now is not
      // tolvek's to remove.
      host.WriteStandardError("tolvek: " + named +
                              " holds no change, but the file at its path is "
                              "no longer the one tolvek made; it was left\n");
    } else if (error != 0) {
      host.WriteStandardError("tolvek: " + named +
                              " holds no change but cannot be removed: " +
                              HostMessage(error) + "\n");
    } else if (!default_journal) {
      host.WriteStandardError("tolvek: " + named +
                              " holds no change and was removed\n");
    }
  } else if (journal) {
    journal_path = settings.journal.empty() ? journal->Identity().real_path
                                            : settings.journal;
  }
  // Every pass ends with a word of what it did, also without a terminal.
  host.SetLastWords("");
  if (opened) {
    host.WriteStandardError(
        words_of(end, journal_path, journal ? "" : no_journal));
  }
  return status;
}

}  // namespace tolvek
