#include "base/journal.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/sites.h"
#include "phone/region.h"
#include "rafiles/glyphs.h"

namespace tolvek {

namespace {

constexpr std::string_view kMagic = "tolvek-journal";
constexpr size_t kMaxHeaderLine = 32768;
constexpr size_t kMaxChangeLine = 2048;
// The largest file a journal can be: its first line and every change line
// at their longest, each with its line feed.
constexpr int64_t kMaxJournalBytes =
    (kMaxHeaderLine + 1) +
    static_cast<int64_t>(kMaxJournalChanges) * (kMaxChangeLine + 1);

std::string Hex(std::string_view bytes) {
  if (bytes.empty()) return "-";
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    hex += kDigits[static_cast<uint8_t>(c) >> 4];
    hex += kDigits[static_cast<uint8_t>(c) & 0x0F];
  }
  return hex;
}

bool Unhex(std::string_view hex, std::string* bytes) {
  bytes->clear();
  if (hex == "-") return true;
  if (hex.empty() || hex.size() % 2 != 0) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    *bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

// The machine part sealed, then the part for a person.
std::string Sealed(const std::string& fields, const std::string& comment) {
  return SealedFields(fields) + " # " + comment + "\n";
}

std::vector<std::string_view> Fields(std::string_view machine) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t blank = machine.find(' ', start);
    fields.push_back(machine.substr(start, blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return fields;
}

}  // namespace

std::string SealedFields(std::string_view fields) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(fields));
  return std::string(fields) + " " + crc;
}

namespace {

// The word a change line carries after its slots for the way its change
// was made; the rule's has none.
struct WayWord {
  Way way;
  const char* word;
};
constexpr WayWord kWayWords[] = {{Way::kPlan, "plan"},
                                 {Way::kDigits, "digits"}};

// A region's lines and first line name it after its word: "region-DE".
constexpr std::string_view kRegionWord = "region-";

std::string WayMark(Way way, std::string_view region) {
  if (way == Way::kRegion)
    return " " + std::string(kRegionWord) + std::string(region);
  for (const WayWord& w : kWayWords) {
    if (w.way == way) return std::string(" ") + w.word;
  }
  return "";
}

// The region a word names ("region-DE"): its code, or "" for another word.
// Only two capital letters are taken, so that nothing else of a journal
// reaches a message or the plans' module.
std::string RegionOf(std::string_view word) {
  if (!word.starts_with(kRegionWord)) return "";
  const std::string_view code = word.substr(kRegionWord.size());
  if (code.size() != 2 || code[0] < 'A' || code[0] > 'Z' || code[1] < 'A' ||
      code[1] > 'Z') {
    return "";
  }
  return std::string(code);
}

// The way as a first line names it.
constexpr WayWord kJobWords[] = {
    {Way::kRule, "rule"}, {Way::kDigits, "digits"}, {Way::kPlan, "plan"}};

std::string JobWord(const JournalJob& job) {
  if (job.way == Way::kRegion) return std::string(kRegionWord) + job.region;
  for (const WayWord& w : kJobWords) {
    if (w.way == job.way) return w.word;
  }
  return "rule";
}

// What a person reads of the job after the base in the first line.
std::string JobComment(const JournalJob& job, bool utf8) {
  std::string said = job.way == Way::kPlan     ? "; the pass of the plan " +
                                                     Glyphs(job.plan, utf8)
                     : job.way == Way::kDigits ? "; the pass by digits"
                     : job.way == Way::kRegion
                         ? "; the pass by the numbering plan of " + job.region
                         : "; the pass by the dash rule";
  if (!job.finishes.empty()) {
    said += ", finishing that of " + Glyphs(job.finishes, utf8);
  }
  return said;
}

}  // namespace

std::string JournalHeaderLine(std::string_view dos_path,
                              const FileIdentity& base, bool utf8,
                              const JournalJob& job) {
  return Sealed(std::string(kMagic) + " 3 " + Hex(dos_path) + " " +
                    Hex(base.real_path) + " " + std::to_string(base.device) +
                    " " + std::to_string(base.inode) + " " + JobWord(job) +
                    " " + Hex(job.plan) + " " +
                    (job.plan_seal.empty() ? "-" : job.plan_seal) + " " +
                    Hex(job.finishes),
                "user base " + Glyphs(dos_path, utf8) + " (" +
                    Glyphs(base.real_path, utf8) + ")" + JobComment(job, utf8));
}

