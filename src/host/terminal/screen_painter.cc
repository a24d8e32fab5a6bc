#include "host/terminal/screen_painter.h"

#include <string_view>
#include <utility>

#include "host/terminal/terminal_sequences.h"

namespace pagitor {
namespace {

constexpr int kLastRow = kScreenRows;
constexpr int kLastColumn = kScreenColumns;

// Moving right by rewriting the cells passed over pays only for short hops.
constexpr int kLongestRewrite = 5;

using Row = TerminalPicture::Row;
using Rows = std::array<Row, kScreenRows>;

std::string number(int n) { return std::to_string(n); }

// CSI with an optional count (left out when it is 1) and its command byte.
std::string csi(int count, char command) {
  std::string s = "\x1b[";
  if (count != 1) s += number(count);
  s += command;
  return s;
}

// Cursor position; a row or column of 1 is left out.
std::string cursorPosition(int row, int column) {
  std::string s = "\x1b[";
  if (row != 1) s += number(row);
  if (column != 1) {
    s += ';';
    s += number(column);
  }
  s += 'H';
  return s;
}

void keepShorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

// The steps of a paint: each works out the bytes of one part and changes
// the picture it is given as the terminal will change when it gets them.
class Steps {
 public:
  explicit Steps(const TerminalGlyphs& glyphs) : glyphs_(glyphs), blank_(glyphs.blank()) {}

  // The bytes for the whole of |image|, by the cheapest of: cell by cell;
  // erasing the screen first; scrolling rows 1-24 first.
  std::string paintScreen(TerminalPicture& picture, const ScreenImage& image) const {
    Rows wanted{};
    for (int r = 0; r < kScreenRows; ++r) {
      for (int c = 0; c < kScreenColumns; ++c) wanted[r][c] = glyphs_.look(image.cells[r][c].glyph);
    }
    TerminalPicture best = picture;
    std::string bytes = paintAll(best, wanted, image, "");
    if (bytes.size() > vt::kEraseScreen.size()) {
      TerminalPicture erased = picture;
      for (Row& row : erased.cells) row.fill(blank_);
      if (erased.place == CursorPlace::kPending) erased.place = CursorPlace::kUnknown;
      consider(best, bytes, erased, paintAll(erased, wanted, image, std::string(vt::kEraseScreen)));
    }
    if (bytes.size() > scrollCost(1)) {
      const int lines = bestScroll(picture, wanted);
      if (lines > 0 && bytes.size() > scrollCost(lines)) {
        TerminalPicture scrolled = picture;
        std::string prefix = scroll(scrolled, lines);
        consider(best, bytes, scrolled, paintAll(scrolled, wanted, image, std::move(prefix)));
      }
    }
    picture = best;
    return bytes;
  }

  // Moves the cursor to |row|, |column|. |forGlyph|: a glyph is written
  // there next, so that a pending wrap may carry the cursor there.
  void moveTo(TerminalPicture& p, int row, int column, bool forGlyph, std::string& out) const {
    if (p.place == CursorPlace::kKnown && p.row == row && p.column == column) return;
    const bool wrapsThere = p.place == CursorPlace::kPending && forGlyph && p.row < kLastRow &&
                            row == p.row + 1 && column == 1;
    if (!wrapsThere) {
      std::string best = cursorPosition(row, column);
      if (p.place == CursorPlace::kKnown) keepShorter(best, relativeMove(p, row, column));
      out += best;
    }
    p.row = row;
    p.column = column;
    p.place = CursorPlace::kKnown;
  }

 private:
  static void consider(TerminalPicture& best, std::string& bytes, const TerminalPicture& candidate,
                       std::string candidateBytes) {
    if (candidateBytes.size() < bytes.size()) {
      best = candidate;
      bytes = std::move(candidateBytes);
    }
  }

  // The cells, then the cursor's place when it shows, after |prefix|.
  std::string paintAll(TerminalPicture& p, const Rows& wanted, const ScreenImage& image,
                       std::string prefix) const {
    std::string out = std::move(prefix);
    for (int r = 1; r <= kScreenRows; ++r) paintRow(p, wanted[r - 1], r, out);
    if (image.cursor != CursorShape::kHidden) {
      moveTo(p, image.cursorRow, image.cursorColumn, false, out);
    }
    return out;
  }

