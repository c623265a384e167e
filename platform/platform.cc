#include "platform/platform.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/posix.h"

extern char** environ;

namespace tolvek {

// Every host, the in-memory one of the tests too, loads tolvek's own
// modules from the disk: they are the program's, not the board's.
void* Platform::ModuleSymbol(const std::string& module,
                             const std::string& symbol, std::string* why) {
  return posix::ModuleSymbol(module, symbol, why);
}

namespace {

// Puts n bytes, each part by put(from, count, done): the loop of WriteAll
// and WriteAllAt.
template <typename Put>
IoResult PutAll(const void* bytes, size_t n, Put put) {
  const char* from = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < n) {
    IoResult part = put(from + done, n - done, done);
    if (part.error != 0 || part.value == 0) {
      return {static_cast<int64_t>(done), part.error};
    }
    done += static_cast<size_t>(part.value);
  }
  return {static_cast<int64_t>(done), 0};
}

}  // namespace

IoResult WriteAll(File& file, const void* bytes, size_t n) {
  return PutAll(bytes, n, [&file](const char* from, size_t count, size_t) {
    return file.Write(from, count);
  });
}

IoResult WriteAllAt(File& file, int64_t offset, const void* bytes, size_t n) {
  return PutAll(bytes, n,
                [&file, offset](const char* from, size_t count, size_t done) {
                  return file.WriteAt(offset + static_cast<int64_t>(done),
                                      from, count);
                });
}

BoundedRead ReadBounded(File& file, int64_t limit,
                        const std::function<bool(std::string_view)>& take) {
  BoundedRead result;
  const IoResult size = file.SeekEnd();
  const IoResult start = size.error != 0 ? size : file.Seek(0);
  if (start.error != 0) {
    result.error = start.error;
    return result;
  }
  result.size = size.value;
  if (size.value > limit) {
    result.too_large = true;
    return result;
  }
  int64_t read = 0;
  char chunk[64 * 1024];
  for (;;) {
    const IoResult got = file.Read(chunk, sizeof chunk);
    if (got.error != 0) {
      result.error = got.error;
      return result;
    }
    if (got.value == 0) return result;
    read += got.value;
    if (read > limit) {
      result.size = read;  // at least what was read by then
      result.grew = true;
      return result;
    }
    if (!take(std::string_view(chunk, static_cast<size_t>(got.value)))) {
      return result;
    }
  }
}

std::string FitToColumns(std::string_view text, size_t columns) {
  // Columns of a piece of text: its bytes that start a character.
  auto width = [](std::string_view piece) {
    size_t n = 0;
    for (char c : piece) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    return n;
  };
  constexpr std::string_view kIndent = "  ";
  std::string fitted;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    bool first = true;
    while (width(line) > columns - (first ? 0 : kIndent.size())) {
      const size_t room = columns - (first ? 0 : kIndent.size());
      // The last blank whose text ahead fits the room; for a word wider
      // than the room, the first blank after it.
      size_t cut = std::string_view::npos;
      size_t used = 0;  // the columns of line[0, i)
      for (size_t i = 0; i < line.size() && used <= room; ++i) {
        if (line[i] == ' ' && i > 0) cut = i;
        used += (static_cast<uint8_t>(line[i]) & 0xC0) != 0x80;
      }
      if (cut == std::string_view::npos) cut = line.find(' ', 1);
      if (cut == std::string_view::npos) break;  // one word: it stands alone
      if (!first) fitted += kIndent;
      fitted += line.substr(0, cut);
      fitted += '\n';
      // The one blank broken at goes; any other is kept, so that joining
      // the parts again gives back the line exactly.
      line.remove_prefix(cut + 1);
      first = false;
    }
    if (!first) fitted += kIndent;
    fitted += line;
    if (end != std::string_view::npos) fitted += '\n';
  }
  return fitted;
}

std::string HostMessage(int error) { return std::strerror(error); }

std::string WhyNotRead(int error) {
  return error == ENODEV ? "not a regular file" : HostMessage(error);
}

