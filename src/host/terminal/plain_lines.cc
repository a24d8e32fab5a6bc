#include "host/terminal/plain_lines.h"

#include <algorithm>

#include "host/terminal/terminal_sequences.h"

namespace pagitor {
namespace {

// The place in an array of the row or column |n|, counted from 1.
constexpr std::size_t index(int n) { return static_cast<std::size_t>(n - 1); }

}  // namespace

std::string PlainLines::show(const ScreenImage& image) {
  return writeLines(image, told(continued_));
}

std::string PlainLines::idle(const ScreenImage& image) {
  if (!takenOver_ || !told(continued_)) return {};
  return writeLines(image, true);
}

std::string PlainLines::redraw(const ScreenImage& image) {
  if (!takenOver_) return {};
  return writeLines(image, true);
}

std::string_view PlainLines::bell() const { return vt::kBell; }

std::string PlainLines::rowLooks(const ScreenImage& image, int row) const {
  const auto& cells = image.cells[index(row)];
  std::string looks;
  for (int c = 1; c <= image.width; ++c) {
    looks.push_back(static_cast<char>(glyphs_.look(cells[index(c)].glyph)));
  }
  return trimmed(looks);
}

std::string PlainLines::writeLines(const ScreenImage& image, bool fromScratch) {
  Lines& t = lines_;
  std::array<std::string, kScreenRows> rows;
  int last = image.cursorRow;  // the last row to write: the cursor's, or the last text below it
  for (int r = 1; r <= kScreenRows; ++r) {
    rows[index(r)] = rowLooks(image, r);
    if (!rows[index(r)].empty()) last = std::max(last, r);
  }
  // Whether the rows above the current line's, moved up by |shift|, are
  // those written, and the current line's row still begins as written.
  const auto scrolledBy = [&](int shift) {
    bool anyText = false;
    for (int r = 1; r + shift < t.row; ++r) {
      if (rows[index(r)] != t.written[index(r + shift)]) return false;
      anyText = anyText || !rows[index(r)].empty();
    }
    return anyText && rows[index(t.row - shift)].starts_with(trimmed(t.current));
  };
  const auto sameAbove = [&] {
    for (int r = 1; r < t.row; ++r) {
      if (rows[index(r)] != t.written[index(r)]) return false;
    }
    return true;
  };

  std::string out;
  int shift = -1;  // rows the screen scrolled since; -1: it changed above the current line
  if (!fromScratch && t.row > 0) {
    if (sameAbove()) shift = 0;
    for (int k = 1; shift < 0 && k < t.row; ++k) {
      if (scrolledBy(k)) shift = k;
    }
  }
  if (shift > 0) {
    std::rotate(t.written.begin(), t.written.begin() + shift, t.written.end());
    t.row -= shift;
  } else if (shift < 0) {
    // The rows from the first that changed, on lines of their own.
    int from = 1;
    while (!fromScratch && from < t.row && rows[index(from)] == t.written[index(from)]) ++from;
    if (t.row > 0 && !(t.current.empty() && t.column == 1)) out += vt::kNewLine;
    t.row = from;
    t.current.clear();
    t.column = 1;
  }
  for (;;) {
    const std::string& looks = rows[index(t.row)];
    const bool cursorHere = image.cursorRow == t.row;
    setLine(looks, cursorHere ? image.cursorColumn : static_cast<int>(looks.size()) + 1, out);
    if (t.row >= last) break;
    out += vt::kNewLine;
    t.written[index(t.row)] = looks;
    ++t.row;
    t.current.clear();
    t.column = 1;
  }
  takenOver_ = true;
  return out;
}

std::string PlainLines::trimmed(std::string_view looks) const {
  const std::size_t end = looks.find_last_not_of(static_cast<char>(glyphs_.blank()));
  return std::string(looks.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

void PlainLines::setLine(std::string looks, int column, std::string& out) {
  Lines& t = lines_;
  const auto wanted = static_cast<std::size_t>(column - 1);
  if (looks.size() < wanted) looks.resize(wanted, static_cast<char>(glyphs_.blank()));
  if (looks == t.current && column == t.column) return;
  if (looks.starts_with(t.current) && static_cast<std::size_t>(t.column) == t.current.size() + 1 &&
      wanted == looks.size()) {
    out += glyphs_.text(std::string_view(looks).substr(t.current.size()));
  } else {
    // Written again from the line's start, blanks over what is left of the old.
    std::string shown = looks;
    if (shown.size() < t.current.size()) {
      shown.resize(t.current.size(), static_cast<char>(glyphs_.blank()));
    }
    out += vt::kCarriageReturn;
    out += glyphs_.text(shown);
    if (wanted != shown.size()) {
      out += vt::kCarriageReturn;
      out += glyphs_.text(std::string_view(looks).substr(0, wanted));
    }
  }
  t.current = std::move(looks);
  t.column = column;
}

}  // namespace pagitor