std::string JournalEndLine() {
  return Sealed("end", "the pass went to its end");
}

std::string JournalChangeLine(int64_t record, PhoneKind kind,
                              std::string_view name, const uint8_t* before,
                              const uint8_t* after, bool utf8, Way way,
                              std::string_view region) {
  auto slot = [](const uint8_t* bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes),
                            kPhoneSlotSize);
  };
  return Sealed(
      std::to_string(record) + " " + KindName(kind) + " " + Hex(name) + " " +
          Hex(slot(before)) + " " + Hex(slot(after)) + WayMark(way, region),
      "User #" + std::to_string(record) + " " + KindName(kind) + " " +
          Glyphs(name, utf8) + ": " + Glyphs(ShownSlot(before), utf8) + " -> " +
          Glyphs(ShownSlot(after), utf8));
}

namespace {

template <typename Number>
bool Decimal(std::string_view text, Number* number) {
  auto [ptr, ec] =
      std::from_chars(text.data(), text.data() + text.size(), *number);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// A line's machine part, its seal checked: the fields, or why not (J4).
std::string Unseal(std::string_view line, std::vector<std::string_view>* f) {
  std::string_view sealed = line.substr(0, line.find(" # "));
  size_t last = sealed.rfind(' ');
  if (last == std::string_view::npos) return "no check sum";
  std::string_view fields = sealed.substr(0, last);
  if (sealed != SealedFields(fields)) return "its check sum is wrong";
  *f = Fields(fields);
  return "";
}

// The first line's fields after the version: the base, or why not.
std::string ParseHeader(const std::vector<std::string_view>& f,
                        JournalText* journal) {
  if (journal->version == 1) {
    if (f.size() != 4) return "it does not have the fields of its version";
    if (!Unhex(f[2], &journal->dos_path) || !Unhex(f[3], &journal->host_path)) {
      return "its paths are not hexadecimal";
    }
    return "";
  }
  if (f.size() != (journal->version == 2 ? 6u : 10u)) {
    return "it does not have the fields of its version";
  }
  if (!Unhex(f[2], &journal->dos_path) ||
      !Unhex(f[3], &journal->base.real_path)) {
    return "its paths are not hexadecimal";
  }
  if (!Decimal(f[4], &journal->base.device) ||
      !Decimal(f[5], &journal->base.inode)) {
    return "its device and inode are not numbers";
  }
  if (journal->version == 2) return "";
  JournalJob& job = journal->job;
  const WayWord* way = nullptr;
  for (const WayWord& w : kJobWords) {
    if (f[6] == w.word) way = &w;
  }
  job.region = RegionOf(f[6]);
  if (way == nullptr && job.region.empty())
    return "its way is none a pass goes";
  job.way = way ? way->way : Way::kRegion;
  if (!Unhex(f[7], &job.plan) || !Unhex(f[9], &job.finishes)) {
    return "its paths are not hexadecimal";
  }
  // A seal is a size and a CRC: nothing else is taken into a command.
  const size_t dash = f[8].find('-');
  uint64_t size = 0;
  uint32_t crc = 0;
  const bool sealed =
      dash != std::string_view::npos && dash + 9 == f[8].size() &&
      Decimal(f[8].substr(0, dash), &size) &&
      std::from_chars(f[8].data() + dash + 1, f[8].data() + f[8].size(), crc,
                      16)
              .ptr == f[8].data() + f[8].size();
  if (f[8] != "-" && !sealed) return "its plan's seal is not a size and a CRC";
  if ((job.way == Way::kPlan) != (sealed && !job.plan.empty())) {
    return "its plan does not go with its way";
  }
  if (sealed) job.plan_seal = f[8];
  journal->job_named = true;
  return "";
}

// A change line's fields into *entry, or why not: only a change the pass
// could have made is taken (J4).
std::string ParseChange(const std::vector<std::string_view>& f,
                        JournalEntry* entry) {
  entry->way = Way::kRule;
  bool marked = false;
  for (const WayWord& w : kWayWords) {
    if (f.size() == 6 && f[5] == w.word) {
      entry->way = w.way;
      marked = true;
    }
  }
  if (f.size() == 6 && !marked) {
    entry->region = RegionOf(f[5]);
    if (!entry->region.empty()) {
      entry->way = Way::kRegion;
      marked = true;
    }
  }
  if (f.size() != 5 && !marked) {
    return "it does not have the five fields of a change";
  }
  if (!Decimal(f[0], &entry->record) || entry->record < 0) {
    return "its record number is not a number";
  }
  if (entry->record >= kMaxPassRecords) {
    return "its record number is past the pass's " + Grouped(kMaxPassRecords) +
           " records";
  }
  const std::optional<PhoneKind> kind = KindNamed(f[1]);
  if (!kind) return "its kind is neither voice nor data";
  entry->kind = *kind;
  std::string before, after;
  if (!Unhex(f[2], &entry->name) ||
      entry->name.size() > ShortString::kMaxLength ||
      !Unhex(f[3], &before) || !Unhex(f[4], &after) ||
      before.size() != kPhoneSlotSize || after.size() != kPhoneSlotSize) {
    return "its bytes are not hexadecimal of the right length";
  }
  std::memcpy(entry->before, before.data(), kPhoneSlotSize);
  std::memcpy(entry->after, after.data(), kPhoneSlotSize);
  if (entry->before[0] > kPhoneSlotMaximum ||
      entry->after[0] > kPhoneSlotMaximum) {
    return "its number is longer than the " +
           std::to_string(kPhoneSlotMaximum) + " characters a slot holds";
  }
  // The undo writes BEFORE back where AFTER stands: only a pair that the
  // pass could have made may ever be put back, so no journal can put other
  // bytes in.
  // A planned line: a plan writes the length byte and the characters up
  // to it, nothing past them, and only an after it may write (phone.h).
  if (entry->way == Way::kPlan) {
    const size_t length = entry->after[0];
    if (!APlanMayWrite(StoredValue(entry->before), StoredValue(entry->after)) ||
        std::memcmp(entry->after + 1 + length, entry->before + 1 + length,
                    kPhoneSlotMaximum - length) != 0) {
      return "its change is not one a plan could make of its number";
    }
    return "";
  }
  uint8_t made[kPhoneSlotSize];
  std::memcpy(made, entry->before, kPhoneSlotSize);
  // A region's line is checked by that region's plan, read for it.
  const Region* region = nullptr;
  if (entry->way == Way::kRegion) {
    std::string why;
    region = Region::Named(entry->region, &why);
    if (region == nullptr) {
      return "its region " + entry->region + " " + why;
    }
  }
  // A digits line of a pass before the North American check is its digit
  // count's change: taken as ever.
  const bool reformatted =
      entry->way == Way::kDigits
          ? ApplyByDigitCount(PhoneSlot{made}) == DigitsVerdict::kReformatted
          : ReformatsBy(entry->way, PhoneSlot{made}, region);
  if (!reformatted || std::memcmp(made, entry->after, kPhoneSlotSize) != 0) {
    return entry->way == Way::kDigits
               ? "its change is not the one its digits call for"
           : entry->way == Way::kRegion
               ? "its change is not the one its region's plan makes of its "
                 "number"
               : "its change is not the one the dash rule makes of its number";
  }
  return "";
}

// The journal read line by line: each line checked as it comes, the first
// wrong one ends the read.
class JournalReader {
 public:
  // One line, without its line feed; cut when it is the last of the file
  // and had none.  False once the journal is refused.
  bool Take(std::string_view line, bool cut) {
    ++number_;
    if (number_ == 1 && !line.starts_with(std::string(kMagic) + " ")) {
      return Refuse("is not a tolvek journal");
    }
    if (line.size() > (number_ == 1 ? kMaxHeaderLine : kMaxChangeLine)) {
      return Bad("it is longer than a line of a journal can be");
    }
    std::vector<std::string_view> fields;
    if (std::string why = Unseal(line, &fields); !why.empty()) {
      // J5: a last line cut short names a change never made.
      if (cut) {
        --number_;
        return true;
      }
      return Bad(why);
    }
    if (number_ == 1) return Header(fields);
    if (journal_.ended) return Bad("it follows the line that ends the pass");
    if (journal_.version >= 3 && fields.size() == 1 && fields[0] == "end") {
      journal_.ended = true;
      return true;
    }
    if (static_cast<int>(journal_.entries.size()) == kMaxJournalChanges) {
      return Bad("it is one change more than a pass can make");
    }
    JournalEntry entry{};
    entry.line = number_;
    if (std::string why = ParseChange(fields, &entry); !why.empty()) {
      return Bad(why);
    }
    journal_.entries.push_back(std::move(entry));
    return true;
  }

  bool Refuse(std::string why) {
    journal_.valid = false;
    journal_.why = std::move(why);
    refused_ = true;
    return false;
  }

  JournalText Finish() {
    if (!refused_) {
      if (number_ == 0) {
        Refuse("is not a tolvek journal");
      } else {
        journal_.valid = true;
      }
    }
    // An earlier version's job is its last change's way.
    if (!journal_.job_named && !journal_.entries.empty()) {
      journal_.job.way = journal_.entries.back().way;
    }
    return std::move(journal_);
  }

  // The journal as far as it was read: its first line once Take had it.
  const JournalText& SoFar() const { return journal_; }
  int lines() const { return number_; }

 private:
  bool Bad(const std::string& why) {
    return Refuse("line " + std::to_string(number_) + " is damaged: " + why);
  }

  // Every field is counted before it is read.
  bool Header(const std::vector<std::string_view>& fields) {
    if (fields.size() < 2) return Bad("it names no version");
    if (fields[1] == "1" || fields[1] == "2" || fields[1] == "3") {
      journal_.version = fields[1][0] - '0';
    } else {
      return Refuse("is a tolvek journal of version " +
                    Glyphs(fields[1].substr(0, 20), false) +
                    ", which this tolvek does not read");
    }
    if (std::string why = ParseHeader(fields, &journal_); !why.empty()) {
      return Bad(why);
    }
    return true;
  }

  JournalText journal_;
  int number_ = 0;
  bool refused_ = false;
};

}  // namespace

JournalText ParseJournal(std::string_view text) {
  JournalReader reader;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const bool cut = end == std::string_view::npos;
    if (!reader.Take(text.substr(0, end), cut)) break;
    text.remove_prefix(cut ? text.size() : end + 1);
  }
  return reader.Finish();
}

