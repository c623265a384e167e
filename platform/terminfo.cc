// The terminal's own description, through the system's terminfo library.
//
// <term.h> defines a macro for every capability name (columns, lines,
// bell...), so it is included here alone and the capabilities are asked
// for by their terminfo names.

#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "platform/platform.h"
// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace tolvek {

namespace {

// A delay written into a capability, "$<5>", was for terminals on slow
// lines that needed time after the sequence; no byte of it is sent.
std::string WithoutPadding(const char* sequence) {
  std::string bytes;
  for (const char* c = sequence; *c != '\0'; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      const char* end = c + 2;
      while (*end != '\0' && *end != '>') ++end;
      if (*end == '>') {
        c = end;
        continue;
      }
    }
    bytes += *c;
  }
  return bytes;
}

// True when every parameter the capability's text takes is a number.  A
// "%s" (or "%l", its length) would have the library read the number
// handed to it as the address of a string: a crafted description would
// crash the run.  terminfo writes a conversion as "%", an optional ":",
// flags, width and precision, then its letter.
bool TakesNumbersOnly(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c != '%') continue;
    ++c;
    if (*c == '%') continue;
    if (*c == 'l') return false;
    if (*c == ':') ++c;
    while (*c != '\0' && std::strchr("-+# .0123456789", *c) != nullptr) ++c;
    if (*c == 's') return false;
    if (*c == '\0') break;
  }
  return true;
}

// True when bytes have the shape of the capability's ECMA-48 form: ESC [,
// then only digits and at most as many numbers as the form takes, parted
// by ";", then the form's own final byte (rep's text starts with the glyph
// it repeats; ind and ri, which are no CSI, must be exactly a line feed
// and ESC M).  Anything else, however harmless it looks, is a sequence
// the screen never asked for: "\E(0" for el would switch the terminal to
// line drawing, "\E[?25l" for ed hide its cursor, and the end of the run
// would put neither back.
// True when the numbers of bytes, an ECMA-48 shape (HasEcma48Shape), are
// exactly those asked for: a description whose il opens one line more than
// asked ("\E[%p1%{1}%+%dL") would move rows the renderer never moved and
// leave the screen showing what is in no record.  A form that leaves out a
// number it may (CUP's column 1) is taken at that default.
bool HoldsTheNumbers(std::string_view bytes, const Capability& row, int p1,
                     int p2) {
  if (row.fixed != nullptr || row.params == Params::kNone ||
      row.params == Params::kRepeat) {
    return true;
  }
  std::vector<long> numbers;
  long value = 0;
  bool in_number = false;
  for (char c : bytes.substr(2, bytes.size() - 3)) {
    if (c == ';') {
      numbers.push_back(in_number ? value : 1);
      value = 0;
      in_number = false;
    } else {
      value = value * 10 + (c - '0');
      in_number = true;
      if (value > 100000) return false;
    }
  }
  numbers.push_back(in_number ? value : 1);
  switch (row.params) {
    case Params::kRowColumn:
      if (numbers.size() == 1) numbers.push_back(1);
      return numbers == std::vector<long>{p1, p2};
    case Params::kRows:
      return numbers == std::vector<long>{p1, p2};
    default:
      return numbers == std::vector<long>{p1};
  }
}

bool HasEcma48Shape(std::string_view bytes, const Capability& row) {
  if (row.fixed != nullptr) return bytes == row.fixed;
  if (row.params == Params::kRepeat) {
    if (bytes.empty()) return false;
    bytes.remove_prefix(1);
  }
  if (bytes.size() < 3 || bytes.size() > 32 || bytes[0] != '\x1b' ||
      bytes[1] != '[' || bytes.back() != row.final) {
    return false;
  }
  const std::string_view numbers = bytes.substr(2, bytes.size() - 3);
  size_t parted = 0;
  for (char c : numbers) {
    if (c == ';') {
      ++parted;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  switch (row.params) {
    case Params::kNone:
      return numbers.empty();
    case Params::kRowColumn:
      return parted <= 1;
    case Params::kRows:
      return parted == 1;
    case Params::kColumn:
    case Params::kRow:
    case Params::kCount:
    case Params::kRepeat:
      return parted == 0;
  }
  return false;
}

class Terminfo : public TerminalDescription {
 public:
  explicit Terminfo(TERMINAL* term) : term_(term) {}
  ~Terminfo() override { del_curterm(term_); }

  bool ErasesInCurrentColour() const override {
    Current current(term_);
    return tigetflag(const_cast<char*>("bce")) > 0;
  }

  int Colours() const override {
    Current current(term_);
    const int colours = tigetnum(const_cast<char*>("colors"));
    return colours > 0 ? colours : 0;
  }

  std::string Sequence(Cap cap, int p1, int p2) const override {
    const Capability& row = CapabilityOf(cap);
    if (row.terminfo == nullptr) return "";
    Current current(term_);
    const char* raw = tigetstr(const_cast<char*>(row.terminfo));
    if (raw == nullptr || raw == reinterpret_cast<char*>(-1)) return "";
    if (!TakesNumbersOnly(raw)) return "";
    // terminfo counts rows and columns from 0.
    const char* expanded = nullptr;
    switch (row.params) {
      case Params::kRowColumn:
      case Params::kRows:
        expanded = tiparm(raw, p1 - 1, p2 - 1);
        break;
      case Params::kColumn:
      case Params::kRow:
        expanded = tiparm(raw, p1 - 1);
        break;
      case Params::kNone:
        expanded = raw;
        break;
      case Params::kRepeat:
        expanded = tiparm(raw, p1, p2);
        break;
      case Params::kCount:
        expanded = tiparm(raw, p1);
        break;
    }
    if (expanded == nullptr) return "";
    std::string bytes = WithoutPadding(expanded);
    if (!HasEcma48Shape(bytes, row) || !HoldsTheNumbers(bytes, row, p1, p2)) {
      return "";
    }
    return bytes;
  }

 private:
  // The library answers for its current terminal: this one, for one call,
  // and then whatever was current before, so that no other user of the
  // library in the process finds this one current and takes it as its own.
  class Current {
   public:
    explicit Current(TERMINAL* term) : before_(set_curterm(term)) {}
    ~Current() { set_curterm(before_); }
    Current(const Current&) = delete;
    Current& operator=(const Current&) = delete;

   private:
    TERMINAL* before_;
  };

  TERMINAL* term_;
};

}  // namespace

std::unique_ptr<TerminalDescription> DescribeTerminal(const char* term) {
  if (term == nullptr || *term == '\0') return nullptr;
  // With no current terminal, setupterm makes a description of its own
  // rather than hand back one that another part of the process holds.
  TERMINAL* before = set_curterm(nullptr);
  int error = 0;
  // No descriptor: the description alone is wanted, not the terminal's
  // modes or size, which the platform keeps itself.
  if (setupterm(term, -1, &error) != OK || cur_term == nullptr) {
    set_curterm(before);
    return nullptr;
  }
  TERMINAL* described = cur_term;
  set_curterm(before);
  return std::make_unique<Terminfo>(described);
}

}  // namespace tolvek
