#include "driver/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/dry_run.h"
#include "driver/job.h"
#include "driver/messages.h"
#include "driver/pass.h"
#include "driver/undo.h"
#include "platform/platform.h"
#include "rafiles/glyphs.h"

namespace tolvek {

namespace {

// The options that change what a run does, as bits of Command::given.
enum Given : unsigned {
  kGivenDryRun = 1u << 0,
  kGivenCsv = 1u << 1,
  kGivenNoPause = 1u << 2,
  kGivenJournal = 1u << 3,
  kGivenUndo = 1u << 4,
  kGivenMovedBase = 1u << 5,
  kGivenPlan = 1u << 6,
  kGivenNoJournal = 1u << 7,
  kGivenResume = 1u << 8,
  kGivenByDigits = 1u << 9,
  kGivenRegion = 1u << 10,
  kGivenXlsx = 1u << 11,
};

// A command line read: what it asks for, and the options as the run takes
// them.
struct Command {
  enum class What { kRun, kHelp, kVersion };
  What what = What::kRun;
  unsigned given = 0;
  RunSettings settings;

  bool Has(unsigned options) const { return (given & options) == options; }
};

// Every option, one row each: the parser, the checks and --help all read
// this table and nothing else.
struct OptionRow {
  const char* name;                // the long name, after "--"
  char short_name;                 // 0: none
  std::string RunSettings::*file;  // where its FILE goes; null: it takes none
  bool RunSettings::*flag;         // what it sets; null: none
  const char* argument;            // what its argument is called: FILE, CC
  unsigned given;                  // its bit; 0 for --help and --version
  Command::What what;              // what it asks for
  const char* usage;               // its lines in --help, after its column
};
using S = RunSettings;
constexpr OptionRow kOptionRows[] = {
    {"dry-run", 'n', nullptr, &S::dry_run, nullptr, kGivenDryRun,
     Command::What::kRun,
     "list every number the pass would change; change nothing"},
    {"csv", 0, nullptr, &S::csv, nullptr, kGivenCsv, Command::What::kRun,
     "with --dry-run: the list as CSV"},
    {"xlsx", 0, &S::xlsx, nullptr, "FILE", kGivenXlsx, Command::What::kRun,
     "with --dry-run: the list also as a workbook FILE, a\n"
     "new file, for a spreadsheet to open and save with\n"
     "every number kept as text"},
    {"no-pause", 0, nullptr, &S::no_pause, nullptr, kGivenNoPause,
     Command::What::kRun, "make the pass without its pauses"},
    {"by-digits", 0, nullptr, &S::by_digits, nullptr, kGivenByDigits,
     Command::What::kRun,
     "give each number the dashed form its digits call for\n"
     "(555-1234, 212-555-0123, 1-800-555-1234) whatever its\n"
     "shape, where it can be a North American number, and\n"
     "leave every other number as it is"},
    {"region", 0, &S::region, nullptr, "CC", kGivenRegion, Command::What::kRun,
     "give each number the dashed groups its own country\n"
     "writes it in, by the numbering plan of the country CC\n"
     "(an ISO 3166 code: DE, FR, GB, US); a number of\n"
     "another country, with + or an exit code, its\n"
     "international groups (+47-22-12-34-56)"},
    {"journal", 0, &S::journal, nullptr, "FILE", kGivenJournal,
     Command::What::kRun,
     "keep the journal of every change in FILE, a new file"},
    {"no-journal", 0, nullptr, &S::no_journal, nullptr, kGivenNoJournal,
     Command::What::kRun, "keep no journal of the pass"},
    {"resume", 0, &S::resume, nullptr, "FILE", kGivenResume,
     Command::What::kRun,
     "finish the pass the journal FILE is of, in its way\n"
     "(and from its plan): every number it changed is left\n"
     "as it stands now"},
    {"plan", 0, &S::plan, nullptr, "FILE", kGivenPlan, Command::What::kRun,
     "make exactly the changes of FILE, a dry run's CSV\n"
     "as reviewed and edited (with --dry-run: list them)"},
    {"undo", 0, &S::undo, nullptr, "FILE", kGivenUndo, Command::What::kRun,
     "put back every change the journal FILE names, where\n"
     "the record still holds it (with --dry-run: list only)"},
    {"moved-base", 0, nullptr, &S::moved_base, nullptr, kGivenMovedBase,
     Command::What::kRun,
     "with --undo: the base is not the file the journal\n"
     "names (moved, or restored from a copy); undo it all\n"
     "the same"},
    {"help", 'h', nullptr, nullptr, nullptr, 0, Command::What::kHelp,
     "show this help and exit"},
    {"version", 'V', nullptr, nullptr, nullptr, 0, Command::What::kVersion,
     "show the version and exit"},
};

// The value getopt_long gives for a row: its short name, or a number past
// every character for a long-only option.
int OptionValue(size_t row) {
  const char short_name = kOptionRows[row].short_name;
  return short_name != 0 ? short_name : 1000 + static_cast<int>(row);
}

// The row getopt_long named by its value, or null for ':' and '?'.
const OptionRow* RowOf(int value) {
  for (size_t row = 0; row < std::size(kOptionRows); ++row) {
    if (OptionValue(row) == value) return &kOptionRows[row];
  }
  return nullptr;
}

// The table as getopt_long takes it, ended by its row of zeros.
const std::vector<struct option>& GetoptOptions() {
  static const std::vector<struct option> options = [] {
    std::vector<struct option> built;
    for (size_t row = 0; row < std::size(kOptionRows); ++row) {
      const OptionRow& o = kOptionRows[row];
      built.push_back({o.name, o.file ? required_argument : no_argument,
                       nullptr, OptionValue(row)});
    }
    built.push_back({nullptr, 0, nullptr, 0});
    return built;
  }();
  return options;
}

// The short options as getopt_long takes them: ":" first, so that a
// missing argument is told apart.
std::string ShortOptions() {
  std::string shorts = ":";
  for (const OptionRow& o : kOptionRows) {
    if (o.short_name != 0) shorts += o.short_name;
  }
  return shorts;
}

// The help: what tolvek does, the table's options in two columns, and the
// statuses.
std::string Usage() {
  std::string usage =
      "Usage: tolvek [OPTION]...\n"
      "Bring every voice and data phone number of the board's user base into\n"
      "the dashed form (5551234567 becomes 555-123-4567), in place, on a full-\n"
      "screen status display.\n"
      "\n"
      "The board is found through the RA environment variable: $RA\\CONFIG.RA\n"
      "names the directory that holds USERS.BBS.  Without options tolvek makes\n"
      "the pass, writes each changed record back, and keeps a journal of it in\n"
      "$XDG_STATE_HOME/tolvek/ (else ~/.local/state/tolvek/).\n"
      "\n";
  constexpr size_t kTextColumn = 22;
  for (const OptionRow& o : kOptionRows) {
    std::string column = o.short_name != 0
                             ? std::string("  -") + o.short_name + ", --"
                             : std::string("      --");
    column += o.name;
    if (o.file) column += std::string("=") + o.argument;
    column.resize(std::max(kTextColumn, column.size() + 2), ' ');
    std::string_view text = o.usage;
    for (bool first = true; !text.empty(); first = false) {
      const size_t end = text.find('\n');
      usage += first ? column : std::string(kTextColumn, ' ');
      usage += text.substr(0, end);
      usage += '\n';
      text.remove_prefix(end == std::string_view::npos ? text.size()
                                                      : end + 1);
    }
  }
  return usage +
         "\n"
         "Exit status:\n"
         "  0    the pass, the dry run or the undo completed\n"
         "  1    it could not start: no board found, a file or the output not usable\n"
         "  2    a wrong command line, or a plan that is wrong or unreadable\n"
         "  3    it ran to its end but left numbers, each said, with what finishes it\n"
         "  4    another tolvek is at work on the base: try again once it has ended\n"
         "  255  broken off with Ctrl-C\n"
         "  N    the code N of a \"Runtime error\" report, said in words after it\n"
         "A pass visits the first " + Grouped(kMaxPassRecords) +
         " records only.  See tolvek(1).\n";
}

// What the option of the word name (its long name after "--", or its
// short one after "-") takes: "a file name", or "a country code".
std::string Needs(std::string_view name) {
  for (const OptionRow& o : kOptionRows) {
    if (o.file && (name == std::string("--") + o.name)) {
      return std::string_view(o.argument) == "CC" ? "a country code"
                                                  : "a file name";
    }
  }
  return "a file name";
}

// True when name is one of the long options, spelt in full.
bool IsLongOption(std::string_view name) {
  for (const OptionRow& o : kOptionRows) {
    if (name == o.name) return true;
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
  return OutputStatus(error);
}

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
    {kGivenXlsx, kGivenDryRun, "--xlsx goes only with --dry-run"},
    {kGivenXlsx | kGivenUndo, 0, "--xlsx does not go with --undo"},
    {kGivenDryRun | kGivenNoPause, 0,
     "--no-pause does not go with --dry-run, which never pauses"},
    {kGivenUndo | kGivenJournal, 0, "--journal does not go with --undo"},
    {kGivenUndo | kGivenPlan, 0, "--plan does not go with --undo"},
    {kGivenUndo | kGivenNoPause, 0,
     "--no-pause does not go with --undo, which never pauses"},
    {kGivenDryRun | kGivenJournal, 0,
     "--journal does not go with --dry-run, which changes nothing"},
    {kGivenJournal | kGivenNoJournal, 0,
     "--journal does not go with --no-journal"},
    {kGivenUndo | kGivenNoJournal, 0, "--no-journal does not go with --undo"},
    {kGivenDryRun | kGivenNoJournal, 0,
     "--no-journal does not go with --dry-run, which changes nothing"},
    {kGivenResume | kGivenPlan, 0,
     "--resume does not go with --plan: a planned pass's journal names its "
     "plan"},
    {kGivenResume | kGivenUndo, 0, "--resume does not go with --undo"},
    {kGivenByDigits | kGivenUndo, 0,
     "--by-digits does not go with --undo, whose journal says how each "
     "change was made"},
    {kGivenRegion | kGivenUndo, 0,
     "--region does not go with --undo, whose journal says how each change "
     "was made"},
    {kGivenRegion | kGivenByDigits, 0,
     "--region does not go with --by-digits: each is a way of its own"},
    {kGivenRegion | kGivenPlan, 0,
     "--region does not go with --plan, whose plan says the way it was made "
     "in"},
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
    const std::vector<struct option>& options = GetoptOptions();
    const int option =
        getopt_long(argc, argv, ShortOptions().c_str(), options.data(), &index);
    if (option == -1) break;
    // getopt_long takes any unique abbreviation of a long option; tolvek
    // takes none, since the most natural slip for -n, "--n", would be
    // --no-pause and start a pass.
    // The option's own word: for "--journal FILE" the one before FILE.
    const bool separate = index >= 0 && options[index].has_arg &&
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
      if (Needs(name) != "a file name") {
        return "option '" + Shown(name) + "' needs " + Needs(name) +
               ", not the option '" + Shown(optarg) + "'";
      }
      return "option '" + Shown(name) + "' needs a file name, not the option '" +
             Shown(optarg) + "'; for a file of that name write " +
             Shown(name) + "=./" + Shown(optarg);
    }
    const OptionRow* row = RowOf(option);
    if (row == nullptr) {
      if (option == ':') {
        return "option '" + Shown(name) + "' needs " + Needs(name);
      }
      if (given.starts_with("--")) {
        return "option '" + Shown(name) + "' doesn't allow an argument";
      }
      return "invalid option -- '" +
             Shown(std::string(1, static_cast<char>(optopt))) + "'";
    }
    // A safety option given twice would leave only one of its two meanings.
    if (row->given != 0) {
      if ((command->given & row->given) != 0) {
        return "option '--" + std::string(row->name) + "' is given twice";
      }
      command->given |= row->given;
    }
    if (row->file) command->settings.*row->file = optarg;
    if (row->flag) command->settings.*row->flag = true;
    command->what = row->what;
    if (command->what != Command::What::kRun) return "";
  }
  if (optind < argc) return "extra operand '" + Shown(argv[optind]) + "'";
  return "";
}

// "" when the options read go together, else the problem.
std::string Check(const Command& command) {
  for (const OptionRow& o : kOptionRows) {
    if (o.file && command.Has(o.given) && (command.settings.*o.file).empty()) {
      return "option '--" + std::string(o.name) + "' needs " +
             Needs(std::string("--") + o.name);
    }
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
      return Print(Usage());
    case Command::What::kVersion:
      return Print("tolvek " TOLVEK_VERSION "\n");
    case Command::What::kRun:
      break;
  }
  problem = Check(command);
  if (!problem.empty()) return Wrong(problem);
  const RunSettings& settings = command.settings;
  if (!settings.undo.empty()) return RunUndo(settings);
  // What the run is to do is read and checked whole before anything is
  // opened for writing or drawn: a wrong plan or journal touches nothing.
  Job job;
  if (JobRefusal refused = ReadJob(settings, &job); refused.status != 0) {
    // A journal that cannot be used has said why already.
    if (!refused.line.empty()) {
      CurrentPlatform().WriteStandardError(refused.line);
    }
    return refused.status;
  }
  if (settings.dry_run) return RunDryRun(settings, std::move(job));
  return RunTolvek(settings, std::move(job));
}

}  // namespace tolvek
