// The one line on standard error that says why a run could not go on, and
// the statuses that go with it: for the dry run, the undo, the journal and
// the command line.  Board bytes and arguments are shown as glyphs.

#ifndef TOLVEK_DRIVER_MESSAGES_H_
#define TOLVEK_DRIVER_MESSAGES_H_

#include <string>

#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

// One line "tolvek: message" on standard error; returns status 1.
int Fail(const std::string& message);

// The end of a run whose job is its output (the dry run, the undo, the
// help, the version): with error 0, status 0; else one line "tolvek: write
// error: ..." on standard error and status 1.
int OutputFailed(int error);

// The host's text for an errno.
std::string HostMessage(int error);

// Why a file could not be opened to be read (Platform::OpenToRead): the
// host's text, or "not a regular file" for a FIFO, a device or a socket.
std::string ReadFailure(int error);

// A board file as the messages name it: the DOS path the pass builds
// (with its 79-character cut) and the host path it maps to.
std::string Tried(const ShortString& dos_path, bool utf8);

// A board file that could not be opened as the messages name it: the DOS
// path and the host path actually tried (after the case-insensitive
// lookup), and why in the system's words (or "no write bit", "not a
// regular file").
std::string TriedToOpen(const ShortString& dos_path, const OpenFailure& f,
                        bool utf8);
std::string OpenFailureWhy(const OpenFailure& f);

// The pass's line on standard error after a "Cannot find" screen.
std::string CannotFindWords(const ShortString& dos_path, const OpenFailure& f,
                            bool utf8);

// Why a board file cannot be opened, and the screen the pass would show.
std::string OpenFailureText(const std::string& where, const OpenFailure& f,
                            const char* screen);

// Why the lookup of CONFIG.RA did not find the user directory.
std::string ConfigFailure(const ConfigLookup& lookup, bool utf8);

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_MESSAGES_H_
