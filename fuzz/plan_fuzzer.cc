// --plan on an arbitrary plan beside an arbitrary user base, in one process
// on the in-memory host, with a journal.  Whatever the input, nothing may
// crash; a plan that is refused (status 2) must leave the base untouched;
// the base may change only in the phone slots of numbers a row of the plan
// names whose record, name, kind and before all matched, each of which
// then holds that row's after as its value, the slot's bytes past it as
// they were; and every journal the planned pass writes is one its undo
// takes whole.
//
// Input: flags (1 byte: bit 0 puts the plan's header ahead, bit 1 makes it
// a dry run, bit 2 a dry run's CSV, bit 3 names the plan's way as the
// digits', bit 4 packs the plan's bytes into a workbook), the plan (2-byte
// length + bytes), then the user base to the end.  A plan packed into a
// workbook is its parts, each a name (1-byte length + bytes) and its text
// (2-byte length + bytes), stored in a zip as they are, so that what the
// fuzzer changes in a part reaches the workbook's reader whole; a plan
// not packed may be a zip itself (the seeds hold workbooks as Calc,
// Gnumeric, openpyxl and tolvek save them).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zip.h>

#include "base/journal.h"
#include "decide/plan.h"
#include "driver/look.h"
#include "driver/driver.h"
#include "driver/dry_run.h"
#include "rafiles/glyphs.h"
#include "fuzz/fuzz_input.h"
#include "testing/board.h"
#include "testing/fake_platform.h"