JournalText ReadJournal(File& file, int* error,
                        const std::function<bool(const JournalText&)>& wanted) {
  JournalReader reader;
  // What is held at any time: one chunk and one line at most.
  std::string line;
  bool refused = false;
  bool passed_over = false;  // its first line is all that was wanted
  const BoundedRead read =
      ReadBounded(file, kMaxJournalBytes, [&](std::string_view rest) {
        while (!rest.empty()) {
          const size_t end = rest.find('\n');
          line.append(rest.substr(0, end));
          if (end == std::string_view::npos) break;
          rest.remove_prefix(end + 1);
          if (!reader.Take(line, false)) return !(refused = true);
          line.clear();
          if (wanted && reader.lines() == 1 && !wanted(reader.SoFar())) {
            passed_over = true;
            return false;
          }
        }
        // A line past any a journal holds is refused before it grows
        // further.
        if (line.size() > kMaxHeaderLine) {
          reader.Take(line, false);
          return !(refused = true);
        }
        return true;
      });
  *error = read.error;
  if (refused || passed_over) return reader.Finish();
  if (read.error != 0) {
    reader.Refuse("cannot be read");
  } else if (read.too_large || read.grew) {
    reader.Refuse("is larger than a journal can be (" +
                  std::to_string(read.size) + " bytes, at most " +
                  std::to_string(kMaxJournalBytes) + ")");
  } else if (!line.empty()) {
    reader.Take(line, true);
  }
  return reader.Finish();
}

