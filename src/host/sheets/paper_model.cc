#include "host/sheets/paper_model.h"

#include <algorithm>

#include "base/control_bytes.h"
#include "base/cp437.h"

namespace pagitor {
namespace {

using control_byte::kBackspace;
using control_byte::kCarriageReturn;
using control_byte::kDelete;
using control_byte::kFormFeed;
using control_byte::kLineFeed;
using control_byte::kTab;

constexpr std::uint8_t kBlank = 32;
constexpr std::uint8_t kNoBreakSpace = 255;
constexpr int kTabStop = 8;

}  // namespace

void Sheet::strike(int line, int column, std::uint8_t byte) {
  Cell& cell = cells_[line][column];
  std::uint8_t* const begin = cell.bytes.data();
  std::uint8_t* end = begin + cell.count;
  std::uint8_t* const found = std::find(begin, end, byte);
  if (found != end) {
    std::rotate(found, found + 1, end);
    return;
  }
  if (cell.count == kStrikes) {
    std::rotate(begin, begin + 1, end);
    --end;
  } else {
    ++cell.count;
  }
  *end = byte;
  lengths_[line] = std::max(lengths_[line], column + 1);
  inked_ = true;
}

void Sheet::clear() {
  if (!inked_) return;
  for (int line = 0; line < kLines; ++line) {
    std::fill_n(cells_[line].begin(), lengths_[line], Cell{});
    lengths_[line] = 0;
  }
  inked_ = false;
}

std::string Sheet::lineText(int line) const {
  std::string text;
  for (int column = 0; column < lengths_[line]; ++column) {
    const std::uint8_t glyph = glyphAt(line, column);
    if (glyph == 0) {
      text.push_back(' ');
    } else {
      text += cp437Utf8(glyph);
    }
  }
  return text;
}

std::string Sheet::text() const {
  int lines = kLines;
  while (lines > 0 && lengths_[lines - 1] == 0) --lines;
  std::string text;
  for (int line = 0; line < lines; ++line) text += lineText(line) + '\n';
  return text;
}

void PaperModel::print(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < kBlank || byte == kDelete) {
      switch (byte) {
        case kCarriageReturn:
          column_ = 0;
          break;
        case kLineFeed:
          nextLine();
          break;
        case kFormFeed:
          nextSheet();
          break;
        case kTab:
          column_ = std::min(Sheet::kColumns, (column_ / kTabStop + 1) * kTabStop);
          break;
        case kBackspace:
          if (column_ > 0) --column_;
          break;
        default:
          break;  // prints nothing
      }
      continue;
    }
    if (column_ == Sheet::kColumns) {  // the printer's own wrap
      column_ = 0;
      nextLine();
    }
    if (byte != kBlank && byte != kNoBreakSpace) sheet_.strike(line_, column_, byte);
    ++column_;
  }
}

void PaperModel::finish() {
  nextSheet();
  column_ = 0;
}

void PaperModel::nextLine() {
  if (++line_ == Sheet::kLines) nextSheet();
}

void PaperModel::nextSheet() {
  if (sheet_.inked()) {
    ++sheets_;
    sink_(sheet_);
    sheet_.clear();
  }
  line_ = 0;
}

}  // namespace pagitor
