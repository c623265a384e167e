#include "driver/messages.h"

#include <cerrno>
#include <cstring>

#include "console/glyphs.h"

namespace tolvek {

// The dry run's one line on standard error, and its status.
int Fail(const std::string& message) {
  CurrentPlatform().WriteStandardError("tolvek: " + message + "\n");
  return 1;
}

int OutputFailed(int error) {
  if (error == 0) return 0;
  return Fail(std::string("write error: ") + std::strerror(error));
}

std::string HostMessage(int error) { return std::strerror(error); }

std::string ReadFailure(int error) {
  return error == ENODEV ? "not a regular file" : HostMessage(error);
}

// A board file as the messages name it: the DOS path the pass builds
// (with its 79-character cut) and the host path it maps to.
std::string Tried(const ShortString& dos_path, bool utf8) {
  return Glyphs(DosFileName(dos_path), utf8) + " (" +
         Glyphs(HostPathOf(dos_path), utf8) + ")";
}

std::string TriedToOpen(const ShortString& dos_path, const OpenFailure& f,
                        bool utf8) {
  return Glyphs(DosFileName(dos_path), utf8) + " (" +
         Glyphs(f.tried.empty() ? HostPathOf(dos_path) : f.tried, utf8) + ")";
}

std::string OpenFailureWhy(const OpenFailure& f) {
  if (f.no_write_bit) return "no write bit";
  if (f.not_regular) return "not a regular file (a FIFO, a device or a socket)";
  return HostMessage(f.error);
}

// Why a board file cannot be opened, and the screen the pass would show.
std::string OpenFailureText(const std::string& where, const OpenFailure& f,
                            const char* screen) {
  std::string why;
  if (f.no_write_bit) {
    why = " has no write bit";
  } else if (f.not_regular) {
    why = " is not a regular file (a FIFO, a device or a socket)";
  } else {
    why = " cannot be opened (" + HostMessage(f.error) + ")";
  }
  return where + why + ", so a pass would show \"" + screen +
         "\" and change nothing";
}

std::string CannotFindWords(const ShortString& dos_path, const OpenFailure& f,
                            bool utf8) {
  return "tolvek: cannot open " + TriedToOpen(dos_path, f, utf8) + ": " +
         OpenFailureWhy(f) + "; nothing was changed\n";
}

std::string ConfigFailure(const ConfigLookup& lookup, bool utf8) {
  std::string where = lookup.outcome == ConfigLookup::Outcome::kCannotOpen
                          ? TriedToOpen(lookup.path, lookup.open_failure, utf8)
                          : Tried(lookup.path, utf8);
  switch (lookup.outcome) {
    case ConfigLookup::Outcome::kFound:
      break;
    case ConfigLookup::Outcome::kCannotOpen:
      return OpenFailureText(
          where, lookup.open_failure,
          "Cannot find Environmental Variable for RemoteAccess");
    case ConfigLookup::Outcome::kReadFailed:
      return "cannot read " + where + ": " + HostMessage(lookup.error);
    case ConfigLookup::Outcome::kShortRead:
      return where +
             " is shorter than one 6331-byte record, so a pass would stop "
             "with runtime error 100";
    case ConfigLookup::Outcome::kCloseFailed:
      return "cannot close " + where + ": " + HostMessage(lookup.error);
  }
  return "";
}

}  // namespace tolvek