  // Row |row| brought to |wanted|: cell by cell, or up to its last glyph
  // and the rest erased.
  void paintRow(TerminalPicture& p, const Row& wanted, int row, std::string& out) const {
    Row& shown = p.cells[row - 1];
    if (shown == wanted) return;
    int last = kLastColumn;
    while (last > 0 && wanted[last - 1] == blank_) --last;
    bool tailShown = false;
    for (int c = last + 1; c <= kLastColumn; ++c) tailShown = tailShown || shown[c - 1] != blank_;

    TerminalPicture byCells = p;
    std::string cellBytes;
    paintCells(byCells, wanted, row, kLastColumn, cellBytes);
    if (tailShown) {
      TerminalPicture erasing = p;
      std::string eraseBytes;
      paintCells(erasing, wanted, row, last, eraseBytes);
      moveTo(erasing, row, last + 1, false, eraseBytes);
      eraseBytes += vt::kEraseToEnd;
      for (int c = last + 1; c <= kLastColumn; ++c) erasing.cells[row - 1][c - 1] = blank_;
      if (eraseBytes.size() < cellBytes.size()) {
        p = erasing;
        out += eraseBytes;
        return;
      }
    }
    p = byCells;
    out += cellBytes;
  }

  void paintCells(TerminalPicture& p, const Row& wanted, int row, int through,
                  std::string& out) const {
    for (int c = 1; c <= through; ++c) {
      if (p.cells[row - 1][c - 1] != wanted[c - 1]) put(p, row, c, wanted[c - 1], out);
    }
  }

  // Writes |glyph| in the cell at |row|, |column|.
  void put(TerminalPicture& p, int row, int column, std::uint8_t glyph, std::string& out) const {
    if (row == kLastRow && column == kLastColumn) {
      putLastCell(p, glyph, out);
      return;
    }
    moveTo(p, row, column, true, out);
    out += glyphs_.of(glyph);
    p.cells[row - 1][column - 1] = glyph;
    p.row = row;
    if (column < kLastColumn) {
      p.column = column + 1;
    } else {
      p.place = CursorPlace::kPending;
    }
  }

  // A glyph in the last column of the last row would scroll a terminal
  // that wraps at once. A blank there is erased instead; any other glyph is
  // written with the wrap switched off for it (which every terminal of the
  // family has, the VT100 among them; not all can insert a blank), so that
  // the cursor stays in that cell.
  void putLastCell(TerminalPicture& p, std::uint8_t glyph, std::string& out) const {
    moveTo(p, kLastRow, kLastColumn, false, out);
    if (glyph == blank_) {
      out += vt::kEraseToEnd;
    } else {
      out += vt::kWrapOff;
      out += glyphs_.of(glyph);
      out += vt::kWrapOn;
    }
    p.cells[kLastRow - 1][kLastColumn - 1] = glyph;
  }

  // The shortest move from a known place by line feeds, carriage return,
  // backspaces, relative moves or rewriting the glyphs passed over.
  std::string relativeMove(const TerminalPicture& p, int row, int column) const {
    std::string vertical;
    if (row > p.row) {
      vertical = std::string(static_cast<std::size_t>(row - p.row), vt::kLineFeed);
      keepShorter(vertical, csi(row - p.row, 'B'));
    } else if (row == p.row - 1) {
      vertical = vt::kUp;
    } else if (row < p.row) {
      vertical = csi(p.row - row, 'A');
    }
    const Row& cells = p.cells[row - 1];
    std::string horizontal;
    if (column != p.column) {
      horizontal = std::string(1, vt::kCarriageReturn);
      if (column > 1) horizontal += rightward(cells, 1, column);
      if (column < p.column) {
        keepShorter(horizontal,
                    std::string(static_cast<std::size_t>(p.column - column), vt::kBackspace));
        keepShorter(horizontal, csi(p.column - column, 'D'));
      } else {
        keepShorter(horizontal, rightward(cells, p.column, column));
      }
    }
    return vertical + horizontal;
  }

