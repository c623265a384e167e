/*
 * Builds the text a command leaves on standard error and hands it back as strings; Failed alone
 * writes, and OutputStatus goes through it. Small pieces (a file's label, the reason it did not
 * open, a hint) are joined into whole sentences by the functions after them. Some results are
 * bare, to be given to Failed, while others already carry the "tolvek: " prefix and the line feed
 * and are written as they are, so a caller must know which kind it holds. Nothing is kept between
 * calls; the environment, the locale and the directories are asked afresh through the platform.
 */
#include "driver/messages.h"

#include <algorithm>

#include "display/display.h"
#include "driver/listing.h"
#include "rafiles/glyphs.h"

namespace tolvek {

// The message comes without prefix or line feed, since both are added here; a finished line such
// as CannotFindLine's would get them twice.
int Failed(const std::string& message) {
  CurrentPlatform().WriteStandardError("tolvek: " + message + "\n");
  return 1;
}

int OutputStatus(int error) {
  if (error == 0) return 0;
  return Failed("write error: " + HostMessage(error));
}

std::string FileLabel(const ShortString& dos_path, bool utf8) {
  return Glyphs(DosFileName(dos_path), utf8) + " (" +
         Glyphs(HostPathOf(dos_path), utf8) + ")";
}

std::string FileLabel(const ShortString& dos_path, const OpenFailure& f,
                      bool utf8) {
  // Falls back to the mapped path when the failed open recorded no path of its own.
  return Glyphs(DosFileName(dos_path), utf8) + " (" +
         Glyphs(f.tried.empty() ? HostPathOf(dos_path) : f.tried, utf8) + ")";
}

// The two flags are tested before the error number, so the host's own message is used only when
// neither explains the failure. The kAfterLabel forms begin with a space because WouldNotOpenLine
// joins them straight to the label.
std::string WhyNotOpened(const OpenFailure& f, Sentence sentence) {
  constexpr char kNotRegular[] =
      "not a regular file (a FIFO, a device or a socket)";
  const bool colon = sentence == Sentence::kAfterColon;
  if (f.no_write_bit) return colon ? "no write bit" : " has no write bit";
  if (f.not_regular) return (colon ? "" : " is ") + std::string(kNotRegular);
  return colon ? HostMessage(f.error)
               : " cannot be opened (" + HostMessage(f.error) + ")";
}

std::string ConfigHint() {
  const ShortString ra("RA");
  constexpr char kHow[] =
      "; set it to the board's system directory, the one that holds "
      "CONFIG.RA (RA=/srv/bbs/ra tolvek)";
  // Unset is asked first, so the test for an empty value speaks only of a variable that exists.
  if (!EnvironmentHas(ra)) {
    return std::string("the RA environment variable is not set") + kHow;
  }
  if (EnvironmentValue(ra).view().empty()) {
    return std::string("the RA environment variable is empty") + kHow;
  }
  return "";
}

std::string UserDirectoryHint(const ShortString& directory, bool utf8) {
  const std::string_view named = directory.view();
  if (named.empty()) return "";
  const std::string shown = Glyphs(named, utf8);
  // The user base's name follows the directory directly, as on DOS.
  if (!named.ends_with('\\') && !named.ends_with(':')) {
    // A directory "C:\RA" would give "C:\RAUSERS.BBS". This is tested before the directory's
    // existence, since C:\RA may well exist and the lookup still fail.
    return "the user directory in CONFIG.RA, " + shown +
           ", does not end in a backslash";
  }
  if (!CurrentPlatform().IsDirectory(HostPathOf(directory))) {
    return "the user directory in CONFIG.RA, " + shown + " (" +
           Glyphs(HostPathOf(directory), utf8) + "), names no directory";
  }
  return "";
}

// Promises that nothing was changed, so it fits only an end that comes before the first write.
std::string CannotFindLine(const ShortString& dos_path, const OpenFailure& f,
                           bool utf8, const std::string& hint) {
  return "tolvek: cannot open " + FileLabel(dos_path, f, utf8) + ": " +
         WhyNotOpened(f, Sentence::kAfterColon) +
         (hint.empty() ? "" : "; " + hint) + "; nothing was changed\n";
}

std::string WouldNotOpenLine(const std::string& label, const OpenFailure& f,
                             const char* screen_title,
                             const std::string& hint) {
  return label + WhyNotOpened(f, Sentence::kAfterLabel) +
         ", so a pass would show \"" + screen_title + "\" and change nothing" +
         (hint.empty() ? "" : "; " + hint);
}

std::string ConfigFailureLine(const ConfigLookup& lookup, bool utf8) {
  const std::string label = FileLabel(lookup.path, utf8);
  switch (lookup.outcome) {
    case ConfigLookup::Outcome::kFound:
      break;
    case ConfigLookup::Outcome::kCannotOpen:
      // Only here is the label built from the failure, to name the path actually tried; the other
      // cases concern a file that did open.
      return WouldNotOpenLine(FileLabel(lookup.path, lookup.open_failure, utf8),
                              lookup.open_failure, kCannotFindConfigTitle,
                              ConfigHint());
    case ConfigLookup::Outcome::kReadFailed:
      return "cannot read " + label + ": " + HostMessage(lookup.error);
    case ConfigLookup::Outcome::kShortRead:
      return label + " is " + ShorterThanConfigRecord() +
             ", so a pass would stop with runtime error 100";
    case ConfigLookup::Outcome::kCloseFailed:
      return "cannot close " + label + ": " + HostMessage(lookup.error);
    case ConfigLookup::Outcome::kNotItself:
      break;  // a look makes no file the lookup could find
  }
  return "";
}

std::string BoardWroteLine(int32_t index, std::string_view name,
                           PhoneKind kind) {
  return "tolvek: record " + std::to_string(index) + " " + KindName(kind) +
         " (" + Glyphs(name, CurrentPlatform().Utf8Locale()) +
         "): the board wrote the record during the pass, so the number was "
         "left as it is\n";
}

// With journal true, what must be the journal, since the advice is to name that one elsewhere.
std::string OneFileLine(const std::string& what, const std::string& other,
                        bool journal) {
  return "tolvek: " + what + " is " + other +
         (journal ? "; name a journal outside the board's files"
                  : ", one file") +
         "; nothing was changed\n";
}

std::string ShellQuoted(std::string_view bytes, bool utf8) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '_' ||
           c == '-' || c == '+' || c == ',' || c == ':' || c == '@' ||
           c == '%' || c == '=';
  };
  // all_of is true of an empty range, so without the first test an empty name would come out as no
  // text instead of ''.
  if (!bytes.empty() && std::all_of(bytes.begin(), bytes.end(), plain)) {
    return std::string(bytes);
  }
  // The line feeds that end the name: a command substitution would drop
  // them, so they alone stand as they are, inside the quotes.
  size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == '\n') --end;
  std::string quoted = "'";
  std::string escaped;  // a run of bytes the shell gets back from printf
  auto flush = [&] {
    if (escaped.empty()) return;
    // Closes the single quotes, adds the substitution in double quotes so the shell does not split
    // or expand its result, and opens single quotes again. The bytes a, 0x1B, b become
    // 'a'"$(printf '\033')"'b'.
    quoted += "'\"$(printf '" + escaped + "')\"'";
    escaped.clear();
  };
  for (size_t at = 0; at < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[at]);
    size_t length = 1;
    bool shown = c >= 0x20 && c < 0x7F;
    char32_t code_point = 0;
    if (c >= 0x80 && utf8) {
      length = DecodeUtf8(bytes.substr(at), &code_point);
      // Printable letters of the locale's own stand as they are; C1
      // controls and the controls that reorder text are escaped.
      shown = length > 1 && code_point >= 0xA0 && !IsFormatControl(code_point);
      // Only the first byte of a refused sequence is escaped in this turn; the rest are judged
      // afresh, so E2 80 AE ends as \342\200\256.
      if (!shown) length = 1;
    }
    if (at >= end) shown = true;  // a line feed at the very end
    // Nor may a run of escapes end in a line feed: the byte after it goes
    // into the same run.
    if (escaped.ends_with("\\012") && at < end) shown = false;
    // A printable byte after an escaped line feed lands here too, because the substitution would
    // drop a feed at its end: a, line feed, b, c gives 'a'"$(printf '\012\142')"'c'.
    if (!shown) {
      static const char kOctal[] = "01234567";
      escaped += '\\';
      // Always three digits, the first from the top two bits, so each escape has a fixed width and
      // the test for a final \012 is exact.
      escaped += kOctal[(c >> 6) & 3];
      escaped += kOctal[(c >> 3) & 7];
      escaped += kOctal[c & 7];
      // One byte, not length: a multibyte letter drawn into the run after a line feed is escaped
      // byte by byte.
      ++at;
      continue;
    }
    flush();
    if (c == '\'') {
      // Single quotes cannot hold an apostrophe, so they close, a backslashed one follows, and
      // they reopen: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted.append(bytes.substr(at, length));
    }
    at += length;
  }
  // Writes out a run that reaches the end of the name, which no later shown byte would flush.
  flush();
  quoted += "'";
  return quoted;
}

