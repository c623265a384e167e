#include "console/line_moves.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tolvek {

namespace {

// How many distances a frame weighs moves at, and the cells of a part of a
// row by which rows are told alike there.
constexpr size_t kDistancesWeighed = 2;
constexpr size_t kPartCells = 8;

// A part of a row known by a number: FNV-1a over the cells' looks.
struct Part {
  uint64_t key = 14695981039346656037u;
  bool held = false;  // a cell that is not blank
  bool sure = true;
};

void Add(Part& part, Cell cell) {
  const bool blank = IsBlank(cell.character);
  const unsigned look =
      blank ? 0x10000u | BackgroundOf(cell.attribute)
            : (static_cast<unsigned>(cell.character) << 8) | cell.attribute;
  part.key = (part.key ^ look) * 1099511628211u;
  part.held = part.held || !blank;
}

// Rows of the frame and of the terminal, each as its parts, and whether
// two of them look alike, weighed once.
class Likeness {
 public:
  Likeness(const Screen& wanted, const ShownCells& shown)
      : count_(static_cast<size_t>(wanted.rows) + 1),
        parts_((static_cast<size_t>(wanted.columns) + kPartCells - 1) /
               kPartCells),
        wanted_(count_ * parts_),
        shown_(count_ * parts_),
        weighed_(count_ * count_, -1) {
    const size_t columns = static_cast<size_t>(wanted.columns);
    for (int r = 1; r <= wanted.rows; ++r) {
      const size_t at = wanted.Index(1, r);
      for (size_t c = 0; c < columns; ++c) {
        const size_t p = static_cast<size_t>(r) * parts_ + c / kPartCells;
        Add(wanted_[p], wanted.cells[at + c]);
        Add(shown_[p], shown.cells[at + c]);
        shown_[p].sure = shown_[p].sure && !shown.unsure[at + c];
      }
    }
  }

  // Row r of the frame looks like row shown_row on the terminal: at most
  // half the parts that hold something on either look different, so the
  // labels and rules that a changed value leaves as they were still tell
  // the row.  Blank rows look alike only when they are the same.
  bool Alike(int r, int shown_row) {
    int8_t& known = weighed_[static_cast<size_t>(r) * count_ +
                             static_cast<size_t>(shown_row)];
    if (known < 0) {
      size_t differ = 0, held = 0;
      for (size_t p = 0; p < parts_; ++p) {
        const Part& w = wanted_[static_cast<size_t>(r) * parts_ + p];
        const Part& o = shown_[static_cast<size_t>(shown_row) * parts_ + p];
        const bool same = o.sure && w.key == o.key;
        differ += !same;
        held += !same || w.held;
      }
      known = differ * 2 <= held;
    }
    return known == 1;
  }

 private:
  size_t count_;
  size_t parts_;
  std::vector<Part> wanted_, shown_;
  std::vector<int8_t> weighed_;  // -1 not yet weighed, else 0 or 1
};

}  // namespace

std::vector<LineMove> MovesToWeigh(const Screen& wanted,
                                   const ShownCells& shown, int first_row,
                                   int last_row) {
  std::vector<LineMove> moves;
  const int rows = wanted.rows;
  Likeness likeness(wanted, shown);
  auto alike = [&likeness](int r, int shown_row) {
    return likeness.Alike(r, shown_row);
  };
  // The distances at which the terminal shows rows of the frame (row r of
  // the frame is row r - by there) that do not look as they should where
  // they are, the most such rows first.  Only the changed rows can differ.
  struct Distance {
    int by;
    int rows;
  };
  std::vector<Distance> distances;
  for (int by = -(rows - 1); by <= rows - 1; ++by) {
    if (by == 0) continue;
    int found = 0;
    for (int r = std::max(first_row, 1 + by);
         r <= std::min(last_row, rows + by); ++r) {
      found += alike(r, r - by) && !alike(r, r);
    }
    if (found > 0) distances.push_back({by, found});
  }
  std::stable_sort(
      distances.begin(), distances.end(),
      [](const Distance& a, const Distance& b) { return a.rows > b.rows; });
  if (distances.size() > kDistancesWeighed) {
    distances.resize(kDistancesWeighed);
  }
  // At each, the run of rows that look alike at that distance with the
  // most rows out of place is the block that moves; it is also weighed
  // carried on to the grid's last row, which a terminal moves more cheaply.
  for (const Distance& d : distances) {
    const int by = d.by;
    const int from = std::max(1, 1 + by), to = std::min(rows, rows + by);
    int best_start = 0, best_end = 0, best_found = 0;
    for (int r = from, start = 0, found = 0; r <= to + 1; ++r) {
      if (r <= to && alike(r, r - by)) {
        if (start == 0) start = r;
        found += !alike(r, r);
        continue;
      }
      if (start != 0 && found > best_found) {
        best_start = start;
        best_end = r - 1;
        best_found = found;
      }
      start = found = 0;
    }
    if (best_start == 0) continue;
    // Rows start - by to end - by go to start to end: the region spans
    // both, and the rows the move opens in it are blank.
    const int top = by > 0 ? best_start - by : best_start;
    const int bottom = by > 0 ? best_end : best_end - by;
    moves.push_back({top, bottom, by});
    if (bottom < rows) moves.push_back({top, rows, by});
  }
  return moves;
}

void TakeMove(const LineMove& move, int columns, Cell opened, bool sure,
              ShownCells* shown) {
  const size_t width = static_cast<size_t>(columns);
  auto start = [width](int row) {
    return static_cast<size_t>(row - 1) * width;
  };
  auto copy_row = [&](int from, int to) {
    const size_t f = start(from), t = start(to);
    for (size_t c = 0; c < width; ++c) {
      shown->cells[t + c] = shown->cells[f + c];
      shown->unsure[t + c] = shown->unsure[f + c];
    }
  };
  int opened_first, opened_last;
  if (move.by > 0) {
    for (int r = move.bottom; r >= move.top + move.by; --r) {
      copy_row(r - move.by, r);
    }
    opened_first = move.top;
    opened_last = move.top + move.by - 1;
  } else {
    for (int r = move.top; r <= move.bottom + move.by; ++r) {
      copy_row(r - move.by, r);
    }
    opened_first = move.bottom + move.by + 1;
    opened_last = move.bottom;
  }
  for (size_t i = start(opened_first); i < start(opened_last) + width; ++i) {
    shown->cells[i] = opened;
    shown->unsure[i] = !sure;
  }
}

}  // namespace tolvek