  // From |from| right to |to| on a row showing |cells|.
  std::string rightward(const Row& cells, int from, int to) const {
    std::string best = csi(to - from, 'C');
    if (to - from <= kLongestRewrite) {
      std::string rewrite;
      for (int c = from; c < to; ++c) rewrite += glyphs_.of(cells[c - 1]);
      keepShorter(best, std::move(rewrite));
    }
    return best;
  }

  // The number of rows by which scrolling rows 1-24 up brings them closest
  // to |wanted|, or 0 when no scroll brings them closer.
  int bestScroll(const TerminalPicture& p, const Rows& wanted) const {
    int bestLines = 0;
    int bestDifferences = differences(p, wanted, 0);
    for (int lines = 1; lines < kScrollRows; ++lines) {
      const int d = differences(p, wanted, lines);
      if (d < bestDifferences) {
        bestDifferences = d;
        bestLines = lines;
      }
    }
    return bestLines;
  }

  int differences(const TerminalPicture& p, const Rows& wanted, int lines) const {
    int count = 0;
    for (int r = 0; r < kScrollRows; ++r) {
      const int from = r + lines;
      for (int c = 0; c < kScreenColumns; ++c) {
        const std::uint8_t shown = from < kScrollRows ? p.cells[from][c] : blank_;
        count += shown != wanted[r][c];
      }
    }
    return count;
  }

  static std::size_t scrollCost(int lines) {
    return vt::kScrollRegion.size() + vt::kToScrollBottom.size() + static_cast<std::size_t>(lines) +
           vt::kWholeScreen.size();
  }

  // Scrolls rows 1-24 up by |lines| inside a scrolling region, which is
  // dropped again at once; the cursor ends at home.
  std::string scroll(TerminalPicture& p, int lines) const {
    std::string out(vt::kScrollRegion);
    out += vt::kToScrollBottom;
    out.append(static_cast<std::size_t>(lines), vt::kLineFeed);
    out += vt::kWholeScreen;
    for (int r = 0; r < kScrollRows; ++r) {
      const int from = r + lines;
      if (from < kScrollRows) {
        p.cells[r] = p.cells[from];
      } else {
        p.cells[r].fill(blank_);
      }
    }
    p.row = 1;
    p.column = 1;
    p.place = CursorPlace::kKnown;
    return out;
  }

  const TerminalGlyphs& glyphs_;
  std::uint8_t blank_;
};

}  // namespace

ScreenPainter::ScreenPainter(const TerminalGlyphs& glyphs, const TerminalDialect& dialect)
    : glyphs_(glyphs), shapes_(dialect.shapes) {}

Painted ScreenPainter::paint(const TerminalPicture& before, const ScreenImage& after,
                             bool fromScratch) const {
  Painted result{std::string(), before};
  TerminalPicture& p = result.picture;
  std::string& out = result.bytes;
  if (fromScratch) {
    out += vt::kTakeOver;
    for (Row& row : p.cells) row.fill(glyphs_.blank());
    p.row = 1;
    p.column = 1;
    p.place = CursorPlace::kKnown;
  }
  const bool visible = after.cursor != CursorShape::kHidden;
  if (!visible && (p.cursorVisible || !p.cursorKnown)) {
    out += vt::kHideCursor;
    p.cursorVisible = false;
  }
  out += Steps(glyphs_).paintScreen(p, after);
  if (visible) {
    if (p.shape != after.cursor || !p.cursorKnown) {
      out += shapes_[static_cast<std::size_t>(after.cursor)];
      p.shape = after.cursor;
    }
    if (!p.cursorVisible || !p.cursorKnown) {
      out += vt::kShowCursor;
      p.cursorVisible = true;
    }
  }
  p.cursorKnown = true;
  return result;
}

Painted ScreenPainter::placeCursor(const TerminalPicture& before, int row, int column) const {
  Painted result{std::string(), before};
  Steps(glyphs_).moveTo(result.picture, row, column, false, result.bytes);
  return result;
}

}  // namespace pagitor
