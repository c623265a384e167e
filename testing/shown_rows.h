// The rows a terminal program shows after it was sent bytes, as text:
// tmux's and libvterm's, to set one beside the other.

#ifndef TOLVEK_TESTING_SHOWN_ROWS_H_
#define TOLVEK_TESTING_SHOWN_ROWS_H_

#include <string>
#include <vector>

#include "testing/temp_directory.h"

namespace tolvek::testing {

// The rows that tmux shows after it was sent bytes, through a detached
// session of a server of its own (its socket and the bytes in dir) that
// only copies them to its pane, as capture-pane gives them: the text,
// blanks at the end left off.  A server that never answers is asked
// again, twice; then the test fails as "tmux did not answer", and the
// rows are none.
std::vector<std::string> TmuxShows(const std::string& bytes,
                                   const TempDirectory& dir, int rows = 25);

// The rows that GNU screen shows after it was sent bytes: a session of its
// own (its sockets in dir) in a pseudo-terminal of 80 columns and rows,
// whose one window only copies them, as its hardcopy gives them: the
// text, blanks at the end left off.  Its hardcopy keeps one byte of a
// character past ASCII (the low byte of its code point), so each such
// character is a "?" here: set the rows beside another's Shape.  A
// session that never answers is asked again, as tmux is; then the test
// fails as "GNU screen did not answer", and the rows are none.
std::vector<std::string> GnuScreenShows(const std::string& bytes,
                                        const TempDirectory& dir,
                                        int rows = 25);

// A row's UTF-8 text with every character that is not ASCII as "?".
std::string Shape(const std::string& row);

// The rows libvterm shows from the same bytes, blanks at the end left off.
std::vector<std::string> VtermShows(const std::string& bytes, int rows = 25);

}  // namespace tolvek::testing

#endif  // TOLVEK_TESTING_SHOWN_ROWS_H_
