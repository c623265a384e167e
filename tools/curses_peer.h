// The benchmark's peer: the console's grid painted through ncurses, as a
// program built on it would paint the same screens, so that the bytes each
// record costs can be set beside tolvek's own.  A test-only tool: the
// program itself never links ncurses.

#ifndef TOLVEK_TOOLS_CURSES_PEER_H_
#define TOLVEK_TOOLS_CURSES_PEER_H_

#include <cstddef>
#include <cstdio>

struct screen;

namespace tolvek {

class CursesPeer {
 public:
  // A curses screen of 80 x 25 for the terminal type term, its output to
  // a file of its own.
  explicit CursesPeer(const char* term);
  ~CursesPeer();
  CursesPeer(const CursesPeer&) = delete;
  CursesPeer& operator=(const CursesPeer&) = delete;

  // Puts every cell of the console's grid and its cursor into the curses
  // screen and refreshes it once; returns the bytes that refresh sent.
  size_t Refresh();

 private:
  std::FILE* out_;
  std::FILE* in_;
  struct screen* screen_;
  long sent_ = 0;
};

}  // namespace tolvek

#endif  // TOLVEK_TOOLS_CURSES_PEER_H_
