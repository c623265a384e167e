// Code page 437 as the terminal shows it.
//
// Every byte has a glyph of its own, the control range included: the IBM
// video graphics (0x01 "☺" ... 0x1B "←" ... 0x1F "▼", 0x7F "⌂").  The usual
// CP437 decoders turn 0x00-0x1F and 0x7F into raw control characters, which
// would let a user name drive the terminal, so the screen uses this table
// and nothing else.  0x00 and 0xFF show as a blank.

#ifndef TOLVEK_RAFILES_GLYPHS_H_
#define TOLVEK_RAFILES_GLYPHS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvek {

// The Unicode code point of a CP437 byte.
char32_t Cp437CodePoint(uint8_t byte);

// The glyph of a CP437 byte in UTF-8 (one to three bytes).
std::string_view Cp437Utf8(uint8_t byte);

// The UTF-8 bytes of a code point.
std::string EncodeUtf8(char32_t code_point);

// A printable ASCII look-alike of a CP437 byte, for terminals that do not
// take UTF-8: ASCII as itself, a box-drawing or other sign as the nearest
// sign, and a letter or digit that is not ASCII as "?", never as an ASCII
// letter or digit it could be taken for.
char Cp437Ascii(uint8_t byte);
// The glyph a CP437 byte goes out as: its UTF-8 glyph, or with utf8 false
// its ASCII look-alike.  Never a control byte.
std::string_view Cp437Glyph(uint8_t byte, bool utf8);

// Board bytes as the screen shows them, each byte its glyph: for the
// listings, the journal and every message that names a board's bytes.
std::string Glyphs(std::string_view bytes, bool utf8);

// The one reader of UTF-8: the length of the sequence text starts with,
// its code point in *code_point; 0 when text starts with none that strict
// UTF-8 allows (a byte that starts no sequence, one cut short, an overlong
// form, a surrogate, a code point past U+10FFFF) or is empty.
size_t DecodeUtf8(std::string_view text, char32_t* code_point);

// True for the bidirectional and other format controls that reorder or
// hide the text around them (U+200E/F, U+202A-U+202E, U+2066-U+2069, and
// the rest of Unicode's format characters a message could carry): a
// message shows them escaped, never sends them.
bool IsFormatControl(char32_t code_point);

// The other way: text in the screen's UTF-8 glyphs (ASCII as itself) back
// into the CP437 bytes they show, into *bytes.  False when the text holds
// a character the table has not, or is not UTF-8.  A blank is 0x20, never
// 0x00, which shows as one too.
bool BytesOfGlyphs(std::string_view text, std::string* bytes);

// Text a person typed (a plan's field), as a message shows it: in double
// quotes, its characters as typed where they are printable (and, outside
// UTF-8, ASCII), a format control as "<U+202E>", any other as "?", at
// most 60 bytes of it, so that no byte of it drives the terminal or
// reorders the line it stands in.
std::string ShownTyped(std::string_view text, bool utf8);

}  // namespace tolvek

#endif  // TOLVEK_RAFILES_GLYPHS_H_
