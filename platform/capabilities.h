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
  kCnl,
  kCpl,
};

// What a capability's parameters are, as the renderer hands them (p1, p2;
// rows and columns 1-based).
enum class Params {
  kNone,       // el, ed
  kRowColumn,  // cup: row p1, column p2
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
  bool sent_undescribed;  // sent to a terminal without a description
  const char* why_not;    // where it is not: why
};

inline constexpr Capability kCapabilities[] = {
    {Cap::kCup, "cup", Params::kRowColumn, 'H', true, nullptr},
    {Cap::kHpa, "hpa", Params::kColumn, 'G', true, nullptr},
    {Cap::kVpa, "vpa", Params::kRow, 'd', true, nullptr},
    {Cap::kCuf, "cuf", Params::kCount, 'C', true, nullptr},
    {Cap::kCub, "cub", Params::kCount, 'D', true, nullptr},
    {Cap::kCud, "cud", Params::kCount, 'B', false,
     "CNL and CUP reach another row as cheaply"},
    {Cap::kCuu, "cuu", Params::kCount, 'A', false,
     "CPL and CUP reach another row as cheaply"},
    {Cap::kEch, "ech", Params::kCount, 'X', false,
     "a terminal may erase in its own default colours, not the grid's"},
    {Cap::kEl, "el", Params::kNone, 'K', false,
     "a terminal may erase in its own default colours, not the grid's"},
    {Cap::kEd, "ed", Params::kNone, 'J', false,
     "a terminal may erase in its own default colours, not the grid's"},
    {Cap::kRep, "rep", Params::kRepeat, 'b', false,
     "an old terminal takes its bytes for text"},
    // ECMA-48's own, which terminfo does not name: a description that moves
    // the cursor along a row and down a column as ECMA-48 does is of a
    // terminal that takes them; an old vt100 entry, with neither, is never
    // sent them.
    {Cap::kCnl, nullptr, Params::kCount, 'E', true, nullptr},
    {Cap::kCpl, nullptr, Params::kCount, 'F', true, nullptr},
};
inline constexpr size_t kCapabilityCount =
    sizeof kCapabilities / sizeof kCapabilities[0];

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
