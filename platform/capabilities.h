// The terminal capabilities that tolvek may send, one row each: the one
// place that says what each is called in a terminal's description, what
// its parameters are, its ECMA-48 form, and whether a terminal without a
// description is sent it (and why not, where not).
//
// A description (terminfo) spells each capability in the terminal's own
// form; the renderer sends ECMA-48's shortest spelling wherever the
// description's form is ECMA-48's, the description's own form where it
// differs, and nothing where it has none.

#ifndef TOLVEK_PLATFORM_CAPABILITIES_H_
#define TOLVEK_PLATFORM_CAPABILITIES_H_

#include <cstddef>
#include <string_view>

namespace tolvek {

enum class Cap {
  kCup,
  kHpa,
  kVpa,
  kCuf,
  kCub,
  kCud,
  kCuu,
  kEch,
  kEl,
  kEd,
  kRep,
  kCsr,
  kIl,
  kDl,
  kIndn,
  kRin,
  kInd,
  kRi,
  kCnl,
  kCpl,
};

// What a capability's parameters are, as the renderer hands them (p1, p2;
// rows and columns 1-based).
enum class Params {
  kNone,       // el, ed, ind, ri
  kRowColumn,  // cup: row p1, column p2
  kRows,       // csr: rows p1 to p2
  kColumn,     // hpa: column p1
  kRow,        // vpa: row p1
  kCount,      // p1 cells or rows
  kRepeat,     // rep: the character p1, then p2 - 1 more of it
};

struct Capability {
  Cap cap;
  const char* terminfo;  // its name in a description; null: it has none
  Params params;
  char final;             // ECMA-48: ESC [ parameters final
  const char* fixed;      // or, for the two that are no CSI, their bytes
  bool sent_undescribed;  // sent to a terminal without a description
  const char* why_not;    // where it is not: why
};

inline constexpr Capability kCapabilities[] = {
    {Cap::kCup, "cup", Params::kRowColumn, 'H', nullptr, true, nullptr},
    {Cap::kHpa, "hpa", Params::kColumn, 'G', nullptr, true, nullptr},
    {Cap::kVpa, "vpa", Params::kRow, 'd', nullptr, true, nullptr},
    {Cap::kCuf, "cuf", Params::kCount, 'C', nullptr, true, nullptr},
    {Cap::kCub, "cub", Params::kCount, 'D', nullptr, true, nullptr},
    {Cap::kCud, "cud", Params::kCount, 'B', nullptr, false,
     "CNL and CUP reach another row as cheaply"},
    {Cap::kCuu, "cuu", Params::kCount, 'A', nullptr, false,
     "CPL and CUP reach another row as cheaply"},
    {Cap::kEch, "ech", Params::kCount, 'X', nullptr, false,
     "a terminal may erase in its own default colours, not the grid's"},
    {Cap::kEl, "el", Params::kNone, 'K', nullptr, false,
     "a terminal may erase in its own default colours, not the grid's"},
    {Cap::kEd, "ed", Params::kNone, 'J', nullptr, false,
     "a terminal may erase in its own default colours, not the grid's"},
    {Cap::kRep, "rep", Params::kRepeat, 'b', nullptr, false,
     "an old terminal takes its bytes for text"},
    // Lines moved as a block: a scrolling region (DECSTBM) and a scroll
    // within it, or lines deleted and opened.  Rows the terminal opens are
    // blank in the current colour where it erases so, in its own colours
    // elsewhere.
    {Cap::kCsr, "csr", Params::kRows, 'r', nullptr, false,
     "not every terminal of the ANSI kind has scrolling regions"},
    {Cap::kIl, "il", Params::kCount, 'L', nullptr, false,
     "not every terminal of the ANSI kind opens lines"},
    {Cap::kDl, "dl", Params::kCount, 'M', nullptr, false,
     "not every terminal of the ANSI kind deletes lines"},
    {Cap::kIndn, "indn", Params::kCount, 'S', nullptr, false,
     "not every terminal of the ANSI kind has scrolling regions"},
    {Cap::kRin, "rin", Params::kCount, 'T', nullptr, false,
     "not every terminal of the ANSI kind has scrolling regions"},
    // A line feed on a region's bottom row scrolls it up one; RI on its
    // top row scrolls it down one.
    {Cap::kInd, "ind", Params::kNone, 0, "\n", false,
     "not every terminal of the ANSI kind has scrolling regions"},
    {Cap::kRi, "ri", Params::kNone, 0, "\x1bM", false,
     "not every terminal of the ANSI kind has scrolling regions"},
    // ECMA-48's own, which terminfo does not name: a description that moves
    // the cursor along a row and down a column as ECMA-48 does is of a
    // terminal that takes them; an old vt100 entry, with neither, is never
    // sent them.
    {Cap::kCnl, nullptr, Params::kCount, 'E', nullptr, true, nullptr},
    {Cap::kCpl, nullptr, Params::kCount, 'F', nullptr, true, nullptr},
};
inline constexpr size_t kCapabilityCount =
    sizeof kCapabilities / sizeof kCapabilities[0];

// The sequences every terminal of the ANSI kind takes that are no
// capability of the table: the colour reset (SGR 0) that gives the shell
// its own colours back, the whole-screen clear with the cursor home (SGR
// 0, CUP, ED 2), and DECSTBM without numbers, which gives a scrolling
// region's terminal its whole screen back.
inline constexpr std::string_view kColourReset = "\x1b[0m";
inline constexpr std::string_view kClearTerminal = "\x1b[0m\x1b[H\x1b[2J";
inline constexpr std::string_view kRegionReset = "\x1b[r";

// The row of cap.
constexpr const Capability& CapabilityOf(Cap cap) {
  return kCapabilities[static_cast<size_t>(cap)];
}

// Each row stands at its capability's place, so CapabilityOf finds it.
constexpr bool RowsInPlace() {
  for (size_t i = 0; i < kCapabilityCount; ++i) {
    if (static_cast<size_t>(kCapabilities[i].cap) != i) return false;
  }
  return true;
}
static_assert(RowsInPlace(), "a capability's row stands at its own place");
static_assert(kCapabilityCount == static_cast<size_t>(Cap::kCpl) + 1,
              "every capability has its row");

}  // namespace tolvek

#endif  // TOLVEK_PLATFORM_CAPABILITIES_H_