std::unique_ptr<Journal> Journal::Create(const std::string& host_path,
                                         int* error) {
  std::unique_ptr<File> file = CurrentPlatform().CreateNew(host_path, error);
  if (!file) return nullptr;
  const bool utf8 = CurrentPlatform().Utf8Locale();
  return std::unique_ptr<Journal>(new Journal(std::move(file), host_path,
                                              Glyphs(host_path, utf8), utf8));
}

std::unique_ptr<Journal> Journal::CreateIn(Directory& directory,
                                           const std::string& name,
                                           int* error) {
  std::unique_ptr<File> file = directory.CreateNew(name, error);
  if (!file) return nullptr;
  const bool utf8 = CurrentPlatform().Utf8Locale();
  const std::string path = file->Identity().real_path;
  std::unique_ptr<Journal> journal(
      new Journal(std::move(file), path, Glyphs(path, utf8), utf8));
  journal->directory_ = &directory;
  journal->name_ = name;
  return journal;
}

int Journal::SyncDirectory() {
  return directory_ ? directory_->Sync()
                    : CurrentPlatform().SyncDirectoryOf(path_);
}

int Journal::TryPut(const std::string& line) {
  IoResult put = WriteAll(*file_, line.data(), line.size());
  if (put.error == 0 && put.value < static_cast<int64_t>(line.size())) {
    put.error = ENOSPC;
  }
  if (put.value > 0) written_ += put.value;
  if (put.error != 0) return put.error;
  return file_->Sync().error;
}

