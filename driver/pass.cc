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

std::optional<ShortString> FindUserDirectory(ConfigLookup* seen,
                                             const FileIdentity* journal) {
  ConfigLookup lookup = LookUpConfig(Access::kReadWrite, journal);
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
    case ConfigLookup::Outcome::kNotItself:
      // The journal named on the command line stands where the lookup
      // takes it for CONFIG.RA: read, it would be the board's
      // configuration.
      EndRun(1, OneFileLine(JournalNamed(journal->real_path,
                                         CurrentPlatform().Utf8Locale()),
                            named, true));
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
ShortString OpenUserBase(UserBase& base, ConfigLookup* config,
                         const FileIdentity* journal) {
  ConfigLookup& lookup = *config;
  std::optional<ShortString> directory = FindUserDirectory(&lookup, journal);
  if (!directory) CannotFindConfig(lookup);
  const ShortString path = UserBasePath(*directory);
  OpenFailure failure;
  if (base.Open(path, Access::kReadWrite, &failure)) return path;
  // The directory named is looked up afresh, after the heading is out, so
  // the sysop sees what the board's files say now.
  ShowCannotFindUserBase();
  directory = FindUserDirectory(&lookup, journal);
  if (!directory) CannotFindConfig(lookup);
  ShowUserDirectory(*directory);
  const bool utf8 = CurrentPlatform().Utf8Locale();
  EndRun(1, CannotFindLine(path, failure, utf8,
                           UserDirectoryHint(*directory, utf8)));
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

// One number of the record at index: decided, and where it changes, its
// journal's line on the disk, then the record's slot, then the line on the
// screen that says so, and time to read it.
void PassNumber(UserBase& base, Journal* journal, Decider& decider,
                int32_t index, PhoneKind kind, int changed_before,
                UserRecord& record, PassEnd& end,
                const std::function<void(const PassEnd&)>& progressed) {
  // The record as the pass last saw it on the disk: as read, with this
  // pass's own write-backs.  The number is decided on a copy, which
  // becomes the record only once it is written: a change not made
  // leaves nothing of itself behind.
  const UserRecord seen = record;
  UserRecord changed = record;
  Outcome outcome = decider.Decide(index, changed, kind);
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
        journal->Note(index, kind, seen, changed, decider.way(),
                      decider.region() ? decider.region()->Code() : "");
      }
      written = base.Write(index, kind, seen, changed, journal);
    }
    if (written) {
      record = changed;
      if (++end.changed == changed_before + 1) ++end.records_changed;
      progressed(end);
    } else {
      // Another program wrote the record since the pass read it (or cut
      // the base below it): its change stands, and this number is left,
      // which the end says.
      outcome = Outcome::kBoardWrote;
      ++end.board_wrote;
      end.left_lines +=
          BoardWroteLine(index, RecordString(seen, kNameOffset), kind);
    }
  }
  if (RowOf(outcome).tone == LineTone::kLeft) ++end.left;
  ShowPhoneLine(LineFor(kind, outcome),
                SlotValue(SlotOf(changed, kind)).view());
  if (ChangesTheNumber(outcome)) Pause(kChangePauseMs);
}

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
      PassNumber(base, journal, decider, index, kind, changed_before, record,
                 end, progressed);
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


// One run of the pass, start to end, with everything it holds: the base,
// the state directory, the journal, the lock's words, and what it will say
// at its end.  Its story is the one RunPass tells a level down: it starts,
// makes the pass, and finishes, whatever stopped it.
class PassRun {
 public:
  PassRun(const RunSettings& settings, Job job)
      : host_(CurrentPlatform()),
        utf8_(host_.Utf8Locale()),
        settings_(settings),
        job_(std::move(job)),
        default_journal_(settings.journal.empty() && !settings.no_journal),
        no_journal_(settings.no_journal ? "--no-journal" : "") {}

  int Run() {
    // A journal named on the command line is there before anything is
    // drawn or opened for writing, or the run does not start.
    if (!CreateNamedJournal()) return kStatusCannotStart;
    try {
      Start();
      Pass();
    } catch (const RunEnded& ended) {
      status_ = ended.status;
      report_ = ended.report;
      closing_ = ended.words;
    }
    return Finish();
  }

 private:
  bool CreateNamedJournal() {
    if (settings_.journal.empty()) return true;
    int error = 0;
    journal_ = Journal::Create(settings_.journal, &error);
    if (journal_) return true;
    host_.WriteStandardError("tolvek: cannot create " +
                             JournalNamed(settings_.journal, utf8_) + ": " +
                             HostMessage(error) + "\n");
    return false;
  }