std::string PassEndLine(const PassWords& w, bool utf8) {
  std::string line = "tolvek: the pass ";
  if (w.stopped) {
    // visited is a count while users are numbered from 0, so 5 records shown means it stopped at
    // User #4; with 0 there is no user to name.
    line += w.visited == 0 ? "stopped before its first record and "
                           : "stopped at User #" +
                                 std::to_string(w.visited - 1) + "; it ";
  }
  line += w.changed == 0 ? std::string("changed no number")
                         : "changed " +
                               Counted(w.changed, "number", "numbers") +
                               " in " +
                               Counted(w.records_changed, "record", "records");
  line += " and left " + Grouped(w.left) + " as " +
          (w.left == 1 ? "it is" : "they are");
  // The glyphs are for reading; the command below takes the raw name through ShellQuoted, so that
  // pasting it gives the same bytes.
  const std::string journal = Glyphs(w.journal, utf8);
  if (!w.journal.empty()) {
    line += "; its journal is " + journal +
            (w.carried ? ", with the pass it finished," : ",") +
            " and tolvek --undo=" + ShellQuoted(w.journal, utf8) +
            " takes it back";
  } else if (w.changed > 0 || !w.no_journal.empty()) {
    line += "; no journal was kept (" + w.no_journal +
            "): name one with --journal=FILE";
  }
  if (w.unfinished) {
    if (!w.finish.empty()) {
      line += "; to finish it, changing no number twice: " + w.finish;
    } else if (w.changed > 0) {
      // Said only if something changed: a pass that changed nothing can simply be run again.
      line += "; with no journal, no second pass can finish it without "
              "changing again what this one changed";
    }
  }
  return line + "\n";
}