std::string Journal::FirstLines(const ShortString& dos_path,
                                const FileIdentity& base, const JournalJob& job,
                                const std::vector<JournalEntry>& carried) {
  std::string lines = JournalHeaderLine(DosFileName(dos_path), base, utf8_, job);
  for (const JournalEntry& e : carried) {
    lines += JournalChangeLine(e.record, e.kind, e.name, e.before, e.after,
                               utf8_, e.way, e.region);
  }
  return lines;
}

int Journal::TryBegin(const ShortString& dos_path, const FileIdentity& base,
                      const JournalJob& job,
                      const std::vector<JournalEntry>& carried,
                      std::string* step) {
  if (int error = file_->Lock(true).error; error != 0) {
    *step = "lock";
    return error;
  }
  if (int error = TryPut(FirstLines(dos_path, base, job, carried));
      error != 0) {
    *step = "write";
    return error;
  }
  if (int error = SyncDirectory(); error != 0) {
    *step = "sync the directory of";
    return error;
  }
  changes_ += static_cast<int>(carried.size());
  return 0;
}

void Journal::Put(const std::string& line) {
  IoResult put = WriteAll(*file_, line.data(), line.size());
  CheckIo(put, Site::kJournalWrite, named_);
  if (put.value < static_cast<int64_t>(line.size())) {
    FatalStop(101, Site::kJournalWrite,
              StopWords(Site::kJournalWrite, named_,
                        "it took no more after " + std::to_string(put.value) +
                            " of the line's " + std::to_string(line.size()) +
                            " bytes"));
  }
  written_ += put.value;
  // On the disk before the change it names is made (J1).
  CheckIo(file_->Sync(), Site::kJournalSync, named_);
}

void Journal::TakeBackLast() {
  if (last_line_ < 0) return;
  // The run stops next: nothing is written after it.
  if (file_->Truncate(last_line_).error == 0) {
    file_->Sync();
    written_ = last_line_;
    --changes_;
  }
  last_line_ = -1;
}

void Journal::Begin(const ShortString& dos_path, const FileIdentity& base,
                    const JournalJob& job,
                    const std::vector<JournalEntry>& carried) {
  // Held until the journal is closed (J7).  An undo holds it only while it
  // reads and puts back, so the wait is short.
  CheckIo(file_->Lock(true), Site::kJournalLock, named_);
  Put(FirstLines(dos_path, base, job, carried));
  changes_ += static_cast<int>(carried.size());
  // The file's name is an entry of its directory: without this sync a
  // power cut could lose the journal that names changes already made.
  CheckIo({0, SyncDirectory()}, Site::kJournalDirectorySync, named_);
}

void Journal::Note(int64_t index, PhoneKind kind, const UserRecord& seen,
                   const UserRecord& changed, Way way,
                   std::string_view region) {
  const size_t offset = SlotOffset(kind);
  last_line_ = written_;
  Put(JournalChangeLine(index, kind, RecordString(seen, kNameOffset),
                        seen.bytes + offset, changed.bytes + offset, utf8_,
                        way, region));
  ++changes_;
}

int Journal::End() {
  last_line_ = -1;
  return TryPut(JournalEndLine());
}

void Journal::Close() {
  CheckIo(file_->Close(), Site::kJournalClose, named_);
  file_.reset();
}

int Journal::Discard() {
  const FileIdentity created = identity_;
  if (file_) file_->Close();
  file_.reset();
  if (directory_) return directory_->Remove(name_, created);
  return CurrentPlatform().Remove(path_, created);
}

}  // namespace tolvek
