#include "rafiles/glyphs.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <map>
#include <string>

namespace tolvek {

namespace {

// 0x00-0x1F, then 0x7F-0xFF; 0x20-0x7E are ASCII itself.
constexpr char32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Indexed by byte - 0x7F: 0x80 is entry 1 and 0xFF is entry 128, so an entry added or dropped
// shifts all that follow.
constexpr char32_t kHigh[129] = {
    0x2302,  // 0x7F
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA,
    0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6,
    0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC,
    0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC,
    0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B,
    0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568,
    0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x0020,
};

// Look-alikes: the same shape where ASCII has one and it is a sign, else
// "?".  A byte that is not ASCII never shows as a digit or a letter:
// "555½1234" must not read as the number 55521234, nor "5551234☺" as
// 5551234o, nor an accented letter as the letter without its accent.
constexpr char kAsciiLow[33] = " ???*+^.#?#????*><|!??_|^?><?-^?";
// One sign for 0x7F and eight rows of 16 make 129, and the closing zero makes 130. A row of the
// wrong length would shift the signs of the bytes after it.
constexpr char kAsciiHigh[130] =
    "^"                   // 0x7F
    "????????????????"    // 0x80
    "????????????????"    // 0x90
    "????????\?--?\?!<>"  // 0xA0 ("\?" where "??" would start a trigraph)
    "###|++++++|+++++"    // 0xB0
    "++++-+++++++++=+"    // 0xC0
    "+++++++++++#####"    // 0xD0
    "????????????????"    // 0xE0
    "=+><()/~?..???# ";   // 0xF0

// Evaluated at compile time by the static_assert below, so a table edit that brings in a digit or
// letter stops the build.
constexpr bool NoDigitOrLetter(const char* table, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const char c = table[i];
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
        (c >= 'a' && c <= 'z')) {
      return false;
    }
  }
  return true;
}
// The - 1 leaves out the terminating zero of each literal.
static_assert(NoDigitOrLetter(kAsciiLow, sizeof kAsciiLow - 1) &&
                  NoDigitOrLetter(kAsciiHigh, sizeof kAsciiHigh - 1),
              "a look-alike is never a digit or a letter");

const std::array<std::string, 256>& Utf8Table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b)
      t[b] = EncodeUtf8(Cp437CodePoint(static_cast<uint8_t>(b)));
    return t;
  }();
  return table;
}

}  // namespace

char32_t Cp437CodePoint(uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte < 0x7F) return byte;
  return kHigh[byte - 0x7F];
}

// Splits the code point into six-bit groups, with the lead byte marking the length. U+2500 gives
// 0xE0 | 0x02, 0x80 | 0x14 and 0x80 | 0x00, that is E2 94 80. The value is not checked here, so a
// surrogate or a number past U+10FFFF would be encoded as well.
std::string EncodeUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string_view Cp437Utf8(uint8_t byte) { return Utf8Table()[byte]; }

std::string_view Cp437Glyph(uint8_t byte, bool utf8) {
  if (utf8) return Cp437Utf8(byte);
  // In a locale whose character set is not UTF-8 (Latin-1, KOI8-R, ...):
  // the locale's own character for the glyph, where the C library's
  // conversion from its code point gives one of a single byte that is no
  // control (a screen cell is one byte wide there), else its look-alike.
  // The character set is the one the run's first look at the locale set
  // (LC_CTYPE from the environment), read once, for the whole run.
  static const std::array<char, 256> kNarrow = [] {
    std::array<char, 256> table;
    for (int b = 0; b < 256; ++b) {
      const uint8_t at = static_cast<uint8_t>(b);
      table[b] = Cp437Ascii(at);
      const char32_t cp = Cp437CodePoint(at);
      if (cp < 0xA0) continue;  // ASCII as itself; blanks and C1 never
      char out[MB_LEN_MAX];
      std::mbstate_t state{};
      if (std::wcrtomb(out, static_cast<wchar_t>(cp), &state) == 1 &&
          static_cast<uint8_t>(out[0]) >= 0xA0) {
        table[b] = out[0];
      }
    }
    return table;
  }();
  return std::string_view(&kNarrow[byte], 1);
}

