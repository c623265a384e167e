#include <getopt.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/platform.h"

namespace tolvek {

namespace {

constexpr char kUsage[] =
    "Usage: tolvek [OPTION]...\n"
    "Bring every voice and data phone number of the board's user base into\n"
    "the dashed form (5551234567 becomes 555-123-4567), in place, on a full-\n"
    "screen status display.\n"
    "\n"
    "The board is found through the RA environment variable: $RA\\CONFIG.RA\n"
    "names the directory that holds USERS.BBS.  Without options tolvek makes\n"
    "the pass and writes each changed record back.\n"
    "\n"
    "  -n, --dry-run   list every number the pass would change; change "
    "nothing\n"
    "      --csv       with --dry-run: the list as CSV\n"
    "      --no-pause  make the pass without its pauses\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and exit\n"
    "\n"
    "Exit status: 0 when the pass or the dry run completed, or a \"Cannot "
    "find\"\n"
    "screen was shown; 1 when a dry run could not read the board; 2 for a\n"
    "wrong command line; 255 after Ctrl-C; the code of a \"Runtime error\"\n"
    "report otherwise.  See tolvek(1).\n";

enum LongOnly { kCsv = 1000, kNoPause };

const struct option kOptions[] = {
    {"dry-run", no_argument, nullptr, 'n'},
    {"csv", no_argument, nullptr, kCsv},
    {"no-pause", no_argument, nullptr, kNoPause},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

bool IsOptionValue(int value) {
  for (const struct option& o : kOptions) {
    if (o.name != nullptr && o.val == value) return true;
  }
  return false;
}

// A wrong command line: one line that names the problem, the pointer to
// the help, status 2; nothing opened, nothing drawn.
int Wrong(const std::string& problem) {
  CurrentPlatform().WriteStandardError("tolvek: " + problem +
                                       "\nTry 'tolvek --help'.\n");
  return 2;
}

}  // namespace

int TolvekMain(int argc, char* argv[]) {
  bool dry_run = false, csv = false, no_pause = false;
  // getopt keeps its place between calls; 0 starts it afresh, and its own
  // messages are replaced by ours.
  optind = 0;
  opterr = 0;
  for (;;) {
    int option = getopt_long(argc, argv, "nhV", kOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'n':
        dry_run = true;
        break;
      case kCsv:
        csv = true;
        break;
      case kNoPause:
        no_pause = true;
        break;
      case 'h':
        CurrentPlatform().WriteStandardOutput(kUsage);
        return 0;
      case 'V':
        CurrentPlatform().WriteStandardOutput("tolvek " TOLVEK_VERSION "\n");
        return 0;
      default: {
        std::string given = argv[optind - 1];
        if (optopt == 0) return Wrong("unrecognized option '" + given + "'");
        if (IsOptionValue(optopt) && given.starts_with("--")) {
          return Wrong("option '" + given.substr(0, given.find('=')) +
                       "' doesn't allow an argument");
        }
        return Wrong(std::string("invalid option -- '") +
                     static_cast<char>(optopt) + "'");
      }
    }
  }
  if (optind < argc) {
    return Wrong(std::string("extra operand '") + argv[optind] + "'");
  }
  if (csv && !dry_run) return Wrong("--csv goes only with --dry-run");
  if (dry_run && no_pause) {
    return Wrong("--no-pause does not go with --dry-run, which never pauses");
  }
  if (dry_run) return RunDryRun(csv);
  return RunTolvek(!no_pause);
}

}  // namespace tolvek
