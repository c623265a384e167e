// The program's entry: the command line read, and the command it asks for.

#ifndef TOLVEK_DRIVER_COMMAND_LINE_H_
#define TOLVEK_DRIVER_COMMAND_LINE_H_

namespace tolvek {

// Reads the command line (GNU conventions, no abbreviation, no option
// twice) and runs what it asks for: the pass, the dry run, the undo, the
// help or the version.  Returns the exit status; 2 for a wrong command
// line or a plan that cannot be used, which, like --help and --version,
// touches no file of the board and no terminal mode.
int TolvekMain(int argc, char* argv[]);

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_COMMAND_LINE_H_