char Cp437Ascii(uint8_t byte) {
  if (byte < 0x20) return kAsciiLow[byte];
  if (byte < 0x7F) return static_cast<char>(byte);
  return kAsciiHigh[byte - 0x7F];
}

std::string Glyphs(std::string_view bytes, bool utf8) {
  std::string out;
  for (char c : bytes) out += Cp437Glyph(static_cast<uint8_t>(c), utf8);
  return out;
}

// The lead byte fixes the length and gives the top bits; each continuation byte adds six more.
// *code_point is written only on success, so a caller must test the length before using it.
size_t DecodeUtf8(std::string_view text, char32_t* code_point) {
  if (text.empty()) return 0;
  const auto lead = static_cast<uint8_t>(text[0]);
  size_t length;
  char32_t cp;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  // Checked before the loop, which would otherwise read past the end of text.
  if (text.size() < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(text[k]);
    if ((next & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  // The shortest form only: an overlong one is how an ESC or a quote would
  // slip past a reader that looks at bytes.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 9B decodes to 0x1B, below the 0x80 that a two-byte form needs, so it is refused; F4 90 80
  // 80 gives 0x110000 and fails the upper limit.
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  *code_point = cp;
  return length;
}

bool IsFormatControl(char32_t cp) {
  return cp == 0xAD || (cp >= 0x600 && cp <= 0x605) || cp == 0x61C ||
         cp == 0x6DD || cp == 0x70F || cp == 0x180E ||
         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x206F) ||
         cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
         (cp >= 0xE0000 && cp <= 0xE007F);
}

// Walks the text one sequence at a time through a reversed glyph table. On false, *bytes holds
// what was converted before the failure: "1" followed by a cut sequence leaves "1". text must not
// view *bytes, which is cleared first.
bool BytesOfGlyphs(std::string_view text, std::string* bytes) {
  static const std::map<char32_t, uint8_t> kBytes = [] {
    std::map<char32_t, uint8_t> table;
    for (int b = 0; b < 256; ++b) {
      // emplace keeps the first byte seen for a code point, so without the assignment after the
      // loop U+0020 would stay 0x00.
      table.emplace(Cp437CodePoint(static_cast<uint8_t>(b)),
                    static_cast<uint8_t>(b));
    }
    // 0x00 and 0x20 both show as a blank: a blank is ASCII's.
    table[U' '] = 0x20;
    return table;
  }();
  bytes->clear();
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    const size_t length = DecodeUtf8(text.substr(i), &cp);
    if (length == 0) return false;
    const auto found = kBytes.find(cp);
    if (found == kBytes.end()) return false;
    *bytes += static_cast<char>(found->second);
    i += length;
  }
  return true;
}

std::string ShownTyped(std::string_view text, bool utf8) {
  std::string shown = "\"";
  for (size_t i = 0; i < text.size() && i < 60;) {
    char32_t cp = 0;
    const size_t length = DecodeUtf8(text.substr(i), &cp);
    if (length == 0) {
      // Only one byte is skipped, so reading can pick up again at the very next one; C0 9B shows
      // as two question marks.
      shown += '?';
      ++i;
      continue;
    }
    // C0 and C1 controls and DEL drive a terminal; a format control
    // reorders or hides what stands around it.
    const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
    // Tested before the printable case, since U+202E is no C0 or C1 control and would otherwise go
    // out as typed on a UTF-8 terminal.
    if (IsFormatControl(cp)) {
      char hex[16];
      // The longest result, "<U+E007F>", takes nine characters and a zero, which fits.
      std::snprintf(hex, sizeof hex, "<U+%04X>", static_cast<unsigned>(cp));
      shown += hex;
    } else if (!control && (length == 1 || utf8)) {
      // Outside UTF-8 only sequences of one byte, which are ASCII, get here.
      shown += text.substr(i, length);
    } else {
      shown += '?';
    }
    i += length;
  }
  return shown + "\"";
}

}  // namespace tolvek