  // Start-up: the console, the base, its lock and its history, then the
  // journal begun and the lock's words, each refusal before any change.
  void Start() {
    StartConsole(!settings_.no_pause);
    ConfigLookup config;
    path_ = OpenUserBase(base_, &config,
                         journal_ ? &journal_->Identity() : nullptr);
    host_.WriteStandardError(RelativeDirectoryLine(
        config.user_directory, base_.Identity().real_path, utf8_));
    // One tolvek a base: a second one is refused here, before it writes
    // anything, rather than have each blame the board for the other.
    std::string state_why;
    state_ = OpenState(&state_why);
    std::string refusal;
    if (const int status = HoldBase(base_, state_.get(), "nothing was changed",
                                    &refusal);
        status != kStatusDone) {
      EndRun(status, refusal);
    }
    // What earlier passes of the base made, read under its lock.
    if (const JobRefusal refused =
            ReadHistory(&job_, base_, path_, state_.get(), false);
        refused.status != 0) {
      EndRun(refused.status, refused.line);
    }
    opened_ = true;
    if (!job_.unfinished.empty()) host_.WriteStandardError(job_.unfinished);
    if (default_journal_) {
      journal_ = DefaultJournal(base_, state_.get(), state_why, &no_journal_);
      if (!journal_) host_.WriteStandardError(NoJournalLine(no_journal_));
    }
    CheckThreeFiles(base_, config, journal_.get(), path_);
    BeginJournal();
    // A journal named on the command line is found by later passes through
    // the note the state directory keeps of it.
    if (journal_ && !default_journal_ && state_) {
      note_ = SayKeptElsewhere(*state_, journal_->Identity(),
                               host_.LocalTimeStamp());
    }
    base_identity_ = base_.Identity();
    if (state_) {
      words_ = SayWhoHolds(
          *state_, base_identity_,
          "its pass began " + ReadableTime(host_.LocalTimeStamp()) +
              (journal_ ? ", its journal " +
                              ShellQuoted(journal_->Identity().real_path, utf8_)
                        : ", with no journal"));
    }
  }

  void BeginJournal() {
    if (journal_ && default_journal_) {
      // A journal no one asked for by name that cannot be written at its
      // start is not a reason to stop: the pass goes on without one, as
      // it does where there is no state directory, and says so.
      std::string step;
      if (int error = journal_->TryBegin(path_, base_.Identity(),
                                         job_.ForJournal(), job_.Carried(),
                                         &step);
          error != 0) {
        no_journal_ = "cannot " + step + " " +
                      JournalNamed(journal_->Identity().real_path, utf8_) +
                      ": " + HostMessage(error);
        journal_->Discard();
        journal_.reset();
        host_.WriteStandardError(NoJournalLine(no_journal_));
      }
    } else if (journal_) {
      journal_->Begin(path_, base_.Identity(), job_.ForJournal(),
                      job_.Carried());
    }
    if (journal_ && journal_->changes() == 0) {
      host_.SetRemovedIfEnded(journal_->Identity().real_path,
                              journal_->Identity());
    }
  }

  void Pass() {
    ClearScreen();
    RunPass(base_, journal_.get(), job_.decider, end_,
            [this](const PassEnd& e) { Progressed(e); });
    if (end_.past > 0) closing_ = PastTheLimitLine(end_.past, false);
    // A base without a whole record draws nothing: the sysop learns why.
    if (end_.visited == 0) {
      closing_ =
          "tolvek: " + base_.Named() + " holds no record; nothing to do\n";
    }
    // A pass that finished another with no journal of its own says so
    // beside that one's, which would else still be named as stopped.
    if (job_.finished.valid && !journal_ && state_) {
      SayBeside(*state_, job_.finished_identity, Beside::kFinished);
    }
    if (journal_) {
      // A later pass of the base knows from it that this one is done.
      if (journal_->changes() > 0) {
        if (int error = journal_->End(); error != 0) {
          host_.WriteStandardError(
              "tolvek: cannot write the end of " +
              JournalNamed(KeptPath(), utf8_) + ": " + HostMessage(error) +
              "; a later pass takes it for a pass that stopped, and finishes "
              "it changing no number\n");
        }
      }
      journal_->Close();
    }
  }

