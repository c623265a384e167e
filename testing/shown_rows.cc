#include "testing/shown_rows.h"

#include <unistd.h>

#include <fstream>

#include "testing/pty_process.h"
#include "testing/vt_screen.h"

namespace tolvek::testing {

std::vector<std::string> TmuxShows(const std::string& bytes,
                                   const TempDirectory& dir, int rows) {
  const std::string stream = dir / "stream.bin";
  std::ofstream(stream, std::ios::binary) << bytes;
  const std::string socket = dir / "tmux.sock";
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                        "TERM=xterm-256color", "LANG=C.UTF-8"};
  auto tmux = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/tmux", "-S", socket, "-f",
                                     "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, env, dir.path());
  };
  // The server stays on after the command that starts it: its output goes
  // nowhere, or the run would wait for it.
  RunProgram(
      {"/bin/sh", "-c",
       "exec /usr/bin/tmux -S \"$0\" -f /dev/null new-session -d -x 80 -y "
       "\"$2\" \"$1\" >/dev/null 2>&1 </dev/null",
       socket,
       "cat '" + stream + "'; /usr/bin/tmux -S '" + socket +
           "' wait-for -S copied; sleep 60",
       std::to_string(rows)},
      env, dir.path());
  tmux({"wait-for", "copied"});
  // What the pane's terminal has read may still be on its way to the
  // server's screen: take it once two looks agree.  A look that finds no
  // pane (a loaded machine's server not answering yet) prints nothing, and
  // two such looks agree too: they are not a screen.
  std::string shown, again;
  for (int look = 0; look < 100; ++look) {
    again = tmux({"capture-pane", "-p", "-t", "0"}).output;
    if (!again.empty() && again == shown) break;
    shown = again;
    ::usleep(100 * 1000);
  }
  tmux({"kill-server"});
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = shown.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(shown.substr(start, end - start));
  }
  return lines;
}

std::vector<std::string> VtermShows(const std::string& bytes, int rows) {
  VtScreen screen(80, rows);
  screen.Feed(bytes);
  std::vector<std::string> lines;
  for (int row = 1; row <= rows; ++row) {
    std::string text = screen.RowText(row);
    lines.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  return lines;
}

}  // namespace tolvek::testing
