#include <getopt.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "driver/driver.h"
#include "console/glyphs.h"
#include "driver/messages.h"
#include "driver/plan.h"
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
    "      --plan=FILE     make exactly the changes of FILE, a dry run's CSV\n"
    "                      as reviewed and edited (with --dry-run: list "
    "them)\n"
    "      --undo=FILE     put back every change the journal FILE names, "
    "where\n"
    "                      the record still holds it (with --dry-run: list "
    "only)\n"
    "      --moved-base    with --undo: the base is not the file the journal\n"
    "                      names (moved, or restored from a copy); undo it "
    "all\n"
    "                      the same\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Exit status: 0 when the pass, the dry run or the undo completed; 1 when\n"
    "the board was not found (a \"Cannot find\" screen), the board, the\n"
    "journal or the output could not be used, the journal could not be\n"
    "created, or the undo left a number or refused its journal; 2 for a\n"
    "wrong command line; 255 after Ctrl-C; the code of a \"Runtime error\"\n"
    "report otherwise, which a line in words follows on standard error.  A\n"
    "pass visits the first 32,768 records only.  See tolvek(1).\n";

enum LongOnly { kCsv = 1000, kNoPause, kJournal, kUndo, kMovedBase, kPlan };

const struct option kOptions[] = {
    {"dry-run", no_argument, nullptr, 'n'},
    {"csv", no_argument, nullptr, kCsv},
    {"no-pause", no_argument, nullptr, kNoPause},
    {"journal", required_argument, nullptr, kJournal},
    {"undo", required_argument, nullptr, kUndo},
    {"moved-base", no_argument, nullptr, kMovedBase},
    {"plan", required_argument, nullptr, kPlan},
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

// The options that change what a run does, as bits of Command::given.
enum Given : unsigned {
  kGivenDryRun = 1u << 0,
  kGivenCsv = 1u << 1,
  kGivenNoPause = 1u << 2,
  kGivenJournal = 1u << 3,
  kGivenUndo = 1u << 4,
  kGivenMovedBase = 1u << 5,
  kGivenPlan = 1u << 6,
};

// The bit of an option that changes what a run does; 0 for the others.
unsigned GivenBit(int option) {
  switch (option) {
    case 'n':
      return kGivenDryRun;
    case kCsv:
      return kGivenCsv;
    case kNoPause:
      return kGivenNoPause;
    case kJournal:
      return kGivenJournal;
    case kUndo:
      return kGivenUndo;
    case kMovedBase:
      return kGivenMovedBase;
    case kPlan:
      return kGivenPlan;
    default:
      return 0;
  }
}

// The long name of an option, as the messages name it.
const char* LongName(int option) {
  for (const struct option& o : kOptions) {
    if (o.name != nullptr && o.val == option) return o.name;
  }
  return "";
}

// A command line read: what it asks for.
struct Command {
  enum class What { kRun, kHelp, kVersion };
  What what = What::kRun;
  unsigned given = 0;
  std::string journal, undo, plan;

  bool Has(unsigned options) const { return (given & options) == options; }
};

// The combinations a command line may not make, in the order they are
// told: given, every one of with present and none of without.
struct Forbidden {
  unsigned with;
  unsigned without;
  const char* problem;
};
constexpr Forbidden kForbidden[] = {
    {kGivenCsv, kGivenDryRun, "--csv goes only with --dry-run"},
    {kGivenMovedBase, kGivenUndo, "--moved-base goes only with --undo"},
    {kGivenCsv | kGivenUndo, 0, "--csv does not go with --undo"},
    {kGivenDryRun | kGivenNoPause, 0,
     "--no-pause does not go with --dry-run, which never pauses"},
    {kGivenUndo | kGivenJournal, 0, "--journal does not go with --undo"},
    {kGivenUndo | kGivenPlan, 0, "--plan does not go with --undo"},
    {kGivenUndo | kGivenNoPause, 0,
     "--no-pause does not go with --undo, which never pauses"},
    {kGivenDryRun | kGivenJournal, 0,
     "--journal does not go with --dry-run, which changes nothing"},
};

// Reads the command line into *command (GNU conventions, as getopt_long
// takes them, but no abbreviation): "" or the problem of a wrong one.
// --help and --version end the reading where they stand.
std::string Read(int argc, char* argv[], Command* command) {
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
      return "unrecognized option '" + Shown(name) + "'";
    }
    // An option word is never a file: "--journal --dry-run" would keep a
    // journal named "--dry-run" and make the pass it was meant to prevent.
    if (separate && optarg[0] == '-') {
      return "option '" + Shown(name) + "' needs a file name, not the option '" +
             Shown(optarg) + "'; for a file of that name write " +
             Shown(name) + "=./" + Shown(optarg);
    }
    // A safety option given twice would leave only one of its two meanings.
    if (const unsigned bit = GivenBit(option); bit != 0) {
      if ((command->given & bit) != 0) {
        return "option '--" + std::string(LongName(option)) +
               "' is given twice";
      }
      command->given |= bit;
    }
    switch (option) {
      case 'n':
      case kCsv:
      case kNoPause:
      case kMovedBase:
        break;
      case kJournal:
        command->journal = optarg;
        break;
      case kUndo:
        command->undo = optarg;
        break;
      case kPlan:
        command->plan = optarg;
        break;
      case 'h':
        command->what = Command::What::kHelp;
        return "";
      case 'V':
        command->what = Command::What::kVersion;
        return "";
      case ':':
        return "option '" + Shown(name) + "' needs a file name";
      default:
        if (given.starts_with("--")) {
          return "option '" + Shown(name) + "' doesn't allow an argument";
        }
        return "invalid option -- '" +
               Shown(std::string(1, static_cast<char>(optopt))) + "'";
    }
  }
  if (optind < argc) return "extra operand '" + Shown(argv[optind]) + "'";
  return "";
}

