// What the dry run and the undo write for a person: lines on standard
// output in blocks, board bytes as the screen's glyphs, and the one line on
// standard error that says why a board file cannot be used.
//
// Every byte from a file goes out as its glyph (or its ASCII look-alike
// outside a UTF-8 locale), so nothing of the board reaches a terminal as a
// control byte.

#ifndef TOLVEK_DRIVER_LISTING_H_
#define TOLVEK_DRIVER_LISTING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/glyphs.h"
#include "phone/phone.h"
#include "platform/platform.h"
#include "rafiles/rafiles.h"

namespace tolvek {

// Board bytes as the screen shows them.
std::string Glyphs(std::string_view bytes, bool utf8);

// A name or number wider than this runs past its column rather than push
// every other line out; the board keeps names of up to 35 characters, and a
// slot holds 15 (a damaged length byte says up to 255).
constexpr size_t kNameColumnLimit = 35;
constexpr size_t kNumberColumnLimit = kPhoneSlotMaximum;

// A phone slot's number as a listing or the journal shows it: the
// characters its length byte counts, no more than the slot holds.
std::string_view ShownSlot(const uint8_t* slot);

// Standard output in blocks: lines are put together in place and go out
// about 64 KiB at a time, so a base of any size takes no more memory.
class Output {
 public:
  explicit Output(bool utf8) : utf8_(utf8) {}

  // Text the program wrote itself, ASCII and so its own glyphs.
  void Ascii(std::string_view text) {
    if (text.size() > kBlock) {
      Flush();
      Send(text);
      return;
    }
    Room(text.size());
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  // Blanks from used cells up to width; none when used already reaches it.
  void PadTo(size_t width, size_t used) {
    if (width > used) Blanks(width - used);
  }
  void Blanks(size_t n) {
    Room(n);
    std::memset(buffer_ + used_, ' ', n);
    used_ += n;
  }
  // Board bytes, each as its glyph.
  void Glyphs(std::string_view bytes) {
    Room(3 * bytes.size());
    char* end = buffer_ + used_;
    for (char c : bytes) {
      if (c >= 0x20 && c < 0x7F) {
        *end++ = c;  // printable ASCII is its own glyph
        continue;
      }
      std::string_view glyph = Cp437Glyph(static_cast<uint8_t>(c), utf8_);
      std::memcpy(end, glyph.data(), glyph.size());
      end += glyph.size();
    }
    used_ = static_cast<size_t>(end - buffer_);
  }
  // Board bytes as glyphs, then blanks up to width cells, one a byte.
  void Column(std::string_view bytes, size_t width) {
    Glyphs(bytes);
    PadTo(width, bytes.size());
  }
  void Flush() {
    if (used_ > 0) Send({buffer_, used_});
    used_ = 0;
  }
  // Everything out and standard output closed: 0, or the errno of the
  // first write or of the close that failed.
  int Finish() {
    Flush();
    if (error_ == 0) error_ = CurrentPlatform().CloseStandardOutput();
    return error_;
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;

  // After a failed write nothing more is sent: the listing is lost.
  void Send(std::string_view bytes) {
    if (error_ == 0) error_ = CurrentPlatform().WriteStandardOutput(bytes);
  }

  void Room(size_t n) {
    if (used_ + n > sizeof buffer_) Flush();
  }

  bool utf8_;
  char buffer_[kBlock + 3 * 1024];  // a name of 255 glyphs and some
  size_t used_ = 0;
  int error_ = 0;
};

// "voice" or "data".
const char* KindName(PhoneKind kind);

// "1 record", "2 records".
std::string Counted(long n, const char* one, const char* many);

// "#5": the screen's "User #", in buffer.
std::string_view RecordLabel(int32_t record, char (&buffer)[16]);

// One line "tolvek: message" on standard error; returns status 1.
int Fail(const std::string& message);

// The end of a run whose job is its output (the dry run, the undo, the
// help, the version): with error 0, status 0; else one line "tolvek: write
// error: ..." on standard error and status 1.
int OutputFailed(int error);

// The host's text for an errno.
std::string HostMessage(int error);

// A board file as the messages name it: the DOS path the pass builds
// (with its 79-character cut) and the host path it maps to.
std::string Tried(const ShortString& dos_path, bool utf8);

// Why a board file cannot be opened, and the screen the pass would show.
std::string OpenFailureText(const std::string& where, const OpenFailure& f,
                            const char* screen);

// Why the lookup of CONFIG.RA did not find the user directory.
std::string ConfigFailure(const ConfigLookup& lookup, bool utf8);

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_LISTING_H_
