// A whole pass in one process on arbitrary board bytes: the RA value, the
// CONFIG.RA bytes, the user base, and a failure planted on one operation of
// the user base or a break.  The screen goes to a recording terminal and
// the pauses are only recorded.  Whatever the input, the pass must not
// crash, must leave the user base as the rules allow, must never change
// CONFIG.RA, must send no stray control byte to the terminal, and must
// report a fatal stop in the one format.  The dry run, text and CSV, runs
// first on a copy of the same board: the pass makes exactly the changes it
// lists when it runs to its end, and never one it does not list.  Flag
// 0x80 decides every number another way in both: by its digits
// (--by-digits), or, with the fault count's 0x80, by the numbering plan of
// one of four regions (--region, its low two bits).  Then the same pass
// runs again on the files it left, with no fault: no number is changed
// twice.
//
// Input: flags (1 byte), RA (length byte + bytes), user directory (length
// byte + bytes), CONFIG.RA body (2-byte length + bytes), fault operation,
// fault count, fault kind (1 byte each), then the user base to the end.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "decide/plan.h"
#include "driver/look.h"
#include "fuzz/fuzz_input.h"
#include "platform/platform.h"
#include "testing/fake_platform.h"
#include "testing/pass_invariants.h"

namespace {

using tolvek::testing::FakePlatform;
using tolvek::testing::FileOp;
using tolvek::testing::Input;
using tolvek::testing::Offence;

using Changes = std::set<std::pair<long, std::string>>;  // record, kind

// The job of a run that names no plan and no journal: its way.
tolvek::Job JobOf(const tolvek::RunSettings& settings) {
  tolvek::Job job;
  if (tolvek::ReadJob(settings, &job).status != 0) Offence("no job read");
  return job;
}

// The changes the dry run lists for the board of host, run on a copy with
// no fault; false when it could not list them.
bool DryRunChanges(FakePlatform& host, const tolvek::RunSettings& way,
                   Changes* changes) {
  FakePlatform copy;
  copy.environment = host.environment;
  copy.files = host.files;
  copy.utf8_locale = host.utf8_locale;
  copy.terminal.reset();
  tolvek::SetPlatform(&copy);
  tolvek::RunSettings as_csv = way;
  as_csv.csv = true;
  const int csv_status = tolvek::RunDryRun(as_csv, JobOf(as_csv));
  const std::string csv = copy.standard_output;
  copy.standard_output.clear();
  tolvek::RunSettings as_text = as_csv;
  as_text.csv = false;
  const int text_status = tolvek::RunDryRun(as_text, JobOf(as_text));
  const std::string text = copy.standard_output;
  if (csv_status != text_status) Offence("the text and CSV dry runs differ");
  if (csv_status != 0) {
    tolvek::SetPlatform(&host);
    return false;
  }
  // The CSV is a plan, read back by the plan's own reader: each row with an
  // after is a change.
  tolvek::Plan plan;
  if (const std::string why = tolvek::ParsePlan(csv, &plan); !why.empty()) {
    Offence("the dry run's CSV is not a plan: " + why);
  }
  // Unedited, it is the plan of that very dry run: nothing in it is taken
  // for a spreadsheet's damage, beside the base it was made of.
  tolvek::Plan checked = plan;
  if (const tolvek::PlanCheck check = tolvek::CheckPlanBesideBase(checked);
      check.status != 0) {
    Offence("the dry run's own CSV is refused as its plan: " + check.why);
  }
  tolvek::SetPlatform(&host);
  for (const tolvek::PlanRow& row : plan.rows) {
    if (!row.after.empty()) {
      changes->insert({row.record, tolvek::KindName(row.kind)});
    }
  }
  const std::string counted = std::to_string(changes->size()) +
                              (changes->size() == 1 ? " number" : " numbers") +
                              " would be reformatted in ";
  if (text.find(": " + counted) == std::string::npos) {
    Offence("the text listing does not count the CSV's changes");
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t flags = in.Byte();
  std::string ra = in.String();
  ra = ra.substr(0, ra.find('\0'));  // an environment entry holds no NUL
  const std::string directory = in.String();
  const size_t body_size = in.Byte() | (in.Byte() << 8);
  std::string config = in.Bytes(body_size);
  // 0 for none, else one of the file operations, kRead to kLockByte.
  const uint8_t fault_op = in.Byte() % 12;
  const uint8_t fault_after = in.Byte();
  const uint8_t fault_kind = in.Byte();
  const std::string users = in.Rest();

  if (flags & 0x01) {
    // A configuration record long enough to hold the directory.
    if (config.size() < tolvek::kConfigRecordSize) {
      config.resize(tolvek::kConfigRecordSize, '\0');
    }
    config[tolvek::kUserDirectoryOffset] = static_cast<char>(directory.size());
    config.replace(tolvek::kUserDirectoryOffset + 1, directory.size(),
                   directory);
  }

  FakePlatform host;
  if (flags & 0x02) host.environment = {"RA=" + ra};
  // A home, so that the pass keeps its journal where the next one reads it.
  host.environment.push_back("HOME=/home/fuzz");
  if (flags & 0x04) {
    host.terminal.reset();
  } else {
    host.utf8_locale = (flags & 0x08) == 0;
  }
  using tolvek::ShortString;
  // The lookup reads the environment through the platform of the run.
  tolvek::testing::ScopedPlatform scope(host);
  const std::string config_path = tolvek::HostPathOf(tolvek::ConfigPath());
  const std::string users_path =
      tolvek::HostPathOf(tolvek::UserBasePath(ShortString(directory)));
  if (config_path == users_path) return 0;
  host.files[config_path].bytes = config;
  if ((flags & 0x40) == 0) {
    host.files[users_path].bytes = users;
    host.files[users_path].read_only = (flags & 0x10) != 0;
  }

  static const int kErrors[] = {EIO, EROFS, ENXIO, ENOSPC, EBADF, EINVAL, 0};
  const FileOp op = static_cast<FileOp>(fault_op == 0 ? 0 : fault_op - 1);
  int error = kErrors[fault_kind % 7];
  // Only a read or a write can come up short; a position, a size or a close
  // either works or fails with an error, as on any real file.
  if (error == 0 && op != FileOp::kRead && op != FileOp::kReadAt &&
      op != FileOp::kWrite) {
    error = EIO;
  }
  const bool faulted = fault_op != 0;
  if (faulted) {
    host.FailOn(op, users_path, error, fault_after % 8, fault_kind % 1016);
  }
  if (flags & 0x20) host.break_at_check = 1 + fault_after;

  // The way: the rule, the digits, or one of a few regions' plans.
  static const char* const kRegions[] = {"US", "DE", "FR", "GB"};
  const bool another_way = (flags & 0x80) != 0;
  const bool by_region = another_way && (fault_after & 0x80) != 0;
  const bool by_digits = another_way && !by_region;
  tolvek::RunSettings settings;
  settings.by_digits = by_digits;
  if (by_region) settings.region = kRegions[fault_after & 3];
  std::string why;
  const tolvek::Region* region =
      by_region ? tolvek::Region::Named(settings.region, &why) : nullptr;
  if (by_region && region == nullptr) Offence("no plan of a region: " + why);
  Changes listed;
  const bool looked = DryRunChanges(host, settings, &listed);

  const int status = tolvek::RunTolvek(settings, JobOf(settings));

  if (status < 0 || status > 255) Offence("status out of range");
  if (host.files[config_path].bytes != config) Offence("CONFIG.RA changed");
  // The pass ran to its end only if the user base could be opened at all.
  bool opened = false;
  for (const std::string& path : host.opens) opened |= path == users_path;
  opened = opened && (flags & 0x50) == 0;  // present and writable
  const bool complete = status == 0 && opened && !faulted &&
                        host.break_at_check == 0 &&
                        users.size() / 1016 <= 32768;
  if (flags & 0x40) {
    if (host.files.count(users_path) != 0) Offence("USERS.BBS was created");
  } else {
    long torn = -1;
    if (!host.writes.empty() && host.writes.back().bytes.size() < 16) {
      torn = static_cast<long>(host.writes.back().offset / 1016);
    }
    std::string offence = tolvek::testing::PassOffence(
        users, host.files[users_path].bytes, complete, torn, by_digits, region);
    if (!offence.empty()) Offence(offence);
  }
  if (looked) {
    Changes made;
    for (const auto& w : host.writes) {
      if (w.path != users_path) continue;
      made.insert({static_cast<long>(w.offset / 1016),
                   w.offset % 1016 < static_cast<int64_t>(tolvek::kVoicePhoneOffset) ? "data"
                                                               : "voice"});
    }
    for (const auto& change : made) {
      if (listed.count(change) == 0) {
        Offence("a change the dry run did not list: record " +
                std::to_string(change.first) + " " + change.second);
      }
    }
    if (complete && made != listed) {
      Offence("the pass made " + std::to_string(made.size()) +
              " changes, the dry run listed " + std::to_string(listed.size()));
    }
  }
  if (host.terminal) {
    std::string stray =
        tolvek::testing::StrayTerminalBytes(host.terminal->output);
    if (!stray.empty()) Offence("terminal: " + stray);
  }
  if (!host.standard_output.empty()) {
    static const std::regex kReport(
        "Runtime error ([0-9]{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
    std::smatch match;
    if (!std::regex_match(host.standard_output, match, kReport) ||
        std::stoi(match[1]) != status) {
      Offence("report " + host.standard_output);
    }
  }
  if (host.releases != 1) Offence("the terminal was not given back");

  // The same pass again, on the same files with no fault, as a sysop runs
  // it a week later: whatever the first one made, finished or left, no
  // number is changed twice, and this one goes to its end.  (A write the
  // host cut short leaves a slot neither old nor new, which the first
  // pass's own end says.)
  if ((flags & 0x40) == 0 && !host.writes.empty() &&
      host.writes.back().bytes.size() < 16) {
    return 0;
  }
  FakePlatform again;
  again.environment = host.environment;
  again.files = host.files;
  again.directories = host.directories;
  again.terminal.reset();
  {
    tolvek::testing::ScopedPlatform second(again);
    const int status2 = tolvek::RunTolvek(settings, JobOf(settings));
    if ((flags & 0x40) == 0) {
      const bool whole = status2 == 0 && opened && users.size() / 1016 <= 32768;
      std::string offence = tolvek::testing::PassOffence(
          users, again.files[users_path].bytes, whole, -1, by_digits, region);
      if (!offence.empty()) Offence("the pass made again: " + offence);
    }
  }
  return 0;
}