// "" when the options read go together, else the problem.
std::string Check(const Command& command) {
  if (command.Has(kGivenJournal) && command.journal.empty()) {
    return "option '--journal' needs a file name";
  }
  if (command.Has(kGivenUndo) && command.undo.empty()) {
    return "option '--undo' needs a file name";
  }
  if (command.Has(kGivenPlan) && command.plan.empty()) {
    return "option '--plan' needs a file name";
  }
  for (const Forbidden& f : kForbidden) {
    if (command.Has(f.with) && (command.given & f.without) == 0) {
      return f.problem;
    }
  }
  return "";
}

}  // namespace

int TolvekMain(int argc, char* argv[]) {
  Command command;
  std::string problem = Read(argc, argv, &command);
  if (!problem.empty()) return Wrong(problem);
  switch (command.what) {
    case Command::What::kHelp:
      return Print(kUsage);
    case Command::What::kVersion:
      return Print("tolvek " TOLVEK_VERSION "\n");
    case Command::What::kRun:
      break;
  }
  problem = Check(command);
  if (!problem.empty()) return Wrong(problem);
  if (command.Has(kGivenUndo)) {
    return RunUndo(command.undo, command.Has(kGivenDryRun),
                   command.Has(kGivenMovedBase));
  }
  // A plan is read and checked whole before anything is opened for
  // writing or drawn: a wrong one touches nothing.
  Plan plan;
  Plan* planned = nullptr;
  std::string plan_named;
  if (command.Has(kGivenPlan)) {
    if (const std::string why = ReadPlan(command.plan, &plan); !why.empty()) {
      CurrentPlatform().WriteStandardError("tolvek: " + why + "\n");
      return 2;
    }
    planned = &plan;
    plan_named = Shown(command.plan);
  }
  if (command.Has(kGivenDryRun)) {
    return RunDryRun(command.Has(kGivenCsv), planned, plan_named);
  }
  return RunTolvek(!command.Has(kGivenNoPause), command.journal, planned,
                   plan_named);
}

}  // namespace tolvek