namespace {

using tolvek::testing::FakePlatform;

// The parts of recipe stored in a zip, as its bytes.
std::string Packed(const std::string& recipe) {
  tolvek::testing::Input in(reinterpret_cast<const uint8_t*>(recipe.data()),
                            recipe.size());
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* archive = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(archive);
  zip_t* zip = zip_open_from_source(archive, ZIP_TRUNCATE, &error);
  std::vector<std::string> texts;  // kept until the zip is written
  texts.reserve(recipe.size());
  while (zip != nullptr && !in.AtEnd()) {
    const std::string name = in.String();
    const size_t length = in.Byte() | (in.Byte() << 8);
    texts.push_back(in.Bytes(length));
    zip_source_t* part =
        zip_source_buffer(zip, texts.back().data(), texts.back().size(), 0);
    const zip_int64_t at =
        part ? zip_file_add(zip, name.c_str(), part, ZIP_FL_OVERWRITE) : -1;
    if (at < 0) {
      if (part) zip_source_free(part);
      continue;
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
  }
  std::string bytes;
  bool closed = false;
  if (zip != nullptr) {
    closed = zip_close(zip) == 0;
    if (!closed) zip_discard(zip);  // a zip that could not be written
  }
  // An archive of no parts is written as no bytes at all.
  if (closed && zip_source_open(archive) == 0) {
    char chunk[4096];
    zip_int64_t got;
    while ((got = zip_source_read(archive, chunk, sizeof chunk)) > 0) {
      bytes.append(chunk, static_cast<size_t>(got));
    }
    zip_source_close(archive);
  }
  zip_source_free(archive);
  zip_error_fini(&error);
  return bytes;
}
using tolvek::testing::Input;
using tolvek::testing::Offence;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t flags = in.Byte();
  const size_t length = in.Byte() | (in.Byte() << 8);
  std::string plan = in.Bytes(length);
  const std::string base = in.Rest();
  if (flags & 16) {
    plan = Packed(plan);
  } else if (flags & 1) {
    plan = "record,name,kind,before,after,verdict\n" + plan;
  }

  FakePlatform host;
  host.environment = {"RA=C:\\RA"};
  host.files["/RA/CONFIG.RA"].bytes = tolvek::board::ConfigBytes("C:\\BBS\\");
  host.files["/BBS/USERS.BBS"].bytes = base;
  host.files["/P"].bytes = plan;
  host.terminal.reset();
  tolvek::SetPlatform(&host);
  const bool dry_run = (flags & 6) != 0;
  std::vector<std::string> args = {"tolvek", "--plan=/P"};
  if (dry_run) args.push_back("--dry-run");
  if (flags & 4) args.push_back("--csv");
  if (flags & 8) args.push_back("--by-digits");
  if (!dry_run) {
    args.push_back("--no-pause");
    args.push_back("--journal=/J");
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int status = tolvek::TolvekMain(static_cast<int>(args.size()),
                                        argv.data());

  const std::string& after = host.files["/BBS/USERS.BBS"].bytes;
  if (after.size() != base.size()) Offence("the base changed its length");
  if (host.files.count("/J") != 0 &&
      !tolvek::ParseJournal(host.files["/J"].bytes).valid) {
    Offence("the planned pass wrote a journal its undo refuses");
  }
  tolvek::Plan parsed;
  const bool valid = tolvek::ParsePlan(plan, &parsed).empty();
  tolvek::SetPlatform(nullptr);
  if (!valid && status != 2) Offence("a wrong plan not refused with 2");
  // A plan with an after a spreadsheet made is refused whole (status 2),
  // or found to be another board's (status 1): nothing written either way.
  if (valid && !parsed.damaged.empty() &&
      ((status != 1 && status != 2) || after != base)) {
    Offence("an after a spreadsheet made was not refused");
  }
  if (status == 2 || dry_run) {
    if (after != base) Offence("a refused plan or a dry run wrote");
    return 0;
  }
  // Every slot that changed is one a row named, and holds its after.
  const size_t records = base.size() / tolvek::kUserRecordSize;
  for (size_t r = 0; r < records; ++r) {
    for (tolvek::PhoneKind kind :
         {tolvek::PhoneKind::kVoice, tolvek::PhoneKind::kData}) {
      const size_t at = r * tolvek::kUserRecordSize + tolvek::SlotOffset(kind);
      if (std::memcmp(after.data() + at, base.data() + at,
                      tolvek::kPhoneSlotSize) == 0) {
        continue;
      }
      const tolvek::PlanRow* row =
          parsed.Find(static_cast<int32_t>(r), kind);
      if (row == nullptr) Offence("a slot no row names changed");
      auto value = [](const std::string& bytes, size_t slot) {
        return std::string_view(bytes).substr(
            slot + 1, static_cast<uint8_t>(bytes[slot]));
      };
      // Its value reads as the row's after; past it, the bytes it had.
      const size_t used = static_cast<uint8_t>(after[at]);
      if (used > tolvek::kPhoneSlotMaximum ||
          tolvek::Glyphs(value(after, at), true) != row->after_shown ||
          after.compare(at + 1 + used, tolvek::kPhoneSlotMaximum - used,
                        base, at + 1 + used,
                        tolvek::kPhoneSlotMaximum - used) != 0) {
        Offence("a slot does not hold its row's after");
      }
      if (tolvek::Glyphs(value(base, at), true) != row->before) {
        Offence("a slot that did not show its row's before changed");
      }
      const size_t record = r * tolvek::kUserRecordSize;
      if (tolvek::Glyphs(value(base, record), true) != row->name) {
        Offence("a record of another user changed");
      }
    }
  }
  // The dry run's own CSV of the base the pass left is that base's plan:
  // nothing in it is taken for a spreadsheet's damage.
  {
    FakePlatform copy;
    copy.environment = host.environment;
    copy.files["/RA/CONFIG.RA"] = host.files["/RA/CONFIG.RA"];
    copy.files["/BBS/USERS.BBS"].bytes = after;
    copy.terminal.reset();
    tolvek::SetPlatform(&copy);
    tolvek::RunSettings as_csv;
    as_csv.csv = true;
    const tolvek::Way way =
        (flags & 8) != 0 ? tolvek::Way::kDigits : tolvek::Way::kRule;
    as_csv.by_digits = way == tolvek::Way::kDigits;
    tolvek::Job job;
    if (tolvek::ReadJob(as_csv, &job).status == 0 &&
        tolvek::RunDryRun(as_csv, std::move(job)) == 0) {
      tolvek::Plan own;
      if (!tolvek::ParsePlan(copy.standard_output, &own).empty()) {
        Offence("the dry run's CSV is not a plan");
      }
      if (const tolvek::PlanCheck check = tolvek::CheckPlanBesideBase(own);
          check.status != 0) {
        Offence("the dry run's own CSV is refused as its plan: " + check.why);
      }
    }
    tolvek::SetPlatform(nullptr);
  }
  // Nothing outside the phone slots changed.
  for (size_t i = 0; i < base.size(); ++i) {
    const size_t in_record = i % tolvek::kUserRecordSize;
    const bool slot = i < records * tolvek::kUserRecordSize &&
                      in_record >= tolvek::kDataPhoneOffset &&
                      in_record < tolvek::kVoicePhoneOffset +
                                      tolvek::kPhoneSlotSize;
    if (!slot && after[i] != base[i]) Offence("a byte outside the slots changed");
  }
  return 0;
}
