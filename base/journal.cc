#include "base/journal.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/sites.h"
#include "console/glyphs.h"

namespace tolvek {

namespace {

constexpr std::string_view kMagic = "tolvek-journal 1";

uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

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

std::string JournalHeaderLine(std::string_view dos_path,
                              std::string_view host_path, bool utf8) {
  return Sealed(
      std::string(kMagic) + " " + Hex(dos_path) + " " + Hex(host_path),
      "user base " + Glyphs(dos_path, utf8) + " (" + Glyphs(host_path, utf8) +
          ")");
}

std::string JournalChangeLine(int64_t record, PhoneKind kind,
                              std::string_view name, const uint8_t* before,
                              const uint8_t* after, bool utf8) {
  auto slot = [](const uint8_t* bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes),
                            kPhoneSlotSize);
  };
  return Sealed(
      std::to_string(record) + " " + KindName(kind) + " " + Hex(name) + " " +
          Hex(slot(before)) + " " + Hex(slot(after)),
      "User #" + std::to_string(record) + " " + KindName(kind) + " " +
          Glyphs(name, utf8) + ": " + Glyphs(ShownSlot(before), utf8) + " -> " +
          Glyphs(ShownSlot(after), utf8));
}

namespace {

// A line's machine part, its seal checked: the fields, or why not (J4).
const char* Unseal(std::string_view line, std::vector<std::string_view>* f) {
  std::string_view sealed = line.substr(0, line.find(" # "));
  size_t last = sealed.rfind(' ');
  if (last == std::string_view::npos) return "no check sum";
  std::string_view fields = sealed.substr(0, last);
  if (sealed != SealedFields(fields)) return "its check sum is wrong";
  *f = Fields(fields);
  return nullptr;
}

// The first line's fields: the paths of the base, or why not.
const char* ParseHeader(const std::vector<std::string_view>& f,
                        JournalText* journal) {
  if (f.size() != 4 || std::string(f[0]) + " " + std::string(f[1]) != kMagic) {
    return "it is not the first line of a tolvek journal";
  }
  if (!Unhex(f[2], &journal->dos_path) || !Unhex(f[3], &journal->host_path)) {
    return "its paths are not hexadecimal";
  }
  return nullptr;
}

// A change line's fields into *entry, or why not.
const char* ParseChange(const std::vector<std::string_view>& f,
                        JournalEntry* entry) {
  if (f.size() != 5) return "it does not have the five fields of a change";
  auto [ptr, ec] =
      std::from_chars(f[0].data(), f[0].data() + f[0].size(), entry->record);
  if (ec != std::errc() || ptr != f[0].data() + f[0].size() ||
      entry->record < 0) {
    return "its record number is not a number";
  }
  if (entry->record >= kMaxPassRecords) {
    return "its record number is past the pass's 32,768 records";
  }
  const std::optional<PhoneKind> kind = KindNamed(f[1]);
  if (!kind) return "its kind is neither voice nor data";
  entry->kind = *kind;
  std::string before, after;
  if (!Unhex(f[2], &entry->name) || entry->name.size() > 255 ||
      !Unhex(f[3], &before) || !Unhex(f[4], &after) ||
      before.size() != kPhoneSlotSize || after.size() != kPhoneSlotSize) {
    return "its bytes are not hexadecimal of the right length";
  }
  std::memcpy(entry->before, before.data(), kPhoneSlotSize);
  std::memcpy(entry->after, after.data(), kPhoneSlotSize);
  return nullptr;
}

}  // namespace

JournalText ParseJournal(std::string_view text) {
  JournalText journal;
  if (text.empty()) {
    journal.valid = journal.empty = true;
    return journal;
  }
  int number = 0;
  auto bad = [&journal, &number](const char* why) {
    journal.valid = false;
    journal.bad_line = number;
    journal.why = why;
    return journal;
  };
  while (!text.empty()) {
    size_t end = text.find('\n');
    // J5: a last line without its line feed names a change never made.
    if (end == std::string_view::npos) break;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    ++number;
    std::vector<std::string_view> fields;
    if (const char* why = Unseal(line, &fields)) return bad(why);
    if (number == 1) {
      if (const char* why = ParseHeader(fields, &journal)) return bad(why);
      continue;
    }
    JournalEntry entry{};
    entry.line = number;
    if (const char* why = ParseChange(fields, &entry)) return bad(why);
    journal.entries.push_back(entry);
  }
  if (number == 0) {
    ++number;
    return bad("it is not the first line of a tolvek journal");
  }
  journal.valid = true;
  return journal;
}

std::unique_ptr<Journal> Journal::Create(const std::string& host_path,
                                         int* error) {
  std::unique_ptr<File> file = CurrentPlatform().CreateNew(host_path, error);
  if (!file) return nullptr;
  return std::unique_ptr<Journal>(
      new Journal(std::move(file), CurrentPlatform().Utf8Locale()));
}

void Journal::Put(const std::string& line) {
  IoResult put = WriteAll(*file_, line.data(), line.size());
  CheckIo(put, Site::kJournalWrite);
  if (put.value < static_cast<int64_t>(line.size())) {
    FatalStop(101, Site::kJournalWrite);
  }
  // On the disk before the change it names is made (J1).
  CheckIo(file_->Sync(), Site::kJournalSync);
}

void Journal::Begin(const ShortString& dos_path) {
  Put(JournalHeaderLine(DosFileName(dos_path), HostPathOf(dos_path), utf8_));
}

void Journal::Note(int64_t index, PhoneKind kind, const UserRecord& seen,
                   const UserRecord& changed) {
  const size_t offset = SlotOffset(kind);
  Put(JournalChangeLine(index, kind, RecordString(seen, kNameOffset),
                        seen.bytes + offset, changed.bytes + offset, utf8_));
}

void Journal::Close() {
  CheckIo(file_->Close(), Site::kJournalClose);
  file_.reset();
}

}  // namespace tolvek
