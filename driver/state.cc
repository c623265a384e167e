#include "driver/state.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "driver/settings.h"
#include "platform/platform.h"
#include "rafiles/glyphs.h"

namespace tolvek {

namespace {

// The value of the variable name, exactly as the host spells names; empty
// when it is not set.
std::string HostVariable(std::string_view name) {
  for (const std::string& entry : CurrentPlatform().Environment()) {
    if (entry.size() > name.size() && entry.starts_with(name) &&
        entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return "";
}

// The state directory and how much of its path the environment gave:
// the rest is tolvek's to name, and never followed through a link.
std::string StateDirectory(size_t* given) {
  // A relative value is no state directory: the XDG rule says to ignore it.
  if (const std::string state = HostVariable("XDG_STATE_HOME");
      state.starts_with('/')) {
    *given = state.size();
    return state + "/tolvek";
  }
  if (const std::string home = HostVariable("HOME"); home.starts_with('/')) {
    const std::string from = home == "/" ? "" : home;
    *given = from.size();
    return from + "/.local/state/tolvek";
  }
  *given = 0;
  return "";
}

// The words of the lock of the base: named by its device and its inode,
// which no other file on the host shares while it exists.
std::string WordsName(const FileIdentity& base) {
  return std::to_string(base.device) + "-" + std::to_string(base.inode) +
         ".lock";
}

// The most that the words of a lock may hold.
constexpr size_t kMaxWords = 4096;

}  // namespace

std::string StateDirectory() {
  size_t given;
  return StateDirectory(&given);
}

std::unique_ptr<Directory> OpenState(std::string* why) {
  why->clear();
  size_t given;
  const std::string path = StateDirectory(&given);
  if (path.empty()) {
    *why = "neither XDG_STATE_HOME nor HOME names a directory";
    return nullptr;
  }
  Platform& host = CurrentPlatform();
  StateTrouble trouble;
  std::unique_ptr<Directory> state =
      host.OpenStateDirectory(path, given, &trouble);
  if (state) return state;
  const bool utf8 = host.Utf8Locale();
  const std::string named = Glyphs(trouble.directory, utf8);
  if (trouble.link) {
    *why = named + " is a symbolic link, which tolvek does not follow";
  } else if (trouble.making) {
    *why = "cannot make the directory " + named + ": " +
           HostMessage(trouble.error);
  } else if (trouble.error != 0) {
    *why = "cannot open the directory " + named + ": " +
           HostMessage(trouble.error);
  } else if (trouble.others_own) {
    *why = "the state directory " + named + " belongs to another user (uid " +
           std::to_string(trouble.owner) + ")";
  } else {
    *why = "the state directory " + named + " " +
           WritableByOthers(trouble.mode) + "; chmod go-w it to use it)";
  }
  return nullptr;
}

std::string WritableByOthers(uint32_t mode) {
  static const char kDigits[] = "01234567";
  std::string octal = "0";
  for (int shift = 6; shift >= 0; shift -= 3) {
    octal += kDigits[(mode >> shift) & 7];
  }
  return std::string("can be written by ") +
         ((mode & 002) != 0 ? "every user" : "its group") + " (mode " + octal;
}

std::string DefaultJournalName(const std::string& real_path,
                               const std::string& stamp, int attempt) {
  // The base's last two components tell one board's journals from
  // another's at a glance.
  std::string_view tail = real_path;
  if (const size_t last = tail.rfind('/'); last != std::string_view::npos) {
    const size_t before = last == 0 ? std::string_view::npos
                                    : tail.rfind('/', last - 1);
    tail.remove_prefix(before == std::string_view::npos ? last + 1
                                                        : before + 1);
  }
  std::string name = stamp + "-";
  for (char c : tail) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                      c == '_';
    name += kept ? c : c == '/' ? '-' : '_';
  }
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".journal";
}

int LockBase(UserBase& base) {
  // An open-file-description lock of one byte far past any record.  A
  // board's own locks are DOS record locks, whose offsets are 32-bit: they
  // never reach 2^62, so the board is never kept waiting by this one, nor
  // this one by the board.  The lock is on the base's inode, so it holds
  // through every path, link and mount that reaches it, whoever runs
  // tolvek; it belongs to the open file, so no other descriptor of the
  // base closed in this process drops it, and it goes when the base is
  // closed or the process ends, however it ends.
  constexpr int64_t kRunLockByte = int64_t{1} << 62;
  return base.LockByte(kRunLockByte).error;
}

int HoldBase(UserBase& base, Directory* state, const std::string& nothing_done,
             std::string* refusal) {
  const int error = LockBase(base);
  if (error == 0) return kStatusDone;
  if (error == EWOULDBLOCK) {
    *refusal =
        HeldLine(base.Named(), HeldBy(state, base.Identity()), nothing_done);
    return kStatusBaseHeld;
  }
  *refusal = "tolvek: cannot lock " + base.Named() +
             " against a second tolvek: " + HostMessage(error) + "; " +
             nothing_done + "\n";
  return kStatusCannotStart;
}

FileIdentity SayWhoHolds(Directory& state, const FileIdentity& base,
                         const std::string& says) {
  const std::string name = WordsName(base);
  int error = 0;
  std::unique_ptr<File> words = state.CreateNew(name, &error);
  // Words left by a run that was killed are replaced, but only where they
  // are a file of the caller's own that nothing else links to; a file made
  // anew is one the run that left them, ending late, cannot take back.
  if (!words && error == EEXIST) {
    if (std::unique_ptr<File> left =
            state.OpenOwn(name, Access::kReadOnly, &error)) {
      const FileIdentity stale = left->Identity();
      left->Close();
      if (state.Remove(name, stale) == 0) words = state.CreateNew(name, &error);
    }
  }
  if (!words) return {};
  const std::string text = says.substr(0, kMaxWords) + "\n";
  // What it says is for a person's eyes only: a failure here keeps the
  // lock, which is all that matters.
  if (WriteAll(*words, text.data(), text.size()).value !=
      static_cast<int64_t>(text.size())) {
    const FileIdentity made = words->Identity();
    words->Close();
    state.Remove(name, made);
    return {};
  }
  const FileIdentity made = words->Identity();
  words->Close();
  return made;
}

std::string HeldBy(Directory* state, const FileIdentity& base) {
  if (state == nullptr) return "";
  int error = 0;
  std::unique_ptr<File> words =
      state->OpenOwn(WordsName(base), Access::kReadOnly, &error);
  if (!words) return "";
  char text[kMaxWords];
  const IoResult read = words->ReadAt(0, text, sizeof text);
  words->Close();
  if (read.error != 0 || read.value <= 0) return "";
  std::string said(text, static_cast<size_t>(read.value));
  if (const size_t end = said.find('\n'); end != std::string::npos) {
    said.resize(end);
  }
  return said;
}

void TakeBackWords(Directory& state, const FileIdentity& base,
                   const FileIdentity& words) {
  if (words.device == 0 && words.inode == 0) return;
  state.Remove(WordsName(base), words);
}

namespace {

// The end of the name of the file that says each word.
const char* Ending(Beside word) {
  return word == Beside::kUndone ? ".undone" : ".finished";
}

}  // namespace

namespace {

constexpr char kNoteEnd[] = ".elsewhere";

// The file name in the state directory, made new, that holds text: the
// file, or an empty identity.
FileIdentity MakeWith(Directory& state, const std::string& name,
                      const std::string& text) {
  int error = 0;
  std::unique_ptr<File> made = state.CreateNew(name, &error);
  if (!made) return {};
  const FileIdentity identity = made->Identity();
  const bool whole = WriteAll(*made, text.data(), text.size()).value ==
                     static_cast<int64_t>(text.size());
  // A note is read only by tolvek, and only for what it names: one cut
  // short or not on the disk names nothing that a pass must know.
  if (!whole || made->Sync().error != 0 || made->Close().error != 0) {
    state.Remove(name, identity);
    return {};
  }
  return identity;
}

// The first line of the file name in the state directory, when it is a
// file of the caller's own that no one else may write; empty otherwise.
std::string FirstLineOf(Directory& state, const std::string& name) {
  int error = 0;
  std::unique_ptr<File> file = state.OpenOwn(name, Access::kReadOnly, &error);
  if (!file || (file->Identity().mode & 022) != 0) return "";
  char text[kMaxWords];
  const IoResult read = file->ReadAt(0, text, sizeof text);
  file->Close();  // nothing is pending on a file only read
  if (read.error != 0 || read.value <= 0) return "";
  const std::string said(text, static_cast<size_t>(read.value));
  const size_t end = said.find('\n');
  return end == std::string::npos ? "" : said.substr(0, end);
}

}  // namespace

FileIdentity SayKeptElsewhere(Directory& state, const FileIdentity& journal,
                              const std::string& stamp) {
  const std::string& path = journal.real_path;
  for (int attempt = 1; attempt <= 9; ++attempt) {
    std::string name = DefaultJournalName(path, stamp, attempt);
    name.replace(name.size() - std::string_view(".journal").size(),
                 std::string::npos, kNoteEnd);
    if (FileIdentity note = MakeWith(state, name, path + "\n");
        note.device != 0 || note.inode != 0) {
      note.real_path = name;
      return note;
    }
  }
  return {};
}

void TakeBackKeptElsewhere(Directory& state, const FileIdentity& note) {
  if (note.device == 0 && note.inode == 0) return;
  state.Remove(note.real_path, note);
}

std::vector<KeptElsewhere> Elsewhere(Directory& state,
                                     const std::vector<std::string>& names) {
  std::vector<KeptElsewhere> kept;
  for (const std::string& name : names) {
    if (!name.ends_with(kNoteEnd)) continue;
    // Only an absolute path is taken: a note names a journal by its real
    // path.
    if (std::string path = FirstLineOf(state, name); path.starts_with('/')) {
      kept.push_back({name, std::move(path)});
    }
  }
  return kept;
}

void SayBeside(Directory& state, const FileIdentity& journal, Beside word) {
  const std::string& path = journal.real_path;
  std::string name = path.substr(path.rfind('/') + 1);
  int error = 0;
  bool here = false;
  if (std::unique_ptr<File> there =
          state.OpenOwn(name, Access::kReadOnly, &error)) {
    here = there->Identity().device == journal.device &&
           there->Identity().inode == journal.inode;
    there->Close();  // nothing is pending on a file only opened
  }
  // A journal kept elsewhere is spoken of beside its note.
  if (!here) {
    std::vector<std::string> names;
    if (state.Names(&names) != 0) return;
    name.clear();
    for (const KeptElsewhere& k : Elsewhere(state, names)) {
      if (k.path == path) name = k.note;
    }
    if (name.empty()) return;
  }
  // Its being there is all it says; a run that says it again finds it.
  MakeWith(state, name + Ending(word),
           std::string(Ending(word) + 1) + " " +
               ReadableTime(CurrentPlatform().LocalTimeStamp()) + "\n");
}

bool Said(const std::vector<std::string>& names, const std::string& name,
          Beside word) {
  return std::binary_search(names.begin(), names.end(), name + Ending(word));
}

std::string ReadableTime(const std::string& stamp) {
  if (stamp.size() != 15 || stamp[8] != '-') return stamp;
  return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" +
         stamp.substr(6, 2) + " " + stamp.substr(9, 2) + ":" +
         stamp.substr(11, 2) + ":" + stamp.substr(13, 2);
}

std::string HeldLine(const std::string& base_named, const std::string& held_by,
                     const std::string& nothing_done) {
  return "tolvek: another tolvek is at work on " + base_named +
         (held_by.empty()
              ? std::string(" (it holds the base's lock)")
              : " (" + Glyphs(held_by, CurrentPlatform().Utf8Locale()) + ")") +
         "; " + nothing_done + "\n";
}

}  // namespace tolvek