  // After the pass, whatever ended it: the console given back, the report
  // and the lines of what was not done, the journal kept or removed, and
  // the last words.
  int Finish() {
    host_.SetRemovedIfEnded("", {});
    if (state_) TakeBackWords(*state_, base_identity_, words_);
    FinishConsole();
    // The report goes to standard output byte for byte, outside the
    // console, so it starts where the screen's cursor stands and recolours
    // nothing.
    if (!report_.empty()) host_.WriteStandardOutput(report_);
    if (!closing_.empty()) host_.WriteStandardError(closing_);
    // What the pass could not do, after a pass that ran to its end: a
    // failure of the run, each number named.
    std::string left = end_.left_lines;
    if (end_.finished) left += job_.decider.Leftovers(false);
    if (end_.finished && !left.empty()) {
      host_.WriteStandardError(left);
      status_ = kStatusLeftNumbers;
    }
    const std::string journal_path = KeptJournal();
    // Every pass ends with a word of what it did, also without a terminal.
    host_.SetLastWords("");
    if (opened_) {
      host_.WriteStandardError(
          Words(end_, journal_path, journal_ ? "" : no_journal_));
    }
    return status_;
  }

  // The journal's path as the end names it, or "" after removing a
  // journal of nothing: it would only block the same command once its
  // cause is fixed.  One with a change in it is always kept.
  std::string KeptJournal() {
    if (!journal_) return "";
    if (journal_->changes() > 0) return KeptPath();
    const std::string named = JournalNamed(KeptPath(), utf8_);
    if (int error = journal_->Discard(); error == ESTALE) {
      // Renamed away during the pass: what stands at its path now is not
      // tolvek's to remove.
      host_.WriteStandardError("tolvek: " + named +
                               " holds no change, but the file at its path "
                               "is no longer the one tolvek made; it was "
                               "left\n");
    } else if (error != 0) {
      host_.WriteStandardError("tolvek: " + named +
                               " holds no change but cannot be removed: " +
                               HostMessage(error) + "\n");
    } else if (!default_journal_) {
      host_.WriteStandardError("tolvek: " + named +
                               " holds no change and was removed\n");
    }
    if (state_) TakeBackKeptElsewhere(*state_, note_);
    return "";
  }

  // What the pass says at its end, whatever the end: also, kept up to date
  // as it goes, what a signal that ends it leaves on standard error.
  std::string Words(const PassEnd& e, const std::string& journal_kept,
                    const std::string& why_none) const {
    PassWords said;
    said.visited = e.visited;
    said.changed = e.changed;
    said.records_changed = e.records_changed;
    said.left = e.left;
    said.stopped = !e.finished;
    said.unfinished = !e.finished || e.board_wrote > 0;
    said.journal = journal_kept;
    said.no_journal = why_none;
    said.finish = FinishingCommand(job_, journal_kept);
    said.carried = !job_.Carried().empty();
    return PassEndLine(said, utf8_);
  }

  void Progressed(const PassEnd& e) {
    // A journal that holds no change yet goes with a signal that ends the
    // pass, as it goes at any other end.
    std::string last;
    if (journal_ && journal_->changes() == 0) {
      if (!default_journal_) {
        last = "tolvek: " + JournalNamed(settings_.journal, utf8_) +
               " holds no change and was removed\n";
      }
      last += Words(e, "", "");
    } else {
      last = Words(e, journal_ ? KeptPath() : "", journal_ ? "" : no_journal_);
    }
    host_.SetLastWords(host_.ForStandardError(last));
  }

  // The journal as the end names it: as the sysop named it, or where the
  // pass made it.
  std::string KeptPath() const {
    return settings_.journal.empty() ? journal_->Identity().real_path
                                     : settings_.journal;
  }

  Platform& host_;
  const bool utf8_;
  const RunSettings& settings_;
  Job job_;
  const bool default_journal_;
  // Why no journal is kept, said at the start and at the end of the pass.
  std::string no_journal_;
  // Outside the run's scope: after a fatal stop the host releases an open
  // user base when the process ends, after the report.  In a test that
  // runs many passes in one process, the end of the run is that moment.
  UserBase base_;
  ShortString path_;
  // The state directory outlives the journal made in it.
  std::unique_ptr<Directory> state_;
  FileIdentity words_;          // what this pass told a second one, in state
  FileIdentity note_;           // where its journal is kept, in state
  FileIdentity base_identity_;  // the base's, once it is open
  std::unique_ptr<Journal> journal_;
  PassEnd end_;
  bool opened_ = false;  // the pass began: its end says what it did
  int status_ = kStatusDone;
  std::string report_, closing_;
};

}  // namespace

int RunTolvek(const RunSettings& settings, Job job) {
  PassRun run(settings, std::move(job));
  return run.Run();
}

}  // namespace tolvek