std::string RelativeDirectoryLine(const ShortString& directory,
                                  const std::string& base_real_path,
                                  bool utf8) {
  std::string_view dos = directory.view();
  // The drive goes first, so "C:\BBS\" counts as absolute and gives no line, while "C:BBS\" is
  // left as "BBS\" and gets one, as does an empty directory.
  if (dos.size() >= 2 && dos[1] == ':') dos.remove_prefix(2);
  if (dos.starts_with('\\')) return "";
  const std::string here = CurrentPlatform().CurrentDirectory();
  return "tolvek: the user directory \"" + Glyphs(directory.view(), utf8) +
         "\" in CONFIG.RA is no absolute path: it was taken in the current "
         "directory " + (here.empty() ? std::string("(not known)")
                                      : Glyphs(here, utf8)) +
         ", as DOS took it, so the user base is " +
         Glyphs(base_real_path, utf8) + "\n";
}

std::string NoJournalLine(const std::string& why) {
  return "tolvek: this pass keeps no journal: " + why +
         "; to keep one, name it with --journal=FILE\n";
}

std::string JournalNamed(const std::string& path, bool utf8) {
  return "the journal " + Glyphs(path, utf8);
}

std::string ShorterThanConfigRecord() {
  return "shorter than one " + Grouped(kConfigRecordSize) +
         "-byte record";
}

std::string PastTheLimit(int64_t past, bool dry_run) {
  // Number matters only to the pass's wording, "was" or "were"; the dry run says "would not be
  // visited" for any count.
  const bool one = past == 1;
  return std::string(dry_run ? "a pass" : "the pass") + " visits the first " +
         Grouped(kMaxPassRecords) + " records only; " +
         Counted(past, "record", "records") + " past them " +
         (dry_run ? "would" : one ? "was" : "were") +
         (dry_run ? " not be visited" : " not visited");
}

std::string PastTheLimitLine(int64_t past, bool dry_run) {
  return "tolvek: " + PastTheLimit(past, dry_run) + "\n";
}

}  // namespace tolvek
