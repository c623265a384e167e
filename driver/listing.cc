/*
 * Lays out listing lines in two steps: Fit widens the columns for each line to be shown, then
 * Start writes a line at those widths. Fitting comes first, because padding adds blanks but never
 * shortens a cell that is too wide.
 */
#include "driver/listing.h"

#include <algorithm>
#include <charconv>

namespace tolvek {

void ListingColumns::Fit(int32_t record_index, size_t name_size,
                         size_t number_size) {
  char label[16];
  record = std::max(record, RecordLabel(record_index, label).size());
  name = std::max(name, std::min(name_size, kNameLimit));
  number = std::max(number, std::min(number_size, kNumberLimit));
}

namespace {

// bytes in a column of width cells, cut at limit with its mark.
void CutColumn(Output& out, std::string_view bytes, size_t limit,
               size_t width) {
  if (bytes.size() <= limit) {
    out.Column(bytes, width);
    return;
  }
  // A name of 40 bytes gives 34 glyphs and the mark, 35 cells. PadTo gets limit, since the UTF-8
  // mark is three bytes but one cell.
  out.Glyphs(bytes.substr(0, limit - 1));
  out.Ascii(out.utf8() ? "\u2026" : "~");
  out.PadTo(width, limit);
}

}  // namespace

void ListingColumns::Start(Output& out, int32_t record_index,
                           std::string_view name_bytes, PhoneKind kind,
                           std::string_view number_bytes) const {
  char label[16];
  const std::string_view shown = RecordLabel(record_index, label);
  const std::string_view kind_name = KindName(kind);
  out.Ascii(shown);
  out.PadTo(record + 2, shown.size());
  CutColumn(out, name_bytes, kNameLimit, name + 2);
  out.Ascii(kind_name);
  out.PadTo(7, kind_name.size());
  // A blank number shows as a word, not as nothing.
  if (number_bytes.empty()) {
    // Fit does not know of this word, so a blank number needs fitting as its 7 characters.
    out.Column(kBlankNumber, number + 2);
  } else {
    CutColumn(out, number_bytes, kNumberLimit, number + 2);
  }
}

std::string_view RecordLabel(int32_t record, char (&buffer)[16]) {
  buffer[0] = '#';
  // The longest value, -2147483648, takes 12 characters with the "#", so the conversion cannot run
  // out of room. The view returned lives only as long as buffer.
  char* end = std::to_chars(buffer + 1, buffer + sizeof buffer, record).ptr;
  return std::string_view(buffer, static_cast<size_t>(end - buffer));
}

}  // namespace tolvek
