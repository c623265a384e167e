// What the dry run and the undo write for a person on standard output:
// lines put together in blocks, board bytes as the screen's glyphs, and
// the text listings' columns, which both lay out alike.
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

#include "rafiles/glyphs.h"
#include "phone/phone.h"
#include "platform/platform.h"

namespace tolvek {

// Standard output in blocks: lines are put together in place and go out
// about 64 KiB at a time, so a base of any size takes no more memory.
class Output {
 public:
  explicit Output(bool utf8) : utf8_(utf8) {}
  // Whether board bytes go out as UTF-8 glyphs or ASCII look-alikes.
  bool utf8() const { return utf8_; }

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
    for (size_t part; n > 0; n -= part) {
      part = std::min(n, kBlock);
      Room(part);
      std::memset(buffer_ + used_, ' ', part);
      used_ += part;
    }
  }
  // Board bytes, each as its glyph, however many.
  void Glyphs(std::string_view bytes) {
    while (!bytes.empty()) {
      // A glyph takes at most kGlyphBytes: a part of this many bytes
      // always finds its room.
      const std::string_view part = bytes.substr(0, kGlyphPart);
      bytes.remove_prefix(part.size());
      Room(kGlyphBytes * part.size());
      char* end = buffer_ + used_;
      for (char c : part) {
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
  static constexpr size_t kGlyphBytes = 3;  // the longest UTF-8 glyph
  static constexpr size_t kGlyphPart = 1024;

  // After a failed write nothing more is sent: the listing is lost.
  void Send(std::string_view bytes) {
    if (error_ == 0) error_ = CurrentPlatform().WriteStandardOutput(bytes);
  }

  void Room(size_t n) {
    if (used_ + n > sizeof buffer_) Flush();
  }

  bool utf8_;
  char buffer_[kBlock + kGlyphBytes * kGlyphPart];
  size_t used_ = 0;
  int error_ = 0;
};

// The text listings' columns, two blanks apart: the record ("#5"), the
// user's name, the kind and a number, then what became of it.  Each is as
// wide as the widest it holds, up to 35 for a name and 15 for a number: the
// board keeps names of up to 35 characters, and a slot holds 15 (a damaged
// length byte says up to 255).  A longer one is cut to its column, its
// last cell a mark that says so ("…", or "~" outside UTF-8), so that the
// columns hold for every line; the CSV keeps the whole value.
struct ListingColumns {
  static constexpr size_t kNameLimit = 35;
  static constexpr size_t kNumberLimit = kPhoneSlotMaximum;

  size_t record = 0;
  size_t name = 0;
  size_t number = 0;

  // Widens the columns for a line of record, with a name and a number of
  // so many characters.
  void Fit(int32_t record_index, size_t name_size, size_t number_size);
  // True when every column of these is within those of other.
  bool Within(const ListingColumns& other) const {
    return record <= other.record && name <= other.name &&
           number <= other.number;
  }
  // A line's columns up to what became of the number, which follows.
  void Start(Output& out, int32_t record_index, std::string_view name_bytes,
             PhoneKind kind, std::string_view number_bytes) const;
};


// How the text listings show a number that is blank (the CSV leaves its
// field empty).
constexpr char kBlankNumber[] = "(blank)";

// "#5": the screen's "User #", in buffer.
std::string_view RecordLabel(int32_t record, char (&buffer)[16]);

}  // namespace tolvek

#endif  // TOLVEK_DRIVER_LISTING_H_