namespace {

Platform* current_platform = nullptr;
// Standard output was closed when the process started: what is written to
// it goes nowhere, which is a write error for a program whose job is its
// output.
bool standard_output_was_closed = false;

// The real host: the board's files (files.cc), the terminal and its
// signals (terminal.cc), and the process's environment and standard
// streams here.
class Posix : public Platform {
 public:
  std::unique_ptr<File> OpenExisting(const std::string& host_path,
                                     Access access,
                                     OpenFailure* failure) override {
    return posix::OpenExisting(host_path, access, failure);
  }

  std::unique_ptr<File> CreateNew(const std::string& host_path,
                                  int* error) override {
    return posix::CreateNew(host_path, error);
  }

  std::unique_ptr<File> OpenToRead(const std::string& host_path,
                                   int* error) override {
    return posix::OpenToRead(host_path, error);
  }

  int SyncDirectoryOf(const std::string& host_path) override {
    return posix::SyncDirectoryOf(host_path);
  }

  int Remove(const std::string& host_path,
             const FileIdentity& expected) override {
    return posix::Remove(host_path, expected);
  }
  std::unique_ptr<Directory> OpenStateDirectory(const std::string& host_path,
                                                size_t given,
                                                StateTrouble* trouble) override {
    return posix::OpenStateDirectory(host_path, given, trouble);
  }
  uint32_t UserId() override { return static_cast<uint32_t>(::geteuid()); }
  std::string CurrentDirectory() override {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
  }
  std::string LocalTimeStamp() override {
    return posix::TimeStamp(::time(nullptr));
  }
  bool IsDirectory(const std::string& host_path) override {
    return posix::IsDirectory(host_path);
  }

  std::vector<std::string> Environment() override {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr;
         ++entry) {
      entries.emplace_back(*entry);
    }
    return entries;
  }

  unsigned Sleep(unsigned ms, int64_t began_us) override {
    return posix::Sleep(ms, began_us);
  }
  int64_t MonotonicUs() override { return posix::MonotonicUs(); }
  Terminal* OpenTerminal() override { return posix::OpenTerminal(); }
  void ReleaseTerminal() override { posix::ReleaseTerminal(); }

  int WriteStandardOutput(std::string_view bytes) override {
    if (standard_output_was_closed) return EBADF;
    return posix::WriteAll(STDOUT_FILENO, bytes);
  }

  int CloseStandardOutput() override {
    if (standard_output_was_closed) return EBADF;
    return ::close(STDOUT_FILENO) == 0 ? 0 : errno;
  }

  void PutStandardError(std::string_view bytes) override {
    posix::WriteAll(STDERR_FILENO, bytes);
  }
  bool StandardErrorIsTerminal() override {
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return terminal;
  }

  bool Utf8Locale() override {
    static const bool utf8 = posix::LocaleTakesUtf8();
    return utf8;
  }
  bool TakeBreak() override { return posix::TakeBreak(); }
  void SetLastWords(std::string_view words) override {
    posix::SetLastWords(words);
  }
  void HoldEndingSignals() override { posix::HoldEndingSignals(); }
  void LetEndingSignalsBack() override { posix::LetEndingSignalsBack(); }
  void SetRemovedIfEnded(const std::string& host_path,
                         const FileIdentity& identity) override {
    posix::SetRemovedIfEnded(host_path, identity);
  }
};

}  // namespace

Platform& CurrentPlatform() {
  if (current_platform == nullptr) {
    static const char kMessage[] =
        "tolvek: internal error: no platform set before the run\n";
    ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
    std::abort();
  }
  return *current_platform;
}

void SetPlatform(Platform* platform) { current_platform = platform; }

void PrepareHostProcess() {
  // A cron line with ">&-", or a daemon, starts the program with a standard
  // descriptor closed; the next file opened would take its number, and the
  // report written to standard output would land in the user base.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    if (fd == STDOUT_FILENO) standard_output_was_closed = true;
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  // Past the file-size limit (ulimit -f) the host would kill the process
  // with SIGXFSZ in the middle of a write-back; ignored, the write fails
  // and the write-back puts the record's bytes back before it stops.
  ::signal(SIGXFSZ, SIG_IGN);
}

Platform& PosixPlatform() {
  static Posix posix;
  return posix;
}

}  // namespace tolvek
