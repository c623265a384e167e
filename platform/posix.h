// The real host's pieces, for the platform's own files only: the board's
// files (files.cc), the terminal with its modes and the signals that
// restore them (terminal.cc), and the Platform that joins them
// (platform.cc).

#ifndef TOLVEK_PLATFORM_POSIX_H_
#define TOLVEK_PLATFORM_POSIX_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tolvek::posix {

// Platform::OpenExisting on the host.
std::unique_ptr<File> OpenExisting(const std::string& host_path, Access access,
                                   OpenFailure* failure);

// Platform::CreateNew, OpenToRead, SyncDirectoryOf and Remove on the host.
std::unique_ptr<File> CreateNew(const std::string& host_path, int* error);
std::unique_ptr<File> OpenToRead(const std::string& host_path, int* error);
int SyncDirectoryOf(const std::string& host_path);
int Remove(const std::string& host_path, const FileIdentity& expected);
bool IsDirectory(const std::string& host_path);
// Platform::SetLastWords on the host.
void SetLastWords(std::string_view words);
std::unique_ptr<Directory> OpenStateDirectory(const std::string& host_path,
                                              size_t given, StateTrouble* trouble);

// Platform::ModuleSymbol on the host.
void* ModuleSymbol(const std::string& module, const std::string& symbol,
                   std::string* why);

// A time of the host's clock (seconds since the epoch) in local time, as
// LocalTimeStamp writes it: "20270104-132236".
std::string TimeStamp(int64_t seconds);

// The path with each component that does not exist as spelt replaced by
// the first entry of its directory, in byte order, that matches it without
// regard to case; the exact spelling wins.
std::string ResolveCaseInsensitive(const std::string& path);

// Writes all of bytes to fd, waiting out signals and, on a non-blocking
// descriptor that is full, until it takes more.  Returns 0, or the errno
// when the descriptor takes no more (a terminal that hung up, a closed
// pipe, a full disk).
int WriteAll(int fd, std::string_view bytes);

// The one door to the locale: true when the user's locale (LANG, LC_ALL,
// LC_CTYPE) takes UTF-8.
bool LocaleTakesUtf8();

// Platform::OpenTerminal, ReleaseTerminal, Sleep and TakeBreak on the host:
// the terminal and the signal handling belong together, since a stop, a
// continue and the ending signals act on the terminal's modes.
Terminal* OpenTerminal();
void ReleaseTerminal();
unsigned Sleep(unsigned ms, int64_t began_us);
int64_t MonotonicUs();
bool TakeBreak();
void HoldEndingSignals();
void LetEndingSignalsBack();
void SetRemovedIfEnded(const std::string& host_path,
                       const FileIdentity& identity);

}  // namespace tolvek::posix

#endif  // TOLVEK_PLATFORM_POSIX_H_
