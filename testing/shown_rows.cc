#include "testing/shown_rows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "testing/pty_process.h"
#include "testing/vt_screen.h"

namespace tolvek::testing {

namespace {

// The rows, blanks at their ends as the look gave them.
std::vector<std::string> Rows(const std::string& shown) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = shown.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(shown.substr(start, end - start));
  }
  return lines;
}

// One look through a tmux server of its own: what capture-pane gave, ""
// when the server never answered.
std::string TmuxLook(const std::string& bytes, const TempDirectory& dir,
                     int rows) {
  // A server of its own for every look, on a socket never used before: a
  // server told to end a moment ago may still answer on its socket, take
  // the next look's new session and end with it, so that the look finds no
  // pane at all.  (A server's socket may outlive it; the look removes it.)
  static std::atomic<int> looks = 0;
  const std::string name =
      std::to_string(::getpid()) + "-" + std::to_string(++looks);
  const std::string stream = dir / ("stream-" + name + ".bin");
  std::ofstream(stream, std::ios::binary) << bytes;
  const std::string socket = dir / ("tmux-" + name + ".sock");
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
  ::unlink(socket.c_str());
  return shown;
}

}  // namespace

std::vector<std::string> TmuxShows(const std::string& bytes,
                                   const TempDirectory& dir, int rows) {
  // A loaded machine's server may never answer a look: a new server is
  // asked, and one that never answers is said as such, never taken for
  // the screen.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string shown = TmuxLook(bytes, dir, rows);
    if (!shown.empty()) return Rows(shown);
  }
  ADD_FAILURE() << "tmux did not answer (three servers asked)";
  return {};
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

namespace {

// One look through a GNU screen session of its own: what its hardcopy
// gave, "" when it never answered.
std::string ScreenLook(const std::string& bytes, const TempDirectory& dir,
                       int rows) {
  // A session of its own for every look, as tmux's: one told to quit a
  // moment ago may still answer to its name and take the next look's
  // commands, and the hardcopy asked for never comes.
  static std::atomic<int> looks = 0;
  const std::string name =
      std::to_string(::getpid()) + "-" + std::to_string(++looks);
  const std::string stream = dir / ("screen-stream-" + name + ".bin");
  std::ofstream(stream, std::ios::binary) << bytes;
  const std::string sockets = dir / "screens";
  ::mkdir(sockets.c_str(), 0700);
  const std::string copied = dir / ("copied-" + name);
  const std::string hardcopy = dir / ("hardcopy-" + name + ".txt");
  ::unlink(copied.c_str());
  ::unlink(hardcopy.c_str());
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                        "TERM=xterm-256color", "LANG=C.UTF-8",
                                        "SCREENDIR=" + sockets};
  const std::string session = "tolvek-" + name;
  PtyProcess screen("/usr/bin/screen", env, dir.path(), 80, rows,
                    {"-U", "-S", session, "-c", "/dev/null", "/bin/sh", "-c",
                     "cat '" + stream + "'; touch '" + copied + "'; sleep 60"});
  auto command = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/screen", "-S", session, "-X"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, env, dir.path());
  };
  screen.ReadUntil(
      [&copied](const std::string&) {
        return ::access(copied.c_str(), F_OK) == 0;
      },
      10000);
  // What the window read may still be on its way to its screen: take it
  // once two hardcopies agree.
  std::string shown, again;
  for (int look = 0; look < 100; ++look) {
    screen.ReadUntil([](const std::string&) { return false; }, 100);
    command({"hardcopy", hardcopy});
    std::ifstream in(hardcopy, std::ios::binary);
    again.assign(std::istreambuf_iterator<char>(in),
                 std::istreambuf_iterator<char>());
    if (!again.empty() && again == shown) break;
    shown = again;
  }
  command({"quit"});
  screen.WaitForExit(5000);
  return shown;
}

}  // namespace

std::vector<std::string> GnuScreenShows(const std::string& bytes,
                                        const TempDirectory& dir, int rows) {
  std::string shown;
  for (int attempt = 0; attempt < 3 && shown.empty(); ++attempt) {
    shown = ScreenLook(bytes, dir, rows);
  }
  if (shown.empty()) {
    ADD_FAILURE() << "GNU screen did not answer (three sessions asked)";
    return {};
  }
  std::vector<std::string> lines;
  for (std::string line : Rows(shown)) {
    line = line.substr(0, line.find_last_not_of(' ') + 1);
    for (char& c : line) {
      if (c == '\0' || (static_cast<unsigned char>(c) & 0x80) != 0) c = '?';
    }
    lines.push_back(line);
  }
  lines.resize(static_cast<size_t>(rows));
  return lines;
}

std::string Shape(const std::string& row) {
  std::string shape;
  for (char c : row) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0xC0) {
      shape += '?';
    } else if (byte < 0x80) {
      shape += c;
    }
  }
  return shape;
}

}  // namespace tolvek::testing
