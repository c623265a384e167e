#include "driver/job.h"

#include <algorithm>
#include <map>
#include <utility>

#include "decide/plan.h"
#include "driver/look.h"
#include "driver/messages.h"
#include "driver/state.h"
#include "driver/undo.h"
#include "rafiles/glyphs.h"

namespace tolvek {

namespace {

bool Utf8() { return CurrentPlatform().Utf8Locale(); }

// A file name as a message shows it.
std::string Shown(const std::string& path) { return Glyphs(path, Utf8()); }

// How a pass made its changes, after "made": "by the dash rule".
std::string ByWay(Way way, const std::string& plan,
                  const std::string& region = "") {
  switch (way) {
    case Way::kRule:
      return "by the dash rule";
    case Way::kDigits:
      return "by --by-digits";
    case Way::kPlan:
      return plan.empty() ? "by a plan" : "by the plan " + Shown(plan);
    case Way::kRegion:
      return "by --region=" + region;
  }
  return "";
}

// The way the command line asks for, where it names one (--by-digits,
// --region): a journal or a plan of another way is refused.
struct Asked {
  bool named = false;
  Way way = Way::kRule;
  std::string region;  // upper case
  const Region* numbering = nullptr;  // the region's plan, for --region

  // True when way (in region) is not the one asked for.
  bool Contrary(Way other, const std::string& other_region) const {
    return named && (other != way || (way == Way::kRegion &&
                                      other_region != region));
  }
  std::string By() const { return ByWay(way, "", region); }
};

// What the command line asks: 0, or the refusal of a region not known.
JobRefusal AskedOf(const RunSettings& settings, Asked* asked) {
  if (settings.by_digits) {
    asked->named = true;
    asked->way = Way::kDigits;
  } else if (!settings.region.empty()) {
    std::string why;
    asked->numbering = Region::Named(settings.region, &why);
    if (asked->numbering == nullptr) {
      return {kStatusWrongCommand,
              "tolvek: --region=" + Shown(settings.region) + " " + why +
                  "\nTry 'tolvek --help'.\n"};
    }
    asked->named = true;
    asked->way = Way::kRegion;
    asked->region = asked->numbering->Code();
  }
  return {};
}

// The one wording of a job asked to go on in a way other than the one it
// was made in: what, made by made_by, not by asked_by, and the command
// that goes on as it was made.
std::string MismatchLine(const std::string& what, const std::string& made_by,
                         const std::string& asked_by,
                         const std::string& command,
                         const std::string& also = "") {
  return "tolvek: " + what + " was made " + made_by + ", not " + asked_by +
         "; to finish it as it was made: " + command + also +
         "; nothing was changed\n";
}

std::string ResumeCommand(const std::string& journal) {
  return "tolvek --resume=" + ShellQuoted(journal, Utf8());
}

std::string PlanCommand(const std::string& plan, bool by_digits) {
  return "tolvek --plan=" + ShellQuoted(plan, Utf8()) +
         (by_digits ? " --by-digits" : "");
}

// The plan a planned pass's journal names, read again, or the refusal
// that says why it cannot finish that pass.
JobRefusal PlanOfJournal(const std::string& journal_path,
                         const JournalText& journal, Job* job) {
  const std::string of = "tolvek: " + JournalNamed(journal_path, Utf8());
  const std::string give = "; finish it with its plan as it was: " +
                           PlanCommand("FILE", false) +
                           "; nothing was changed\n";
  const std::string& path = journal.job.plan;
  if (path.empty()) {
    return {kStatusWrongCommand,
            of + " is of a planned pass and does not name its plan" + give};
  }
  Plan plan;
  if (const std::string why = ReadPlan(path, &plan); !why.empty()) {
    return {kStatusWrongCommand,
            of + " is of the pass of the plan " + Shown(path) +
                ", which cannot be used now: " + why + give};
  }
  if (plan.seal != journal.job.plan_seal) {
    return {kStatusWrongCommand,
            of + " is of the pass of the plan " + Shown(path) +
                ", which has changed since that pass began" + give};
  }
  if (const PlanCheck check = CheckPlanBesideBase(plan); check.status != 0) {
    return {check.status, "tolvek: " + Shown(path) + " " + check.why + "\n"};
  }
  job->plan_named = path;
  job->decider = Decider(std::move(plan), Shown(path));
  return {};
}

// The plan --plan names, read and checked, in the way it was made in.
JobRefusal ReadNamedPlan(const RunSettings& settings, const Asked& asked,
                         Job* job) {
  Plan plan;
  if (const std::string why = ReadPlan(settings.plan, &plan); !why.empty()) {
    return {kStatusWrongCommand, "tolvek: " + why + "\n"};
  }
  const std::string region = plan.region ? plan.region->Code() : "";
  if (!plan.way_said) {
    plan.way = asked.way;
    plan.region = asked.numbering;
  } else if (asked.Contrary(plan.way, region)) {
    return {kStatusWrongCommand,
            MismatchLine("the plan " + Shown(settings.plan),
                         ByWay(plan.way, "", region), asked.By(),
                         PlanCommand(settings.plan, false))};
  }
  if (const PlanCheck check = CheckPlanBesideBase(plan); check.status != 0) {
    return {check.status,
            "tolvek: " + Shown(settings.plan) + " " + check.why + "\n"};
  }
  job->plan_named = settings.plan;
  job->decider = Decider(std::move(plan), Shown(settings.plan));
  return {};
}

// The journal --resume names, read under its lock, and the way it records.
JobRefusal ReadResumed(const RunSettings& settings, const Asked& asked,
                       Job* job) {
  JournalText journal;
  std::unique_ptr<File> held =
      ReadJournalLocked(settings.resume, &journal, "nothing was changed",
                        settings.dry_run ? nullptr : "--resume");
  if (!held) return {kStatusCannotStart, ""};
  const Way way = journal.job.way;
  if (asked.Contrary(way, journal.job.region)) {
    return {kStatusWrongCommand,
            MismatchLine("the pass of " + JournalNamed(settings.resume, Utf8()),
                         ByWay(way, journal.job.plan, journal.job.region),
                         asked.By(), ResumeCommand(settings.resume))};
  }
  if (way == Way::kPlan) {
    if (JobRefusal refused = PlanOfJournal(settings.resume, journal, job);
        refused.status != 0) {
      return refused;
    }
  } else if (way == Way::kRegion) {
    std::string why;
    const Region* region = Region::Named(journal.job.region, &why);
    if (region == nullptr) {
      return {kStatusCannotStart, "tolvek: " +
                                      JournalNamed(settings.resume, Utf8()) +
                                      " is of a pass by --region=" +
                                      journal.job.region + ", which " + why +
                                      "; nothing was changed\n"};
    }
    job->decider = Decider(*region);
  } else {
    job->decider = Decider(way);
  }
  job->finishes = settings.resume;
  job->finished_identity = held->Identity();
  job->finished = std::move(journal);
  job->finished_held = std::move(held);
  return {};
}

// A journal of the base found in the state directory.
struct Kept {
  FileIdentity identity;  // which file it is
  std::string path;       // its real path
  std::string modified;
  JournalText text;
  bool finished = false;  // a pass with no journal of its own finished it
};

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// True when the first line of journal names the base open as base.
bool OfTheBase(const JournalText& journal, const FileIdentity& base) {
  if (!journal.valid && journal.version == 0) return false;
  if (journal.version == 1) return journal.host_path == base.real_path;
  return journal.base.device == base.device && journal.base.inode == base.inode;
}

// The journal open as file, when it is of the base: read whole (the
// others by their first line only) into *kept.  One that cannot be read or
// is not valid says nothing of the base.
bool ReadKept(File& file, const FileIdentity& base, Kept* kept) {
  int error = 0;
  JournalText text = ReadJournal(
      file, &error,
      [&base](const JournalText& first) { return OfTheBase(first, base); });
  const FileIdentity identity = file.Identity();
  file.Close();  // nothing is pending on a file only read
  if (error != 0 || !text.valid || !OfTheBase(text, base)) return false;
  *kept = {identity, identity.real_path, identity.modified, std::move(text)};
  return true;
}

// Every journal of the base in the state directory, and every one its
// notes name (state.h), that can be trusted (a regular file of the user's
// own that no one else can write; in the state directory, with one link)
// and that no undo took back, but the one given (the journal --resume
// names, read already).
std::vector<Kept> KeptJournals(Directory& state, const FileIdentity& base,
                               const File* but) {
  std::vector<Kept> kept;
  std::vector<std::string> names;
  if (state.Names(&names) != 0) return kept;
  auto take = [&](std::unique_ptr<File> file, const std::string& name) {
    Kept k;
    if (file && (file->Identity().mode & 022) == 0 &&
        file->Identity().owner == CurrentPlatform().UserId() &&
        (but == nullptr || !SameFile(file->Identity(), but->Identity())) &&
        ReadKept(*file, base, &k)) {
      k.finished = Said(names, name, Beside::kFinished);
      kept.push_back(std::move(k));
    }
  };
  for (const std::string& name : names) {
    if (!name.ends_with(".journal") || Said(names, name, Beside::kUndone)) {
      continue;
    }
    int error = 0;
    take(state.OpenOwn(name, Access::kReadOnly, &error), name);
  }
  for (const KeptElsewhere& note : Elsewhere(state, names)) {
    if (Said(names, note.note, Beside::kUndone)) continue;
    int error = 0;
    take(CurrentPlatform().OpenToRead(note.path, &error), note.note);
  }
  return kept;
}

// What a journal's latest line for each slot wrote there.
void AddMade(const JournalText& journal, MadeChanges* made) {
  std::map<std::pair<int64_t, PhoneKind>, const JournalEntry*> latest;
  for (const JournalEntry& e : journal.entries) latest[{e.record, e.kind}] = &e;
  for (const auto& [slot, e] : latest) {
    made->Add(static_cast<int32_t>(e->record), e->kind, e->after);
  }
}

// The way of the job a journal's pass was, as this job's is compared with
// it: the way, and for a plan the plan's bytes.
bool SameWay(const Job& job, const JournalJob& of) {
  const JournalJob is = job.ForJournal();
  if (is.way != of.way) return false;
  if (is.way == Way::kRegion) return is.region == of.region;
  return is.way != Way::kPlan || is.plan_seal == of.plan_seal;
}

// "stopped at 2027-01-04 15:27:07, after changing User #41 (Ada)": when
// and where a pass that did not finish stopped.
std::string WhereItStopped(const Kept& kept) {
  const JournalEntry& last = kept.text.entries.back();
  return "stopped at " + ReadableTime(kept.modified) +
         ", after changing User #" + std::to_string(last.record) + " (" +
         Glyphs(last.name, Utf8()) + ")";
}

// The pass of the base that did not finish, the latest where there are
// more: a journal of this version without its end that names a change and
// that no later pass (nor the one resumed, finished) finished.  Null for
// none.
const Kept* Stopped(const std::vector<Kept>& kept,
                    const JournalText& resumed) {
  // The passes another pass finished, by their journals' real paths.
  std::vector<std::string> finished_by_another;
  if (resumed.valid) finished_by_another.push_back(resumed.job.finishes);
  for (const Kept& k : kept) finished_by_another.push_back(k.text.job.finishes);
  const Kept* stopped = nullptr;
  for (const Kept& k : kept) {
    if (!k.text.job_named || k.text.ended || k.finished ||
        k.text.entries.empty() ||
        std::find(finished_by_another.begin(), finished_by_another.end(),
                  k.path) != finished_by_another.end()) {
      continue;
    }
    if (stopped == nullptr || k.modified > stopped->modified ||
        (k.modified == stopped->modified && k.path > stopped->path)) {
      stopped = &k;
    }
  }
  return stopped;
}

}  // namespace

JournalJob Job::ForJournal() const {
  JournalJob job;
  job.way = decider.way();
  if (job.way == Way::kRegion) job.region = decider.region()->Code();
  if (const Plan* plan = decider.plan()) {
    job.plan = plan->real_path;
    job.plan_seal = plan->seal;
  }
  job.finishes = finished.valid ? finished_identity.real_path : "";
  return job;
}

const std::vector<JournalEntry>& Job::Carried() const {
  return finished.entries;
}

JobRefusal ReadJob(const RunSettings& settings, Job* job) {
  Asked asked;
  if (JobRefusal refused = AskedOf(settings, &asked); refused.status != 0) {
    return refused;
  }
  job->decider =
      asked.numbering ? Decider(*asked.numbering) : Decider(asked.way);
  if (!settings.plan.empty()) return ReadNamedPlan(settings, asked, job);
  if (!settings.resume.empty()) return ReadResumed(settings, asked, job);
  return {};
}

JobRefusal ReadHistory(Job* job, const UserBase& base, const ShortString& path,
                       Directory* state, bool dry_run) {
  const bool utf8 = Utf8();
  if (job->finished.valid) {
    // A pass finishes only the pass of its own base: on another, what that
    // one made says nothing of these numbers.
    if (const std::string why =
            NotItsBase(job->finished, path, base, utf8, false);
        !why.empty()) {
      return {kStatusCannotStart, "tolvek: " +
                                      JournalNamed(job->finishes, utf8) + " " +
                                      why + "; nothing was changed\n"};
    }
  }
  std::vector<Kept> kept;
  if (state != nullptr) {
    kept = KeptJournals(*state, base.Identity(), job->finished_held.get());
  }
  MadeChanges made;
  if (job->finished.valid) AddMade(job->finished, &made);
  for (const Kept& k : kept) AddMade(k.text, &made);
  job->decider.Remember(std::move(made));
  const Kept* stopped = Stopped(kept, job->finished);
  if (stopped == nullptr) return {};
  const std::string journal = JournalNamed(stopped->path, utf8);
  const JournalJob& was = stopped->text.job;
  // Another pass stopped than the one --resume names, or one of another
  // way: it is finished first, by its own command.
  if (job->finished.valid || !SameWay(*job, was)) {
    const std::string asked =
        job->finished.valid
            ? "by finishing " + JournalNamed(job->finishes, utf8)
            : ByWay(job->decider.way(), job->plan_named,
                    job->ForJournal().region);
    return {kStatusWrongCommand,
            MismatchLine("the pass of " + base.Named() + " that " +
                             WhereItStopped(*stopped) + ", whose journal is " +
                             Shown(stopped->path) + ",",
                         ByWay(was.way, was.plan, was.region), asked,
                         ResumeCommand(stopped->path),
                         "; to take it back: tolvek --undo=" +
                             ShellQuoted(stopped->path, utf8))};
  }
  job->unfinished =
      "tolvek: the pass of " + base.Named() + " " +
      ByWay(was.way, was.plan, was.region) + " did not finish: it " +
      WhereItStopped(*stopped) + "; its journal is " + Shown(stopped->path) +
      "; " +
      (dry_run ? "the pass finishes it, as listed" : "this pass finishes it") +
      ", changing no number twice\n";
  job->finishes = stopped->path;
  job->finished_identity = stopped->identity;
  job->finished = stopped->text;
  return {};
}

std::string FinishingCommand(const Job& job, const std::string& journal) {
  if (!journal.empty()) return ResumeCommand(journal);
  if (const Plan* plan = job.decider.plan()) {
    return PlanCommand(job.plan_named,
                       !plan->way_said && plan->way == Way::kDigits);
  }
  return "";
}

std::string NotItsBase(const JournalText& journal, const ShortString& path,
                       const UserBase& base, bool utf8, bool undo) {
  // The undo can be told the base was moved; the hint says how.
  const char* hint =
      undo ? "; if that base was moved or restored from a copy, undo with "
             "--moved-base"
           : "";
  if (journal.version == 1) {
    if (journal.dos_path == DosFileName(path) &&
        journal.host_path == HostPathOf(path)) {
      return "";
    }
    return "is the journal of " + Glyphs(journal.dos_path, utf8) + " (" +
           Glyphs(journal.host_path, utf8) + "), not of " +
           FileLabel(path, utf8) + hint;
  }
  const FileIdentity& now = base.Identity();
  if (journal.base.device == now.device && journal.base.inode == now.inode) {
    return "";
  }
  // The same path, another file: the base was replaced since the pass
  // (copied and renamed over, restored); "of X, not of X" would say
  // nothing.
  if (journal.base.real_path == now.real_path) {
    return "is the journal of the file that was at " +
           Glyphs(now.real_path, utf8) + " (" +
           Glyphs(DosFileName(path), utf8) +
           "), which is no longer the one the pass wrote: it was replaced "
           "since" +
           (undo ? "; if it is a copy of it, undo with --moved-base" : "");
  }
  return "is the journal of " + Glyphs(journal.base.real_path, utf8) +
         ", not of " + Glyphs(now.real_path, utf8) + " (" +
         Glyphs(DosFileName(path), utf8) + ")" + hint;
}

}  // namespace tolvek
