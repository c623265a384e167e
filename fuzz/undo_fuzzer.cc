// --undo on an arbitrary journal beside an arbitrary user base, in one
// process on the in-memory host.  Whatever the input, the undo must not
// crash; a journal it refuses (damaged, not one, of another base) must
// leave the base as it was; and the base may change only in phone slots
// that held the after-bytes of one of the journal's lines (or that change
// cut short), which then hold that line's before-bytes, where those
// after-bytes are what the dash rule makes of the before-bytes, or on a
// planned line what a plan could write: no journal, however sealed, puts
// back bytes the pass could not have replaced.
//
// Input: flags (1 byte: bit 0 seals each line with its right check sum,
// bit 1 puts the right first line ahead, bit 2 makes it a dry run, bit 3
// reads the journal's bytes as changes to seal, 35 bytes each: record (2),
// kind and form (1), before (16), after (16)), the journal (2-byte length
// + bytes), then the user base to the end.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/journal.h"
#include "phone/region.h"
#include "driver/driver.h"
#include "fuzz/fuzz_input.h"
#include "testing/board.h"
#include "testing/fake_platform.h"
#include "testing/reference_rule.h"

namespace {

using tolvek::testing::FakePlatform;
using tolvek::testing::Input;
using tolvek::testing::Offence;

// Each line's fields with the check sum they should have, so that the
// undo gets past it to the fields themselves.
std::string Sealed(const std::string& text) {
  std::string sealed;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      sealed += text.substr(start);
      break;
    }
    std::string fields = text.substr(start, end - start);
    sealed += tolvek::SealedFields(fields.substr(0, fields.find(" # "))) + "\n";
    start = end + 1;
  }
  return sealed;
}

// Change lines built from raw bytes, each sealed: arbitrary slots, the
// record's own name from base so that the undo gets past the user check,
// and, for half of them, the rule's own after-bytes.
std::string Changes(const std::string& raw, const std::string& base) {
  std::string lines;
  for (size_t at = 0; at + 35 <= raw.size(); at += 35) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(raw.data() + at);
    const int64_t record = (bytes[0] | (bytes[1] << 8)) % 8;
    const auto kind =
        (bytes[2] & 1) ? tolvek::PhoneKind::kData : tolvek::PhoneKind::kVoice;
    uint8_t before[16], after[16];
    std::memcpy(before, bytes + 3, 16);
    std::memcpy(after, bytes + 19, 16);
    if (bytes[2] & 2) before[0] %= 16;
    if (bytes[2] & 4) {
      const auto ruled = tolvek::testing::ReferenceDashRule(before);
      std::memcpy(after, ruled.data(), 16);
    }
    std::string name;
    const size_t from = static_cast<size_t>(record) * tolvek::kUserRecordSize;
    if (from + tolvek::kUserRecordSize <= base.size()) {
      name = base.substr(from + 1, static_cast<uint8_t>(base[from]));
    }
    lines += tolvek::JournalChangeLine(record, kind, name, before, after, true);
  }
  return lines;
}

