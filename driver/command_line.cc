#include <getopt.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "driver/listing.h"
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
    "  -n, --dry-run       list every number the pass would change; change "
    "nothing\n"
    "      --csv           with --dry-run: the list as CSV\n"
    "      --no-pause      make the pass without its pauses\n"
    "      --journal=FILE  keep a journal of every change in FILE, a new "
    "file\n"
    "      --undo=FILE     put back every change the journal FILE names, "
    "where\n"
    "                      the record still holds it (with --dry-run: list "
    "only)\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Exit status: 0 when the pass, the dry run or the undo completed, or a\n"
    "\"Cannot find\" screen was shown; 1 when the board, the journal or the\n"
    "output could not be used, or the undo left a number; 2 for a wrong\n"
    "command line; 255 after Ctrl-C; the code of a \"Runtime error\" report\n"
    "otherwise.  See tolvek(1).\n";

enum LongOnly { kCsv = 1000, kNoPause, kJournal, kUndo };

const struct option kOptions[] = {
    {"dry-run", no_argument, nullptr, 'n'},
    {"csv", no_argument, nullptr, kCsv},
    {"no-pause", no_argument, nullptr, kNoPause},
    {"journal", required_argument, nullptr, kJournal},
    {"undo", required_argument, nullptr, kUndo},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// True when name is one of the long options, spelt in full.
bool IsLongOption(std::string_view name) {
  for (const struct option& o : kOptions) {
    if (o.name != nullptr && name == o.name) return true;
  }
  return false;
}

// An argument as a message shows it: each byte as its glyph, so that no
// escape typed or pasted on the command line reaches the terminal raw.
std::string Shown(std::string_view argument) {
  return Glyphs(argument, CurrentPlatform().Utf8Locale());
}

// A wrong command line: one line that names the problem, the pointer to
// the help, status 2; nothing opened, nothing drawn.
int Wrong(const std::string& problem) {
  CurrentPlatform().WriteStandardError("tolvek: " + problem +
                                       "\nTry 'tolvek --help'.\n");
  return 2;
}

// The help and the version, whose whole job is their output: a write or
// the close that fails is a failure of the run, as in the GNU tools.
int Print(std::string_view text) {
  int error = CurrentPlatform().WriteStandardOutput(text);
  if (error == 0) error = CurrentPlatform().CloseStandardOutput();
  return OutputFailed(error);
}

}  // namespace

int TolvekMain(int argc, char* argv[]) {
  bool dry_run = false, csv = false, no_pause = false;
  std::optional<std::string> journal, undo;
  // getopt keeps its place between calls; 0 starts it afresh, and its own
  // messages are replaced by ours.
  optind = 0;
  opterr = 0;
  for (;;) {
    int index = -1;
    int option = getopt_long(argc, argv, ":nhV", kOptions, &index);
    if (option == -1) break;
    // getopt_long takes any unique abbreviation of a long option; tolvek
    // takes none, since the most natural slip for -n, "--n", would be
    // --no-pause and start a pass.
    // The option's own word: for "--journal FILE" the one before FILE.
    const bool separate = index >= 0 && kOptions[index].has_arg &&
                          optarg != nullptr && optarg == argv[optind - 1];
    std::string given = argv[optind - (separate ? 2 : 1)];
    std::string_view name = std::string_view(given).substr(
        0, std::min(given.find('='), given.size()));
    if (given.starts_with("--") && !IsLongOption(name.substr(2))) {
      return Wrong("unrecognized option '" + Shown(name) + "'");
    }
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
      case kJournal:
        journal = optarg;
        break;
      case kUndo:
        undo = optarg;
        break;
      case 'h':
        return Print(kUsage);
      case 'V':
        return Print("tolvek " TOLVEK_VERSION "\n");
      case ':':
        return Wrong("option '" + Shown(name) + "' needs a file name");
      default: {
        if (given.starts_with("--")) {
          return Wrong("option '" + Shown(name) +
                       "' doesn't allow an argument");
        }
        return Wrong("invalid option -- '" +
                     Shown(std::string(1, static_cast<char>(optopt))) + "'");
      }
    }
  }
  if (optind < argc) {
    return Wrong("extra operand '" + Shown(argv[optind]) + "'");
  }
  if ((journal && journal->empty()) || (undo && undo->empty())) {
    return Wrong(std::string("option '--") +
                 (journal && journal->empty() ? "journal" : "undo") +
                 "' needs a file name");
  }
  if (csv && !dry_run) return Wrong("--csv goes only with --dry-run");
  if (csv && undo) return Wrong("--csv does not go with --undo");
  if (dry_run && no_pause) {
    return Wrong("--no-pause does not go with --dry-run, which never pauses");
  }
  if (undo && journal) {
    return Wrong("--journal does not go with --undo");
  }
  if (undo && no_pause) {
    return Wrong("--no-pause does not go with --undo, which never pauses");
  }
  if (dry_run && journal) {
    return Wrong("--journal does not go with --dry-run, which changes nothing");
  }
  if (undo) return RunUndo(*undo, dry_run);
  if (dry_run) return RunDryRun(csv);
  return RunTolvek(!no_pause, journal.value_or(""));
}

}  // namespace tolvek
