// --undo on an arbitrary journal beside an arbitrary user base, in one
// process on the in-memory host.  Whatever the input, the undo must not
// crash; a journal it refuses (damaged, not one, of another base) must
// leave the base as it was; and the base may change only in phone slots
// that held the after-bytes of one of the journal's lines, which then hold
// that line's before-bytes.
//
// Input: flags (1 byte: bit 0 seals each line with its right check sum,
// bit 1 puts the right first line ahead, bit 2 makes it a dry run), the
// journal (2-byte length + bytes), then the user base to the end.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/driver.h"
#include "base/journal.h"
#include "fuzz/fuzz_input.h"
#include "testing/board.h"
#include "testing/fake_platform.h"

namespace {

using tolvek::testing::FakePlatform;
using tolvek::testing::Input;

[[noreturn]] void Offence(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t flags = in.Byte();
  const size_t length = in.Byte() | (in.Byte() << 8);
  std::string journal = in.Bytes(length);
  const std::string base = in.Rest();
  if (flags & 1) journal = Sealed(journal);
  if (flags & 2) {
    journal = tolvek::JournalHeaderLine("C:\\BBS\\USERS.BBS", "/BBS/USERS.BBS",
                                        true) +
              journal;
  }

  FakePlatform host;
  host.environment = {"RA=C:\\RA"};
  host.files["/RA/CONFIG.RA"].bytes = tolvek::board::ConfigBytes("C:\\BBS\\");
  host.files["/BBS/USERS.BBS"].bytes = base;
  host.files["/J"].bytes = journal;
  tolvek::SetPlatform(&host);
  const int status = tolvek::RunUndo("/J", (flags & 4) != 0);
  tolvek::SetPlatform(nullptr);

  const std::string& after = host.files["/BBS/USERS.BBS"].bytes;
  if (after.size() != base.size()) Offence("the base changed its length");
  const tolvek::JournalText parsed = tolvek::ParseJournal(journal);
  if (!parsed.valid || (flags & 4) != 0) {
    if (after != base) Offence("a refused journal or a dry run wrote");
    if (!parsed.valid &&
        (status != 1 ||
         host.standard_error.find(" line " + std::to_string(parsed.bad_line) +
                                  " is damaged") == std::string::npos)) {
      Offence("a damaged journal not refused with its line named");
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
      named = named || (std::memcmp(base.data() + from, e.after,
                                    tolvek::kPhoneSlotSize) == 0 &&
                        std::memcmp(after.data() + from, e.before,
                                    tolvek::kPhoneSlotSize) == 0);
    }
    if (!named) Offence("byte " + std::to_string(i) + " changed unnamed");
  }
  return 0;
}