// True when a region line's after is what its region's plan makes of its
// before: the library is its own reference.
bool RegionMade(const tolvek::JournalEntry& e) {
  std::string why;
  const tolvek::Region* region = tolvek::Region::Named(e.region, &why);
  if (region == nullptr) return false;
  uint8_t made[tolvek::kPhoneSlotSize];
  std::memcpy(made, e.before, tolvek::kPhoneSlotSize);
  tolvek::ApplyRegion(tolvek::PhoneSlot{made}, *region);
  return std::memcmp(made, e.after, tolvek::kPhoneSlotSize) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t flags = in.Byte();
  const size_t length = in.Byte() | (in.Byte() << 8);
  std::string journal = in.Bytes(length);
  const std::string base = in.Rest();
  if (flags & 8) {
    journal = Changes(journal, base);
  } else if (flags & 1) {
    journal = Sealed(journal);
  }
  FakePlatform host;
  host.environment = {"RA=C:\\RA"};
  host.files["/RA/CONFIG.RA"].bytes = tolvek::board::ConfigBytes("C:\\BBS\\");
  host.files["/BBS/USERS.BBS"].bytes = base;
  // The base's own identity, as the pass would have written it.
  host.files["/BBS/USERS.BBS"].inode = 1u << 30;
  if (flags & 2) {
    tolvek::FileIdentity identity;
    identity.device = 1;
    identity.inode = 1u << 30;
    identity.real_path = "/BBS/USERS.BBS";
    journal = tolvek::JournalHeaderLine("C:\\BBS\\USERS.BBS", identity, true) +
              journal;
  }
  host.files["/J"].bytes = journal;
  // Kept for the checks too: a region's line is read by the region's
  // plan, which the host loads.
  tolvek::testing::ScopedPlatform scope(host);
  tolvek::RunSettings settings;
  settings.dry_run = (flags & 4) != 0;
  settings.undo = "/J";
  const int status = tolvek::RunUndo(settings);

  const std::string& after = host.files["/BBS/USERS.BBS"].bytes;
  if (after.size() != base.size()) Offence("the base changed its length");
  const tolvek::JournalText parsed = tolvek::ParseJournal(journal);
  if (!parsed.valid || (flags & 4) != 0) {
    if (after != base) Offence("a refused journal or a dry run wrote");
    if (!parsed.valid &&
        (status != 1 ||
         tolvek::testing::Unwrapped(host.standard_error)
                 .find("/J " + parsed.why) == std::string::npos)) {
      Offence("a refused journal not refused with its reason");
    }
    return 0;
  }
  // Every byte that changed lies in a slot that held a line's after-bytes
  // and now holds that line's before-bytes.
  for (size_t i = 0; i < base.size(); ++i) {
    if (after[i] == base[i]) continue;
    const size_t record = i / tolvek::kUserRecordSize,
                 at = i % tolvek::kUserRecordSize;
    bool named = false;
    for (const tolvek::JournalEntry& e : parsed.entries) {
      const size_t slot = tolvek::SlotOffset(e.kind);
      if (static_cast<size_t>(e.record) != record || at < slot ||
          at >= slot + tolvek::kPhoneSlotSize) {
        continue;
      }
      const size_t from = record * tolvek::kUserRecordSize + slot;
      const auto ruled = tolvek::testing::ReferenceDashRule(e.before);
      // What the slot held: the line's after-bytes, or its write cut short
      // (each byte the before's or the after's, parted at one point).
      const uint8_t* held =
          reinterpret_cast<const uint8_t*>(base.data() + from);
      bool held_the_change = false;
      for (size_t cut = 0; cut <= tolvek::kPhoneSlotSize; ++cut) {
        for (const auto& [head, tail] :
             {std::pair{e.after, e.before}, std::pair{e.before, e.after}}) {
          held_the_change =
              held_the_change ||
              (std::memcmp(held, head, cut) == 0 &&
               std::memcmp(held + cut, tail + cut,
                           tolvek::kPhoneSlotSize - cut) == 0 &&
               std::memcmp(held, e.before, tolvek::kPhoneSlotSize) != 0);
        }
      }
      // A change the pass could have made: the rule's, a plan's, or the
      // digits'.
      const size_t new_length = e.after[0];
      const bool could_make =
          e.way == tolvek::Way::kPlan
              ? tolvek::APlanMayWrite(
                    std::string_view(
                        reinterpret_cast<const char*>(e.before + 1),
                        e.before[0] <= 15 ? e.before[0] : 0),
                    std::string_view(reinterpret_cast<const char*>(e.after + 1),
                                     new_length <= 15 ? new_length : 0)) &&
                    new_length <= 15 &&
                    std::memcmp(e.after + 1 + new_length,
                                e.before + 1 + new_length,
                                tolvek::kPhoneSlotMaximum - new_length) == 0
          : e.way == tolvek::Way::kDigits
              // A journal of a pass before the North American check holds
              // its digit count's changes.
              ? std::memcmp(
                    tolvek::testing::ReferenceByDigits(e.before, false).data(),
                    e.after, tolvek::kPhoneSlotSize) == 0
          : e.way == tolvek::Way::kRegion ? RegionMade(e)
              : std::memcmp(ruled.data(), e.after, tolvek::kPhoneSlotSize) == 0;
      named = named || (held_the_change &&
                        std::memcmp(after.data() + from, e.before,
                                    tolvek::kPhoneSlotSize) == 0 &&
                        could_make && e.before[0] <= 15 && e.after[0] <= 15);
    }
    if (!named) Offence("byte " + std::to_string(i) + " changed unnamed");
  }
  return 0;
}
